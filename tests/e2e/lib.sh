# Shared helpers of the end-to-end tests: a private tmux server with one
# 80x25 window running a plain bash, keys sent with send-keys, and waits for
# screen content with a deadline (capture-pane polled every 50 ms).
# Usage in a test: source "$(dirname "$0")/lib.sh" "$1"; e2e_start [TERM]
#
# A key is sent once and its effect awaited. A help page (or the input hint)
# drawn in a pass swallows any key typed within one second of its drawing:
# after a step that draws one, wait for it to show, then e2e_past_swallow
# (or e2e_wait_help, both in one).
set -u

QV=$(realpath "${1:?usage: test_x.sh path/to/qv}")
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e.XXXXXX")
# The server's socket lives in a directory of its own (not the test's, whose
# files qv lists), removed with it on every way out.
E2E_SOCKET_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-tmux.XXXXXX")
E2E_SOCKET=$E2E_SOCKET_DIR/socket
E2E_TIMEOUT=${E2E_TIMEOUT:-10}
# When the last wait saw what it waited for ($EPOCHREALTIME).
E2E_SEEN=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8

tm() { tmux -S "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
    tm kill-server >/dev/null 2>&1
    rm -rf "$E2E_DIR" "$E2E_SOCKET_DIR"
}
trap e2e_cleanup EXIT
# A test stopped by a signal (ctest's timeout, Ctrl+C) cleans up as well.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the server and the 80x25 window with a bash whose prompt is "E2E$ ",
# working in the test's own directory. $1: TERM inside the pane.
e2e_start() {
    local term=${1:-tmux-256color}
    # The shell F9 starts: a plain bash with the same prompt.
    printf '#!/bin/sh\nexec bash --norc --noprofile -i\n' >"$E2E_DIR/.shell"
    chmod +x "$E2E_DIR/.shell"
    local env="TERM=$term PS1='E2E\$ ' SHELL=$E2E_DIR/.shell HISTFILE=/dev/null HOME=$E2E_DIR"
    env+=" LANG=C.UTF-8 LC_ALL=C.UTF-8"
    tm new-session -d -s e2e -x 80 -y 25 -c "$E2E_DIR" \
        "env -u TMUX $env bash --norc --noprofile -i" || e2e_fail "tmux did not start"
    tm set -g escape-time 10
    # E2E_EXTENDED_KEYS=on|always: tmux reports modified keys as CSI u.
    [ -n "${E2E_EXTENDED_KEYS:-}" ] && tm set -s extended-keys "$E2E_EXTENDED_KEYS"
    tm set -g window-size manual
    tm resize-window -t e2e -x 80 -y 25
    e2e_wait_text 'E2E$'
}

# The pane as text (25 lines).
e2e_screen() { tm capture-pane -p -t e2e; }

# Row N (1-based) of the pane.
e2e_row() { e2e_screen | sed -n "${1}p"; }

e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    e2e_screen >&2 2>/dev/null
    echo "----------------" >&2
    exit 1
}

# Waits until the pane shows the fixed text $1 (anywhere), or fails.
e2e_wait_text() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while ! e2e_screen | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || e2e_fail "timed out waiting for '$1'"
        sleep 0.05
    done
    E2E_SEEN=$EPOCHREALTIME
}

# Waits until the pane no longer shows the fixed text $1.
e2e_wait_gone() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while e2e_screen | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || e2e_fail "timed out waiting for '$1' to go"
        sleep 0.05
    done
    E2E_SEEN=$EPOCHREALTIME
}

# Waits until a line of the pane matches the extended regex $1.
e2e_wait_line() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while ! e2e_screen | grep -qE -- "$1"; do
        ((SECONDS < deadline)) || e2e_fail "timed out waiting for a line matching '$1'"
        sleep 0.05
    done
    E2E_SEEN=$EPOCHREALTIME
}

