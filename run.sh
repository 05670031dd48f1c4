#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs SKAV on the bundled demo.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
skav_install_packages
skav_build
if [ -x scripts/run-window.sh ]; then
    exec scripts/run-window.sh
fi
if [ -x scripts/demo.sh ]; then
    exec scripts/demo.sh
fi
build/skav-cli --help
