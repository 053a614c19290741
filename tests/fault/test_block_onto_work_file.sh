#!/usr/bin/env bash
# A block is never written onto the open file, however its name is written:
# a symlink to it, a chain of symlinks, a hard link, a path through other
# directories; in write open neither onto the work copy nor the source.
source "$(dirname "$0")/common.sh" "$@"
block=$(dirname "$driver")/qv_block_driver
[ -x "$block" ] || die "no block driver at $block (build the target qv_block_driver)"

mkdir -p "$scratch/work/sub" && cd "$scratch/work"
make_bytes data.bin 30000 11
cp data.bin "$scratch/data.ref"
ln -s data.bin link.bin
ln -s link.bin chain.bin
ln -s "$scratch/work" sub/up
ln data.bin hard.bin

check() {  # check r|w DEST
    local out
    out=$("$block" "$1" data.bin 1 30000 "$2" o) && die "$1 open: a block was written onto $2"
    says "$out" " ERROR : Destination file = Work file"
    same data.bin "$scratch/data.ref" "the open file after a block onto $2"
    if [ "$1" = w ]; then same qv1.tmp "$scratch/data.ref" "the work copy after a block onto $2"; fi
    echo "ok: $1 open, $2 refused"
}
for dest in link.bin chain.bin hard.bin sub/up/data.bin "$scratch/work/./data.bin" DATA.BIN; do
    check r "$dest"
done
for dest in qv1.tmp sub/up/qv1.tmp link.bin chain.bin hard.bin data.bin; do
    check w "$dest"
done
# A symlink to the work copy made meanwhile.
ln -s qv1.tmp work.lnk
check w work.lnk
[ -L link.bin ] && [ -L chain.bin ] && [ -L work.lnk ] || die "a symlink was replaced"
