#!/bin/bash
# The man page renders without a single groff warning, and man shows it.
# Usage: test_man_page.sh path/to/qv.1
set -u
page=${1:?usage: test_man_page.sh qv.1}
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }
warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: groff warnings:"; echo "$warnings"; exit 1; }
if command -v man >/dev/null; then
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -P cat -l "$page" 2>&1) || { echo "FAIL: man: $text"; exit 1; }
    grep -q 'qv \[-r | -w\] \[-a | -b\] \[--\] \[file | mask\]' <<<"$text" || { echo "FAIL: no synopsis"; exit 1; }
fi
echo PASS
