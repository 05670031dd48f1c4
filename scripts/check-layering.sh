#!/usr/bin/env bash
# Fails when a source file includes a header from a part of the tree it must
# not depend on, and names each such include.
#
# The core's folders form a stack, each using only those below it:
#   platform  config  img  script  modpack  undo  plan  session  app
# A folder under src/core that is missing from this list fails too, until it
# is given its place. Files directly in src/core (error.h) are below them all.
# Above the core: chat and audio use the core only; ui uses the core, chat and
# audio; cli uses the core and chat. Nothing includes cli or ui from outside.
# Headers of the tree are named from src/ ("core/img/img_tool.h"), never by a
# path with "..".
# (Which Qt modules a library may use is fixed by what it links; each core
# folder is a library of its own, linking only the folders below it.)
#
# Usage: check-layering.sh [SRC]   (default: the tree's src folder)
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
[ -d "$src" ] || { echo "check-layering: no folder $src" >&2; exit 2; }

core_order=(platform config img script modpack undo plan session app)

# May files in part $1 include headers of part $2? (parts: core/<folder>,
# core, chat, audio, ui, cli)
allowed() {
    local from=$1 to=$2
    [ "$from" = "$to" ] && return 0
    [ "$to" = core ] && return 0
    case $from in
        core/*)
            [[ $to == core/* ]] || return 1
            [ "$(rank "${to#core/}")" -le "$(rank "${from#core/}")" ]
            return
            ;;
        core) return 1 ;;
    esac
    [[ $to == core/* ]] && return 0
    case "$from:$to" in
        ui:chat | ui:audio | cli:chat) return 0 ;;
    esac
    return 1
}

# The place of a core folder in the stack; 99 for one that has none.
rank() {
    local i
    for i in "${!core_order[@]}"; do
        if [ "${core_order[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo 99
}

# The part a path below src belongs to ("core/img/img_tool.h" -> core/img).
part_of() {
    local rel=$1
    case $rel in
        core/*/*) rel=${rel#core/}; echo "core/${rel%%/*}" ;;
        */*) echo "${rel%%/*}" ;;
        *) echo "" ;;
    esac
}

bad=0
for dir in "$src"/core/*/; do
    [ -d "$dir" ] || continue
    name=$(basename "$dir")
    if [ "$(rank "$name")" = 99 ]; then
        echo "src/core/$name: not in the core's folder order (scripts/check-layering.sh)" >&2
        bad=1
    fi
done

while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    from=$(part_of "$rel")
    [ -n "$from" ] || continue
    while IFS=: read -r line header; do
        if [[ $header == ../* || $header == */../* ]]; then
            echo "src/$rel:$line: name $header from src/, not by a relative path" >&2
            bad=1
            continue
        fi
        to=$(part_of "$header")
        [ -n "$to" ] || continue
        # Only the tree's own parts count (not <zlib.h>, not <QtCore/...>).
        case ${to%%/*} in core | chat | audio | ui | cli) ;; *) continue ;; esac
        if ! allowed "$from" "$to"; then
            echo "src/$rel:$line: $from must not include $header" >&2
            bad=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$file" |
        sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ $bad -eq 0 ] && echo "layering: ok"
exit $bad
