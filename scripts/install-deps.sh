#!/usr/bin/env bash
# Installs what building and testing qv needs (Debian packages).
set -euo pipefail
pkgs=(cmake g++ make libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux strace
      util-linux grep coreutils)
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
