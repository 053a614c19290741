#!/bin/bash
# SIGTERM, SIGHUP (the terminal window closed) and SIGINT in the middle of a
# long Alt+W append: qv cuts the destination back to its old length, says
# so on stderr and gives the terminal back. The signal comes once the
# progress line shows and the destination is seen to hold part of the
# block (8 GiB take seconds to append). The block is sparse, and its holes
# stay holes in the destination, so it begins with a byte of data: the
# destination grows with the first piece written.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
truncate -s 8G "$E2E_DIR/big.bin"
printf x | dd of="$E2E_DIR/big.bin" conv=notrunc status=none
head -c 1048576 /dev/urandom >"$E2E_DIR/old.ref"

for sig in TERM HUP INT; do
    cp "$E2E_DIR/old.ref" "$E2E_DIR/OLD.BIN"
    rm -f "$E2E_DIR/pid" "$E2E_DIR/err.txt"
    e2e_run "clear; bash -c 'echo \$\$ > pid; exec \"$QV\" -r big.bin 2>err.txt'"
    e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 '
    # The whole file as the block: F7 on byte 1, F8 on the last byte.
    e2e_press_row 3 '^Block Size: 1 - 0 ' F7
    e2e_press 'r≡locate to record   b≡locate to byte' F4
    e2e_type b
    e2e_wait_text 'give byte   number'
    e2e_type e
    e2e_keys Enter
    e2e_wait_row 2 'Pos=.8,589,934,592 '
    e2e_wait_help ' Alt+f≡find'
    e2e_press_row 3 '^Block Size: 1 - 8589934592 ' F8
    e2e_press 'write block to file?' M-w
    e2e_type OLD.BIN
    e2e_keys Enter
    e2e_wait_text 'a≡append to OLD.BIN ?'
    e2e_type a
    e2e_wait_text 'bytes moved ... rest='
    pid=$(cat "$E2E_DIR/pid")
    size=$(stat -c %s "$E2E_DIR/OLD.BIN")
    kill -s "$sig" "$pid"
    ((size > 1048576)) || e2e_fail "SIG$sig: the append had not begun ($size bytes)"
    e2e_wait_normal_screen
    e2e_wait_prompt
    cmp -s "$E2E_DIR/OLD.BIN" "$E2E_DIR/old.ref" ||
        e2e_fail "SIG$sig: OLD.BIN has $(stat -c %s "$E2E_DIR/OLD.BIN") bytes, not its old 1048576"
    grep -qF 'qv: ended by a signal while a block was appended to OLD.BIN; it was cut back to its old length (1048576 bytes)' \
        "$E2E_DIR/err.txt" || e2e_fail "SIG$sig: stderr says: $(cat "$E2E_DIR/err.txt")"
    e2e_check_tty_restored
    echo "ok: SIG$sig after $((size - 1048576)) bytes appended"
done
echo PASS
