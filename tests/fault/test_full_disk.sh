#!/usr/bin/env bash
# A full disk: the work copy that does not fit is refused with a clear
# message, a save that needs room it cannot get leaves the source as it was
# and says where the edits are, and a save on a full disk that only renames
# goes through.
source "$(dirname "$0")/common.sh" "$@"

# 1. No room for the work copy: the current directory is a small full tmpfs.
mount_tmpfs "$scratch/small" 1m
mkdir -p "$scratch/disk"
make_bytes "$scratch/disk/big.dat" 3000000 1
cp "$scratch/disk/big.dat" "$scratch/big.ref"
cd "$scratch/small"
out=$(drive prepare "$scratch/disk/big.dat" qv1.tmp 0 X) && die "copy into a full disk succeeded"
says "$out" "copy failed: no room for the work copy qv1.tmp"
same "$scratch/disk/big.dat" "$scratch/big.ref" "source after a failed copy"
[ -z "$(ls -A "$scratch/small")" ] || die "a failed copy left files: $(ls -A "$scratch/small")"
echo "ok: no room for the work copy -> $out"

# 2. The source is on a full file system, the work copy elsewhere: the copy
#    beside the source cannot be made, so the save stops with the source intact.
mount_tmpfs "$scratch/full" 1m
make_bytes "$scratch/full/f.txt" 300000 2
cp "$scratch/full/f.txt" "$scratch/f.old"
edited_copy "$scratch/f.old" "$scratch/f.new" 100 EDITED
mkdir -p "$scratch/cwd2" && cd "$scratch/cwd2"
drive prepare "$scratch/full/f.txt" qv1.tmp 100 EDITED >/dev/null || die "copy failed"
fill_up "$scratch/full"
out=$(drive save "$scratch/full/f.txt" qv1.tmp) && die "save into a full disk succeeded"
says "$out" "save failed while copying the edits beside $scratch/full/f.txt: No space left on device"
says "$out" "$scratch/full/f.txt is unchanged, your edits are in qv1.tmp"
same "$scratch/full/f.txt" "$scratch/f.old" "source after the failed save"
same qv1.tmp "$scratch/f.new" "work copy after the failed save"
echo "ok: full disk beside the source -> $out"

# 3. Source and work copy on the same full file system: the save only links
#    and renames, so it needs no room and succeeds.
mount_tmpfs "$scratch/same" 1m
make_bytes "$scratch/same/g.txt" 300000 3
cp "$scratch/same/g.txt" "$scratch/g.old"
edited_copy "$scratch/g.old" "$scratch/g.new" 5 EDITED
cd "$scratch/same"
drive prepare g.txt qv1.tmp 5 EDITED >/dev/null || die "copy failed"
fill_up "$scratch/same"
out=$(drive save g.txt qv1.tmp) || die "save on a full disk failed: $out"
same g.txt "$scratch/g.new" "source after the save"
same g.BAK "$scratch/g.old" "backup after the save"
[ ! -e qv1.tmp ] || die "qv1.tmp left after the save"
echo "ok: full disk, same file system -> $out"

# 4. A byte typed into a hole of a sparse work copy on a full disk: the
#    write fails, the screen keeps what the file holds, and the journal
#    keeps no edit for it (Alt+Z takes back the edit before it).
mount_tmpfs "$scratch/tiny" 1m
cd "$scratch/tiny"
truncate -s 8m sparse.bin
printf 'head' | dd of=sparse.bin conv=notrunc 2>/dev/null
cp --sparse=always sparse.bin "$scratch/sparse.ref"
out=$(session --show-at 7 --on-shell "dd if=/dev/zero of=$scratch/tiny/.filler bs=4k 2>/dev/null" \
    sparse.bin "w,INS,X,F9,CTRLPGDN,Z,ALTZ,F3,n,ENTER")
says "$out" "row24:  cannot write the byte: qv1.tmp: No space left on device"
case "$out" in *"at key 7: pos=8388608 line="*Z*) die "the byte that was not written is shown: $out" ;; esac
says "$out" "at key 7: pos=8388608 line="
[ "$(head -c 4 qv1.tmp)" = head ] || die "Alt+Z did not take back the edit before the failed one"
[ "$(stat -c %s qv1.tmp)" = 8388608 ] || die "the work copy changed its length"
same sparse.bin "$scratch/sparse.ref" "source after the failed byte"
echo "ok: a byte on a full disk is refused and not shown"