# Waits until row $1 matches the extended regex $2.
e2e_wait_row() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while ! e2e_row "$1" | grep -qE -- "$2"; do
        ((SECONDS < deadline)) || e2e_fail "timed out waiting for row $1 to match '$2'"
        sleep 0.05
    done
    E2E_SEEN=$EPOCHREALTIME
}

# The help page or input hint the last wait saw was drawn at most then; its
# second of swallowing keys is over once this returns.
e2e_past_swallow() {
    local left
    left=$(awk -v seen="$E2E_SEEN" -v now="$EPOCHREALTIME" \
        'BEGIN { l = seen + 1.1 - now; printf "%.3f", (l > 0 ? l : 0) }')
    sleep "$left"
}

# Waits until the pane shows the help page text $1 and past its swallow.
e2e_wait_help() {
    e2e_wait_text "$1"
    e2e_past_swallow
}

# Sends tmux key names (Enter, Escape, F1, Up, C-c, M-a, ...).
e2e_keys() { tm send-keys -t e2e "$@"; }

# Types literal text.
e2e_type() { tm send-keys -t e2e -l -- "$1"; }

# Runs a command line in the pane's shell.
e2e_run() {
    e2e_type "$1"
    e2e_keys Enter
}

# Waits for the shell prompt at the start of the line holding the cursor,
# i.e. a program has ended and the shell reads again.
e2e_wait_prompt() {
    local deadline=$((SECONDS + E2E_TIMEOUT)) y
    while :; do
        y=$(tm display -p -t e2e '#{cursor_y}')
        e2e_row $((y + 1)) | grep -q '^E2E\$' && return 0
        ((SECONDS < deadline)) || e2e_fail "timed out waiting for the shell prompt"
        sleep 0.05
    done
}

# True while the pane shows the alternate screen (a full-screen program).
e2e_alternate_on() { [ "$(tm display -p -t e2e '#{alternate_on}')" = 1 ]; }

# Waits until the pane has left the alternate screen.
e2e_wait_normal_screen() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while e2e_alternate_on; do
        ((SECONDS < deadline)) || e2e_fail "still on the alternate screen"
        sleep 0.05
    done
}

# Fails unless the terminal is back in its usual modes (icanon, echo). The
# awaited "END 42" is the command's output, never the line as typed.
e2e_check_tty_restored() {
    e2e_run 'clear; stty -a | tr " ;" "\n\n" | grep -xE -- "-?(icanon|echo|icrnl|opost)" |
        tr "\n" " "; echo "END $((6 * 7))"'
    e2e_wait_text 'END 42'
    local modes
    modes=$(e2e_screen | grep -E '(icanon|echo)' | grep -v stty | head -1)
    for m in icanon echo icrnl opost; do
        echo " $modes " | grep -qE -- " $m " || e2e_fail "terminal mode $m not restored: $modes"
    done
}

# Sends key(s) once and waits for the fixed text $1 to show.
# Usage: e2e_press TEXT KEY...
e2e_press() {
    local text=$1
    shift
    e2e_keys "$@"
    e2e_wait_text "$text"
}

# Sends key(s) once and waits for row $1 to match the extended regex $2.
# Usage: e2e_press_row ROW REGEX KEY...
e2e_press_row() {
    local row=$1 re=$2
    shift 2
    e2e_keys "$@"
    e2e_wait_row "$row" "$re"
}

# A small text file of 40 numbered lines (CR LF ends), 16-byte records.
e2e_make_file() {
    local name=${1:-DATA.TXT} i
    : >"$E2E_DIR/$name"
    for i in $(seq 1 40); do printf 'line %04d here\r\n' "$i" >>"$E2E_DIR/$name"; done
}

# Starts qv on a file in the pane and opens it for reading: the view shows.
e2e_open_view() {
    e2e_run "clear; \"$QV\" $1; echo \"[qv exit \$?]\""
    e2e_wait_text ' WORK FILE: '
    e2e_wait_text 'r≡read open      w≡write open'
    e2e_type r
    e2e_wait_row 2 '^Rec= +1 Col= +1 Pos= +1 Value='
}

