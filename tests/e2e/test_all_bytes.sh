#!/bin/bash
# A file holding every byte value is viewed; the bytes the terminal receives
# (tmux pipe-pane) must hold no control code outside escape sequences other
# than CR, LF, BS (and TAB, which curses may use to move the cursor), only
# valid UTF-8, and no C1 control U+0080..U+009F.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
perl -e 'print map { chr } 0..255' >"$E2E_DIR/ALL.BIN"
perl -e 'print map { chr(255 - $_) } 0..255' >>"$E2E_DIR/ALL.BIN"
tm pipe-pane -t e2e -O "cat >>'$E2E_DIR/terminal.out'"
e2e_open_view ALL.BIN
# Walk a little so every line has been drawn at least once.
e2e_key_until_row 2 '^Rec= +2 ' Down
e2e_quit_and_check
tm pipe-pane -t e2e
[ -s "$E2E_DIR/terminal.out" ] || e2e_fail "nothing captured"

perl -e '
    local $/; my $s = <STDIN>;
    my $bad = 0;
    # Drop escape sequences: CSI ... final, OSC ... BEL/ST, ESC + one or two bytes.
    $s =~ s/\e\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]//g;
    $s =~ s/\e\][^\a\e]*(\a|\e\\)//g;
    $s =~ s/\e[()#%][\x20-\x7e]//g;
    $s =~ s/\e[\x20-\x7e]//g;
    while ($s =~ /([\x00-\x07\x0b\x0c\x0e-\x1f\x7f])/g) {
        printf STDERR "control byte 0x%02x at %d\n", ord($1), pos($s); $bad++; last if $bad > 5;
    }
    if (!utf8::decode($s)) { print STDERR "output is not valid UTF-8\n"; $bad++; }
    while ($s =~ /([\x{80}-\x{9f}])/g) {
        printf STDERR "C1 control U+%04X\n", ord($1); $bad++; last if $bad > 10;
    }
    exit($bad ? 1 : 0);
' <"$E2E_DIR/terminal.out" || e2e_fail "the terminal received raw control codes"
echo PASS
