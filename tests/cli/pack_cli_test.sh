#!/usr/bin/env bash
# pack unpack, pack create --from and pack check from the command line:
#  - the demo pack unpacked and rebuilt gives the same catalogue text (the one
#    make_demo.py writes) and the same files;
#  - a pack full of traps is named finding by finding, with its lines, as
#    text and as JSON matching the schema, and pack create refuses it;
#  - the man page's example, step by step: check, create, plan, install, undo,
#    unpack, change, check, rebuild;
#  - every command example of the man page runs against the demo game.
set -u
cli=$1 demo=$2 src=$3
schema=$src/schema/pack-check.schema.json
checker=$src/tests/scripts/check_json_schema.py
examples=$src/docs/examples
manpage=$src/packaging/skav-script.5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
bad() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
app=(--app-folder "$work/app")
valid() { python3 "$checker" "$schema" "$1" || bad "$1 does not match the schema"; }
fresh_game() {
    rm -rf "$1"
    cp -r "$demo/game" "$1"
}

# --- round trip of the demo
"$cli" pack unpack "$demo/demo.vexa" "$work/d1" "${app[@]}" >/dev/null || bad "unpack of the demo"
python3 - "$src/tools/demo" "$work/d1/modpack.ini" <<'EOF' || bad "the unpacked catalogue is not the demo's"
import sys
sys.path.insert(0, sys.argv[1])
import make_demo
want = ("\r\n".join(make_demo.catalogue()) + "\r\n").encode("cp1252")
got = open(sys.argv[2], "rb").read()
sys.exit(0 if got == want else 1)
EOF
for name in vexcar.dff skavdemo.ide skav_notiz.txt; do
    [ -f "$work/d1/files/$name" ] || bad "files/$name missing after unpack"
done
[ -f "$work/d1/pictures/mod_vexcar.png" ] || bad "pictures/mod_vexcar.png missing after unpack"
"$cli" pack create "$work/r.vexa" --from "$work/d1" --strict "${app[@]}" || bad "create --from"
"$cli" pack unpack "$work/r.vexa" "$work/d2" "${app[@]}" >/dev/null || bad "unpack of the rebuilt pack"
diff -r "$work/d1" "$work/d2" >&2 || bad "the rebuilt pack unpacks differently"
diff <("$cli" pack show "$demo/demo.vexa" "${app[@]}") <("$cli" pack show "$work/r.vexa" "${app[@]}") >&2 ||
    bad "pack show differs for the rebuilt pack"
"$cli" pack unpack "$demo/demo.vexa" "$work/d1" "${app[@]}" >/dev/null 2>&1
[ $? -eq 2 ] || bad "unpack into a folder that is not empty must be a usage error"
"$cli" pack unpack "$work/none.vexa" "$work/d3" "${app[@]}" >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q "none.vexa: No such file or directory" "$work/err" || bad "unpack of a missing pack"

# --- the demo is clean, also against its own game folder
fresh_game "$work/g0"
"$cli" pack check "$demo/demo.vexa" --game "$work/g0" "${app[@]}" >"$work/out" ||
    { cat "$work/out" >&2; bad "the demo pack has findings"; }
"$cli" pack check "$demo/demo.vexa" --json "${app[@]}" >"$work/demo.json" || bad "check --json of the demo"
valid "$work/demo.json"

# --- a pack of traps
mkdir -p "$work/t/files" "$work/t/pictures"
printf 'model' >"$work/t/files/car.dff"
python3 - "$work/t/modpack.ini" <<'EOF'
import sys
script = "<nl>".join([
    "AddLin {", "data\\default.ide", "objs", "neu", "}",            # 1-5
    "RemoveLine {", "data\\default.ide", "1001, altfass*", "}",     # 6-9
    "AddLine {", "data\\gta.dat", "\t# Ende*", "; kein Kommentar", "IDE DATA\\X.IDE", "}",  # 10-15
    "AddIMG {", "models\\gta3.img", "fehlt.dff", "}",               # 16-19
    "AddLine {", "data\\default.ide", "410, *", "end", "trains", "}",  # 20-25
])
text = "\r\n".join([
    "[Info]", "Title=Fallen",
    "[Mod1]", "TypeID=1", "Name=Fallen", "InstallScript=" + script,
    "[Mod2]", "TypeID=1", "Name=Fallen", "InstallScript=Copy {<nl>data<nl>car.dff<nl>}",
    "[Typ1]", "TypeID=1", "Name=K", ""])
open(sys.argv[1], "wb").write(text.encode("cp1252"))
EOF
fresh_game "$work/g1"
"$cli" pack check "$work/t/modpack.ini" --game "$work/g1" >"$work/out"
[ $? -eq 1 ] || bad "a pack with errors must exit 1"
for want in "error unknown-command \[Mod1\] Fallen InstallScript, Zeile 1:" \
    "error removeline-no-trigger \[Mod1\] Fallen InstallScript, Zeile 6:" \
    "warning hash-in-pattern \[Mod1\] Fallen InstallScript, Zeile 12:" \
    "warning comment-argument \[Mod1\] Fallen InstallScript, Zeile 13:" \
    "warning pattern-no-match \[Mod1\] Fallen InstallScript, Zeile 12:" \
    "error packed-file-missing \[Mod1\] Fallen InstallScript, Zeile 18:" \
    "warning anchor-jumps-back \[Mod1\] Fallen InstallScript, Zeile 24:" \
    "warning duplicate-mod-name \[Mod2\] Fallen:"; do
    grep -q "^$want" "$work/out" || bad "pack check does not say: $want"
