#!/bin/bash
# Terminals without an alternate screen (TERM=linux, vt100): qv's last
# screen does not stay behind, neither after F3 nor after SIGTERM; the shell
# goes on at the top of a cleared screen (vt100's clear has padding, which
# is no text).
source "$(dirname "$0")/lib.sh" "$1"

# Fails when the pane still shows any part of qv's view.
check_view_gone() {
    local screen
    screen=$(e2e_screen)
    # "$<": terminfo padding written as text.
    for text in 'Rec=' 'line 0001 here' 'File Length=' 'F3≡exit' '$<'; do
        echo "$screen" | grep -qF -- "$text" && e2e_fail "'$text' stayed on the screen ($1)"
    done
    return 0
}

for term in linux vt100; do
    e2e_start "$term"
    e2e_make_file DATA.TXT
    e2e_open_view DATA.TXT
    e2e_wait_text 'F3≡exit'
    e2e_press '[qv exit 0]' F3
    e2e_wait_prompt
    check_view_gone "$term, F3"
    e2e_check_tty_restored

    rm -f "$E2E_DIR/pid"
    e2e_run "clear; bash -c 'echo \$\$ > pid; exec \"$QV\" DATA.TXT'"
    e2e_wait_text ' WORK FILE: '
    e2e_type r
    e2e_wait_row 2 '^Rec= +1 Col= +1 '
    kill -TERM "$(cat "$E2E_DIR/pid")"
    e2e_wait_prompt
    check_view_gone "$term, SIGTERM"
    e2e_stop
done
echo PASS
