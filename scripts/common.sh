# Shared by run.sh and test.sh: install what is missing, configure, build.
# Safe to run again: installs only missing packages and builds incrementally.

SKAV_PACKAGES=(
    build-essential cmake pkg-config git
    zlib1g-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libgl-dev libopenmpt-dev libsdl2-dev
    fonts-wine fonts-dejavu-core shared-mime-info desktop-file-utils
    xvfb xauth xdg-utils clang-format ngircd python3 strace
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
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
        { echo "error: apt-get install failed for: ${missing[*]}" >&2; return 1; }
}

skav_build() {
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SKAV_CMAKE_ARGS:-} >/dev/null ||
        { echo "error: cmake configure failed" >&2; return 1; }
    cmake --build build --parallel "$jobs" ||
        { echo "error: build failed" >&2; return 1; }
}
