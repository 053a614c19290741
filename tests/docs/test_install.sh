#!/bin/bash
# cmake --install puts qv, its man page, README and licence where a Debian
# package would, and the installed qv runs. A Release build installs a qv
# without debug information.
# Usage: test_install.sh CMAKE BUILD_DIR BUILD_TYPE
set -u
cmake=${1:?usage: test_install.sh CMAKE BUILD_DIR BUILD_TYPE}
build=${2:?}
type=${3:-}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qv-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1) || fail "cmake --install: $out"
for f in bin/qv share/man/man1/qv.1 share/doc/qv/README.md share/doc/qv/LICENSE; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/qv" ] || fail "bin/qv is not executable"
# What the installed README links to or shows is installed beside it.
doc=$prefix/share/doc/qv
for ref in $(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](//; s/)$//'); do
    case "$ref" in *://*) continue ;; esac
    [ -f "$doc/$ref" ] || fail "README.md refers to $ref, which was not installed"
done
version=$("$prefix/bin/qv" --version) || fail "qv --version failed"
grep -qE '^qv [0-9]+\.[0-9]+\.[0-9]+$' <<<"$version" || fail "qv --version: $version"
"$prefix/bin/qv" --help | grep -q 'man qv' || fail "--help does not name man qv"
if command -v man >/dev/null; then
    MANWIDTH=80 man -P cat -l "$prefix/share/man/man1/qv.1" 2>&1 | grep -q '^NAME' ||
        fail "man -l cannot show the installed page"
fi
case "$type" in
    Release | MinSizeRel)
        if command -v readelf >/dev/null && readelf -S "$prefix/bin/qv" | grep -q '\.debug_info'; then
            fail "the $type build installs a qv with debug information"
        fi
        ;;
esac
echo PASS
