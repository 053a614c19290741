#!/bin/bash
# The view settings keys in a real terminal, in both file modes: a display
# filter change (built-in tables and a conversion file), a list unit change,
# a record length change, the record offset, the tenths, the line number,
# the copy mask and the file mode; then a dBASE file the way a new user
# meets it: "y", EBCDIC and back, record length 1, the byte table, Alt+0 to
# the last record. The bytes the terminal receives carry no raw control
# code, whatever the filter lets through.
source "$(dirname "$0")/lib.sh" "$1"
FIXTURES=$(realpath "$(dirname "$0")/../fixtures")
e2e_start tmux-256color
# What the terminal receives is captured, except around the error beep (a
# BEL, the terminal's own tone).
capture_on() { tm pipe-pane -t e2e -O "cat >>'$E2E_DIR/terminal.out'"; }
capture_off() { tm pipe-pane -t e2e; }
capture_on

# A command key, then waits for what it shows. The help page drawn after a
# command swallows a key typed within its one-second wait: F10 (no command)
# goes first, taken either by that wait or as a pass that changes nothing.
ask() {
    e2e_keys F10 "$2"
    e2e_wait_text "$1"
}
# A command key, then waits for row $1 to match $2.
key_row() {
    e2e_keys F10 "$3"
    e2e_wait_row "$1" "$2"
}
# Types an answer and Enter at a prompt.
answer() {
    e2e_type "$1"
    e2e_keys Enter
}
status_is() { e2e_wait_row 2 "$1"; }

# File mode B: 64 records of 16 bytes holding every byte value four times.
perl -e 'print map { chr } 0..255 for 1..4' >"$E2E_DIR/ALL.BIN"
# A conversion table that turns every byte into a control code (k mod 32).
perl -e 'print map { chr($_ % 32) } 1..256' >"$E2E_DIR/CTRL.TAB"
e2e_open_view ALL.BIN
e2e_wait_text 'pqrstuvwxyz{|}~⌂'

# Filter: "3" letters only, then "1" again.
ask 'DISPLAY FILTER     (working only in binary mode)' M-i
e2e_wait_text '5≡user def'
e2e_type 3
e2e_wait_row 8 '^ ABCDEFGHIJKLMNO '
e2e_wait_row 10 '^ abcdefghijklmno '
e2e_wait_row 11 '^pqrstuvwxyz      '
# "5" with the conversion file: control codes drawn as their glyphs.
ask 'DISPLAY FILTER' M-i
e2e_type 5
e2e_wait_text '(give conversion file to load (256 Bytes long)?'
answer ctrl.tab
e2e_wait_row 4 '^ ☺☻♥♦♣♠•◘○◙♂♀♪♫☼ '
# A missing conversion file: the red message, the table stays.
capture_off
ask 'DISPLAY FILTER' M-i
e2e_type 5
e2e_wait_text '(give conversion file to load (256 Bytes long)? CTRL.TAB'
answer nothere.tab
e2e_wait_text ' cannot load NOTHERE.TAB: No such file or directory'
e2e_type ' '
e2e_wait_gone 'cannot load'
e2e_wait_row 4 '^ ☺☻♥♦♣♠•◘○◙♂♀♪♫☼ '
[ -e "$E2E_DIR/nothere.tab" ] && e2e_fail "the missing conversion file was created"
capture_on
ask 'DISPLAY FILTER' M-i
e2e_type 1
e2e_wait_row 4 '^ \.{15} '

# Unit: decimal, then binary (which runs on past column 80), then hex.
ask ' LIST MODE  (working only in binary mode)' M-u
e2e_wait_text 'a≡all together (only with record length 1)'
e2e_type d
e2e_wait_row 4 '^ \.{15}    000 001 002 003 004 005 006 007 008 009 010 011 012 013 014'
ask 'LIST MODE' M-u
e2e_type b
# (columns 17-19 keep what the line above ran on into them)
e2e_wait_row 8 '^@ABCDEFGHIJKLMNO.{3} 01000000 01000001 01000010 01000011 01000100 01000101 '
ask 'LIST MODE' M-u
e2e_type h
e2e_wait_row 8 '^@ABCDEFGHIJKLMNO    40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F$'

# Record length 8: the view restarts at record 1 with 8 list items.
ask '(choose record length=16 to display HEX-code) new record length?  16' M-r
answer 8
e2e_wait_row 5 '^\.{8}            08 09 0A 0B 0C 0D 0E 0F$'
status_is '^Rec= +1 Col= +1 Pos= +1 '
# 5000 is limited to 1024; then back to 16.
ask 'new record length?  8' M-r
answer 5000
e2e_wait_row 4 '^ \.{31} !"#'
ask 'new record length?  1024' M-r
answer 16
e2e_wait_row 8 '^@ABCDEFGHIJKLMNO    40 41 '

# Record offset 100: record 1 begins at byte 101.
ask 'choose new record offset?  0' M-o
answer 100
status_is '^Rec= +1 Col= +1 Pos= +101 Value=100 '
ask 'choose new record offset?  100' M-o
answer 0
status_is '^Rec= +1 Col= +1 Pos= +1 Value=  0 '

