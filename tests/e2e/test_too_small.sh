#!/bin/bash
# While the terminal is smaller than 80x25 only the notice shows, broken
# between words; typed keys do nothing then, and F3 still ends qv.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
cp "$E2E_DIR/DATA.TXT" "$E2E_DIR/ORIG.TXT"
e2e_run "clear; \"$QV\" DATA.TXT; echo \"[qv exit \$?]\""
e2e_wait_text 'r≡read open      w≡write open'
e2e_type w
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
tm resize-window -t e2e -x 70 -y 20
e2e_wait_text 'qv needs a terminal of at least 80x25'
e2e_row 1 | grep -qE 'Please *$' || e2e_fail "row 1 does not end between words"
e2e_row 2 | grep -qE '^enlarge it\. Until then keys other than F3 \(exit\) do nothing\.' ||
    e2e_fail "row 2 does not start with the next word"
tm resize-window -t e2e -x 80 -y 24
e2e_wait_text 'this one is 80x24'
# Overtype mode and three letters, typed unseen: none of them may act.
e2e_keys IC
e2e_type XYZ
e2e_keys Right Right
tm resize-window -t e2e -x 80 -y 25
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
e2e_row 1 | grep -qF '* view *' || e2e_fail "Ins switched to overtype mode unseen"
cmp -s "$E2E_DIR/qv1.tmp" "$E2E_DIR/ORIG.TXT" || e2e_fail "keys typed under the notice edited the file"
# F3 acts under the notice: no edits, so qv ends at once.
tm resize-window -t e2e -x 70 -y 20
e2e_wait_text 'qv needs a terminal of at least 80x25'
e2e_keys F3
e2e_wait_text '[qv exit 0]'
tm resize-window -t e2e -x 80 -y 25
e2e_wait_prompt
e2e_check_tty_restored
echo PASS
