#!/usr/bin/env bash
# The window's benchmark (build/window_bench) on a virtual X screen of
# 1600 x 1000, once without a window manager and once under openbox, each
# figure beside its yardstick.
#   scripts/window-bench.sh [BUILD_DIR] [ROUNDS]   (default: build 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
bench=$build/window_bench
if [ ! -x "$bench" ]; then
    echo "error: $bench is missing; build first (cmake --build $build)" >&2
    exit 1
fi
for tool in xvfb-run:xvfb openbox:openbox; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "error: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2
        exit 1
    fi
done

# Runs inside xvfb-run: the bench alone, or under a window manager that is
# up before the bench starts (it has marked the root window, which xprop of
# x11-utils sees; without xprop a second is given).
inner='
if [ "$1" = openbox ]; then
    openbox >/dev/null 2>&1 &
    wm=$!
    if command -v xprop >/dev/null; then
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.05
        done
    else
        sleep 1
    fi
fi
"$2" "$3"
status=$?
[ -n "${wm:-}" ] && kill "$wm"
exit $status'

for wm in none openbox; do
    echo "==> window manager: $wm"
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$inner" bench "$wm" "$bench" "$rounds"
done
