// Packed files come from downloaded packs: a packed-file name must stay a file
// name in the temp folder, and a link planted there is never written through.

#include <gtest/gtest.h>

#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class UnpackTest : public test::EngineTest {
protected:
    UnpackTest() {
        WriteFile(Game("gta_sa.exe"), "the game");
        test::MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}});
    }
};

TEST_F(UnpackTest, NamesWithFolderPartsFailTheLineAndWriteNothing) {
    // Names that lead out of the temp folder are refused as changes outside
    // (see the file command tests); these stay inside the allowed folders.
    const std::string names[] = {"..\\game\\gta_sa.exe", "sub\\x.dff", "x\\..\\y.dff",
                                 std::string("a\x1b]0;x.dff")};
    for (const std::string& name : names) {
        UsePack({{name, "hostile bytes"}});
        const test::Tree before = test::Snapshot(dir.path());
        const std::vector<std::string> scripts[] = {
            {"AddIMG {", "models\\gta3.img", name, "}"},
            {"ReplaceIMG {", "models\\gta3.img", name, "}"},
            {"Copy {", G("data"), name, "}"},
            {"Move {", G("data"), name, "}"},
        };
        for (const std::vector<std::string>& script : scripts) {
            const ScriptResult r = Run(script);
            SCOPED_TRACE(script[0] + " " + name);
            ASSERT_TRUE(r.FirstError().has_value());
            EXPECT_NE(r.FirstError()->Message.find("kein einfacher Dateiname"), std::string::npos)
                << r.FirstError()->Message;
            EXPECT_EQ(test::Snapshot(dir.path()), before);
        }
    }
}

TEST_F(UnpackTest, ALinkInTheTempFolderIsNotFollowed) {
    UsePack({{"x.txt", "packed"}});
    fs::create_directories(dir / "outside");
    for (const char* planted : {"x.txt", "x.txt.tmp"}) {
        SCOPED_TRACE(planted);
        fs::create_symlink(dir / "outside" / planted, Temp() / planted);  // dangling
        Run({"Copy {", G("data"), "x.txt", "}"});
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
        std::error_code ec;
        fs::remove(Temp() / planted, ec);
        fs::remove(Game("data/x.txt"), ec);
    }
}

// The pack loaded, then cut short (or replaced) behind the run's back: a
// packed file whose block no longer lies in the file stops the line, in the
// run and the plan alike, before anything is written.
TEST_F(UnpackTest, APackedFilePastTheEndOfThePackStopsTheLine) {
    UsePack({{"a.dff", std::string(5000, 'a')}, {"b.dff", std::string(5000, 'b')}});
    const std::uint64_t offset = pack.Entries()[1].Offset;
    const test::Tree before = test::Snapshot(Game());
    const std::vector<std::string> scripts[] = {
        {"AddIMG {", "models\\gta3.img", "b.dff", "}"},
        {"Copy {", G("data"), "b.dff", "}"},
        {"AddIMG {", "models\\gta3.img", "b.dff", "}"},
        {"Copy {", G("data"), "b.dff", "}"},
    };
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        const std::vector<std::string>& script = scripts[i];
        SCOPED_TRACE(script[0] + (i < 2 ? " cut short" : " a folder now"));
        if (i == 0) {
            fs::resize_file(dir / "pack.vexa", offset + 100);
        } else if (i == 2) {
            fs::remove(dir / "pack.vexa");
            fs::create_directory(dir / "pack.vexa");
        }
        const ScriptResult r = Run(script);
        ASSERT_TRUE(r.StopError.has_value()) << test::Why(r);
        EXPECT_NE(r.StopError->Message.find("Eintrag b.dff liegt au\xC3\x9F"
                                            "erhalb der Datei (Offset " +
                                            std::to_string(offset) + ")"),
                  std::string::npos)
            << r.StopError->Message;
        EXPECT_EQ(test::Snapshot(Game()), before);
        EXPECT_TRUE(fs::is_empty(Temp()));
    }
}

}  // namespace
}  // namespace skav
