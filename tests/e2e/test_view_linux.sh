#!/bin/bash
# The walk with TERM=linux: an entry with 8 colours, no alternate screen and
# no cursor-style capability, and the console's own function key strings in
# the key table (tmux still sends its own, which the fixed forms decode).
source "$(dirname "$0")/lib.sh" "$1"
e2e_view_walk linux
echo PASS
