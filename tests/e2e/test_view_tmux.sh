#!/bin/bash
# qv in tmux with TERM=tmux-256color: open, view, cursor keys, help pages, F3.
source "$(dirname "$0")/lib.sh" "$1"
e2e_view_walk tmux-256color
echo PASS
