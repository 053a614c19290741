#!/usr/bin/env bash
# Installs what the tests need, builds qv, its tests and (when Google
# Benchmark is installed) the benchmarks, and runs every test: unit,
# scenario, end-to-end (tmux, a real xterm under Xvfb), the man page, and
# the save fault tests (these need root; they skip otherwise).
# Every build option is given here, so a build directory configured before
# with other options (the Quick start's) is set to these.
#   JOBS       parallel jobs (default: the number of processors)
#   BUILD_DIR  the build directory (default: build)
#   CXX        the compiler, taken when the build directory is first made
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build}
./scripts/install-deps.sh --tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQV_BENCH=ON \
  -DQV_SANITIZE=OFF -DQV_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
