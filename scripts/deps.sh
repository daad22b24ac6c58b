#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
# libfreetype-dev and fonts-dejavu-core give the engine its fonts.
# libcups2-dev serves one benchmark only (tavo_desc_bench's libcups side).
pkgs=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libcups2-dev
  libfreetype-dev fonts-dejavu-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