done
"$cli" pack check "$work/t" --game "$work/g1" --json >"$work/t.json"
[ $? -eq 1 ] || bad "pack check --json of a pack with errors must exit 1"
valid "$work/t.json"
"$cli" pack create "$work/t.vexa" --from "$work/t" "${app[@]}" 2>"$work/err"
[ $? -eq 1 ] && [ ! -e "$work/t.vexa" ] || bad "pack create must refuse a pack with errors"
grep -q "unknown-command" "$work/err" || bad "pack create does not name the error"
"$cli" pack create "$work/t.vexa" --from "$work/t" --force "${app[@]}" 2>/dev/null ||
    bad "pack create --force"
"$cli" pack check "$work/t.vexa" "${app[@]}" >/dev/null
[ $? -eq 1 ] || bad "the written pack still has its errors"
# Only warnings: exit 4.
mkdir -p "$work/w"
printf '[Mod1]\r\nTypeID=1\r\nName=A\r\n[Mod2]\r\nTypeID=1\r\nName=A\r\n[Typ1]\r\nTypeID=1\r\n' \
    >"$work/w/modpack.ini"
"$cli" pack check "$work/w/modpack.ini" >/dev/null
[ $? -eq 4 ] || bad "a pack with warnings only must exit 4"

# --- the man page's example, step by step
home=$work/home
mkdir -p "$home"
cp -r "$demo/game" "$home/skav-demo"
cp -r "$examples/beispiel" "$home/beispiel"
cp -r "$home/skav-demo" "$work/original"
"$cli" pack check "$home/beispiel/modpack.ini" --game "$home/skav-demo" >"$work/out" ||
    { cat "$work/out" >&2; bad "the example pack has findings"; }
"$cli" pack create "$home/beispiel.vexa" --from "$home/beispiel" --strict "${app[@]}" ||
    bad "the example pack does not build"
"$cli" plan "$home/beispiel.vexa" --game "$home/skav-demo" "${app[@]}" >"$work/out" ||
    bad "the example's plan"
"$cli" install "$home/beispiel.vexa" --game "$home/skav-demo" "${app[@]}" >"$work/out" ||
    bad "the example does not install"
grep -q "^1003, laterne_b, laterne_b, 80, 0" "$home/skav-demo/data/default.ide" ||
    bad "the example's line is not in default.ide"
"$cli" img list "$home/skav-demo/models/gta3.img" | grep -q "laterne_b.dff" ||
    bad "the example's model is not in gta3.img"
[ -f "$home/skav-demo/readme/beispiel_notiz.txt" ] || bad "the example's note was not moved"
"$cli" undo --game "$home/skav-demo" >/dev/null || bad "the example's undo"
diff -r --exclude=.skav-undo "$work/original" "$home/skav-demo" >&2 ||
    bad "undo did not give back the demo game"
"$cli" pack unpack "$home/beispiel.vexa" "$home/beispiel2" "${app[@]}" >/dev/null ||
    bad "unpack of the example"
diff -r "$home/beispiel" "$home/beispiel2" >&2 || bad "the example unpacks differently"
python3 - "$home/beispiel2/modpack.ini" <<'EOF'
import re, sys
p = sys.argv[1]
text = open(p, "rb").read()
open(p, "wb").write(re.sub(rb"^Title=[^\r]*", b"Title=Mein Modpack", text, flags=re.M))
EOF
"$cli" pack check "$home/beispiel2/modpack.ini" --game "$home/skav-demo" >/dev/null ||
    bad "the changed example has findings"
"$cli" pack create "$home/beispiel2.vexa" --from "$home/beispiel2" "${app[@]}" ||
    bad "the changed example does not build"
"$cli" pack show "$home/beispiel2.vexa" "${app[@]}" | grep -q "^Title: Mein Modpack$" ||
    bad "the changed title is not in the rebuilt pack"

# The script file is the first mod's script.
python3 - "$examples/beispiel/modpack.ini" "$examples/einbau.txt" <<'EOF' ||
import sys
ini = open(sys.argv[1], "rb").read().decode("cp1252")
script = next(l for l in ini.split("\r\n") if l.startswith("InstallScript="))
script = script[len("InstallScript="):].replace("<nl>", "\r\n") + "\r\n"
sys.exit(0 if open(sys.argv[2], "rb").read().decode("cp1252") == script else 1)
EOF
    bad "einbau.txt is not the first mod's script"

# --- every example of the man page's COMMANDS section runs against the demo
python3 - "$manpage" "$work/ex" <<'EOF' || bad "cannot take the examples out of the man page"
import os, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split(".SH COMMANDS", 1)[1].split(".SH ", 1)[0]
os.makedirs(sys.argv[2])
for n, block in enumerate(re.findall(r"^\.EX\n(.*?)^\.EE\n", section, re.S | re.M), 1):
    lines = [l.replace("\\e", "\\").replace("\\-", "-").replace("<Tab>", "\t")
             for l in block.splitlines()]
    open(os.path.join(sys.argv[2], "%02d.txt" % n), "wb").write(
        ("\r\n".join(lines) + "\r\n").encode("cp1252"))
EOF
count=0
for example in "$work"/ex/*.txt; do
    count=$((count + 1))
    fresh_game "$work/g2"
    "$cli" run-script "$example" --pack "$home/beispiel.vexa" --game "$work/g2" \
        --app-folder "$work/app$count" \
        >"$work/out" 2>&1 || { cat "$example" "$work/out" >&2; bad "example $example fails"; }
    if grep -q "ModifyLine\|keine passende Zeile" "$work/out"; then
        cat "$example" "$work/out" >&2
        bad "a text edit of example $example fails"
    fi
done
[ "$count" -eq 16 ] || bad "the man page has $count command examples, not 16"

[ $failures -eq 0 ] || exit 1
echo "pack cli: all checks passed"
