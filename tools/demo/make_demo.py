#!/usr/bin/env python3
"""Builds the SKAV demo: a mod pack (demo.vexa) and a game folder template.

    make_demo.py SKAV_CLI OUT_DIR

writes OUT_DIR/demo.vexa and OUT_DIR/game/ (a stand-in gta_sa.exe, data/ text
files with CR LF line ends, models/gta3.img, readme/). Everything here is our
own invention; only the shapes of the files follow the game's.

Pack authors: copy this script. A pack is made in three steps:
  1. write the mods' files and pictures into a folder,
  2. write the catalogue (modpack.ini, plain INI text in cp1252),
  3. run `skav-cli pack create OUT.vexa --catalogue modpack.ini FILE... --store PICTURE...`
     (FILEs are packed as zlib streams, --store files, i.e. pictures, are kept
     unchanged; add --strict to stop on any warning).
"""

import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

CRLF = "\r\n"


def text_file(path, lines):
    """A text file in cp1252 with CR LF after every line, as the game keeps them."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes((CRLF.join(lines) + CRLF).encode("cp1252"))


def png(path, width, height, top, bottom, stripe):
    """A small PNG: a vertical gradient from `top` to `bottom` with diagonal stripes."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type None
        for x in range(width):
            t = y / max(1, height - 1)
            rgb = [round(a + (b - a) * t) for a, b in zip(top, bottom)]
            if (x + y) // 12 % 4 == 0:
                rgb = [round((c + s) / 2) for c, s in zip(rgb, stripe)]
            rows += bytes(rgb)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def model(path, name, size):
    """Stand-in model data: a recognisable header and filler bytes."""
    head = f"SKAV-DEMO {name}\n".encode("ascii")
    filler = bytes((i * 31 + len(name)) & 0xFF for i in range(size))
    path.write_bytes(head + filler)


def script(*blocks):
    """One install script: blocks of lines, joined by the catalogue's <nl> marker."""
    return "<nl>".join(line for block in blocks for line in block)


def block(command, *args):
    return [command + " {", *args, "}"]


def run(cli, *args):
    subprocess.run([str(cli), *map(str, args)], check=True)


# The game folder template ---------------------------------------------------

GTA_DAT = [
    "# Datenliste der Demo-Spielwelt (SKAV-Demo, kein Original)",
    "",
    "IMG MODELS\\GTA3.IMG",
    "IDE DATA\\DEFAULT.IDE",
    "IDE DATA\\MAPS\\DEMO\\DEMO_STADT.IDE",
    "IPL DATA\\MAPS\\DEMO\\DEMO_STADT.IPL",
    "COLFILE 0 MODELS\\COLL\\DEMO.COL",
    "",
    "# Ende",
]

DEFAULT_IDE = [
    "# Objektdefinitionen der Demo (SKAV-Demo, kein Original)",
    "objs",
    "1000, skavkiste, skavkiste, 100, 0",
    "1001, altfass, altfass, 100, 0",
    "1002, laterne_d, laterne_d, 80, 0",
    "end",
    "cars",
    "410, vexcar, vexcar, car, VEXCAR, VEXCAR, null, normal, 10, 0, 0, -1, 0.70, 0.70, 0",
    "411, rennkarre, rennkarre, car, RENNKARRE, RENNKA, null, executive, 5, 0, 0, -1, 0.66, 0.66, 0",
    "end",
]

HANDLING_CFG = [
    "; Fahrverhalten der Demo-Fahrzeuge (SKAV-Demo, kein Original)",
    "; Name   Masse   Drehmoment  Luftwiderstand  ...",
    "VEXCAR    1450.0  3200.0  2.1  0.0  0.0  -0.10  70  0.80  0.80  0.50  5  155.0  22.0  4  P",
    "RENNKARRE 1200.0  2600.0  1.9  0.0  0.1  -0.20  75  0.90  0.85  0.52  5  185.0  30.0  4  R",
    "; Ende der Liste",
]

IMG_MODELS = ["vexcar.dff", "vexcar.txd", "rennkarre.dff", "rennkarre.txd", "altfass.dff",
              "altfass.txd", "laterne_d.dff", "laterne_d.txd"] + \
             [f"demo_haus{n:02}.{ext}" for n in range(1, 15) for ext in ("dff", "txd")]


