#!/bin/bash
# Alt+B in a real terminal: from the last byte of DATA.TXT (40 lines of 16
# bytes) it finds line 12 toward the start, with the cursor on the hit;
# "c" goes on toward the start and finds no other, and the not-found
# message comes as for Alt+F.
source "$(dirname "$0")/lib.sh" "$1"

e2e_start
e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
e2e_press_row 2 '^Rec= +40 Col= +16 ' C-PgDn
e2e_press 'find string?  (wildcard between' M-b
e2e_type 'line 0012'
e2e_keys Enter
e2e_wait_text 'difference between lower case and upper case? '
e2e_keys Enter
e2e_wait_text 'C≡continue search    SPACE≡back to editor'
e2e_wait_row 2 '^Rec= +12 Col= +1 Pos= +177 '
e2e_type c
e2e_wait_text ' string not found   SPACE≡back to editor'
e2e_wait_text ' 0 hits'
e2e_type ' '
e2e_wait_help ' Alt+f≡find'
e2e_wait_row 2 '^Rec= +12 Col= +1 Pos= +177 '
e2e_quit_and_check
e2e_stop
echo PASS
