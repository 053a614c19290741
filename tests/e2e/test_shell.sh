#!/bin/bash
# F9 hands the terminal to the user's shell; "exit" brings the view back.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
e2e_press 'return to editor with EXIT Enter' F9
e2e_wait_normal_screen
e2e_wait_prompt
# The shell has a normal terminal: canonical mode and echo.
e2e_check_tty_restored
e2e_run 'exit'
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
e2e_alternate_on || e2e_fail "qv is not back on the alternate screen"
# The next pass draws the help page again.
e2e_wait_help ' Alt+f≡find'
# Keys work again after the shell.
e2e_press_row 2 '^Rec= +1 Col= +2 ' Right
e2e_quit_and_check
echo PASS