# Ends qv with F3 (read open: no save question) and checks that the shell
# and the terminal modes are back. No help page may be in its swallowing
# second (see e2e_past_swallow).
e2e_quit_and_check() {
    e2e_keys F3
    e2e_wait_normal_screen
    # Exit status 0 (a sanitizer build reports leaks or errors through it).
    e2e_wait_text '[qv exit '
    e2e_screen | grep -qF '[qv exit 0]' || e2e_fail "qv did not exit with status 0"
    e2e_wait_prompt
    e2e_check_tty_restored
}

# The walk through the view used under each TERM.
e2e_view_walk() {
    e2e_start "$1"
    e2e_make_file DATA.TXT
    e2e_open_view DATA.TXT
    e2e_wait_text 'F3≡exit'
    # Raw mode: Ctrl+Z, Ctrl+S and Ctrl+C are keys, not suspend, flow
    # control or interrupt; qv goes on and its output keeps flowing.
    e2e_keys C-z C-s C-c
    e2e_press_row 2 '^Rec= +1 Col= +2 ' Right
    e2e_press_row 2 '^Rec= +2 Col= +2 ' Down
    e2e_press_row 2 '^Rec= +2 Col= +1 ' Left
    # ESC and Alt+F1 turn the help pages, each drawn with its second.
    e2e_keys Escape
    e2e_wait_help 'ALT+o≡record offset'
    e2e_keys M-F1
    e2e_wait_help 'Shift+ESC≡Screen copy to file QV3.SCR'
    e2e_keys Escape
    e2e_wait_help 'Alt+L≡load file'
    e2e_wait_gone 'record offset'
    # F1 draws the same page again: its second swallows the Right sent with
    # it (it is waiting when the second begins), so Down finds column 1.
    e2e_keys F1 Right
    e2e_press_row 2 '^Rec= +3 Col= +1 ' Down
    e2e_wait_text 'Alt+L≡load file'
    e2e_quit_and_check
}

# Checks bytes a program sent to the terminal ($1, as pipe-pane captured
# them): outside escape sequences no control code but CR, LF, BS, TAB (curses
# may move the cursor with it) and the SI ending the sgr0 string of
# tmux-256color; valid UTF-8; no C1 control U+0080..U+009F.
e2e_check_terminal_bytes() {
    perl -e '
        local $/; my $s = <STDIN>;
        my $bad = 0;
        $s =~ s/\e\[[0-9;]*m\x0f//g;
        # Drop escape sequences: CSI, OSC, ESC + one or two bytes.
        $s =~ s/\e\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]//g;
        $s =~ s/\e\][^\a\e]*(\a|\e\\)//g;
        $s =~ s/\e[()#%][\x20-\x7e]//g;
        $s =~ s/\e[\x20-\x7e]//g;
        while ($s =~ /([\x00-\x07\x0b\x0c\x0e-\x1f\x7f])/g) {
            printf STDERR "control byte 0x%02x at %d\n", ord($1), pos($s);
            last if ++$bad > 5;
        }
        if (!utf8::decode($s)) { print STDERR "output is not valid UTF-8\n"; $bad++; }
        while ($s =~ /([\x{80}-\x{9f}])/g) {
            printf STDERR "C1 control U+%04X\n", ord($1);
            last if ++$bad > 10;
        }
        exit($bad ? 1 : 0);
    ' <"$1"
}

# Stops the tmux server (to start again under another TERM).
e2e_stop() {
    tm kill-server >/dev/null 2>&1
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while tm has-session -t e2e 2>/dev/null; do
        ((SECONDS < deadline)) || e2e_fail "tmux server did not stop"
        sleep 0.05
    done
    rm -f "$E2E_SOCKET"
}

# Waits until file $1 has exactly $2 bytes.
e2e_wait_size() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ "$(stat -c %s "$1" 2>/dev/null)" != "$2" ]; do
        ((SECONDS < deadline)) || e2e_fail "$1 has $(stat -c %s "$1" 2>&1) bytes, not $2"
        sleep 0.05
    done
}
