#!/bin/bash
# The file chooser at start-up, a mask for another directory, the directory
# display on F2, and F3 in the chooser, in a real terminal.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
cd "$E2E_DIR" || exit 1
printf 'alpha data\r\n' >alpha.txt
printf 'BETA BYTES' >beta.bin
printf 'x' >"$(printf 'caf\xc3\xa9.txt')"
# A name holding an escape sequence must reach the screen as glyphs only.
printf 'x' >"$(printf 'e\x1b[2Jx.txt')"
mkdir sub
printf 'INNER FILE' >sub/inner.bin

# No name: the chooser lists the plain files, sorted.
e2e_run "clear; \"$QV\"; echo \"[qv exit \$?]\""
e2e_wait_text 'Please chose an Input File with the up/down keys and hit ENTER'
# Four names, three lines: the last is reached by scrolling once.
e2e_wait_text '│ alpha.txt    │'
e2e_wait_text '│ beta.bin     │'
e2e_wait_text '│ café.txt     │'
e2e_screen | grep -qF 'inner.bin' && e2e_fail "a file of another directory is listed"
e2e_screen | grep -qF 'sub' && e2e_fail "a directory is listed"
e2e_keys Down Down Down
e2e_wait_text '│ e←[2Jx.txt   │'
e2e_screen | grep -qF 'Please chose an Input File' || e2e_fail "a name's ESC reached the terminal"
e2e_wait_gone 'alpha.txt'
# Home goes to the first line of the window: beta.bin.
e2e_keys Home Enter
e2e_wait_text ' WORK FILE: BETA.BIN'
e2e_type r
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
e2e_wait_row 4 '^BETA BYTES'

# F2: the directory display with its free space; a blank answer goes back.
e2e_press 'directory? (back with SPACE, Enter) *.*' F2
e2e_keys Enter
e2e_wait_text 'Bytes free'
e2e_screen | grep -qE '^\.           <DIR> \.\.          <DIR> alpha   \.txt      beta    \.bin' ||
    e2e_fail "listing layout"
e2e_screen | grep -qF 'sub         <DIR>' || e2e_fail "the listing lacks the directory"
e2e_screen | grep -qE '^ [0-9]+ Bytes free' || e2e_fail "free space line"
e2e_keys Space Enter
e2e_wait_row 4 '^BETA BYTES'
e2e_wait_gone 'Bytes free'
e2e_wait_help ' Alt+f≡find'
e2e_quit_and_check

# ESC in the chooser, a mask for another directory, a file from there.
e2e_run "clear; \"$QV\"; echo \"[qv exit \$?]\""
e2e_wait_text '│ alpha.txt    │'
e2e_keys Escape
e2e_wait_text 'Enter new directory with new wildcard? (F3=exit programm) *.*'
e2e_type 'sub/*.*'
e2e_keys Enter
e2e_wait_text '│ inner.bin  │'
e2e_keys Enter
e2e_wait_text ' WORK FILE: INNER.BIN'
e2e_type r
e2e_wait_row 4 '^INNER FILE'
e2e_quit_and_check

# F3 in the chooser ends the program with the terminal restored.
e2e_run "clear; \"$QV\"; echo \"[qv exit \$?]\""
e2e_wait_text '│ alpha.txt    │'
e2e_keys F3
e2e_wait_text '[qv exit 0]'
e2e_wait_normal_screen
e2e_wait_prompt
e2e_check_tty_restored
echo PASS
