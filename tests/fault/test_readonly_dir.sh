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
