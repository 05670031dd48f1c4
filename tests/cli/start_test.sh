#!/usr/bin/env bash
# start_test.sh SKAV_CLI               skav-cli's dynamic section names no Qt library
# start_test.sh SKAV_CLI CHAT_FROM_BIN `chat` of a copy of skav-cli in a bin folder of
#     its own: without the chat program it fails (exit 1) naming both places it
#     looked in; with one at CHAT_FROM_BIN (relative to the bin folder) it
#     becomes that program, with the options given and the app folder chosen.
set -uo pipefail
cli=$1
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

if [ $# -eq 1 ]; then
    dynamic=$(readelf -d "$cli") || { echo "FAIL: readelf -d $cli" >&2; exit 1; }
    grep -q 'NEEDED.*\[libc\.so' <<<"$dynamic" || bad "no libc in the dynamic section: $dynamic"
    if grep -i 'NEEDED.*\[libQt' <<<"$dynamic"; then
        bad "skav-cli links Qt"
    fi
    exit $fail
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/skav-start-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/app"
cp "$cli" "$work/bin/skav-cli"
installed=$(realpath -m "$work/bin/$2/skav-cli-chat")

"$work/bin/skav-cli" chat --server 127.0.0.1 </dev/null >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || bad "without the chat program: exit $rc, not 1"
expected="skav-cli: chat: the chat program skav-cli-chat is missing (looked for $work/bin/skav-cli-chat and $installed)"
[ "$(cat "$work/err")" = "$expected" ] || bad "without the chat program, stderr: $(cat "$work/err")"
[ -s "$work/out" ] && bad "without the chat program, stdout: $(cat "$work/out")"

# A stand-in that shows what it was given.
mkdir -p "$(dirname "$installed")"
printf '#!/bin/sh\nprintf "[%%s]" "$@"\nexit 7\n' >"$installed"
chmod +x "$installed"
out=$("$work/bin/skav-cli" chat --nick Gast --port 6697 --server irc.example --app-folder "$work/app" </dev/null)
rc=$?
[ $rc -eq 7 ] || bad "the chat program's exit code 7 became $rc"
[ "$out" = "[--app-folder][$work/app][--server][irc.example][--port][6697][--nick][Gast]" ] ||
    bad "the chat program was given: $out"
# Without --app-folder: the folder every command chooses (here the writable
# bin folder of this copy).
out=$("$work/bin/skav-cli" chat </dev/null)
[ "$out" = "[--app-folder][$work/bin]" ] || bad "without options the chat program was given: $out"
exit $fail
