#!/bin/bash
# Shift+ESC, delivered by tmux's extended keys as CSI 27;2u once qv asks for
# modifyOtherKeys, appends a screen copy to QV3.SCR and is no key for the
# program: the help page stays as it was.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
tm set -s extended-keys on
e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
e2e_wait_text 'Alt+L≡load file'
e2e_keys S-Escape
e2e_wait_size "$E2E_DIR/QV3.SCR" 2050
head -c 82 "$E2E_DIR/QV3.SCR" | grep -q 'DATA.TXT' || e2e_fail "QV3.SCR row 1 lacks the file name"
# A plain ESC still turns the page.
e2e_keys Escape
e2e_wait_help 'ALT+o≡record offset'
e2e_keys S-Escape
e2e_wait_size "$E2E_DIR/QV3.SCR" 4100
e2e_screen | grep -qF 'ALT+o≡record offset' || e2e_fail "Shift+ESC changed the help page"
e2e_quit_and_check
echo PASS
