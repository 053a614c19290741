#!/bin/bash
# Keys through a real xterm (under Xvfb, keys sent by xdotool's XTEST): the
# modifyOtherKeys mode 2 forms of Alt+letter and Shift+ESC, ESC, Ctrl+PgDn
# and Ins reach qv as the right keys, and at the end the terminal is back:
# Ctrl+C is the byte 3 again and Alt+f the 8-bit character (modifyOtherKeys
# and the Alt mode reset), the tty in canonical mode with echo.
# What qv shows is read from its own screen copies (Shift+ESC, QV3.SCR).
# Skips (77) when xterm, Xvfb or xdotool are missing.
set -u
QV=$(realpath "${1:?usage: test_xterm_keys.sh path/to/qv}")
for tool in xterm Xvfb xdotool od; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-xterm.XXXXXX")
TIMEOUT=${E2E_TIMEOUT:-10}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
XVFB_PID= XTERM_PID=
cleanup() {
    [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$DIR"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$DIR/QV3.SCR" ] && tail -c 2050 "$DIR/QV3.SCR" | iconv -f CP437 -t UTF-8 >&2
    exit 1
}

# A display of our own.
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
deadline=$((SECONDS + TIMEOUT))
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "Xvfb did not start"
    sleep 0.05
done

printf 'hello world line one\r\nsecond line\r\n' >"$DIR/DATA.TXT"
# After qv: its exit status and tty modes, then three raw bytes as typed.
export QV DIR
xterm -geometry 80x25 -e bash -c 'cd "$DIR"; "$QV" DATA.TXT; echo $? >rc.tmp
    stty -a >stty.txt; mv rc.tmp rc; stty raw -echo; touch raw; head -c 3 | od -An -tx1 >after.txt
    stty sane; touch done' &
XTERM_PID=$!
deadline=$((SECONDS + TIMEOUT))
# The window must be mapped before it can take the focus.
until WID=$(xdotool search --onlyvisible --pid "$XTERM_PID" 2>/dev/null | tail -1) &&
    [ -n "$WID" ] && xdotool windowfocus --sync "$WID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "no xterm window"
    sleep 0.05
done

key() { xdotool key --clearmodifiers "$@"; }

# The newest screen copy contains $1 (extended regex)?
last_copy_has() { tail -c 2050 "$DIR/QV3.SCR" 2>/dev/null | LC_ALL=C grep -aqE -- "$1"; }

# Takes a screen copy with Shift+ESC; true once it has been written.
copy_screen() {
    local before size deadline=$((SECONDS + 2))
    before=$(stat -c %s "$DIR/QV3.SCR" 2>/dev/null || echo 0)
    key shift+Escape
    while ((SECONDS < deadline)); do
        size=$(stat -c %s "$DIR/QV3.SCR" 2>/dev/null || echo 0)
        ((size >= before + 2050)) && return 0
        sleep 0.05
    done
    return 1
}

# When the last screen copy that showed what was awaited was taken.
SEEN=0

# Sends key $2 once (none if empty), then takes screen copies until one
# shows $1. A lone ESC is told from the start of a sequence by the pause
# after it (40 ms in qv): the first copy key comes well after it.
key_shows() {
    local deadline=$((SECONDS + TIMEOUT))
    [ -n "$2" ] && key "$2"
    [ "$2" = Escape ] && sleep 0.2
    until copy_screen && last_copy_has "$1"; do
        ((SECONDS < deadline)) || fail "no '$1' after ${2:-waiting}"
    done
    SEEN=$EPOCHREALTIME
}

# A help page drawn swallows keys for a second from its drawing, which came
# before the copy that showed it: waits until that second is over.
past_swallow() {
    sleep "$(awk -v seen="$SEEN" -v now="$EPOCHREALTIME" \
        'BEGIN { l = seen + 1.1 - now; printf "%.3f", (l > 0 ? l : 0) }')"
}

# Waits until file $1 exists.
wait_file() {
    local deadline=$((SECONDS + TIMEOUT))
    until [ -e "$1" ]; do
        ((SECONDS < deadline)) || fail "$2"
        sleep 0.05
    done
}

key_shows 'WORK FILE: DATA.TXT' ''
key_shows '^Rec= +1 Col= +1 Pos= +1 ' r
# modifyOtherKeys: Alt+l arrives as CSI 27;3;108~, Shift+ESC as CSI 27;2;27~
# (the copies above prove the latter). F3 leaves the prompt; the help page
# comes back.
key_shows 'load new file\? DATA.TXT' alt+l
key_shows 'Alt\+L.load file' F3
past_swallow
key_shows 'Pos= +35 ' ctrl+Next
key_shows 'READ MODE' Insert
key_shows 'Alt\+L.load file' space
past_swallow
key_shows 'record offset' Escape
past_swallow
key_shows 'Screen copy to file' alt+F1
past_swallow
key_shows 'Alt\+L.load file' Escape
past_swallow

key F3
wait_file "$DIR/rc" "F3 did not end qv"
[ "$(cat "$DIR/rc")" = 0 ] || fail "qv exit status $(cat "$DIR/rc")"
for m in icanon echo icrnl opost; do
    tr ' ;' '\n\n' <"$DIR/stty.txt" | grep -qx -- "$m" || fail "tty mode $m not restored"
done
# The keys come once the terminal is raw.
wait_file "$DIR/raw" "the terminal was not made raw after qv"
key ctrl+c
key alt+f
wait_file "$DIR/done" "no bytes after qv ended"
after=$(tr -s ' \n' ' ' <"$DIR/after.txt")
[ "$after" = " 03 c3 a6 " ] || fail "keys after qv ended: '$after' (want Ctrl+C 03, Alt+f c3 a6)"
echo PASS
