#!/bin/bash
# The same walk with TERM=xterm-256color (other terminfo key strings and
# application cursor keys) inside the tmux pane.
source "$(dirname "$0")/lib.sh" "$1"
e2e_view_walk xterm-256color
echo PASS
