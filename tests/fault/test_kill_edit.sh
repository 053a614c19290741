#!/usr/bin/env bash
# A kill -9 at every system call of a write-open session with edits, from
# the first edit (its record update included) through typing, F5, Alt+Z
# and the save: one traced run lists the calls after the driver's
# "qv-edit-begin" marker; then for each of them a fresh session is killed
# by strace at exactly that call. After every kill the edits are where a
# write open finds them: the file holding them (qv1.tmp, or the source once
# the save renamed it) holds exactly a state the session went through, and
# a second session that opens the file for writing, recovers when asked
# and saves ends with the source holding that state, byte for byte, and
# nothing of either session left beside it.
source "$(dirname "$0")/common.sh" "$@"
command -v strace >/dev/null || skip "strace is not installed"
strace -qq -o /dev/null -e inject=getpid:retval=1 true 2>/dev/null ||
    skip "strace cannot trace here (ptrace not allowed)"

keys="w,INS,t:AB,DOWN,t:C,F5,t:65,ENTER,RIGHT,t:D,ALTZ,t:E,F3,ENTER"
first_edit=3  # the key "A"
recover_keys="w,r,F3,ENTER,SP"

make_bytes "$scratch/src" 5000 8
mkdir -p "$scratch/cwd" "$scratch/states" && cd "$scratch/cwd"

# A fresh source and nothing else in the directory.
setup() {
    rm -rf ./* ./.[!.]* 2>/dev/null
    cp "$scratch/src" f.txt
}

# Hidden temporaries, records and journals left in the directory.
litter() {
    ls -A | grep -E '^\..*\.qv[a-z]{8}$|^\.qv1\.tmp\.(record|journal)$|^qv1\.tmp$' || true
}

# True when FILE holds one of the states of the untraced session.
a_state() {
    cmp -s "$1" "$scratch/src" && return 0
    local s
    for s in "$scratch"/states/state.*; do cmp -s "$1" "$s" && return 0; done
    return 1
}

# The states the session goes through, and its calls after the marker.
setup
session --states "$scratch/states" f.txt "$keys" >/dev/null || die "the untraced session failed"
n_states=$(ls "$scratch/states" | wc -l)
[ "$n_states" -ge 7 ] || die "the session went through $n_states states only"
cmp -s f.txt "$scratch/states/state.$n_states" || die "the untraced session did not save its edits"
setup
strace -qq -o "$scratch/trace" "$session_driver" --marker-at "$first_edit" f.txt "$keys" \
    >/dev/null 2>&1 || die "the traced session failed"
awk '
    /^\+\+\+|^---/ { next }
    { name = $0; sub(/\(.*/, "", name); seen[name]++ }
    inside && name != "exit_group" { print name, seen[name] }
    /qv-edit-begin/ { inside = 1 }
' "$scratch/trace" >"$scratch/calls"
total_calls=$(wc -l <"$scratch/calls")
[ "$total_calls" -gt 0 ] || die "no system calls after the marker"
# The first edit's record update: the calls before its byte reaches qv1.tmp,
# among them the rename that puts the new record in place.
awk '/qv-edit-begin/ { on = 1; next } on && /^pwrite64\([0-9]+, "A", 1, 0\)/ { exit } on' \
    "$scratch/trace" >"$scratch/first_edit"
record_calls=$(wc -l <"$scratch/first_edit")
grep -q '^rename(.*, "\.qv1\.tmp\.record")' "$scratch/first_edit" ||
    die "the first edit does not update the record: $(cat "$scratch/first_edit")"

total=0 ok=0 offered=0 in_source=0
while read -r name nth; do
    total=$((total + 1))
    setup
    (strace -qq -o "$scratch/run" -e "inject=$name:signal=SIGKILL:when=$nth" \
        "$session_driver" --marker-at "$first_edit" f.txt "$keys" >/dev/null 2>&1; exit $?) 2>/dev/null &&
        die "not killed at $name #$nth"
    grep -q 'qv-edit-begin' "$scratch/run" || die "killed before the first edit at $name #$nth"
    last=$(grep -v '^+++' "$scratch/run" | tail -n 1)
    case "$last" in "$name("*) ;; *) die "killed at '$last', wanted $name #$nth" ;; esac
    # Where the edits are now.
    if [ -e qv1.tmp ]; then held=qv1.tmp; else held=f.txt in_source=$((in_source + 1)); fi
    cp "$held" "$scratch/expect"
    a_state "$scratch/expect" || { echo "killed at $name #$nth: $held holds no state of the session"; continue; }
    out=$(session f.txt "$recover_keys")
    case "$out" in *"recovery offered"*) offered=$((offered + 1)) ;; esac
    if ! cmp -s f.txt "$scratch/expect"; then
        echo "killed at $name #$nth: the edits did not come back ($out)"
        continue
    fi
    left=$(litter)
    [ -z "$left" ] || { echo "killed at $name #$nth: left behind: $left"; continue; }
    ok=$((ok + 1))
done <"$scratch/calls"
echo "kill points: $ok of $total gave the edits back byte for byte" \
    "(recovery offered: $offered; edits already in the source: $in_source;" \
    "calls of the first edit before its byte, the record update among them: $record_calls)"
[ "$ok" -eq "$total" ] || die "$((total - ok)) kill points lost or damaged edits"
[ "$offered" -gt 0 ] || die "no kill point led to the recovery question"
