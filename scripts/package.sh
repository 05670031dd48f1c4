#!/usr/bin/env bash
# Builds build/ and makes the Debian package of it with CPack:
# build/package/skav_<version>_<arch>.deb (install it with
# `sudo apt install ./build/package/skav_*.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
skav_install_packages
skav_build
cmake --build build --target package
ls build/package/skav_*.deb
