#!/usr/bin/env bash
# The source on another file system than the current directory: the save
# copies the edits beside the source and renames them into place, keeps the
# backup and the mode, and removes the work copy only then.
source "$(dirname "$0")/common.sh" "$@"

mount_tmpfs "$scratch/far" 16m
mkdir -p "$scratch/here" "$scratch/far/data"
make_bytes "$scratch/far/data/file.txt" 500000 4
chmod 0640 "$scratch/far/data/file.txt"
cp "$scratch/far/data/file.txt" "$scratch/old"
edited_copy "$scratch/old" "$scratch/new" 4096 EDITED
cd "$scratch/here"
out=$(drive edit ../far/data/file.txt qv1.tmp 4096 EDITED) || die "save across file systems failed: $out"
says "$out" "saved ../far/data/file.txt, previous version in ../far/data/file.BAK"
same "$scratch/far/data/file.txt" "$scratch/new" "source"
same "$scratch/far/data/file.BAK" "$scratch/old" "backup"
[ "$(stat -c %a "$scratch/far/data/file.txt")" = 640 ] || die "mode not kept"
[ ! -e qv1.tmp ] || die "qv1.tmp left after the save"
[ "$(ls -A "$scratch/far/data" | wc -l)" -eq 2 ] || die "litter beside the source: $(ls -A "$scratch/far/data")"
echo "ok: $out"

# The same through a symlinked source whose target is on the other file system.
ln -s "$scratch/far/data/file.txt" link.txt
cp "$scratch/new" "$scratch/old2"
edited_copy "$scratch/old2" "$scratch/new2" 0 AGAIN
out=$(drive edit link.txt qv1.tmp 0 AGAIN) || die "save through a symlink failed: $out"
[ -L link.txt ] || die "the symlink was replaced"
same "$scratch/far/data/file.txt" "$scratch/new2" "symlink target"
same link.BAK "$scratch/old2" "backup of the symlinked source"
echo "ok: $out"
