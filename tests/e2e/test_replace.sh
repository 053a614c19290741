#!/bin/bash
# Alt+S in a real terminal: DATA.TXT (40 lines of 16 bytes) write opened,
# "here" replaced by "HERE" in line 1 (r), the rest all at once (a) with
# the count at the end; Alt+Z takes the last replacement back; the save
# keeps the others.
source "$(dirname "$0")/lib.sh" "$1"

e2e_start
e2e_make_file DATA.TXT
cp "$E2E_DIR/DATA.TXT" "$E2E_DIR/original"
e2e_run "clear; \"$QV\" DATA.TXT; echo \"[qv exit \$?]\""
e2e_wait_text ' WORK FILE: '
e2e_type w
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
e2e_press 'replace string?  (code between {} )?' M-s
e2e_type 'here'
e2e_keys Enter
e2e_wait_text 'replace with?  (as many bytes, code between {} )?'
# Another length is refused with both lengths and asked again.
e2e_type 'HER'
e2e_keys Enter
e2e_wait_text 'the replacement has 3 bytes, the string to replace 4'
e2e_type ' '
e2e_wait_text 'replace with?  (as many bytes, code between {} )? HER'
e2e_type 'HERE'
e2e_keys Enter
e2e_wait_text 'difference between lower case and upper case?'
e2e_keys Enter
e2e_wait_text 'r≡replace   a≡all   s≡skip   SPACE≡back to editor'
e2e_wait_row 2 '^Rec= +1 Col= +11 Pos= +11 '
e2e_type r
e2e_wait_row 2 '^Rec= +2 Col= +11 Pos= +27 '
e2e_wait_row 4 '^line 0001 HERE'
e2e_type a
e2e_wait_text ' all replaced   SPACE≡back to editor'
e2e_wait_text ' 40 replaced'
e2e_type ' '
e2e_wait_help ' Alt+f≡find'
e2e_wait_row 2 '^Rec= +40 Col= +11 Pos= +635 '
e2e_keys M-z
e2e_wait_line "^line 0040 here"
e2e_wait_line '^line 0039 HERE'
e2e_press 'save changed file (Y/n)? ' F3
e2e_keys Enter
e2e_wait_text '[qv exit 0]'
e2e_wait_prompt
want=$(sed 's/here/HERE/' "$E2E_DIR/original" | sed '$ s/HERE/here/')
[ "$(cat "$E2E_DIR/DATA.TXT")" = "$want" ] || e2e_fail "DATA.TXT after replace and undo: $(head -c 64 "$E2E_DIR/DATA.TXT")"
e2e_check_tty_restored
e2e_stop
echo PASS
