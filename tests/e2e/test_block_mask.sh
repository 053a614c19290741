#!/bin/bash
# A new user's walk through a dBASE file in a real terminal: the copy mask
# keeps each record's first ten columns, F7 and F8 mark all records, Alt+W
# writes them to a new file and then appends them again; F4 locates record
# 20 and the last byte; Alt+P prints a range to the file QV_PRINTER names;
# a block onto the open file itself is refused and the file stays as it was.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color

# PEOPLE.DBF: a 64-byte dBASE III header, 30 records of 40 bytes (a name in
# the first ten columns), the closing Ctrl+Z.
perl -e '
    my $h = pack("C", 3) . "\x7e\x0c\x16" . pack("V", 30) . pack("v", 64) . pack("v", 40);
    print $h, "\0" x (64 - length $h);
    printf("%-10s%-30s", sprintf("NAME%04d", $_), " city of record $_") for 1 .. 30;
    print "\x1a";' >"$E2E_DIR/PEOPLE.DBF"
cp "$E2E_DIR/PEOPLE.DBF" "$E2E_DIR/people.ref"
perl -e 'printf("%-10s", sprintf("NAME%04d", $_)) for 1 .. 30' >"$E2E_DIR/cols.ref"
mask=1111111111000000000000000000000000000000

# Starts qv (or the given command line) on PEOPLE.DBF as a dBASE file.
open_dbf() {
    e2e_run "clear; export QV_PRINTER='$E2E_DIR/printer.out'; $1 PEOPLE.DBF; echo \"[qv exit \$?]\""
    e2e_wait_text ' WORK FILE: '
    e2e_type r
    e2e_wait_text 'shall I open as DBASE-FILE (y/N)'
    e2e_type y
    e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +65 '
    e2e_wait_text 'Alt+f≡find'
}

open_dbf "\"$QV\""
# The copy mask as a user sets it with Alt+C: the question and its ruler
# fill rows 22 and 23, the answer is typed on row 24.
e2e_press 'give COPY MASK' M-c
e2e_wait_row 22 '^give COPY MASK, 0=no/ 1=copy'
e2e_type "$mask"
e2e_keys Enter
e2e_wait_gone 'give COPY MASK'
e2e_wait_help ' Alt+f≡find'

# Block begin on record 1, block end on the last byte of record 30.
e2e_press_row 3 '^Block Size: 65 - 0 ' F7
e2e_press 'r≡locate to record   b≡locate to byte' F4
e2e_type b
e2e_wait_text 'give byte   number (or: b=begin e=end)?  65'
e2e_type 1264
e2e_keys Enter
e2e_wait_row 2 '^Rec= +30 Col= 40 Pos= +1,264 '
e2e_wait_help ' Alt+f≡find'
e2e_press_row 3 '^Block Size: 65 - 1264   \(= 1200 bytes     \)' F8

# Alt+W to a new file: ten columns of each record pass the mask.
e2e_press 'write block to file?' M-w
e2e_type cols.txt
e2e_keys Enter
e2e_wait_row 24 '^ 300  bytes moved \.\.\. rest= 900 \.\.\.'
e2e_wait_size "$E2E_DIR/cols.txt" 300
cmp -s "$E2E_DIR/cols.txt" "$E2E_DIR/cols.ref" || e2e_fail "cols.txt does not hold the first ten columns"

# Again, to the default (the name upper-cased), appended.
e2e_keys M-w
e2e_wait_text 'write block to file? COLS.TXT'
e2e_keys Enter
e2e_wait_text 'o≡overtype COLS.TXT    a≡append to COLS.TXT ?'
e2e_type a
e2e_wait_size "$E2E_DIR/cols.txt" 600
cat "$E2E_DIR/cols.ref" "$E2E_DIR/cols.ref" | cmp -s - "$E2E_DIR/cols.txt" ||
    e2e_fail "the appended block is not the same block again"

# Never onto the open file, whatever its name looks like.
e2e_keys M-w
e2e_wait_text 'write block to file? COLS.TXT'
e2e_type ./people.dbf
e2e_keys Enter
e2e_wait_text ' ERROR : Destination file = Work file'
e2e_keys Space
e2e_wait_help 'Alt+f≡find'
cmp -s "$E2E_DIR/PEOPLE.DBF" "$E2E_DIR/people.ref" || e2e_fail "the open file was changed"

# F4: record 20, then the last byte (the Ctrl+Z after record 30).
e2e_press 'r≡locate to record' F4
e2e_type r
e2e_wait_text 'give record number ?  30'
e2e_type 20
e2e_keys Enter
e2e_wait_row 2 '^Rec= +20 Col= 40 Pos= +864 '
e2e_wait_help ' Alt+f≡find'
e2e_press 'r≡locate to record' F4
e2e_type b
e2e_wait_text 'give byte   number'
e2e_type e
e2e_keys Enter
e2e_wait_row 2 '^Rec= +31 Col=  1 Pos= +1,265 Value= 26 '
e2e_wait_help ' Alt+f≡find'

# Alt+P: bytes 65 to 74 to the printer file, under a heading.
e2e_press 'print from byte nr.? 1' M-p
e2e_type 65
e2e_keys Enter
e2e_wait_text 'print up to  byte nr.?  1265'
e2e_type 74
e2e_keys Enter
e2e_wait_help 'Alt+f≡find'
deadline=$((SECONDS + E2E_TIMEOUT))
while [ "$(grep -c $'\r$' "$E2E_DIR/printer.out" 2>/dev/null)" != 11 ]; do
    ((SECONDS < deadline)) || e2e_fail "printer.out: $(cat -A "$E2E_DIR/printer.out" 2>&1)"
    sleep 0.05
done
head -1 "$E2E_DIR/printer.out" | grep -qE '^ {9}PEOPLE\.DBF {9}[0-9]{2}-[0-9]{2}-[0-9]{4} {4}[0-9]{2}:[0-9]{2}:[0-9]{2}'$'\r$' ||
    e2e_fail "heading: $(head -1 "$E2E_DIR/printer.out" | cat -A)"
sed -n 2p "$E2E_DIR/printer.out" | grep -qF " 65 .     78     01001110    &H4E"$'\r' ||
    e2e_fail "first byte line: $(sed -n 2p "$E2E_DIR/printer.out" | cat -A)"

e2e_quit_and_check
cmp -s "$E2E_DIR/PEOPLE.DBF" "$E2E_DIR/people.ref" || e2e_fail "the open file was changed"
echo PASS
