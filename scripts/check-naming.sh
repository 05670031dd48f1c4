#!/usr/bin/env bash
# Fails when a name in src/ breaks the naming rules in .clang-tidy (one
# generation of names). Needs the build folder's compile_commands.json.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-naming: no $build/compile_commands.json (build first)" >&2
    exit 1
fi
if ! command -v clang-tidy >/dev/null 2>&1; then
    echo "check-naming: clang-tidy is not installed" >&2
    exit 1
fi
jobs=${SKAV_JOBS:-$(nproc 2>/dev/null || echo 2)}
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
git ls-files 'src/*.cpp' |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null |
    grep -E '(warning|error): .*\[(readability-identifier-naming|clang-diagnostic-error)' | sort -u >"$out"
if [ -s "$out" ]; then
    echo "check-naming: names that break the rules in .clang-tidy:" >&2
    cat "$out" >&2
    exit 1
fi
echo "check-naming: all names in src/ follow .clang-tidy"
