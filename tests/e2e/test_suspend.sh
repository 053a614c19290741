#!/bin/bash
# Suspend from outside (kill -TSTP, as job control does) gives the terminal
# back in full: the normal screen, the shell's tty modes and no keyboard
# protocol left on (with tmux's extended keys, modifyOtherKeys would turn
# Ctrl+Enter into CSI 13;5u). fg takes the terminal again and redraws the
# whole screen, keyboard protocols included (Shift+ESC is the screen-copy
# key again); bg leaves it stopped without drawing. A stop qv cannot see
# (SIGSTOP) is redrawn after fg as well.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
tm set -s extended-keys on
e2e_make_file DATA.TXT

# The keys the shell reads now, as od shows them.
shell_keys() {
    e2e_run 'clear; od -An -c; echo OD-END'
    # od must have the terminal before the keys come (readline would take
    # them otherwise).
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until [ "$(tm display -p -t e2e '#{pane_current_command}')" = od ]; do
        ((SECONDS < deadline)) || e2e_fail "od did not start"
        sleep 0.05
    done
    e2e_keys C-Enter S-Escape Enter C-d
    e2e_wait_text 'OD-END'
}

# Waits until process $1 is stopped (state T).
wait_stopped() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; do
        ((SECONDS < deadline)) || e2e_fail "process $1 did not stop"
        sleep 0.05
    done
}

# The view as it was before the stop, drawn again in full.
wait_view() {
    e2e_wait_row 1 '^DATA\.TXT'
    e2e_wait_row 2 '^Rec= +2 Col= +3 '
    e2e_wait_row 4 '^line 0001 here'
    e2e_wait_row 23 '^line 0020 here'
}

e2e_run "clear; bash -c 'echo \$\$ > pid; exec \"$QV\" DATA.TXT'"
e2e_wait_text ' WORK FILE: '
e2e_type r
e2e_wait_row 2 '^Rec= +1 Col= +1 '
e2e_press_row 2 '^Rec= +2 Col= +1 ' Down
e2e_press_row 2 '^Rec= +2 Col= +3 ' Right Right
pid=$(cat "$E2E_DIR/pid")

kill -TSTP "$pid"
e2e_wait_text 'Stopped'
e2e_wait_normal_screen
e2e_wait_prompt
[ "$(tm display -p -t e2e '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor is hidden in the shell"
e2e_check_tty_restored
shell_keys
e2e_screen | grep -qF '1   3   ;   5   u' && e2e_fail "modifyOtherKeys left on in the shell"
e2e_screen | grep -qF '2   7   ;   2   u' && e2e_fail "Shift+ESC reported as a sequence in the shell"

# In the background (bg) qv stops again before it touches the terminal:
# nothing of it shows on the shell's screen.
# Once bg has run, qv was continued, so a stop seen after it is the new one.
# (The awaited "bg ran 42" is not in the typed line, which shows "$((6 * 7))".)
e2e_run 'clear; bg; echo "bg ran $((6 * 7))"'
e2e_wait_text 'bg ran 42'
wait_stopped "$pid"
e2e_run 'clear; jobs'
e2e_wait_text 'Stopped'

e2e_alternate_on && e2e_fail "qv took the alternate screen in the background"
e2e_screen | grep -qF 'Rec=' && e2e_fail "qv drew on the screen in the background"

e2e_run 'fg'
wait_view
e2e_alternate_on || e2e_fail "not on the alternate screen after fg"
e2e_keys S-Escape
e2e_wait_size "$E2E_DIR/QV3.SCR" 2050

kill -STOP "$pid"
e2e_wait_text 'Stopped'
e2e_run 'fg; echo "[qv exit $?]"'
e2e_wait_gone 'Stopped'
wait_view

e2e_quit_and_check
echo PASS
