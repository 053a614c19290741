#!/bin/bash
# Outside the Linux console the error beep (Ins in read open) is a BEL to
# the terminal; QV_SOUND=off silences it.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
for sound in on off; do
    : >"$E2E_DIR/out.$sound"
    tm pipe-pane -t e2e -O "cat >>'$E2E_DIR/out.$sound'"
    e2e_run "export QV_SOUND=$sound"
    e2e_open_view DATA.TXT
    e2e_press 'Sorry, file has been opened in READ MODE' IC
    e2e_type ' '
    e2e_wait_gone 'Sorry, file has been opened'
    e2e_wait_help ' Alt+f≡find'
    e2e_quit_and_check
    tm pipe-pane -t e2e
done
grep -q $'\a' "$E2E_DIR/out.on" || e2e_fail "no BEL for the error beep"
! grep -q $'\a' "$E2E_DIR/out.off" || e2e_fail "BEL although QV_SOUND=off"
echo PASS
