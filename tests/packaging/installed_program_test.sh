#!/usr/bin/env bash
# installed_program_test.sh CMAKE BUILD_DIR VERSION
#
# Installs the build into a temporary prefix, makes that tree read-only and,
# as a user who cannot write to it (nobody when run as root), runs the
# installed skav-cli with HOME and XDG_DATA_HOME in a temporary folder:
# --version (of both programs), `chat` (its program found), the installed demo pack into a copy of the installed demo game
# folder, history, undo (the copy is the same as before again), and checks
# that skav.ini, skav.log and inst_temp are those of $XDG_DATA_HOME/skav.
# Exit 77 (skipped) when no such user can be had.
set -uo pipefail
cmake=$1 build=$2 version=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIPPED: $*"
    exit 77
}

work=$(mktemp -d "${TMPDIR:-/tmp}/skav-installed.XXXXXX") || fail "no temporary folder"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
home=$work/home
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
mkdir "$home"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id nobody >/dev/null 2>&1 || skip "running as root and there is no user nobody"
    group=$(id -gn nobody)
    if command -v setpriv >/dev/null 2>&1; then
        as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups --)
    elif command -v runuser >/dev/null 2>&1; then
        as_user=(runuser -u nobody --)
    else
        skip "running as root without setpriv or runuser to become nobody"
    fi
    chmod 755 "$work"
    chown nobody:"$group" "$home"
fi
chmod -R a-w "$prefix"

run() {
    "${as_user[@]}" env HOME="$home" XDG_DATA_HOME="$home/data" "$@"
}
run test -w "$prefix/bin" && skip "the user can still write to the read-only prefix"
run test -r "$prefix/bin/skav-cli" || skip "the user cannot read the prefix (a folder above it is closed)"

cli=$prefix/bin/skav-cli
demo=$prefix/share/skav/demo
data=$home/data/skav

out=$(run "$cli" --version) || fail "--version exits $?"
[ "$out" = "skav-cli $version" ] || fail "--version printed '$out'"
if [ -e "$prefix/bin/skav" ]; then
    out=$(run "$prefix/bin/skav" --version) || fail "skav --version exits $?"
    [ "$out" = "skav $version" ] || fail "skav --version printed '$out'"
fi

# `chat` runs the installed chat program (libexec/skav/skav-cli-chat): on a
# closed port that is the chat's own failure, not a missing program.
if [ -e "$prefix/bin/skav" ]; then
    run "$cli" chat --server 127.0.0.1 --port 1 </dev/null >"$work/chat.out" 2>"$work/chat.err"
    rc=$?
    [ $rc -eq 1 ] && grep -q '^skav-cli: chat: Die Verbindung wurde abgelehnt\.$' "$work/chat.err" ||
        fail "chat on a closed port: exit $rc, $(cat "$work/chat.err")"
fi

run cp -R "$demo/game" "$home/game" && run chmod -R u+w "$home/game" || fail "copying the demo game"

# The first command that reads a setting makes the data folder; skav.ini is
# read from there: a wrong password in it makes the pack unreadable, the
# built-in one opens it again.
run "$cli" pack show "$demo/demo.vexa" >"$work/show.txt" 2>&1 || fail "pack show: $(cat "$work/show.txt")"
[ -d "$data" ] || fail "no data folder $data"
run "$cli" ini set "$data/skav.ini" Settings PackPassword falsch || fail "ini set"
run "$cli" pack show "$demo/demo.vexa" >/dev/null 2>&1 &&
    fail "pack show ignored PackPassword of $data/skav.ini"
run "$cli" ini set "$data/skav.ini" Settings PackPassword 'Trelvo§Modpack-Schlüssel/2007#Z' ||
    fail "ini set"
run "$cli" pack show "$demo/demo.vexa" >"$work/show.txt" 2>&1 || fail "pack show: $(cat "$work/show.txt")"

run "$cli" install "$demo/demo.vexa" --game "$home/game" --log >"$work/run.txt" 2>&1 ||
    fail "install exits $?: $(cat "$work/run.txt")"
grep -q "Installation der Modifikationen abgeschlossen." "$work/run.txt" || fail "install did not finish"
[ -s "$data/skav.log" ] || fail "no skav.log in $data"
cmp -s "$demo/game/data/gta.dat" "$home/game/data/gta.dat" && fail "the install changed nothing"

history=$(run "$cli" history --game "$home/game") || fail "history exits $?"
[ "$(printf '%s\n' "$history" | grep -c 'SKAV-Demo-Modpack')" -eq 1 ] || fail "history: $history"
printf '%s\n' "$history" | grep -q 'complete' || fail "history: $history"

run "$cli" undo --game "$home/game" >"$work/undo.txt" 2>&1 || fail "undo: $(cat "$work/undo.txt")"
diff -r --exclude=.skav-undo "$demo/game" "$home/game" >"$work/diff.txt" ||
    fail "the game folder differs after undo: $(cat "$work/diff.txt")"

# The scratch folder is the data folder's inst_temp: a script makes a folder
# in it, and a folder that was there before the run stays afterwards.
run mkdir "$data/inst_temp" || fail "mkdir inst_temp"
printf 'CreateFolder {\r\n\t\r\nskav_probe\r\n}\r\n' >"$work/probe.txt"
chmod 644 "$work/probe.txt"
run "$cli" run-script "$work/probe.txt" --game "$home/game" >"$work/probe.out" 2>&1 ||
    fail "run-script: $(cat "$work/probe.out")"
[ -d "$data/inst_temp/skav_probe" ] || fail "the script's folder is not in $data/inst_temp"

# The installed README is the site links' page: every page it links (and
# those pages link) is installed beside it.
doc=$prefix/share/doc/skav
for page in "$doc/README.md" "$doc"/docs/*.md; do
    [ -f "$page" ] || fail "$page is not installed"
    for link in $(grep -o '](\([^)#:]*\))' "$page" | sed 's/^](//; s/)$//'); do
        [ -f "$(dirname "$page")/$link" ] || fail "$page links $link, which is not installed"
    done
done
[ -f "$doc/schema/plan.schema.json" ] || fail "the plan's schema is not installed"
[ -f "$doc/schema/pack-check.schema.json" ] || fail "the schema of pack check is not installed"
[ -f "$prefix/share/man/man5/skav-script.5.gz" ] || fail "skav-script(5) is not installed"

# A pack author's first steps with the installed example pack only.
run cp -R "$doc/examples/beispiel" "$home/beispiel" && run chmod -R u+w "$home/beispiel" ||
    fail "copying the example pack"
run "$cli" pack check "$home/beispiel/modpack.ini" --game "$home/game" >"$work/check.out" 2>&1 ||
    fail "pack check of the installed example: $(cat "$work/check.out")"
run "$cli" pack create "$home/beispiel.vexa" --from "$home/beispiel" >"$work/create.out" 2>&1 ||
    fail "pack create of the installed example: $(cat "$work/create.out")"

echo "installed skav-cli $version works from a read-only prefix as $(run id -un)"
