# Shared by run.sh and test.sh: install what is missing, configure, build.
# Safe to run again: installs only missing packages and builds incrementally.

SKAV_PACKAGES=(
    build-essential cmake pkg-config git
    zlib1g-dev libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libgl-dev libopenmpt-dev libsdl2-dev libasound2-dev
    fonts-wine fonts-dejavu-core shared-mime-info desktop-file-utils
    xvfb xauth xdg-utils clang-format clang-tidy ngircd inspircd python3 strace
    appstream lintian man-db groff-base dpkg-dev file
    qt6-translations-l10n
)

skav_log() { printf '==> %s\n' "$*" >&2; }

skav_install_packages() {
    local missing=() p
    for p in "${SKAV_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    skav_log "installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: these Debian packages are missing: ${missing[*]}" >&2
            echo "       run this script as root, or install sudo, or install them by hand:" >&2
            echo "       apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || { echo "error: apt-get update failed" >&2; return 1; }
    # The IRC servers (ngircd, inspircd) are only run by the tests, each from
    # its own config; their packages' system services must not start during
    # the install. A policy-rc.d that refuses every start does that for this
    # install only (one that is already there is left as it is).
    local policy=/usr/sbin/policy-rc.d own_policy=0 status=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null &&
            "${sudo[@]}" chmod 755 "$policy" && own_policy=1
    fi
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
    if [ "$own_policy" = 1 ]; then
        "${sudo[@]}" rm -f "$policy"
    fi
    if [ "$status" -ne 0 ]; then
        echo "error: apt-get install failed for: ${missing[*]}" >&2
        return 1
    fi
}

skav_build() {
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SKAV_CMAKE_ARGS:-} >/dev/null ||
        { echo "error: cmake configure failed" >&2; return 1; }
    cmake --build build --parallel "$jobs" ||
        { echo "error: build failed" >&2; return 1; }
}
