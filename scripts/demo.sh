#!/usr/bin/env bash
# The SKAV demo: copies the demo game folder to a fresh folder, installs the
# demo pack into it with skav-cli, and shows what the install changed.
#   scripts/demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/skav-cli
pack=$build/demo/demo.vexa
template=$build/demo/game

for need in "$cli" "$pack" "$template"; do
    if [ ! -e "$need" ]; then
        echo "error: $need is missing; build first (./run.sh, or cmake --build $build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/skav-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$template" "$work/game"
mkdir -p "$work/app"

echo "==> installing $pack into $work/game"
status=0
"$cli" install "$pack" --game "$work/game" --app-folder "$work/app" --log || status=$?

echo
echo "==> what changed (compared with $template):"
diff -r --brief "$template" "$work/game" | sed "s|$work/game|GAME|g; s|$template|TEMPLATE|g" || true

for f in data/gta.dat data/handling.cfg; do
    if ! cmp -s "$template/$f" "$work/game/$f"; then
        echo
        echo "==> $f, line changes:"
        diff "$template/$f" "$work/game/$f" | tr -d '\r' || true
    fi
done

if [ -f "$work/app/skav.log" ]; then
    echo
    echo "==> the status log has $(wc -l <"$work/app/skav.log") lines"
fi
exit $status
