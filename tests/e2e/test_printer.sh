#!/bin/bash
# F6 copies the screen to the printer: QV_PRINTER names a file to append to,
# or "|command" to pipe to; the job is complete once qv waits for a key.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT

for printer in "$E2E_DIR/printer.out" "|cat >>'$E2E_DIR/piped.out'"; do
    e2e_run "export QV_PRINTER=\"$printer\""
    e2e_open_view DATA.TXT
    e2e_wait_text 'Alt+L≡load file'
    out=$E2E_DIR/printer.out
    [ "${printer:0:1}" = '|' ] && out=$E2E_DIR/piped.out
    e2e_keys F6
    e2e_wait_size "$out" 2054
    [ "$(head -c 2 "$out")" = $'\eE' ] || e2e_fail "the copy does not begin with ESC E"
    head -c 82 "$out" | grep -q 'DATA.TXT' || e2e_fail "row 1 is not in the copy"
    e2e_quit_and_check
done
echo PASS
