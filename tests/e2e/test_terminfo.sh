#!/bin/bash
# Crafted and poor terminfo entries: a cup that takes text parameters is
# refused with a message (no crash); huge padding never makes qv wait and
# padding qv cannot read never shows as text; on a VT52 (no ECMA-48, no
# attributes, no colours) qv sends nothing but the entry's own strings.
source "$(dirname "$0")/lib.sh" "$1"
command -v tic >/dev/null && command -v infocmp >/dev/null || { echo "SKIP: no tic"; exit 77; }
command -v script >/dev/null || { echo "SKIP: no script"; exit 77; }

e2e_start tmux-256color
e2e_make_file DATA.TXT
ti=$E2E_DIR/terminfo
mkdir -p "$ti"
# Entries made from tmux-256color with some strings changed and flags
# added: craft NAME [CAP VALUE | + FLAG]...
craft() {
    local name=$1 edits=() flags=""
    shift
    while [ $# -ge 2 ]; do
        if [ "$1" = + ]; then
            flags+="	$2,\n"
        else
            edits+=(-e "s|\\<$1=[^,]*|$1=$2|")
        fi
        shift 2
    done
    { infocmp -x tmux-256color | sed -e "s/^tmux-256color|[^,]*,/$name|crafted,/" "${edits[@]}"
      printf "$flags"; } >"$ti/$name.src"
    tic -x -o "$ti" "$ti/$name.src" 2>/dev/null || e2e_fail "tic refused $name"
}
craft qv-text-cup cup '%p1%s%p2%s'
# A delay of 27.7 hours where the end of a session sends it; with npc
# (no pad character) curses would sleep for it.
craft qv-long-pad cup '\\E[%i%p1%d;%p2%dH$<99999999>' rmcup '\\E[?1049l$<99999999>' \
    cnorm '\\E[34h\\E[?25h$<99999999/>' + npc
craft qv-bad-pad cup '\\E[%i%p1%d;%p2%dH$<abc>' clear '\\E[H\\E[J$<abc>'

# A cup qv cannot use: the terminal is refused as unusable, status 2.
e2e_run "clear; TERMINFO='$ti' TERM=qv-text-cup \"$QV\" DATA.TXT; echo \"[qv exit \$?]\""
e2e_wait_text '[qv exit '
e2e_screen | tr -d '\n' | grep -qF 'qv: terminal "qv-text-cup" cannot move the cursor (its cup capability is unusable)' ||
    e2e_fail "no refusal of the text cup"
e2e_screen | grep -qF '[qv exit 2]' || e2e_fail "the text cup did not give status 2"

# Padding: qv shows its screen without the padding and ends at once.
for term in qv-long-pad qv-bad-pad; do
    e2e_run "clear; TERMINFO='$ti' TERM=$term \"$QV\" DATA.TXT; echo \"[qv exit \$?]\""
    e2e_wait_text ' WORK FILE: '
    e2e_type r
    e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
    e2e_press_row 2 '^Rec= +2 Col= +1 ' Down
    e2e_screen | grep -qF '$<' && e2e_fail "$term: padding shown as text"
    e2e_quit_and_check
done

# VT52, run under script(1) so that its bytes are recorded apart from the
# shell's: only VT52 escapes (ESC Y row col, ESC H, ESC J, ESC K and the
# one-step moves ESC A, ESC C, ESC D), no CSI
# (no SGR, no keyboard protocol request, no cursor style).
e2e_run "clear; SHELL=/bin/sh script -qfec 'TERM=vt52 \"$QV\" DATA.TXT' vt52.out; echo \"[qv exit \$?]\""
wait_recorded() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until grep -qaF -- "$1" "$E2E_DIR/vt52.out" 2>/dev/null; do
        ((SECONDS < deadline)) || e2e_fail "vt52: '$1' was never sent"
        sleep 0.05
    done
}
wait_recorded 'WORK FILE'
e2e_type r
wait_recorded 'Value='
e2e_keys F3
e2e_wait_text '[qv exit 0]'
perl -e '
    local $/; my $s = <STDIN>;
    $s =~ s/^Script (started|done) [^\n]*\n//mg;
    my $bad = 0;
    if ($s =~ /\e\[/) { print STDERR "CSI at ", $-[0], "\n"; $bad++ }
    while ($s =~ /\e([^YHJKACD])/g) { printf STDERR "ESC %s at %d\n", $1, pos($s); last if ++$bad > 5 }
    exit($bad ? 1 : 0);
' <"$E2E_DIR/vt52.out" || e2e_fail "vt52 got sequences it does not know"
echo PASS
