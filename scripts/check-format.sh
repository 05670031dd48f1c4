#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says, and
# prints the difference.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format missing" >&2; exit 1; }
bad=0
while IFS= read -r -d '' f; do
    if ! diff -u "$f" <(clang-format --style=file "$f") >/tmp/skav-format.diff 2>&1; then
        echo "not formatted: $f" >&2
        sed 's/^/    /' /tmp/skav-format.diff | head -n 40 >&2
        bad=1
    fi
done < <(git ls-files -z -- '*.cpp' '*.h' 2>/dev/null; git ls-files -z --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null)
[ $bad -eq 0 ] && echo "format: ok"
exit $bad
