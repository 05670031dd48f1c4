// Options that several skav-cli commands share: --app-folder, --password, and
// how pack create takes its files.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using skav::test::ReadFile;
using skav::test::TempDir;
using skav::test::WriteFile;

struct Result {
    int code = -1;
    std::string out;  // standard output and error together
};

std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

Result RunCli(const std::vector<std::string>& args) {
    std::string cmd = Quote(SKAV_CLI_PATH);
    for (const auto& a : args) {
        cmd += " " + Quote(a);
    }
    cmd += " 2>&1 </dev/null";
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string kCatalogue =
    "[Info]\r\nTitle=Optionen\r\n[Mod1]\r\nTypeID=1\r\nName=Eins\r\n[Typ1]\r\nTypeID=1\r\n"
    "Name=Alles\r\n";

// Each --store names one file: a FILE after it is packed, and the entries keep
// the order of the arguments, packed and stored ones interleaved.
TEST(CliPackCreateTest, StoreTakesOneFileAndArgumentOrderIsKept) {
    TempDir dir;
    WriteFile(dir / "modpack.ini", kCatalogue);
    for (const char* name : {"a.jpg", "b.dff", "c.txt", "d.png"}) {
        WriteFile(dir / name, std::string("content of ") + name);
    }
    const std::string pack = (dir / "o.vexa").string();
    const Result made =
        RunCli({"pack", "create", pack, "--catalogue", (dir / "modpack.ini").string(),
                (dir / "c.txt").string(), "--store", (dir / "a.jpg").string(),
                (dir / "b.dff").string(), "--store", (dir / "d.png").string()});
    ASSERT_EQ(made.code, 0) << made.out;

    const Result list = RunCli({"img", "list", pack});
    std::vector<std::string> names;
    for (std::size_t at = 0; (at = list.out.find('\t', at)) != std::string::npos;) {
        const std::size_t end = list.out.find('\t', at + 1);
        names.push_back(list.out.substr(at + 1, end - at - 1));
        at = list.out.find('\n', end);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"modpack.ini", "c.txt", "a.jpg", "b.dff", "d.png"}));

    for (const auto& [name, stored] : std::vector<std::pair<std::string, bool>>{
             {"a.jpg", true}, {"b.dff", false}, {"c.txt", false}, {"d.png", true}}) {
        const fs::path out = dir / ("x_" + name);
        ASSERT_EQ(RunCli({"img", "extract", pack, name, out.string()}).code, 0) << name;
        const std::string bytes = ReadFile(out);  // whole 2048-byte sectors
        if (stored) {
            EXPECT_EQ(bytes.substr(0, bytes.find('\0')), "content of " + name);
        } else {
            ASSERT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(bytes[0], '\x78') << name << " is not a zlib stream";
        }
    }
}

// `img list` shows names in UTF-8 (cp1252 in the archive) and the size as the
// game reads it: the first 16-bit word of the size field (a tool that writes
// the size into both words does not make a 10-byte entry 128 MiB).
TEST(CliImgListTest, NamesInUtf8AndTheGamesSize) {
    TempDir dir;
    std::string bytes(3 * 2048, '\0');
    bytes.replace(0, 8, std::string("VER2\x02\0\0\0", 8));
    bytes.replace(8, 32, std::string("\x01\0\0\0\x01\0\x01\0caf\xE9.txd", 17));
    bytes.replace(40, 32, std::string("\x02\0\0\0\x01\0\0\0\xC4rger.dff", 17));
    bytes.replace(2048, 10, "0123456789");
    const std::string archive = (dir / "t.img").string();
    WriteFile(archive, bytes);
    const Result list = RunCli({"img", "list", archive});
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_EQ(list.out,
              "1\tcaf\xC3\xA9.txd\t2048\t2048\n"
              "2\t\xC3\x84rger.dff\t4096\t2048\n");
}

