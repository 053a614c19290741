#!/usr/bin/env bash
# A read-only directory (a read-only mount, which binds root as well): a
# source there is copied, but its save stops before anything changes and
# says where the edits are; a read-only current directory refuses the work
# copy with a clear message.
source "$(dirname "$0")/common.sh" "$@"

mount_tmpfs "$scratch/ro" 4m
make_bytes "$scratch/ro/f.txt" 20000 5
cp "$scratch/ro/f.txt" "$scratch/old"
edited_copy "$scratch/old" "$scratch/new" 10 EDITED
mount -o remount,ro "$scratch/ro" 2>/dev/null || skip "cannot remount read-only"
mkdir -p "$scratch/cwd" && cd "$scratch/cwd"
out=$(drive edit "$scratch/ro/f.txt" qv1.tmp 10 EDITED) && die "save into a read-only directory succeeded"
says "$out" "save failed while copying the edits beside $scratch/ro/f.txt: $scratch/ro: Read-only file system"
says "$out" "$scratch/ro/f.txt is unchanged, your edits are in qv1.tmp"
same "$scratch/ro/f.txt" "$scratch/old" "source"
same qv1.tmp "$scratch/new" "work copy"
echo "ok: $out"

cd "$scratch/ro"
out=$(drive prepare f.txt qv1.tmp 10 EDITED) && die "work copy in a read-only directory made"
says "$out" "copy failed: cannot make the work copy qv1.tmp"
says "$out" "Read-only file system"
same f.txt "$scratch/old" "source"
echo "ok: $out"

# A current directory the user may not write to (not a read-only mount):
# the message gives that reason, once, not a missing qv1.tmp.
if command -v setpriv >/dev/null; then
    chmod 0711 "$scratch"
    mkdir -p "$scratch/locked" && cp "$scratch/old" "$scratch/locked/f.txt"
    chmod 0755 "$scratch/locked" && chmod 0644 "$scratch/locked/f.txt"
    cd "$scratch/locked"
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$driver" prepare f.txt qv1.tmp 0 X 2>/dev/null) &&
        die "work copy in a directory without write permission made"
    says "$out" "copy failed: cannot make the work copy qv1.tmp: the directory $scratch/locked is not writable (Permission denied)"
    case "$out" in *"does not exist"* | *"work copy: cannot"*) die "unclear message: $out" ;; esac
    [ ! -e qv1.tmp ] || die "a failed copy left qv1.tmp"
    echo "ok: $out"
    cd "$scratch"
fi
