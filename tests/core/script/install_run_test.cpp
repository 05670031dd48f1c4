/*
 * Runs whole installs through Install and checks what they leave behind: the returned outcome, the
 * calls recorded by host and the files in the game folder. Mod builds the entries for packs made
 * in memory, whose scripts mark one shared text file, so its content tells which scripts ran and
 * in what order. The last test starts from a written pack file instead, and has to open it and set
 * env.PackArchive before it installs.
 */
#include "core/modpack/install_run.h"

#include <gtest/gtest.h>

#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::Tree;
using test::WriteFile;

class InstallRunTest : public test::EngineTest {};

// Fills in the type and the tick so that a test states only what it varies; passing false gives an
// entry whose script must not run.
ModEntry Mod(std::string name, std::string script, bool selected = true) {
    ModEntry m;
    m.TypeID = 1;
    m.Name = std::move(name);
    m.InstallScript = std::move(script);
    m.Selected = selected;
    return m;
}

// The anchor "-" matches no line, so each block appends. The empty file first gets a line break
// and then 1, giving "\r\n1"; the next edit closes that line before it adds 3, and the end script
// does the same with its own text. The absent 2 shows that the unticked script did not run.
TEST_F(InstallRunTest, WalksEveryModAndRunsTheTickedOnes) {
    WriteFile(Game("data/t.txt"), "");
    ModPack p;
    const std::string file = G("data\\t.txt");
    p.Mods = {Mod("Eins", test::Lines({"AddLine {", file, "-", "1", "}"})),
              Mod("Zwei", test::Lines({"AddLine {", file, "-", "2", "}"}), false),
              Mod("Drei", test::Lines({"AddLine {", file, "-", "3", "}"}))};
    p.EndScript = test::Lines({"AddLine {", file, "-", "end", "}"});
    const InstallOutcome out = Install(p);
    EXPECT_TRUE(out.Failures.empty());
    EXPECT_EQ(out.Message, "Installation der Modifikationen abgeschlossen.");
    EXPECT_EQ(host.completions, std::vector<std::string>{out.Message});
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "\r\n1\r\n3\r\nend");
    for (const char* name : {"Eins", "Zwei", "Drei"}) {
        EXPECT_TRUE(host.SawStatus(std::string("Installiere Mod: ") + name)) << name;
    }
    // The bar counts mods in the pack, ticked or not, and leaves the end script out: three entries
    // give 3 although only two of them ran a script.
    EXPECT_EQ(host.Overall().Max(), 3);
    EXPECT_EQ(host.Overall().Value(), 3);
    EXPECT_TRUE(p.Mods[0].Selected);  // ticks stay
}

// With no mods the bar's range is 0, yet completion must still be reported, and exactly once.
TEST_F(InstallRunTest, EmptyPackRunsOnlyTheEndScript) {
    const InstallOutcome out = Install(ModPack{});
    EXPECT_EQ(host.Overall().Max(), 0);
    EXPECT_EQ(out.Message, "Installation der Modifikationen abgeschlossen.");
    EXPECT_EQ(host.completions.size(), 1u);
}

TEST_F(InstallRunTest, FailuresAreNamedInTheMessage) {
    WriteFile(Game("data/t.txt"), "a\r\n");
    ModPack p;
    // The scripts build on each other. Gut puts b after a, Kaputt stops at a missing file before
    // its AddLine, and Halb fails one edit but still puts c after b. A stop ends that mod's script
    // only; a failed edit does not end even that.
    p.Mods = {Mod("Gut", test::Lines({"AddLine {", G("data\\t.txt"), "a", "b", "}"})),
              Mod("Kaputt", test::Lines({"Delete {", G("none.txt"), "}", "AddLine {",
                                         G("data\\t.txt"), "b", "never", "}"})),
              Mod("Halb", test::Lines({"RemoveLine {", G("data\\t.txt"), "zzz", "-", "}",
                                       "AddLine {", G("data\\t.txt"), "b", "c", "}"})),
              // A failed edit, then a stop: the stop is what the summary names.
              Mod("Beides", test::Lines({"RemoveLine {", G("data\\t.txt"), "zzz", "-", "}",
                                         "Delete {", G("none.txt"), "}"}))};
    const InstallOutcome out = Install(p);
    ASSERT_EQ(out.Failures.size(), 3u);
    EXPECT_EQ(out.Failures[0].Name, "Kaputt");
    EXPECT_TRUE(out.Failures[0].Stopped);
    EXPECT_EQ(out.Failures[1].Name, "Halb");
    EXPECT_FALSE(out.Failures[1].Stopped);
    EXPECT_TRUE(out.Failures[2].Stopped);
    EXPECT_EQ(out.Failures[2].Error.Line, 7u);
    EXPECT_TRUE(out.AnyStopped());
    EXPECT_EQ(out.Message.substr(0, out.Message.find('\n')),
              "Installation abgeschlossen, aber bei 3 Mod(s) traten Fehler auf:");
    EXPECT_NE(out.Message.find("\nKaputt: Zeile 2 (Delete): "), std::string::npos) << out.Message;
    EXPECT_NE(out.Message.find("\nHalb: Zeile 4 (RemoveLine): keine passende Zeile in "),
              std::string::npos)
        << out.Message;
    EXPECT_NE(out.Message.find("\nBeides: Zeile 7 (Delete): "), std::string::npos) << out.Message;
    // The run went on past both.
    EXPECT_EQ(ReadFile(Game("data/t.txt")), "a\r\nb\r\nc\r\n");
}

