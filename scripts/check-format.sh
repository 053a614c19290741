#!/usr/bin/env bash
# Checks that every C++ source of src, tests, bench and fuzz is formatted
# as the repository's .clang-format says; prints what differs and fails
# otherwise. To format them: scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
  clang-format -i --style=file "${files[@]}"
else
  clang-format --dry-run -Werror --style=file "${files[@]}"
fi
