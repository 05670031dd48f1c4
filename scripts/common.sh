# Shared by run.sh, test.sh and the scripts: install what is missing,
# configure, build. Safe to run again: installs only missing packages and
# builds incrementally.

# What building and running SKAV needs (./run.sh, scripts/package.sh).
SKAV_BUILD_PACKAGES=(
    build-essential cmake pkg-config python3
    zlib1g-dev libcli11-dev nlohmann-json3-dev
    qt6-base-dev libgl-dev libopenmpt-dev libsdl2-dev libasound2-dev
    fonts-wine fonts-dejavu-core shared-mime-info desktop-file-utils xdg-utils
    qt6-translations-l10n
)
# What making the Debian package adds (scripts/package.sh, test.sh).
SKAV_PACKAGE_PACKAGES=(dpkg-dev file)
# What the tests and checks add (./test.sh): GoogleTest, the IRC servers of
# the integration tests, the tracer of the power-cut tests, the formatter and
# the naming check, and the validators of the desktop files, man pages and
# the package.
SKAV_TEST_PACKAGES=(
    libgtest-dev libgmock-dev git clang-format clang-tidy xvfb xauth
    ngircd inspircd strace
    appstream lintian man-db groff-base
)
# The services that test packages enable at boot; the tests start their own
# servers, unprivileged, on loopback.
SKAV_TEST_SERVICES=(ngircd inspircd)

skav_log() { printf '==> %s\n' "$*" >&2; }

# skav_install_packages PACKAGE...: installs those not installed yet.
skav_install_packages() {
    local missing=() p
    for p in "$@"; do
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
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || { echo "error: apt-get update failed" >&2; return 1; }
    # The IRC servers (ngircd, inspircd) are only run by the tests, each from
    # its own config; their packages' system services must not start during
    # the install. A policy-rc.d that refuses every start does that for this
    # install only (one that is already there is left as it is).
    local policy=/usr/sbin/policy-rc.d own_policy=0 status=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null &&
            "${sudo[@]}" chmod 755 "$policy" && own_policy=1
    fi
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
        "${missing[@]}" || status=$?
    if [ "$own_policy" = 1 ]; then
        "${sudo[@]}" rm -f "$policy"
    fi
    if [ "$status" -ne 0 ]; then
        echo "error: apt-get install failed for: ${missing[*]}" >&2
        return 1
    fi
}

# Build parallelism: SKAV_JOBS, else one job per core.
skav_jobs() {
    case "${SKAV_JOBS:-}" in
        '') nproc 2>/dev/null || echo 2 ;;
        *[!0-9]* | 0*)
            echo "error: SKAV_JOBS must be a number of jobs of 1 or more, not '$SKAV_JOBS'" >&2
            return 1
            ;;
        *) echo "$SKAV_JOBS" ;;
    esac
}

# The IRC servers' packages enable their system services (the stock ngircd
# listens on every interface). The tests never use them, so they are stopped,
# disabled and masked; a service already masked is left as it is.
skav_disable_test_services() {
    local s sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    for s in "${SKAV_TEST_SERVICES[@]}"; do
        [ -e "/lib/systemd/system/$s.service" ] || [ -e "/etc/init.d/$s" ] || continue
        if command -v systemctl >/dev/null 2>&1 &&
            [ "$(systemctl is-enabled "$s" 2>/dev/null)" = masked ]; then
            continue
        fi
        skav_log "disabling the system service $s (the tests run their own servers)"
        if [ -d /run/systemd/system ]; then
            "${sudo[@]}" systemctl disable --now --quiet "$s" 2>/dev/null
        else
            "${sudo[@]}" service "$s" stop >/dev/null 2>&1
            [ -x /usr/sbin/update-rc.d ] && "${sudo[@]}" update-rc.d "$s" disable >/dev/null 2>&1
        fi
        if command -v systemctl >/dev/null 2>&1; then
            "${sudo[@]}" systemctl mask --quiet "$s" 2>/dev/null ||
                { echo "error: could not mask the service $s" >&2; return 1; }
        fi
    done
    return 0
}

skav_build() {
    local jobs
    jobs=$(skav_jobs) || return 1
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SKAV_CMAKE_ARGS:-} >/dev/null ||
        { echo "error: cmake configure failed" >&2; return 1; }
    cmake --build build --parallel "$jobs" ||
        { echo "error: build failed" >&2; return 1; }
}
