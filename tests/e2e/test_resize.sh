#!/bin/bash
# A window smaller than 80x25 shows a notice; back at full size (or larger)
# the screen is drawn again at the top left.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
tm resize-window -t e2e -x 70 -y 20
e2e_wait_text 'qv needs a terminal of at least 80x25'
tm resize-window -t e2e -x 100 -y 30
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
e2e_wait_gone 'qv needs a terminal'
e2e_press_row 2 '^Rec= +1 Col= +2 ' Right
tm resize-window -t e2e -x 80 -y 25
e2e_wait_row 2 '^Rec= +1 Col= +2 '
e2e_quit_and_check
echo PASS