# The tenths: Alt+5 (512 bytes, but no later than 38 records before the
# end: record 27), Alt+1 (record 7) and Alt+0 (27 again), the cursor
# keeping its buffer line.
key_row 2 '^Rec= +2 ' Down
key_row 2 '^Rec= +28 Col= +1 Pos= +433 ' M-5
key_row 2 '^Rec= +8 Col= +1 Pos= +113 ' M-1
key_row 2 '^Rec= +28 ' M-0

# Ctrl+L: line 30 of the buffer; 99 is limited to its 38 lines.
ask 'line nr?' C-l
answer 30
status_is '^Rec= +56 '
ask 'line nr?' C-l
answer 99
status_is '^Rec= +64 '

# Copy mask: question on row 22, ruler on row 23, answer on row 24.
ask 'give COPY MASK, 0=no/ 1=copy (max length=79, Ex.:00110101)?' M-c
e2e_wait_row 23 '^\.{9}1\.{9}2\.{9}3\.{9}4\.{9}5\.{9}6\.{9}7\.{9}8$'
answer 0110
ask 'Ex.:00110101)?' M-c
e2e_wait_row 24 '^0110'
e2e_keys F3
e2e_wait_gone 'COPY MASK'

# File mode A on the bytes 0-255: its bytes as text, the LF (10) ending
# the first line.
ask 'change file mode (A=ASCII   B=BINARY)? B' M-m
answer a
status_is '^Rec= +[0-9]+ Col= +1 Pos= +1 '
e2e_wait_row 4 '^ ☺☻♥♦♣♠•◘○$'
e2e_wait_row 5 '^♂♀♪♫☼►◄'
e2e_wait_gone ' 00 01 02 03'
e2e_quit_and_check

# File mode A: a text file with its closing Ctrl+Z.
for i in $(seq 1 300); do printf 'line %04d here\r\n' "$i"; done >"$E2E_DIR/TEXT.TXT"
printf '\032' >>"$E2E_DIR/TEXT.TXT"
e2e_run "clear; \"$QV\" TEXT.TXT; echo \"[qv exit \$?]\""
e2e_wait_text 'r≡read open      w≡write open'
e2e_type r
e2e_wait_row 4 '^line 0001 here$'
# Alt+I filters the loaded lines with their CR LF.
ask 'DISPLAY FILTER' M-i
e2e_type 1
e2e_wait_row 4 '^line 0001 here\.\.$'
# Alt+5: the middle of the file, from a line start.
key_row 4 '^line 0151 here$' M-5
key_row 4 '^line 0238 here$' M-0
ask 'line nr?' C-l
answer 5
status_is '^Rec= +4 Col= +1 Pos= +3,857 '
# Alt+R does nothing in file mode A; Alt+M b shows the same file as records.
# (a prompt there would take Ctrl+L as an ignored control key).
e2e_keys M-r
ask 'line nr?' C-l
e2e_screen | grep -qF 'new record length' && e2e_fail "Alt+R asked in file mode A"
e2e_keys F3
e2e_wait_gone 'line nr?'
ask 'change file mode (A=ASCII   B=BINARY)? A' M-m
answer b
e2e_wait_row 4 '^line 0001 here\.\.    6C 69 6E 65 '
e2e_quit_and_check

# EBCDIC text through the EBCDIC table.
cp "$FIXTURES/ebcdic/clbabel-ebcdic-us.txt" "$E2E_DIR/EBCDIC.TXT"
e2e_open_view EBCDIC.TXT
ask 'DISPLAY FILTER' M-i
e2e_type 4
e2e_wait_row 4 '^\.UTF-8 encoded s '
ask 'new record length?' M-r
answer 64
e2e_wait_row 4 '^\.UTF-8 encoded sample plain-text file\.\.\.Markus Kuhn '
e2e_quit_and_check

# The new user's dBASE file.
cp "$FIXTURES/dbf/spdata-columbus.dbf" "$E2E_DIR/COLUMBUS.DBF"
e2e_run "clear; \"$QV\" COLUMBUS.DBF; echo \"[qv exit \$?]\""
e2e_wait_text 'r≡read open      w≡write open'
e2e_type r
e2e_wait_text ' shall I open as DBASE-FILE (y/N)'
e2e_type y
status_is '^Rec= +1 Col= +1 Pos= +674 '
e2e_wait_row 4 '^ +0\.309441 +2\.440629 '
ask 'DISPLAY FILTER' M-i
e2e_type 4
e2e_wait_row 4 '^\.{78}$'
ask 'DISPLAY FILTER' M-i
e2e_type 1
e2e_wait_row 4 '^ +0\.309441 +2\.440629 '
ask 'new record length?  192' M-r
answer 1
# (keys typed while the view reloads are dropped: wait for it)
e2e_wait_row 4 '^ +001:    20$'
ask 'LIST MODE' M-u
e2e_type a
e2e_wait_row 3 '^ {19}Byte-No HEX DEC OCT   BIN'
e2e_wait_row 4 '^ +001:    20 032 040 00100000'
ask 'line nr?' C-l
answer 38
key_row 2 '^Rec= +9,409 Col= +1 Pos= +10,082 Value= 26 ' M-0
e2e_wait_row 23 '^\. {18}9409:    1A 026 032 00011010'
e2e_quit_and_check

capture_off
e2e_check_terminal_bytes "$E2E_DIR/terminal.out" ||
    e2e_fail "the terminal received raw control codes"
echo PASS
