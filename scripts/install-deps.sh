#!/usr/bin/env bash
# Installs the Debian packages that qv needs, with sudo when not root.
#   ./scripts/install-deps.sh          building qv: compiler, CMake, ncursesw
#   ./scripts/install-deps.sh --tests  and what the tests need
#   ./scripts/install-deps.sh --all    and Google Benchmark for the benchmarks, clang
#                                      with its libFuzzer runtime (the second compiler of CI)
#                                      and clang-format (CI's formatting check)
# One package a line, so that lists from several changes merge easily.
set -euo pipefail

build_pkgs=(
  cmake
  g++
  make
  libncurses-dev
)
test_pkgs=(
  libgtest-dev
  libgmock-dev
  tmux
  strace
  util-linux
  grep
  coreutils
  groff-base
  man-db
  xterm
  xvfb
  xdotool
)
bench_pkgs=(
  libbenchmark-dev
  clang
  libclang-rt-dev
  clang-format
)

pkgs=("${build_pkgs[@]}")
case "${1:-}" in
  "") ;;
  --tests) pkgs+=("${test_pkgs[@]}") ;;
  --all) pkgs+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 [--tests | --all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
