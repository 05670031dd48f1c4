#!/usr/bin/env bash
# scripts/check-layering.sh on small made-up trees: each case is one file with
# one include, and whether the check lets it pass.
set -uo pipefail
check=${1:?usage: check_layering_test.sh CHECK_SCRIPT}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/skav-layering.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# file | included header | pass or fail
cases='
core/undo/a.cpp|core/modpack/mod_pack.h|pass
core/script/a.h|core/config/settings.h|pass
core/platform/a.cpp|core/error.h|pass
core/img/a.cpp|zlib.h|pass
core/platform/a.h|core/img/img_tool.h|fail
core/modpack/a.cpp|core/undo/undo_run.h|fail
core/app/a.cpp|chat/irc.h|fail
core/error.h|core/platform/shell.h|fail
core/extra/a.cpp|core/platform/shell.h|fail
core/plan/a.cpp|core/undo/undo_run.h|pass
core/undo/a.cpp|core/plan/plan_run.h|fail
core/session/a.cpp|core/plan/plan_run.h|pass
core/plan/a.h|core/session/install_session.h|fail
core/session/a.cpp|core/app/app_context.h|fail
core/config/a.cpp|core/img/img_tool.h|fail
chat/a.cpp|core/config/settings.h|pass
chat/a.cpp|ui/main/panels.h|fail
audio/a.cpp|chat/irc.h|fail
ui/main/a.cpp|chat/help_chat.h|pass
ui/main/a.cpp|cli/commands.h|fail
cli/a.cpp|chat/irc_text.h|pass
cli/a.cpp|ui/main/main_window.h|fail
core/modpack/a.cpp|../undo/undo_run.h|fail
'
failed=0
n=0
while IFS='|' read -r file header expect; do
    [ -n "$file" ] || continue
    n=$((n + 1))
    tree="$scratch/$n/src"
    # A tree whose other core folders exist and are empty.
    for f in platform config img script modpack undo plan session app; do mkdir -p "$tree/core/$f"; done
    mkdir -p "$(dirname "$tree/$file")"
    printf '#pragma once\n#include "%s"\n' "$header" >"$tree/$file"
    if "$check" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$expect" ]; then
        echo "$file including $header: expected $expect, got $got" >&2
        failed=1
    fi
done <<<"$cases"
[ $failed -eq 0 ] && echo "layering check cases: ok"
exit $failed
