#!/usr/bin/env bash
# Files protected against writing, as a user who is not root: a write open
# says so and opens the file for reading (nothing is copied, edited or
# saved over it), and Alt+W neither replaces nor appends to such a file.
# Root's side of both is in the unit tests (open_test, blocks_test).
source "$(dirname "$0")/common.sh" "$@"
block=$(dirname "$driver")/qv_block_driver
[ -x "$block" ] || die "no block driver at $block (build the target qv_block_driver)"
command -v setpriv >/dev/null || skip "setpriv is not installed"
as_user() {
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@" 2>/dev/null
}

chmod 0711 "$scratch"
mkdir -p "$scratch/home" && cd "$scratch/home"
make_bytes mine.bin 3000 21
make_bytes theirs.bin 3000 22
cp mine.bin mine.ref && cp theirs.bin theirs.ref
chown 65534:65534 . mine.bin
chmod 0444 mine.bin       # the user's own file, protected by the user
chmod 0644 theirs.bin     # root's file: writable for its owner only

# w, Ins, a typed byte, F3 and Enter at the save question: a write open
# would save the edit over the file and keep a backup.
for f in mine.bin theirs.bin; do
    out=$(as_user "$session_driver" "$f" "w,SP,INS,Z,F3,ENTER") || die "$f: the session did not end: $out"
    up=$(echo "$f" | tr a-z A-Z)
    says "$out" "row24:  $up is write-protected: opened for reading only"
    same "$f" "${f%.bin}.ref" "$f after the write open"
    [ ! -e qv1.tmp ] || die "$f: a work copy was made"
    [ ! -e "${f%.bin}.BAK" ] || die "$f: a backup was made"
    echo "ok: write open of $f -> read open"
done

# A writable file of the user's still opens for writing.
make_bytes open.bin 3000 23 && chown 65534:65534 open.bin && chmod 0644 open.bin
out=$(as_user "$session_driver" open.bin "w,SP,INS,Z,F3,ENTER") || die "open.bin: $out"
case "$out" in *write-protected*) die "open.bin was taken as protected: $out" ;; esac
[ "$(head -c 1 open.bin)" = Z ] || die "open.bin: the edit was not saved"
echo "ok: open.bin opens for writing"

# Alt+W onto the protected files: refused with the reason, both answers.
make_bytes data.bin 5000 24 && chmod 0644 data.bin
for f in mine.bin theirs.bin; do
    for answer in o a; do
        out=$(as_user "$block" r data.bin 1 5000 "$f" $answer) && die "$answer onto $f: $out"
        says "$out" "Permission denied; the file is unchanged"
        same "$f" "${f%.bin}.ref" "$f after Alt+W $answer"
        echo "ok: Alt+W $answer onto $f -> $(echo "$out" | grep ERROR)"
    done
done
echo PASS
