#!/bin/bash
# Every byte value reaches the screen: first a record file of all 256 values
# through the default display filter, then a text file (last byte Ctrl+Z,
# shown unfiltered) whose lines hold every value but CR LF pairs, so the
# control codes 1-31 and 127 are drawn as their glyphs; only the LF (10)
# ends a line there too, so the first line ends before it. The bytes the
# terminal receives (tmux pipe-pane) must carry them all as glyphs: no raw
# control code outside escape sequences, valid UTF-8, no C1 control.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
perl -e 'print map { chr } 0..255' >"$E2E_DIR/ALL.BIN"
perl -e 'print map { chr(255 - $_) } 0..255' >>"$E2E_DIR/ALL.BIN"
# Four text lines of 64 values each (26 moved to the last line, where the
# Ctrl+Z ends the text), then the closing Ctrl+Z.
perl -e 'for my $l (0..3) { print map { chr } grep { $_ != 26 } ($l*64)..($l*64+63); print "\r\n" }
         print chr(26)' >"$E2E_DIR/TEXT.ALL"
tm pipe-pane -t e2e -O "cat >>'$E2E_DIR/terminal.out'"
e2e_open_view ALL.BIN
e2e_wait_text 'pqrstuvwxyz{|}~⌂'
e2e_wait_text '≡±≥≤⌠⌡÷≈°∙·√ⁿ²■'
e2e_press_row 2 '^Rec= +2 ' Down
e2e_quit_and_check
e2e_run "clear; \"$QV\" TEXT.ALL; echo \"[qv exit \$?]\""
e2e_wait_text 'r≡read open      w≡write open'
e2e_type r
e2e_wait_row 2 '^Rec= +0 Col= +1 Pos= +1 Value='
e2e_wait_row 4 '^ ☺☻♥♦♣♠•◘○$'
e2e_wait_row 5 '^♂♀♪♫☼►◄↕‼¶§▬↨↑↓←∟↔▲▼'
e2e_wait_text 'pqrstuvwxyz{|}~⌂'
e2e_quit_and_check
tm pipe-pane -t e2e
[ -s "$E2E_DIR/terminal.out" ] || e2e_fail "nothing captured"
e2e_check_terminal_bytes "$E2E_DIR/terminal.out" ||
    e2e_fail "the terminal received raw control codes"
echo PASS
