#!/usr/bin/env bash
# skav-cli plan, install --dry-run and run-script --dry-run on the demo pack:
# the game folder stays as it was, the exit codes are the run's, and every
# JSON document matches the schema.
#   plan_cli_test.sh SKAV_CLI DEMO_DIR SCHEMA CHECKER
set -uo pipefail
cli=$1 demo=$2 schema=$3 checker=$4
if [ ! -e "$demo/demo.vexa" ]; then
    echo "no demo pack in $demo: skipped"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skav-plan-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$demo/game" "$work/game"
mkdir -p "$work/app"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
run() { "$cli" "$@" --game "$work/game" --app-folder "$work/app"; }
valid() { python3 "$checker" "$schema" "$1" || bad "$1 does not match the schema"; }
untouched() { diff -r "$demo/game" "$work/game" >/dev/null || bad "$1 changed the game folder"; }

run plan "$demo/demo.vexa" --json --diff >"$work/plan.json"
[ $? -eq 0 ] || bad "plan: exit code"
valid "$work/plan.json"
grep -q '"diff":"--- a/data/handling.cfg' "$work/plan.json" || bad "plan --diff: no diff of handling.cfg"
untouched plan

run plan "$demo/demo.vexa" >"$work/plan.txt"
grep -q '^mod 1: ' "$work/plan.txt" || bad "plan: no line for mod 1"
grep -q '^in total:' "$work/plan.txt" || bad "plan: no total"

run install "$demo/demo.vexa" --dry-run --mods 1,3 --json >"$work/dry.json"
[ $? -eq 0 ] || bad "install --dry-run: exit code"
valid "$work/dry.json"
untouched "install --dry-run"
[ ! -e "$work/game/.skav-undo" ] || bad "install --dry-run wrote a journal"

run plan "$demo/demo.vexa" --mods 99 >/dev/null 2>&1
[ $? -eq 2 ] || bad "plan --mods 99: not a usage error"

printf 'Delete {\r\nnone.txt\r\n}\r\n' >"$work/stop.txt"
run run-script "$work/stop.txt" --dry-run --json >"$work/stop.json"
[ $? -eq 3 ] || bad "run-script --dry-run of a stopping script: exit code"
valid "$work/stop.json"
grep -q '"stopped":true' "$work/stop.json" || bad "run-script --dry-run: not stopped"

# A misspelt command and a text edit that fails: the script runs to its end,
# both are errors with their line, and the exit code is 4.
printf 'AddLin {\r\ndata\\x.txt\r\n}\r\nRemoveLine {\r\ndata\\handling.cfg\r\nKEINE SOLCHE ZEILE\r\n-\r\n}\r\n' \
    >"$work/edit.txt"
run run-script "$work/edit.txt" --dry-run >"$work/edit.plan" 2>/dev/null
[ $? -eq 4 ] || bad "run-script --dry-run with a failed edit: exit code not 4"
grep -q '^  error: Zeile 1: unbekannter Befehl „AddLin {“' "$work/edit.plan" ||
    bad "plan: the unknown command is not listed with its line"
grep -q '^  error: Zeile 7 (RemoveLine): keine passende Zeile in ' "$work/edit.plan" ||
    bad "plan: the failed edit is not listed with its line"
grep -qx 'result: every script would run to its end, but 1 text edit would fail and 1 unknown command would be skipped' \
    "$work/edit.plan" || bad "plan: the result line does not say that an edit fails"
run run-script "$work/edit.txt" --dry-run --json >"$work/edit.json" 2>/dev/null
[ $? -eq 4 ] || bad "run-script --dry-run --json with a failed edit: exit code not 4"
valid "$work/edit.json"
grep -q '"errors":\[{"grade":"skipped","line":1,"command":null,' "$work/edit.json" ||
    bad "plan --json: no skipped line"
grep -q '"result":"errors"' "$work/edit.json" || bad "plan --json: result is not errors"
untouched "run-script --dry-run with a failed edit"

# Two mods of a pack made here edit the same line and copy the same file.
mkdir -p "$work/src"
printf 'K\r\n' >"$work/src/k.txt"
{
    printf '[Info]\r\nTitle=Konflikt\r\n[Typ1]\r\nTypeID=1\r\nName=T\r\n'
    printf '[Mod1]\r\nTypeID=1\r\nName=Eins\r\n'
    printf 'InstallScript=ReplaceLine {<nl>data\\handling.cfg<nl>RENNKARRE*<nl>RENNKARRE 1<nl>}<nl>Copy {<nl>data<nl>k.txt<nl>}\r\n'
    printf '[Mod2]\r\nTypeID=1\r\nName=Zwei\r\n'
    printf 'InstallScript=ReplaceLine {<nl>data\\handling.cfg<nl>RENNKARRE 1<nl>RENNKARRE 2<nl>}<nl>Copy {<nl>data<nl>k.txt<nl>}\r\n'
} >"$work/src/modpack.ini"
"$cli" pack create "$work/conflict.vexa" --catalogue "$work/src/modpack.ini" \
    --app-folder "$work/app" "$work/src/k.txt" >/dev/null 2>&1 || bad "pack create failed"
run plan "$work/conflict.vexa" --json >"$work/conflict.json"
[ $? -eq 0 ] || bad "plan of the conflict pack: exit code"
valid "$work/conflict.json"
grep -q '{"kind":"line","place":"data/handling.cfg:RENNKARRE 1","steps":\["Eins","Zwei"\],"final":"Zwei"}' \
    "$work/conflict.json" || bad "plan: no line conflict"
grep -q '{"kind":"file","place":"data/k.txt","steps":\["Eins","Zwei"\],"final":"Zwei"}' \
    "$work/conflict.json" || bad "plan: no file conflict"
untouched "plan of the conflict pack"

# After a real install, a plan of the same pack names that run.
run install "$demo/demo.vexa" >/dev/null 2>&1 || bad "install failed"
run plan "$demo/demo.vexa" --json >"$work/again.json"
valid "$work/again.json"
grep -q '"earlierRuns":\[{"place"' "$work/again.json" || bad "plan after install: no earlier run"

# The real run of that script says the same on stderr and exits 4 too.
run run-script "$work/edit.txt" >/dev/null 2>"$work/edit.err"
[ $? -eq 4 ] || bad "run-script with a failed edit: exit code not 4"
grep -q '^skav-cli: Zeile 7 (RemoveLine): keine passende Zeile in ' "$work/edit.err" ||
    bad "run-script: the failed edit is not reported with its line"
grep -q '^skav-cli: Zeile 1: unbekannter Befehl' "$work/edit.err" ||
    bad "run-script: the unknown command is not reported"
exit $fail
