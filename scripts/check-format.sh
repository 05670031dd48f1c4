#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says, and
# prints the difference.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format missing" >&2; exit 1; }
# The differences go to a private folder of this run, removed on the way out.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/skav-format.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
bad=0
while IFS= read -r -d '' f; do
    if ! diff -u "$f" <(clang-format --style=file "$f") >"$scratch/diff" 2>&1; then
        echo "not formatted: $f" >&2
        sed 's/^/    /' "$scratch/diff" | head -n 40 >&2
        bad=1
    fi
done < <(git ls-files -z -- '*.cpp' '*.h' 2>/dev/null; git ls-files -z --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null)
[ $bad -eq 0 ] && echo "format: ok"
exit $bad