// A character Windows-1252 lacks would become "?", so "Ж" and "Д" would give
// the same key: every command refuses such a password as a usage error.
TEST(CliPasswordTest, CharacterOutsideCp1252IsAUsageError) {
    TempDir dir;
    WriteFile(dir / "in.txt", "text");
    WriteFile(dir / "modpack.ini", kCatalogue);
    WriteFile(dir / "s.txt", "");
    fs::create_directory(dir / "game");
    WriteFile(dir / "game/gta_sa.exe", "");
    const std::string in = (dir / "in.txt").string();
    const std::string game = (dir / "game").string();
    const std::string app = (dir / "app").string();
    const std::vector<std::vector<std::string>> commands = {
        {"cipher", in, (dir / "out.bin").string()},
        {"pack", "create", (dir / "p.vexa").string(), "--catalogue",
         (dir / "modpack.ini").string()},
        {"pack", "show", (dir / "p.vexa").string()},
        {"install", (dir / "p.vexa").string(), "--game", game, "--app-folder", app},
        {"run-script", (dir / "s.txt").string(), "--game", game, "--app-folder", app},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--password", "Schl\xC3\xBCssel\xD0\x96"});  // "SchlüsselЖ"
        const Result r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args[0] << ": " << r.out;
        EXPECT_NE(r.out.find("\xD0\x96"), std::string::npos) << args[0] << ": " << r.out;
        EXPECT_NE(r.out.find("U+0416"), std::string::npos) << args[0] << ": " << r.out;
    }
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
    EXPECT_FALSE(fs::exists(dir / "p.vexa"));

    // Every character of the code page is fine, the euro sign too.
    EXPECT_EQ(
        RunCli({"cipher", in, (dir / "out.bin").string(), "--password", "\xE2\x82\xAC\xC3\xA4"})
            .code,
        0);
}

// --app-folder names the folder of skav.ini for every command that reads a
// setting: the pack password for the pack commands, the game folder for
// game detect.
TEST(CliAppFolderTest, EveryCommandReadsSkavIniThere) {
    TempDir dir;
    WriteFile(dir / "app" / "skav.ini", "[Settings]\r\nPackPassword=geheim\r\nSA_InstallDir=" +
                                            (dir / "game").string() + "\r\n");
    WriteFile(dir / "game" / "gta_sa.exe", "");
    WriteFile(dir / "modpack.ini", kCatalogue);
    const std::string app = (dir / "app").string();

    ASSERT_EQ(RunCli({"cipher", (dir / "modpack.ini").string(), (dir / "a.bin").string(),
                      "--app-folder", app})
                  .code,
              0);
    ASSERT_EQ(RunCli({"cipher", (dir / "modpack.ini").string(), (dir / "b.bin").string(),
                      "--password", "geheim"})
                  .code,
              0);
    EXPECT_EQ(ReadFile(dir / "a.bin"), ReadFile(dir / "b.bin"));

    const std::string pack = (dir / "p.vexa").string();
    ASSERT_EQ(RunCli({"pack", "create", pack, "--catalogue", (dir / "modpack.ini").string(),
                      "--app-folder", app})
                  .code,
              0);
    const Result shown = RunCli({"pack", "show", pack, "--app-folder", app});
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_NE(shown.out.find("Title: Optionen"), std::string::npos) << shown.out;
    EXPECT_NE(RunCli({"pack", "show", pack, "--password", "anders"}).code, 0);

    const Result game = RunCli({"game", "detect", "--app-folder", app});
    EXPECT_EQ(game.code, 0) << game.out;
    EXPECT_EQ(game.out.rfind((dir / "game").string() + "\n", 0), 0u) << game.out;
}

TEST(GameCheckTest, AFolderWithoutTheGameIsNamedSo) {
    TempDir dir;
    const Result r = RunCli({"game", "check", dir.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "skav-cli: " + dir.path().string() +
                         ": Dies ist nicht das GTA San Andreas Installationsverzeichnis!\n");
}

}  // namespace
