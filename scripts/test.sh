#!/usr/bin/env bash
# Installs what the tests need, builds qv and its tests in build/ and runs
# every test: unit, scenario, end-to-end (tmux, a real xterm under Xvfb), the
# man page, and the save fault tests (these need root; they skip otherwise).
# JOBS sets the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
./scripts/install-deps.sh --tests
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