// A whole install from a pack file: catalogue, packed files, the game's
// archive and text files, compared as a tree afterwards.
TEST_F(InstallRunTest, PackFileEndToEnd) {
    WriteFile(Game("data/gta.dat"), "IMG MODELS\\GTA3.IMG\r\nIDE DATA\\DEFAULT.IDE\r\n");
    WriteFile(Game("readme.txt"), "game");
    test::MakeArchive(Game("models/gta3.img"), {{"infernus.dff", "OLD-DFF"}, {"bin.txd", "T"}});

    WriteFile(dir / "src/infernus.dff", "NEW-DFF");
    WriteFile(dir / "src/skin.txd", "SKIN");
    WriteFile(dir / "src/mod.ide", "objs\r\nend\r\n");
    // Each script sits on one catalogue line, with <nl> between its own lines. Its paths have no
    // drive, so they rely on being resolved against the game folder.
    const std::string catalogue =
        "[Info]\r\nTitle=Demo\r\n"
        "EndScript=RebuildIMG {<nl>models\\gta3.img<nl>}\r\n"
        "[Typ1]\r\nTypeID=1\r\nName=Autos\r\n"
        "[Mod1]\r\nTypeID=1\r\nName=Infernus\r\n"
        "InstallScript=ReplaceIMG {<nl>models\\gta3.img<nl>infernus.dff<nl>}<nl>"
        "AddIMG {<nl>models\\gta3.img<nl>skin.txd<nl>}\r\n"
        "[Mod2]\r\nTypeID=1\r\nName=Objekte\r\n"
        "InstallScript=Copy {<nl>data<nl>mod.ide<nl>}<nl>"
        "AddLine {<nl>data\\gta.dat<nl>IDE DATA\\DEFAULT.IDE<nl>IDE DATA\\MOD.IDE<nl>}\r\n"
        "[Mod3]\r\nTypeID=1\r\nName=Nicht gew\xE4hlt\r\n"
        "InstallScript=Delete {<nl>readme.txt<nl>}\r\n";
    const fs::path packFile = dir / "demo.vexa";
    WritePack(packFile, catalogue, kDefaultPackPassword,
              {{dir / "src/infernus.dff"}, {dir / "src/skin.txd"}, {dir / "src/mod.ide"}});

    ModPack p;
    ASSERT_EQ(OpenSKAVFile(packFile, pack, p, Temp(), kDefaultPackPassword),
              PackOpenResult::kOpened);
    ASSERT_EQ(p.Mods.size(), 3u);
    // Mod3 would delete readme.txt, so finding that file in the tree afterwards shows that the
    // cleared tick was obeyed.
    p.Mods[2].Selected = false;
    // The scripts name files carried by the pack, so the engine needs the opened archive before
    // Install starts.
    env.PackArchive = &pack;
    const InstallOutcome out = Install(p);
    ASSERT_TRUE(out.Failures.empty()) << out.Message;

    Tree expected{
        {"data", "<dir>"},
        {"data/gta.dat", "IMG MODELS\\GTA3.IMG\r\nIDE DATA\\DEFAULT.IDE\r\nIDE DATA\\MOD.IDE\r\n"},
        {"data/mod.ide", "objs\r\nend\r\n"},
        {"models", "<dir>"},
        {"readme.txt", "game"},
    };
    Tree got = test::Snapshot(Game());
    ASSERT_TRUE(got.count("models/gta3.img"));
    // The archive is compared through its directory below, not byte by byte as part of the tree.
    got.erase("models/gta3.img");
    EXPECT_EQ(got, expected);
    // Sizes are whole 2048-byte sectors: the four bytes of SKIN and the single byte of bin.txd are
    // both listed as 2048.
    EXPECT_EQ(test::Directory(Game("models/gta3.img")),
              (std::vector<std::pair<std::string, std::uint64_t>>{
                  {"bin.txd", 2048}, {"infernus.dff", 2048}, {"skin.txd", 2048}}));
    // Rebuilt by the end script: header sector plus three blocks.
    EXPECT_EQ(fs::file_size(Game("models/gta3.img")), 4u * 2048);
    // Nothing unpacked during the install may be left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(Temp()));
}

}  // namespace
}  // namespace skav
