#!/usr/bin/env bash
# Recovery in directories two users share: root and a second user (nobody,
# through setpriv). What one user left at the work copy's names is never
# taken up by the other and never replaced: the write open is refused,
# naming whose the files are, and the files stay exactly as they were.
#   1. A stranger plants qv1.tmp and a record naming a file of root's (the
#      record as qv writes it, with that file's own stamp) in a sticky
#      directory; root opens another file there for writing.
#   2. The second user's session with unsaved edits is killed in a sticky
#      directory; root opens a file there for writing; the second user
#      comes back, recovers and saves.
#   3. The same the other way round in a directory anyone may write (not
#      sticky, where a rename over another user's file would succeed).
source "$(dirname "$0")/common.sh" "$@"
command -v setpriv >/dev/null || skip "setpriv is not installed"
other=65534
setpriv --reuid=$other --regid=$other --clear-groups true 2>/dev/null || skip "setpriv cannot switch users here"
other_name=$(id -nu $other 2>/dev/null || echo "uid $other")

# The driver where the second user can run it.
chmod 0755 "$scratch"
install -m 0755 "$session_driver" "$scratch/session_driver"
as_other() { setpriv --reuid=$other --regid=$other --clear-groups "$@"; }
session_of() {  # session_of USER TAIL KEYS (USER: root or other)
    if [ "$1" = other ]; then as_other "$scratch/session_driver" "$2" "$3" 2>/dev/null
    else "$scratch/session_driver" "$2" "$3" 2>/dev/null; fi
}

# Fingerprint of the three names: owner, mode and contents.
fingerprint() {
    local n
    for n in qv1.tmp .qv1.tmp.record .qv1.tmp.journal; do
        if [ -e "$n" ]; then echo "$n $(stat -c '%u %a' "$n") $(sha256sum <"$n")"; else echo "$n absent"; fi
    done
}

# 1. A planted record naming root's file.
mkdir -p "$scratch/sticky" "$scratch/victim" && chmod 1777 "$scratch/sticky"
printf 'root only\n' >"$scratch/victim/authorized_keys"
chmod 0600 "$scratch/victim/authorized_keys"
cp "$scratch/victim/authorized_keys" "$scratch/victim.ref"
cd "$scratch/sticky"
printf 'report\n' >report.txt
as_other sh -c '
    target=$1
    head -c "$(stat -c %s "$target")" /dev/zero | tr "\0" "A" >qv1.tmp
    chmod 0666 qv1.tmp
    ns() { echo "$1" | tr -d .; }
    set -- $(stat -c "%d %i %.9W" qv1.tmp) $(stat -c "%d %i %s %.9Y" "$target")
    printf "qv work copy record 2\nstate unsaved\nmade 1\nwork %s %s %s\nsource-stamp %s %s %s %s\nsource-path %s\nsource-name REPORT.TXT\ntarget -\nend\n" \
        "$1" "$2" "$(ns "$3")" "$4" "$5" "$6" "$(ns "$7")" "$target" >.qv1.tmp.record
    chmod 0600 .qv1.tmp.record
' planter "$scratch/victim/authorized_keys" || die "the stranger could not plant the files"
before=$(fingerprint)
out=$(session_of root report.txt "w,r,F3,ENTER,y,SP,SP")
says "$out" "row24:  qv1.tmp belongs to $other_name and may hold their edits: no write open here"
case "$out" in *"unsaved edits of"*) die "the planted record was offered: $out" ;; esac
cmp -s "$scratch/victim/authorized_keys" "$scratch/victim.ref" || die "root's file was changed"
[ "$(fingerprint)" = "$before" ] || die "the planted files were touched"
cmp -s report.txt <(printf 'report\n') || die "report.txt was changed"
echo "ok: a planted copy and record are refused, naming their owner"
rm -f qv1.tmp .qv1.tmp.*

# 2 and 3: one user's unsaved edits, then the other user's write open.
make_bytes "$scratch/a.ref" 3000 3
make_bytes "$scratch/b.ref" 3000 4
edited_copy "$scratch/a.ref" "$scratch/a.edited" 0 XY
for setting in "sticky 1777 other root" "open 0777 root other"; do
    set -- $setting
    where=$1 mode=$2 first=$3 second=$4
    mkdir -p "$scratch/$where" && chmod "$mode" "$scratch/$where" && cd "$scratch/$where"
    rm -f ./* ./.qv1.tmp.* 2>/dev/null
    cp "$scratch/a.ref" a.bin && cp "$scratch/b.ref" b.bin
    uid_of() { [ "$1" = root ] && echo 0 || echo $other; }
    chown "$(uid_of "$first")" a.bin && chown "$(uid_of "$second")" b.bin
    # The first user's session: write open, two bytes typed, then killed.
    out=$(session_of "$first" a.bin "w,INS,t:XY")
    [ -s .qv1.tmp.journal ] || die "$where: the first session left no journal: $out"
    cmp -s qv1.tmp "$scratch/a.edited" || die "$where: the first session's edits are not in qv1.tmp"
    before=$(fingerprint)
    owner=$([ "$first" = root ] && echo root || echo "$other_name")
    out=$(session_of "$second" b.bin "w,SP,F3")
    says "$out" "row24:  qv1.tmp belongs to $owner and may hold their edits: no write open here"
    [ "$(fingerprint)" = "$before" ] || die "$where: the first user's files were touched: $(fingerprint)"
    cmp -s b.bin "$scratch/b.ref" || die "$where: b.bin was changed"
    # The first user gets the edits back.
    out=$(session_of "$first" a.bin "w,r,F3,ENTER")
    says "$out" "recovery offered"
    cmp -s a.bin "$scratch/a.edited" || die "$where: the edits did not come back: $out"
    echo "ok ($where directory): a write open left the unsaved edits of $owner alone"
done
