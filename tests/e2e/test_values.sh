#!/bin/bash
# Alt+V in a real terminal: the values window over the view, closed by any
# key that does nothing else; in a dBASE file it names the field under the
# cursor and says whether the record is marked deleted.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color

e2e_make_file DATA.TXT
e2e_open_view DATA.TXT
e2e_wait_help 'Alt+f≡find'
e2e_press 'Values at position 1 of 640' M-v
e2e_wait_text '╒══'
# "li" of "line 0001": 26988 little-endian, 27753 big-endian.
e2e_screen | grep -qE '│ uint16 +26988 +27753 +│' || e2e_fail "wrong 16-bit values"
e2e_screen | grep -qE '│ binary +01101100 +│' || e2e_fail "wrong binary byte"
# Down closes the window and is not acted on: the cursor stays on line 1.
e2e_keys Down
e2e_wait_gone 'Values at position'
e2e_wait_row 4 '^line 0001 here'
e2e_row 2 | grep -qE '^Rec= +1 Col= +1 Pos= +1 ' || e2e_fail "the closing key moved the cursor"
e2e_quit_and_check

# PEOPLE.DBF: fields NAME C 10 and CITY C 29 (a 97-byte header), three
# records of 40 bytes, the second marked deleted; the closing Ctrl+Z.
perl -e '
    my $h = pack("C", 3) . "\x7e\x0c\x16" . pack("V", 3) . pack("v", 97) . pack("v", 40);
    $h .= "\0" x (32 - length $h);
    for (["NAME", 10], ["CITY", 29]) {
        my $d = $_->[0] . "\0" x (11 - length $_->[0]) . "C" . "\0" x 4 . pack("CC", $_->[1], 0);
        $h .= $d . "\0" x (32 - length $d);
    }
    print $h, "\r";
    printf("%s%-10s%-29s", $_ == 2 ? "*" : " ", "NAME$_", "city $_") for 1 .. 3;
    print "\x1a";' >"$E2E_DIR/PEOPLE.DBF"
e2e_run "clear; \"$QV\" PEOPLE.DBF; echo \"[qv exit \$?]\""
e2e_wait_text ' WORK FILE: '
e2e_type r
e2e_wait_text 'shall I open as DBASE-FILE (y/N)'
e2e_type y
e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +98 '
e2e_wait_help 'Alt+f≡find'
# Record 2, column 15: the CITY field.
e2e_keys Down
e2e_wait_row 2 '^Rec= +2 Col= +1 '
for _ in $(seq 1 14); do e2e_keys Right; done
e2e_wait_row 2 '^Rec= +2 Col= +15 Pos= +152 '
e2e_press 'Values at position 152 of 218' M-v
e2e_wait_text 'field     CITY   type C (character)   length 29   decimals 0'
e2e_wait_text 'value     "city 2                       "'
e2e_wait_text 'record    2, marked deleted (*)'
e2e_keys x
e2e_wait_gone 'Values at position'
e2e_row 2 | grep -qE '^Rec= +2 Col= +15 ' || e2e_fail "the closing key moved the cursor"
e2e_quit_and_check
echo PASS
