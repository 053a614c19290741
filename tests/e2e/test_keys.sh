#!/bin/bash
# The keys of the main loop's key table and the screen-copy key Alt+D arrive
# right under tmux-256color, xterm-256color and screen: each key is sent as
# tmux translates it and its effect on the status line or its question is
# awaited. DATA.TXT has 40 records of 16 bytes, so the effects are known:
# End column 16, PgDn record 20, and so on.
source "$(dirname "$0")/lib.sh" "$1"

status_is() { e2e_press_row 2 "^Rec= +$1 Col= +$2 " "${@:3}"; }
copies=0

for term in tmux-256color xterm-256color screen; do
    e2e_start "$term"
    e2e_make_file DATA.TXT
    e2e_open_view DATA.TXT
    status_is 1 16 End
    status_is 1 1 Home
    status_is 1 16 C-End
    status_is 1 1 C-Home
    status_is 1 11 C-Right
    status_is 1 1 C-Left
    status_is 2 1 Down
    status_is 1 1 Up
    status_is 1 2 Right
    status_is 1 1 Left
    status_is 20 1 PgDn
    status_is 1 1 PgUp
    status_is 40 16 C-PgDn
    status_is 1 1 C-PgUp
    # Ins in read open is refused with a message.
    e2e_press 'Sorry, file has been opened in READ MODE' IC
    e2e_type ' '
    e2e_wait_gone 'Sorry, file has been opened'
    e2e_wait_help ' Alt+f≡find'
    # Alt+L's prompt is left with F3: the help page comes back.
    e2e_press 'load new file? ' M-l
    e2e_keys F3
    e2e_wait_gone 'load new file?'
    e2e_wait_help ' Alt+f≡find'
    e2e_wait_row 2 '^Rec= +1 '
    # Alt+V's window closes with any key; Alt+D appends a screen copy.
    e2e_press 'Values at position 1 of 640' M-v
    e2e_keys Left
    e2e_wait_gone 'Values at position'
    copies=$((copies + 1))
    e2e_keys M-d
    e2e_wait_size "$E2E_DIR/QV3.SCR" $((2050 * copies))
    e2e_quit_and_check
    e2e_stop
done
echo PASS