def make_game(cli, game, work):
    game.mkdir(parents=True)
    (game / "gta_sa.exe").write_bytes(
        b"SKAV demo: a stand-in for the game program, not a program.\r\n")
    text_file(game / "data" / "gta.dat", GTA_DAT)
    text_file(game / "data" / "default.ide", DEFAULT_IDE)
    text_file(game / "data" / "handling.cfg", HANDLING_CFG)
    text_file(game / "readme" / "demo_protokoll.txt",
              ["# SKAV-Demo", "Hier tragen die Demo-Mods ihre Installation ein."])

    sources = work / "img"
    sources.mkdir(parents=True)
    for n, name in enumerate(IMG_MODELS):
        model(sources / name, name, 1500 + 700 * (n % 5))
    img = game / "models" / "gta3.img"
    img.parent.mkdir()
    run(cli, "img", "create", img)
    run(cli, "img", "add", img, *(sources / name for name in IMG_MODELS))


# The mod pack ---------------------------------------------------------------

# Packed files of the mods (their bytes are zlib streams in the pack).
PACKED = {
    "vexcar.dff": 4000, "vexcar.txd": 6000, "trelvo.dff": 3500, "trelvo.txd": 5000,
    "skavkiste.dff": 2500,
}

PICTURES = {
    "typ_fahrzeuge.png": ((40, 60, 140), (120, 170, 230), (250, 250, 250)),
    "typ_welt.png": ((30, 110, 40), (160, 210, 120), (240, 230, 160)),
    "typ_extras.png": ((120, 40, 100), (230, 150, 200), (255, 255, 255)),
    "mod_vexcar.png": ((150, 20, 20), (250, 140, 90), (30, 30, 30)),
    "mod_trelvo.png": ((200, 160, 20), (250, 230, 150), (60, 60, 60)),
    "mod_kisten.png": ((110, 70, 30), (200, 160, 100), (60, 40, 20)),
    "mod_orte.png": ((20, 90, 120), (140, 200, 220), (250, 250, 250)),
    "mod_liesmich.png": ((80, 80, 80), (220, 220, 220), (20, 60, 160)),
    "mod_ordner.png": ((60, 30, 120), (170, 150, 230), (250, 200, 60)),
}

MODS = [
    # (TypeID, name, description, picture, install script, readme)
    (1, "Vexcar Sport", "Neues Modell und schnelleres Fahrverhalten", "mod_vexcar.png",
     script(
         block("ReplaceIMG", "models\\gta3.img", "vexcar.dff", "vexcar.txd"),
         block("ReplaceLine", "data\\handling.cfg", "VEXCAR *",
               "VEXCAR    1380.0  3900.0  1.8  0.0  0.0  -0.15  80  0.95  0.85  0.50  5"
               "  190.0  28.0  4  P")),
     "Ersetzt das Vexcar in models\\gta3.img<nl>und macht es in data\\handling.cfg schneller."),
    (1, "Trelvo Transporter", "Ein zusätzliches Fahrzeug", "mod_trelvo.png",
     script(
         # Installed once only: when default.ide knows the car already, skip to the end.
         block("IfExistGoto", "line", "data\\default.ide", "412, trelvo*", "vorhanden",
               "einbauen"),
         [":einbauen"],
         block("AddIMG", "models\\gta3.img", "trelvo.dff", "trelvo.txd"),
         block("AddLine", "data\\default.ide", "cars",
               "412, trelvo, trelvo, car, TRELVO, TRELVO, null, worker, 10, 0, 0, -1,"
               " 0.72, 0.72, 0"),
         block("AddLine", "data\\handling.cfg", "RENNKARRE *",
               "TRELVO    2600.0  5200.0  2.6  0.0  0.0  0.00  60  0.70  0.75  0.50  4"
               "  130.0  18.0  4  R"),
         [":vorhanden"]),
     "Fügt den Trelvo Transporter hinzu.<nl>Ein zweites Installieren ändert nichts."),
    (2, "Kisten-Paket", "Neue Kiste, das alte Fass entfällt", "mod_kisten.png",
     script(
         block("IfExistGoto", "img", "models\\gta3.img", "skavkiste.dff", "ersetzen", "neu"),
         [":neu"],
         block("AddIMG", "models\\gta3.img", "skavkiste.dff"),
         block("Goto", "fertig"),
         [":ersetzen"],
         block("ReplaceIMG", "models\\gta3.img", "skavkiste.dff"),
         [":fertig"],
         block("RemoveIMG", "models\\gta3.img", "altfass.dff", "altfass.txd"),
         block("RemoveLine", "data\\default.ide", "1001, altfass*", "Fass entfernen"),
         block("RebuildIMG", "models\\gta3.img")),
     "Fügt skavkiste.dff hinzu (oder ersetzt sie),<nl>entfernt das alte Fass"
     " und baut gta3.img neu auf."),
    (2, "Neue Orte", "Eine zusätzliche Objektliste", "mod_orte.png",
     script(
         block("Copy", "data", "skavdemo.ide"),
         block("AddLine", "data\\gta.dat", "IDE DATA\\DEFAULT.IDE", "IDE DATA\\SKAVDEMO.IDE")),
     "Kopiert data\\skavdemo.ide und trägt sie in data\\gta.dat ein."),
    (3, "Liesmich", "Die Anleitung der Demo", "mod_liesmich.png",
     script(
         block("Copy", "readme", "demo_liesmich.txt"),
         block("ShellExecute", "\\readme\\demo_liesmich.txt")),
     "Kopiert die Anleitung nach readme und öffnet sie."),
    (3, "Ordner-Werkzeuge", "Ordner anlegen, umbenennen, entfernen", "mod_ordner.png",
     script(
         # Folder commands without a drive work in the temp folder; a line
         # holding only a tab is an empty argument: the temp folder itself.
         block("CreateFolder", "\t", "skav_demo_ordner"),
         block("Rename", "skav_demo_ordner", "skav_demo_alt"),
         block("RemoveFolder", "skav_demo_alt", "Ordner entfernen"),
         block("Move", "readme", "skav_notiz.txt"),
         # Delete needs a drive path to reach the game folder; it runs only
         # where the game is installed there (under Wine, for example).
         block("IfExistGoto", "file",
               "C:\\Programme\\Rockstar Games\\GTA San Andreas\\readme\\alt.txt",
               "loeschen", "weiter"),
         [":loeschen"],
         block("Delete", "C:\\Programme\\Rockstar Games\\GTA San Andreas\\readme\\alt.txt"),
         [":weiter"]),
     "Zeigt die Ordner-Befehle im Temp-Ordner<nl>und verschiebt eine Notiz nach readme."),
]

