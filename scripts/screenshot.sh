#!/usr/bin/env bash
# Takes the README's screenshot: qv in a real xterm under Xvfb on the dBASE
# file of the test fixtures, opened with "qv -r" and the dBASE layout, the
# cursor moved into the records. Run by hand (not by CI):
#   ./scripts/screenshot.sh [path/to/qv] [out.png]
# Defaults: build/src/qv and docs/screenshot.png. Needs xterm, Xvfb, xdotool
# and ImageMagick's import (Debian: xterm xvfb xdotool imagemagick), and
# takes the DejaVu Sans Mono font where it is installed (fonts-dejavu-core).
# What qv shows is read back from its own screen copies (Shift+ESC appends
# the screen to QV3.SCR), so each step waits for the screen it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
QV=$(realpath "${1:-$root/build/src/qv}")
OUT=$(realpath -m "${2:-$root/docs/screenshot.png}")
FIXTURE=$root/tests/fixtures/dbf/spdata-columbus.dbf
TIMEOUT=${TIMEOUT:-20}

[ -x "$QV" ] || { echo "no qv at $QV: build it first (see README)" >&2; exit 1; }
for tool in xterm Xvfb xdotool import; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: apt-get install xterm xvfb xdotool imagemagick" >&2
        exit 1
    }
done

DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-screenshot.XXXXXX")
XVFB_PID= XTERM_PID=
cleanup() {
    [ -z "$XTERM_PID" ] || kill "$XTERM_PID" 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$DIR"
}
trap cleanup EXIT
fail() {
    echo "screenshot: $*" >&2
    [ -f "$DIR/QV3.SCR" ] && tail -c 2050 "$DIR/QV3.SCR" | iconv -f CP437 -t UTF-8 >&2
    exit 1
}

# A display of our own.
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
deadline=$((SECONDS + TIMEOUT))
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "Xvfb did not start"
    sleep 0.05
done

cp "$FIXTURE" "$DIR/COLUMBUS.DBF"
export QV DIR LANG=C.UTF-8 LC_ALL=C.UTF-8
font=(-fa 'DejaVu Sans Mono' -fs 13)
case "$(fc-list 2>/dev/null)" in *'DejaVu Sans Mono'*) ;; *) font=() ;; esac
xterm "${font[@]}" -geometry 80x25 -bg black -fg grey90 -b 8 -title qv \
    -e bash -c 'cd "$DIR" && "$QV" -r COLUMBUS.DBF' &
XTERM_PID=$!
deadline=$((SECONDS + TIMEOUT))
until WID=$(xdotool search --onlyvisible --pid "$XTERM_PID" 2>/dev/null | tail -1) &&
    [ -n "$WID" ] && xdotool windowfocus --sync "$WID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "no xterm window"
    sleep 0.05
done

key() { xdotool key --clearmodifiers "$@"; }

# Takes a screen copy with Shift+ESC; true once it is written.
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

# Sends key $2 (none if empty) until a screen copy shows $1 (extended
# regex); a help page takes a key typed within a second of its drawing, so
# the key is sent again until it has acted.
key_until() {
    local deadline=$((SECONDS + TIMEOUT))
    while ((SECONDS < deadline)); do
        [ -n "$2" ] && key "$2"
        sleep 0.3
        copy_screen && tail -c 2050 "$DIR/QV3.SCR" | LC_ALL=C grep -aqE -- "$1" && return 0
    done
    fail "'$2' did not bring '$1'"
}

key_until 'DBASE-FILE' ''
key_until 'Rec= +1 Col= +1 ' y
key_until 'Rec= +4 Col= +1 ' Down
key_until 'Rec= +4 Col= +11 ' ctrl+Right
# The last screen copy shows the screen as qv drew it; give the terminal a
# moment to show it too, then take the window.
sleep 1
import -window "$WID" "$OUT"
key F3
echo "wrote $OUT"
