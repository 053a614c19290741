#!/bin/bash
# The same walk with TERM=screen, whose entry lacks the Ctrl+cursor and
# Alt+F1 strings: the fixed table has to supply them.
source "$(dirname "$0")/lib.sh" "$1"
e2e_view_walk screen
echo PASS