CATEGORIES = [
    (1, "Fahrzeuge", "Neue und verbesserte Fahrzeuge.", "typ_fahrzeuge.png"),
    (2, "Welt & Objekte", "Objekte und Orte der Spielwelt.", "typ_welt.png"),
    (3, "Extras", "Anleitungen und Werkzeuge.", "typ_extras.png"),
]

END_SCRIPT = script(
    # The anchor is a pattern: a line starting with "#" would be a comment.
    block("AddLine", "readme\\demo_protokoll.txt", "Hier tragen*",
          "Installiert mit dem SKAV-Demo-Modpack."))

HTML = ("<html><body style=\"background:#20304a;color:#fff;font-family:Tahoma\">"
        "<nl><h3>SKAV-Demo-Modpack</h3><nl><p>Sechs kleine Mods, die jeden Befehl der"
        " Installationsskripte zeigen.</p></body></html>")


def catalogue():
    lines = ["[Info]", "Title=SKAV-Demo-Modpack", "EndScript=" + END_SCRIPT, "HTML=" + HTML,
             "HTMLHeight=90", ""]
    for n, (type_id, name, description, picture, install, readme) in enumerate(MODS, 1):
        lines += [f"[Mod{n}]", f"TypeID={type_id}", f"Name={name}",
                  f"Description={description}", f"Picture={picture}",
                  f"InstallScript={install}", f"Readme={readme}", ""]
    for n, (type_id, name, description, picture) in enumerate(CATEGORIES, 1):
        lines += [f"[Typ{n}]", f"TypeID={type_id}", f"Name={name}",
                  f"Description={description}", f"Picture={picture}", ""]
    return lines


def make_pack(cli, out, work):
    files = work / "pack"
    files.mkdir(parents=True)
    for name, size in PACKED.items():
        model(files / name, name, size)
    text_file(files / "skavdemo.ide",
              ["# Zusätzliche Objekte der Demo", "objs", "1100, demo_bank, demo_bank, 90, 0",
               "1101, demo_schild, demo_schild, 90, 0", "end"])
    text_file(files / "demo_liesmich.txt",
              ["SKAV-Demo-Modpack", "", "Dieses Modpack zeigt alle Befehle der"
               " Installationsskripte.", "Alle Inhalte sind Platzhalter."])
    text_file(files / "skav_notiz.txt", ["Diese Notiz wurde mit Move verschoben."])
    for name, (top, bottom, stripe) in PICTURES.items():
        png(files / name, 160, 120, top, bottom, stripe)

    text_file(work / "modpack.ini", catalogue())
    packed = list(PACKED) + ["skavdemo.ide", "demo_liesmich.txt", "skav_notiz.txt"]
    args = [files / name for name in packed]
    for name in PICTURES:
        args += ["--store", files / name]
    run(cli, "pack", "create", out / "demo.vexa", "--catalogue", work / "modpack.ini",
        "--strict", *args)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, out = Path(sys.argv[1]), Path(sys.argv[2])
    work = out / "work"
    for old in (out / "game", work):
        shutil.rmtree(old, ignore_errors=True)
    make_game(cli, out / "game", work)
    make_pack(cli, out, work)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
