#!/bin/bash
# A file holding every byte value is viewed, first through the default
# display filter, then through filter 5 with an empty conversion file, which
# puts every byte as it is into the screen cells. The bytes the terminal
# receives (tmux pipe-pane) must carry them all as glyphs: no raw control
# code outside escape sequences, valid UTF-8, no C1 control.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
perl -e 'print map { chr } 0..255' >"$E2E_DIR/ALL.BIN"
perl -e 'print map { chr(255 - $_) } 0..255' >>"$E2E_DIR/ALL.BIN"
tm pipe-pane -t e2e -O "cat >>'$E2E_DIR/terminal.out'"
e2e_open_view ALL.BIN
e2e_wait_text 'pqrstuvwxyz{|}~⌂'
e2e_wait_text '≡±≥≤⌠⌡÷≈°∙·√ⁿ²■'
e2e_key_until 'DISPLAY FILTER' M-i
e2e_type 5
e2e_wait_text '(give conversion file to load (256 Bytes long)?'
e2e_type RAW.TBL
e2e_keys Enter
e2e_wait_text '☺☻♥♦♣♠•◘○◙♂♀♪♫☼'
e2e_wait_text '►◄↕‼¶§▬↨↑↓→←∟↔▲▼'
e2e_key_until_row 2 '^Rec= +2 ' Down
e2e_quit_and_check
tm pipe-pane -t e2e
[ -s "$E2E_DIR/terminal.out" ] || e2e_fail "nothing captured"
e2e_check_terminal_bytes "$E2E_DIR/terminal.out" ||
    e2e_fail "the terminal received raw control codes"
echo PASS
