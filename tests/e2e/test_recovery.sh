#!/bin/bash
# A user edits a file, closes the terminal window by mistake (the window is
# killed: qv's input ends and it gets SIGHUP), opens the same file for
# writing again, is offered the edits back (the question names the file by
# its path), recovers them, takes the last two back with Alt+Z and saves.
# Closing the window leaves a note on stderr too. Then the same with
# SIGTERM, whose note on stderr says where the edits are and how to get
# them back. Last, a save refused because qv1.tmp was truncated from
# outside: the lines on stderr afterwards are lines, and say what the next
# write open will do.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
cp "$E2E_DIR/DATA.TXT" "$E2E_DIR/original"

# Opens DATA.TXT for writing in the current window and types XYZ over its
# first bytes.
edit_xyz() {
    e2e_wait_text ' WORK FILE: '
    e2e_type w
    e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
    e2e_press_row 1 'overtype' IC
    e2e_press_row 2 '^Rec= +1 Col= +2 ' X
    e2e_press_row 2 '^Rec= +1 Col= +3 ' Y
    e2e_press_row 2 '^Rec= +1 Col= +4 ' Z
    e2e_wait_row 4 '^XYZe 0001 here'
    e2e_wait_size "$E2E_DIR/qv1.tmp" "$(stat -c %s "$E2E_DIR/original")"
}

# Opens DATA.TXT for writing again, recovers, Alt+Z twice, saves.
recover_undo_save() {
    e2e_run "clear; \"$QV\" DATA.TXT; echo \"[qv exit \$?]\""
    e2e_wait_text ' WORK FILE: '
    e2e_type w
    e2e_wait_text " qv1.tmp: unsaved edits of $E2E_DIR/DATA.TXT, "
    e2e_wait_text 'r≡recover them   d≡discard them   c≡cancel'
    e2e_type r
    e2e_wait_row 4 '^XYZe 0001 here'
    # Alt+Z twice takes the last two edits back, one each.
    e2e_press_row 4 '^XYne 0001 here' M-z
    e2e_press_row 4 '^Xine 0001 here' M-z
    e2e_wait_row 2 '^Rec= +1 Col= +2 Pos= +2 '
    e2e_press 'save changed file (Y/n)? ' F3
    e2e_keys Enter
    e2e_wait_text '[qv exit 0]'
    e2e_wait_prompt
    [ "$(head -c 14 "$E2E_DIR/DATA.TXT")" = "Xine 0001 here" ] || e2e_fail "the recovered edit was not saved"
    cmp -s <(tail -c +2 "$E2E_DIR/DATA.TXT") <(tail -c +2 "$E2E_DIR/original") ||
        e2e_fail "DATA.TXT holds more than the one edit"
    cmp -s "$E2E_DIR/DATA.BAK" "$E2E_DIR/original" || e2e_fail "DATA.BAK is not the old version"
    for f in qv1.tmp .qv1.tmp.record .qv1.tmp.journal; do
        [ ! -e "$E2E_DIR/$f" ] || e2e_fail "$f left after the save"
    done
    e2e_check_tty_restored
    cp "$E2E_DIR/original" "$E2E_DIR/DATA.TXT"
    rm -f "$E2E_DIR/DATA.BAK"
}

# 1. The window is closed: qv in a window of its own, killed with it.
# (tmux 3.3a ends its server on a new window while window-size is manual.)
tm set -g window-size largest
# qv runs under a shell, as from a prompt: its input ends before any hang-up
# reaches it.
tm new-window -t e2e -n crash -c "$E2E_DIR" \
    "bash --norc -c 'env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 \"$QV\" DATA.TXT 2>closed.txt; true'"
tm set -g window-size manual
tm resize-window -t e2e:crash -x 80 -y 25
edit_xyz
qv_pid=$(tm display -p -t e2e:crash '#{pane_pid}')  # the shell, which ends after qv
tm kill-window -t e2e:crash
deadline=$((SECONDS + E2E_TIMEOUT))
while kill -0 "$qv_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || e2e_fail "qv did not end with its window"
    sleep 0.05
done
e2e_wait_text 'E2E$'
# Whichever came first, the end of input or the hang-up, stderr says where
# the edits are. The shell may end on the hang-up before qv has written
# its note, so wait for the note itself.
while ! grep -qF "the unsaved edits of $E2E_DIR/DATA.TXT are in $E2E_DIR/qv1.tmp" "$E2E_DIR/closed.txt"; do
    ((SECONDS < deadline)) ||
        e2e_fail "no note on stderr after the window closed: $(cat "$E2E_DIR/closed.txt")"
    sleep 0.05
done
recover_undo_save

# 2. SIGTERM: the terminal comes back and stderr says where the edits are.
e2e_run "clear; bash -c 'echo \$\$ > pid; exec \"$QV\" DATA.TXT 2>note.txt'"
edit_xyz
kill -TERM "$(cat "$E2E_DIR/pid")"
e2e_wait_normal_screen
e2e_wait_prompt
grep -qF "qv: ended by a signal; the unsaved edits of $E2E_DIR/DATA.TXT are in $E2E_DIR/qv1.tmp" \
    "$E2E_DIR/note.txt" || e2e_fail "no note on stderr: $(cat "$E2E_DIR/note.txt")"
grep -qF "qv: to get them back, run qv in $E2E_DIR, open a file for writing (w) and answer r" \
    "$E2E_DIR/note.txt" || e2e_fail "the note does not say how: $(cat "$E2E_DIR/note.txt")"
e2e_check_tty_restored
recover_undo_save

# 3. A damaged work copy: the save is refused, and stderr says so in lines.
e2e_run "clear; \"$QV\" DATA.TXT 2>refused.txt; echo \"[qv exit \$?]\""
edit_xyz
truncate -s 10 "$E2E_DIR/qv1.tmp"
e2e_press 'save changed file (Y/n)? ' F3
e2e_keys Enter
e2e_wait_text 'save refused: qv1.tmp was changed from outside'
e2e_keys Space
e2e_wait_text '[qv exit 0]'
expect="qv: save refused: $E2E_DIR/qv1.tmp was changed from outside (10 bytes, not $(stat -c %s "$E2E_DIR/original")); $E2E_DIR/DATA.TXT is unchanged, what is left of your edits is in $E2E_DIR/qv1.tmp
qv: $E2E_DIR/qv1.tmp no longer has the file's length, so the next write open in $E2E_DIR offers only to keep it as it is or to discard it: copy it elsewhere to keep its bytes"
[ "$(cat "$E2E_DIR/refused.txt")" = "$expect" ] || e2e_fail "stderr after the refused save: $(cat "$E2E_DIR/refused.txt")"
cmp -s "$E2E_DIR/DATA.TXT" "$E2E_DIR/original" || e2e_fail "DATA.TXT changed by a refused save"
echo PASS
