#!/bin/bash
# SIGTERM and SIGHUP end qv with the terminal given back.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
for sig in TERM HUP; do
    rm -f "$E2E_DIR/pid"
    e2e_run "bash -c 'echo \$\$ > pid; exec \"$QV\" DATA.TXT'"
    e2e_wait_text ' WORK FILE: '
    kill -s "$sig" "$(cat "$E2E_DIR/pid")"
    e2e_wait_normal_screen
    e2e_wait_prompt
    e2e_check_tty_restored
done
echo PASS
