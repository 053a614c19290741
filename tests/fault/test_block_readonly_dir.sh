#!/usr/bin/env bash
# A destination in a read-only directory: a new file cannot be made, an
# existing one is neither replaced nor appended to; the user is told why
# and nothing changes.
source "$(dirname "$0")/common.sh" "$@"
block=$(dirname "$driver")/qv_block_driver
[ -x "$block" ] || die "no block driver at $block (build the target qv_block_driver)"

mkdir -p "$scratch/cwd" && cd "$scratch/cwd"
make_bytes data.bin 50000 9
mount_tmpfs "$scratch/ro" 4m
make_bytes "$scratch/ro/old.bin" 1000 10
cp "$scratch/ro/old.bin" "$scratch/old.ref"
mount -o remount,ro "$scratch/ro" 2>/dev/null || skip "cannot remount read-only"

out=$("$block" r data.bin 1 50000 "$scratch/ro/new.bin") && die "a new file in a read-only directory"
says "$out" "block not written to"
says "$out" "Read-only file system"
[ ! -e "$scratch/ro/new.bin" ] || die "new.bin was made"
echo "ok: new file -> $(echo "$out" | grep ERROR)"

for answer in o a; do
    out=$("$block" r data.bin 1 50000 "$scratch/ro/old.bin" $answer) && die "$answer onto a read-only file"
    says "$out" "Read-only file system"
    same "$scratch/ro/old.bin" "$scratch/old.ref" "read-only destination ($answer)"
    echo "ok: $answer -> $(echo "$out" | grep ERROR)"
done

# A directory the user may not write to (permissions, not the mount).
mkdir -p "$scratch/locked" && chmod 555 "$scratch/locked"
chmod 755 "$scratch" && chmod 644 data.bin && chmod 755 .
out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$block" r data.bin 1 50000 \
    "$scratch/locked/x.bin" 2>&1) && die "a new file in a locked directory"
says "$out" "Permission denied"
[ ! -e "$scratch/locked/x.bin" ] || die "x.bin was made"
echo "ok: locked directory -> $(echo "$out" | grep ERROR)"
