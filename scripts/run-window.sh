#!/usr/bin/env bash
# Starts the window program on the demo: a copy of build/skav in an app
# folder under build/demo/app, the demo pack beside it and a fresh copy of the
# demo game folder as "SA_InstallDir". Without a display it says so and runs
# the headless demo install (scripts/demo.sh) instead.
#   scripts/run-window.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "==> no display (\$DISPLAY and \$WAYLAND_DISPLAY are unset): running the headless demo instead" >&2
    exec scripts/demo.sh "$build"
fi

program=$build/skav
pack=$build/demo/demo.vexa
template=$build/demo/game
for need in "$program" "$pack" "$template"; do
    if [ ! -e "$need" ]; then
        echo "error: $need is missing; build first (./run.sh, or cmake --build $build)" >&2
        exit 1
    fi
done

app=$build/demo/app
rm -rf "$app"
mkdir -p "$app"
# The program keeps skav.ini, skav.log and inst_temp beside itself, so it runs
# from a copy in the app folder.
cp "$program" "$app/skav"
cp "$pack" "$app/demo.vexa"
cp -a "$template" "$app/game"
game=$(cd "$app/game" && pwd)
printf '[Settings]\r\nSA_InstallDir=%s\r\n' "$game" >"$app/skav.ini"

echo "==> starting $app/skav on the demo pack, game folder $game"
exec "$app/skav" "$app/demo.vexa"
