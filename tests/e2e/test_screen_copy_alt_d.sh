#!/bin/bash
# Alt+D, the screen-copy key of terminals that send Shift+ESC as ESC: here
# tmux without extended keys, where Shift+ESC cannot arrive. It appends a
# copy to QV3.SCR in the view and inside a prompt, and is no key for the
# program: the help page and the prompt stay as they were.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
[ "$(tm show -sv extended-keys)" = off ] || e2e_fail "extended keys are on"
e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
e2e_wait_help 'Alt+L≡load file'
e2e_keys M-d
e2e_wait_size "$E2E_DIR/QV3.SCR" 2050
head -c 82 "$E2E_DIR/QV3.SCR" | grep -q 'DATA.TXT' || e2e_fail "QV3.SCR row 1 lacks the file name"
e2e_screen | grep -qF 'Alt+L≡load file' || e2e_fail "Alt+D changed the help page"
# Inside a prompt (the first key typed replaces the default): the copy
# shows the answer typed so far, which stays.
e2e_press 'load new file? ' M-l
e2e_type ab
e2e_wait_text 'load new file? ab'
e2e_keys M-d
e2e_wait_size "$E2E_DIR/QV3.SCR" 4100
tail -c 2050 "$E2E_DIR/QV3.SCR" | sed -n 24p | grep -q '^load new file? ab' ||
    e2e_fail "the copy lacks the prompt"
e2e_type c
e2e_wait_text 'load new file? abc'
e2e_keys F3
e2e_wait_gone 'load new file?'
e2e_wait_help 'Alt+L≡load file'
e2e_quit_and_check
echo PASS
