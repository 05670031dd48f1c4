#!/usr/bin/env bash
# Makes the Debian package with CPack in a build of its own,
# build-deb/, compiled with Debian's build flags alone (dpkg-buildflags, all
# hardening on): build-deb/package/skav_<version>_<arch>.deb. Install it from
# that folder with `sudo apt install ./skav_*.deb`.
# (./test.sh checks the package made of build/ instead, which is quicker.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
skav_install_packages "${SKAV_BUILD_PACKAGES[@]}" "${SKAV_PACKAGE_PACKAGES[@]}"
jobs=$(skav_jobs)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# Only what the package holds is built (no tests or benches).
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DSKAV_TESTS=OFF -DSKAV_HARDENING=OFF \
    -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build-deb --parallel "$jobs" --target skav-cli skav skav_demo \
    skav_packaging_files
cmake --build build-deb --target package
ls build-deb/package/skav_*.deb
