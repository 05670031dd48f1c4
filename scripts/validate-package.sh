#!/usr/bin/env bash
# Checks the files the install puts on a desktop and the Debian package made
# of build/: desktop-file-validate, appstreamcli, man's warnings on the man
# pages, the bash completion's syntax, what the package holds (the licence
# notices of the libraries compiled in, programs stripped as dh_strip does,
# its Recommends and Suggests) and lintian (any tag fails, notes too; the
# overrides in packaging/skav.lintian-overrides give their reasons).
# Run after a build (./test.sh does).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
note() { printf '==> %s\n' "$*" >&2; }
failed() {
    echo "FAILED: $*" >&2
    status=1
}

# The package's contents beyond what lintian checks.
check_package() {
    local deb=$1 tree field program
    tree=$(mktemp -d "${TMPDIR:-/tmp}/skav-deb.XXXXXX") || { failed "no temporary folder"; return; }
    dpkg-deb -x "$deb" "$tree" || failed "dpkg-deb -x $deb"
    note "package contents: licence notices, stripped programs, the chat program, Recommends and Suggests"
    for notice in "Upstream-Name: SKAV" "CLI11" "Henry Schreiner" "Niels Lohmann" \
        "License: BSD-3-clause" "License: Expat"; do
        grep -qF "$notice" "$tree/usr/share/doc/skav/copyright" ||
            failed "the package's copyright file lacks \"$notice\""
    done
    for program in "$tree"/usr/bin/* "$tree"/usr/libexec/skav/*; do
        if readelf -S --wide "$program" | grep -qE ' \.(comment|debug_[a-z]+|symtab) '; then
            failed "$(basename "$program") is not stripped as dh_strip does:" \
                "$(readelf -S --wide "$program" | grep -oE ' \.(comment|debug_[a-z]+|symtab) ' | tr -d ' ' | tr '\n' ' ')"
        fi
    done
    [ -x "$tree/usr/libexec/skav/skav-cli-chat" ] ||
        failed "the package lacks usr/libexec/skav/skav-cli-chat, which skav-cli chat runs"
    field=$(dpkg-deb -f "$deb" Recommends)
    for p in qt6-translations-l10n fonts-wine; do
        [[ ", $field," == *", $p,"* ]] || failed "the package does not recommend $p (Recommends: $field)"
    done
    field=$(dpkg-deb -f "$deb" Suggests)
    [[ ", $field," == *", bash-completion,"* ]] ||
        failed "the package does not suggest bash-completion (Suggests: $field)"
    rm -rf "$tree"
}

note "desktop-file-validate packaging/skav.desktop"
desktop-file-validate packaging/skav.desktop || failed "desktop-file-validate"

note "appstreamcli validate --no-net"
metainfo=build/packaging/de.trelvo.skav.metainfo.xml  # made by the build (with the version)
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net --explain "$metainfo" || failed "appstreamcli validate"
else
    failed "$metainfo is missing (a build without the window?)"
fi

for page in build/packaging/*.1 build/packaging/*.5; do  # with the version filled in
    note "man --warnings -l $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        printf '%s\n' "$warnings" >&2
        failed "man warnings in $page"
    fi
done

note "bash -n packaging/skav-cli.bash-completion"
bash -n packaging/skav-cli.bash-completion || failed "bash completion syntax"

note "building the Debian package"
rm -f build/package/skav_*.deb
if cmake --build build --target package >build/package.log 2>&1; then
    deb=$(ls build/package/skav_*.deb)
    note "lintian $deb"
    check_package "$deb"
    lintian --display-info --fail-on error,warning,info "$deb" || failed "lintian"
else
    cat build/package.log >&2
    failed "cmake --build build --target package"
fi
exit $status
