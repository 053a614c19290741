#!/bin/bash
# The keys of the main loop's key table arrive right under tmux-256color,
# xterm-256color and screen: each key is sent as tmux translates it and its
# effect on the status line or its question is awaited. DATA.TXT has 40 records of 16
# bytes, so the effects are known: End column 16, PgDn record 20, and so on.
source "$(dirname "$0")/lib.sh" "$1"

status_is() { e2e_key_until_row 2 "^Rec= +$1 Col= +$2 " "${@:3}"; }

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
    # Alt+5: half way through the file.
    e2e_key_until_row 1 'Pos at= +(4[0-9]|5[0-9])%' M-5
    status_is 1 1 C-PgUp
    # Ctrl+L (byte 12): cursor to buffer line 3.
    e2e_key_until 'line nr?' C-l
    e2e_type 3
    e2e_keys Enter
    status_is 3 1 Home
    # F4, r: locate record 25.
    e2e_key_until 'r≡locate to record   b≡locate to byte' F4
    e2e_type r
    e2e_wait_text 'give record number ? '
    e2e_type 25
    e2e_keys Enter
    status_is 25 1 Home
    # Ins in read open is refused with a message.
    e2e_key_until 'Sorry, file has been opened in READ MODE' IC
    e2e_type ' '
    e2e_wait_gone 'Sorry, file has been opened'
    # Alt+U and Alt+I ask their questions; Alt+L's prompt is left with F3.
    e2e_key_until ' LIST MODE  (working only in binary mode)' M-u
    e2e_type h
    e2e_wait_gone 'LIST MODE'
    e2e_key_until ' DISPLAY FILTER     (working only in binary mode)' M-i
    e2e_type 1
    e2e_wait_gone 'DISPLAY FILTER'
    e2e_key_until 'load new file? ' M-l
    e2e_keys F3
    e2e_wait_gone 'load new file?'
    e2e_wait_row 2 '^Rec= +25 '
    # F2: the directory question; a blank answer returns to the editor.
    e2e_key_until 'directory? (back with SPACE, Enter) ' F2
    e2e_type ' '
    e2e_keys Enter
    e2e_wait_row 2 '^Rec= +25 '
    e2e_quit_and_check
    e2e_stop
done
echo PASS
