#!/usr/bin/env bash
# Checks the files the install puts on a desktop and the Debian package made
# of build/: desktop-file-validate, appstreamcli, man's warnings on the man
# pages, the bash completion's syntax and lintian (errors and warnings fail;
# its notes are listed too).
# Run after a build (./test.sh does).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
note() { printf '==> %s\n' "$*" >&2; }
failed() {
    echo "FAILED: $*" >&2
    status=1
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
    lintian --display-info --fail-on error,warning "$deb" || failed "lintian"
else
    cat build/package.log >&2
    failed "cmake --build build --target package"
fi
exit $status
