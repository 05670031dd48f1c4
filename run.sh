#!/usr/bin/env bash
# Installs what building and running need, builds into build/ (SKAV_JOBS jobs
# at once, default one per core), and runs SKAV on the bundled demo. The test
# tools are ./test.sh's; without GoogleTest the tests are not built.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
skav_install_packages "${SKAV_BUILD_PACKAGES[@]}"
skav_build
if [ -x scripts/run-window.sh ]; then
    exec scripts/run-window.sh
fi
if [ -x scripts/demo.sh ]; then
    exec scripts/demo.sh
fi
build/skav-cli --help
