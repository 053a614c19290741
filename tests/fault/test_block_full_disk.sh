#!/usr/bin/env bash
# A full disk during a block write: with overtype the old destination stays
# as it was (the new file is only renamed into place once complete), with
# append it is cut back to its old length; either way the user is told, no
# temporary file is left, and a block that fits still goes through.
source "$(dirname "$0")/common.sh" "$@"
block=$(dirname "$driver")/qv_block_driver
[ -x "$block" ] || die "no block driver at $block (build the target qv_block_driver)"

mount_tmpfs "$scratch/small" 1m
mkdir -p "$scratch/disk" && cd "$scratch/disk"
make_bytes big.dat 3000000 7
make_bytes "$scratch/small/out.bin" 100000 8
cp "$scratch/small/out.bin" "$scratch/out.old"

out=$("$block" r big.dat 1 3000000 "$scratch/small/out.bin" o) && die "overtype onto a full disk succeeded"
says "$out" "block not written to"
says "$out" "No space left on device; "
says "$out" "No space left on device; the file is unchanged"
same "$scratch/small/out.bin" "$scratch/out.old" "destination after a failed overtype"
[ "$(ls -A "$scratch/small")" = out.bin ] || die "a failed overtype left files: $(ls -A "$scratch/small")"
echo "ok: overtype, full disk -> $(echo "$out" | grep ERROR)"

out=$("$block" r big.dat 1 3000000 "$scratch/small/out.bin" a) && die "append onto a full disk succeeded"
says "$out" "block not appended to"
says "$out" "No space left on device; "
same "$scratch/small/out.bin" "$scratch/out.old" "destination after a failed append"
[ "$(ls -A "$scratch/small")" = out.bin ] || die "a failed append left files: $(ls -A "$scratch/small")"
echo "ok: append, full disk -> $(echo "$out" | grep ERROR)"

# The same in write open, the work copy in the current directory.
out=$("$block" w big.dat 1 3000000 "$scratch/small/out.bin" a) && die "append from a work copy succeeded"
says "$out" "No space left on device; "
same "$scratch/small/out.bin" "$scratch/out.old" "destination after a failed append (write open)"
echo "ok: append from the work copy, full disk"

# What fits is written: 100000 bytes through the mask "10" give 50000.
out=$("$block" r big.dat 1 100000 "$scratch/small/out.bin" o 10) || die "a block that fits failed: $out"
says "$out" " 50000  bytes moved ... rest= 50000 ..."
head -c 100000 big.dat | od -An -v -tx1 -w1 | awk 'NR % 2 == 1' >"$scratch/want.hex"
od -An -v -tx1 -w1 "$scratch/small/out.bin" >"$scratch/got.hex"
same "$scratch/got.hex" "$scratch/want.hex" "masked block"
echo "ok: a masked block that fits"
