#!/bin/bash
# The command line: --help, --version, options that answer the work-file
# question ahead (-r, -w, --), a wrong option, and a clear one-line refusal
# when standard input or output is not a terminal.
source "$(dirname "$0")/lib.sh" "$1"
cd "$E2E_DIR" || exit 1
printf 'some data\r\n' >DATA.TXT

out=$("$QV" --help) || e2e_fail "--help failed"
grep -q '^usage: qv' <<<"$out" || e2e_fail "--help text: $out"
[ "$("$QV" -h)" = "$out" ] || e2e_fail "-h is not --help"
for w in ' -r ' ' -w ' ' -- ' 'man qv'; do
    grep -qF -- "$w" <<<"$out" || e2e_fail "--help does not name '$w': $out"
done
out=$("$QV" --version) || e2e_fail "--version failed"
grep -qE '^qv [0-9]+\.[0-9]+' <<<"$out" || e2e_fail "--version text: $out"

# Here standard output is a pipe, whatever standard input is.
err=$("$QV" DATA.TXT 2>&1 </dev/null)
status=$?
[ "$status" -ne 0 ] || e2e_fail "qv without a terminal exited 0"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || e2e_fail "qv without a terminal printed: $err"
grep -q 'not a terminal' <<<"$err" || e2e_fail "message: $err"

# A wrong option: a message naming it, status 2, before any terminal check.
err=$("$QV" -x DATA.TXT 2>&1 </dev/null)
status=$?
[ "$status" -eq 2 ] || e2e_fail "qv -x exited $status"
grep -q "unknown option '-x'" <<<"$err" || e2e_fail "qv -x said: $err"

# In a terminal, with standard input or output redirected. (The typed line
# holds "status=$?": the output's "status=" is awaited as a line of its own.)
e2e_start tmux-256color
printf 'some data\r\n' >DATA.TXT
e2e_run "clear; \"$QV\" DATA.TXT </dev/null; echo \"status=\$?\""
e2e_wait_line '^status=[0-9]+$'
e2e_screen | grep -q '^qv: standard input is not a terminal$' || e2e_fail "stdin message"
e2e_screen | grep -qE '^status=[1-9]' || e2e_fail "stdin: exit status 0"
e2e_run "clear; \"$QV\" DATA.TXT >out.txt; echo \"status=\$?\""
e2e_wait_line '^status=[0-9]+$'
e2e_screen | grep -q '^qv: standard output is not a terminal$' || e2e_fail "stdout message"
e2e_screen | grep -qE '^status=[1-9]' || e2e_fail "stdout: exit status 0"
e2e_run "clear; TERM=no-such-terminal \"$QV\" DATA.TXT; echo \"status=\$?\""
e2e_wait_line '^status=[0-9]+$'
e2e_screen | grep -q 'unknown terminal type "no-such-terminal"' || e2e_fail "unknown TERM message"
e2e_run "clear; TERM=dumb \"$QV\" DATA.TXT; echo \"status=\$?\""
e2e_wait_line '^status=[0-9]+$'
e2e_screen | grep -q 'cannot move the cursor' || e2e_fail "dumb terminal message"
[ ! -e qv1.tmp ] || e2e_fail "qv made a work copy without a terminal"

# -w opens for writing without the question: no key is typed, and the view
# comes within the wait's deadline (a question would hold it for 30 s).
e2e_run "clear; \"$QV\" -w DATA.TXT; echo \"[qv exit \$?]\""
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
[ -e qv1.tmp ] || e2e_fail "-w made no work copy"
e2e_quit_and_check
# -r and a name starting with "-" after --.
printf 'dash\r\n' >-dash.txt
e2e_run "clear; \"$QV\" -r -- -dash.txt; echo \"[qv exit \$?]\""
e2e_wait_row 1 '^-dash\.txt|^-DASH\.TXT'
e2e_wait_row 4 '^dash'
e2e_quit_and_check

# -a shows a Linux text file (LF line ends, no closing Ctrl-Z) as text
# lines; End stands on the LF; -b shows it as hex records.
printf 'first line\nsecond\n\nlast\n' >LF.TXT
e2e_run "clear; \"$QV\" -ar LF.TXT; echo \"[qv exit \$?]\""
e2e_wait_row 4 '^first line$'
e2e_wait_row 5 '^second$'
e2e_wait_row 7 '^last$'
e2e_wait_row 8 '^$'
e2e_wait_row 9 '^-----  end of file ----'
e2e_press_row 2 '^Rec= +0 Col= +11 Pos= +11 Value= 10 \(hA \)' End
e2e_quit_and_check
e2e_run "clear; \"$QV\" -b -r LF.TXT; echo \"[qv exit \$?]\""
e2e_wait_row 4 '^first line.secon'
e2e_quit_and_check
echo PASS
