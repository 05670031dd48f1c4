#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting, which parts of the
# tree include which (scripts/check-layering.sh) and the names
# (scripts/check-naming.sh), and runs every test
# (starting and stopping the servers that integration tests need).
set -uo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
skav_install_packages "${SKAV_BUILD_PACKAGES[@]}" "${SKAV_PACKAGE_PACKAGES[@]}" \
    "${SKAV_TEST_PACKAGES[@]}" || exit 1
skav_disable_test_services || exit 1
SKAV_CMAKE_ARGS="-DSKAV_WERROR=ON -DSKAV_TESTS=ON ${SKAV_CMAKE_ARGS:-}" skav_build || exit 1

status=0
scripts/check-format.sh || status=1
scripts/check-layering.sh || status=1
scripts/check-naming.sh || status=1

jobs=$(skav_jobs) || exit 1
export SDL_AUDIODRIVER=disk
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=1

# The desktop files, man pages and the Debian package.
scripts/validate-package.sh || status=1

if [ $status -ne 0 ]; then
    echo "FAILED: see the output above" >&2
fi
exit $status
