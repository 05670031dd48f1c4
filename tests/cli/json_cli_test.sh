#!/usr/bin/env bash
# history --json, pack show --json and game detect --json on the demo: each
# document matches its schema in schema/, and says what the text output says.
#   json_cli_test.sh SKAV_CLI DEMO_DIR SCHEMA_DIR CHECKER
set -uo pipefail
cli=$1 demo=$2 schemas=$3 checker=$4
if [ ! -e "$demo/demo.vexa" ]; then
    echo "no demo pack in $demo: skipped"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skav-json-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$demo/game" "$work/game"
mkdir -p "$work/app" "$work/home"
printf '[Settings]\r\nSA_InstallDir=%s\r\n' "$work/game" >"$work/app/skav.ini"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
run() { env -u WINEPREFIX HOME="$work/home" "$cli" "$@" --app-folder "$work/app"; }
valid() { python3 "$checker" "$schemas/$1" "$2" || bad "$2 does not match $1"; }
field() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))" "$@"; }

run pack show "$demo/demo.vexa" --json >"$work/pack.json" || bad "pack show --json: exit code"
valid pack.schema.json "$work/pack.json"
[ "$(field "$work/pack.json" "len(d['mods'])")" = 6 ] || bad "pack show --json: not 6 mods"
[ "$(field "$work/pack.json" "d['title']")" = "SKAV-Demo-Modpack" ] || bad "pack show --json: title"

run game detect --json >"$work/game.json" || bad "game detect --json: exit code"
valid game.schema.json "$work/game.json"
[ "$(field "$work/game.json" "d['source']")" = setting ] || bad "game detect --json: source"
[ "$(field "$work/game.json" "d['folder']")" = "$work/game" ] || bad "game detect --json: folder"
printf '[Settings]\r\nSA_InstallDir=%s\r\n' "$work/home" >"$work/app/skav.ini"
run game detect --json >"$work/nogame.json" && bad "game detect --json: exit 0 for a folder without gta_sa.exe"
valid game.schema.json "$work/nogame.json"
[ "$(field "$work/nogame.json" "d['valid']")" = False ] || bad "game detect --json: valid"

run install "$demo/demo.vexa" --game "$work/game" -q || bad "install: exit code"
run install "$demo/demo.vexa" --game "$work/game" -q --mods 1
run history --game "$work/game" --json >"$work/history.json" 2>"$work/history.err" ||
    bad "history --json: exit code"
valid history.schema.json "$work/history.json"
[ -s "$work/history.err" ] && bad "history --json --game printed on stderr: $(cat "$work/history.err")"
[ "$(field "$work/history.json" "len(d['runs'])")" = 2 ] || bad "history --json: not 2 runs"
[ "$(field "$work/history.json" "d['runs'][0]['state']")" = complete ] || bad "history --json: state"
run history --game "$work/game" --json --prune 1 >"$work/pruned.json" || bad "history --prune --json"
valid history.schema.json "$work/pruned.json"
[ "$(field "$work/pruned.json" "len(d['pruned'])")" = 1 ] || bad "history --prune --json: pruned"
exit $fail
