/*
 * Writes small mod packs and broken archives to a temporary folder, opens them with OpenSKAVFile
 * and checks the result code, the filled ModPack, the loaded archive and the hook calls. WritePack
 * builds the sound packs, while MakeArchive stores bytes as given, so a test can put in a
 * catalogue of noise. The archive and the pack live in the fixture and last from one opening to
 * the next, which shows what a later opening replaces and what it leaves. Malformed packs run
 * through the same path as parameters, and PackPassword is checked on its own.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/config/ini.h"
#include "core/img/img_tool.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The bytes above 127 are hex escapes, so each stays a single byte whatever the encoding of the
// source. An escape swallows all hex digits after it; the letters M and s, which are none, end
// these two.
const std::string kPassword = "Trelvo\xA7Modpack-Schl\xFCssel/2007#Z";

struct Entry {
    std::string name;
    std::string bytes;
};

// An archive holding exactly these entries, unchanged, in this order.
void MakeArchive(const fs::path& file, const std::vector<Entry>& entries) {
    // Declared before the archive object, so the source files are still there for as long as it
    // lives.
    TempDir sources;
    ImgArchive::CreateEmpty(file);
    ImgArchive img;
    ASSERT_NO_THROW(img.Load(file));
    for (const Entry& e : entries) {
        WriteFile(sources / e.name, e.bytes);
        img.AddFile(sources / e.name);
    }
}

// Takes its text by value because Apply changes the string in place; the caller's string stays
// plain.
std::string Enciphered(std::string text) {
    PackCipher(kPassword).Apply(text);
    return text;
}

// Unpacks one zlib stream of at most 64 KiB of output; a longer one fails the Z_OK check. `size`
// goes in as the room in `out` and comes back as the length written. Bytes after the end of the
// stream, such as sector padding, do no harm, since zlib stops there and reports in `used` how
// much it read.
std::string Inflate(const std::string& stream) {
    std::string out(1 << 16, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    uLong used = static_cast<uLong>(stream.size());
    EXPECT_EQ(uncompress2(reinterpret_cast<Bytef*>(out.data()), &size,
                          reinterpret_cast<const Bytef*>(stream.data()), &used),
              Z_OK);
    out.resize(size);
    return out;
}

class OpenPack : public ::testing::Test {
protected:
    // Writes a pack from a catalogue and {name, bytes, packed} files.
    fs::path Pack(const std::string& name, const std::string& catalogue,
                  const std::vector<std::pair<Entry, bool>>& files = {}) {
        std::vector<PackFile> sources;
        for (const auto& [entry, packed] : files) {
            // The pack's name is part of the source path, so two packs in one test can hold files
            // of the same name with different bytes.
            WriteFile(dir / "src" / name / entry.name, entry.bytes);
            sources.push_back({dir / "src" / name / entry.name, packed});
        }
        WritePack(dir / name, catalogue, kPassword, sources);
        return dir / name;
    }

    // Clears both logs first, so the counts a test checks belong to the latest opening alone.
    // `archive` and `pack` are left as they are, because several tests depend on what an earlier
    // opening put there.
    PackOpenResult Open(const fs::path& path) {
        warnings.clear();
        cipherErrors.clear();
        return OpenSKAVFile(path, archive, pack, temp(), kPassword, hooks);
    }

    fs::path temp() const { return dir / "inst_temp"; }

    // Checks both scratch names, the catalogue and its .tmp sibling. Tests call it after failed
    // openings as well as good ones, so cleaning up is part of the contract on each of those
    // paths.
    void ExpectNoScratchFiles() const {
        EXPECT_FALSE(fs::exists(temp() / "modpack.ini"));
        EXPECT_FALSE(fs::exists(temp() / "modpack.ini.tmp"));
    }

    void SetUp() override {
        // The remaining hooks stay empty unless a test sets them, so an opening must also work
        // without them.
        hooks.Warning = [this](const std::string& w) { warnings.push_back(w); };
        hooks.CipherError = [this](const std::string& t, const std::string& text) {
            // Title and text are joined as "title: text"; the scratch file test compares the start
            // of that string.
            cipherErrors.push_back(t + ": " + text);
        };
    }

    TempDir dir;
    // Members are destroyed in reverse order, so the archive goes before `dir` removes the folder
    // its file lies in.
    ImgArchive archive;
    ModPack pack;
    OpenPackHooks hooks;
    std::vector<std::string> warnings;
    std::vector<std::string> cipherErrors;
};

TEST_F(OpenPack, RoundTripThroughTheWriter) {
    const std::string catalogue =
        "[Info]\r\nTitle=Round trip\r\nHTML=<b>x</b>\r\nHTMLHeight=50\r\n"
        "[Mod1]\r\nTypeID=3\r\nName=M\r\nPicture=m.png\r\n"
        "InstallScript=Copy {<nl>data<nl>car.dff<nl>}\r\n"
        "[Typ1]\r\nTypeID=3\r\nName=Cars\r\n";
    const fs::path path =
        Pack("a.vexa", catalogue,
             {{{"car.dff", std::string(3000, 'c')}, true}, {{"m.png", "\x89PNG-bytes"}, false}});

    // The list pins the order of the hooks as well as their number: three Breathe calls between
    // the splash opening and closing, and Finished last. The scratch files must already be gone
    // when SplashClosed runs, not merely when the opening returns.
    std::vector<std::string> events;
    hooks.SplashShown = [&] { events.push_back("shown"); };
    hooks.Breathe = [&] { events.push_back("breathe"); };
    hooks.SplashClosed = [&] {
        events.push_back("closed");
        ExpectNoScratchFiles();
    };
    hooks.Finished = [&](const ModPack& p) { events.push_back("finished " + p.Title); };
    ASSERT_EQ(Open(path), PackOpenResult::kOpened);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(cipherErrors.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"shown", "breathe", "breathe", "breathe", "closed",
                                                "finished Round trip"}));
    EXPECT_EQ(pack.HTMLHeight, 50);
    // Each <nl> of the catalogue has become a CR LF pair in the script.
    EXPECT_EQ(pack.Mod(1).InstallScript, "Copy {\r\ndata\r\ncar.dff\r\n}");
    // Category(1) is the first category by position; its count is 1 because Mod1 has the same
    // TypeID, 3.
    EXPECT_EQ(pack.Category(1).ModCount, 1);
    ExpectNoScratchFiles();

    // Entries in argument order after the catalogue; packed files are zlib
    // streams, stored ones unchanged (each with its sector padding).
    ASSERT_EQ(archive.EntryCount(), 3u);
    EXPECT_EQ(archive.Entries()[0].Name, "modpack.ini");
    EXPECT_EQ(archive.Entries()[1].Name, "car.dff");
    EXPECT_EQ(archive.Entries()[2].Name, "m.png");
    ASSERT_TRUE(archive.Export("car.dff", dir / "car.tmp"));
    EXPECT_EQ(Inflate(ReadFile(dir / "car.tmp")), std::string(3000, 'c'));
    ASSERT_TRUE(archive.Export("m.png", dir / "m.tmp"));
    // The ten bytes are \x89 and the nine of "PNG-bytes"; the cut drops the padding behind them.
    EXPECT_EQ(ReadFile(dir / "m.tmp").substr(0, 10), "\x89PNG-bytes");
}

// A path that turns out not to be an archive must leave the pack and the loaded archive as they
// were, which the export from the good file proves. Finished still runs once for each failure, so
// a caller can't take it as a sign of success.
TEST_F(OpenPack, FailedLoadKeepsThePreviousPackUsable) {
    const fs::path good =
        Pack("good.vexa", "[Mod1]\r\nTypeID=1\r\nName=kept\r\n", {{{"f.txt", "payload"}, false}});
    ASSERT_EQ(Open(good), PackOpenResult::kOpened);
    const ModPack before = pack;

    WriteFile(dir / "text.vexa", "this is not an archive");
    // The length is given because the text holds NUL bytes, at which a plain literal would end.
    // The signature differs from "VER2" in case alone.
    WriteFile(dir / "lower.vexa", std::string("ver2\0\0\0\0", 8));
    WriteFile(dir / "empty.vexa", "");
    for (const fs::path& bad : {dir / "missing.vexa", dir / "text.vexa", dir / "lower.vexa",
                                dir / "empty.vexa", fs::path(dir.path())}) {
        SCOPED_TRACE(bad.string());
        int finished = 0;
        // Set anew in each round, since it holds a reference to that round's counter.
        hooks.Finished = [&](const ModPack&) { ++finished; };
        EXPECT_EQ(Open(bad), PackOpenResult::kNotAnArchive);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(pack, before);
        EXPECT_EQ(archive.IMGFile(), good);
        ASSERT_TRUE(archive.Export("f.txt", dir / "f.out"));
        EXPECT_EQ(ReadFile(dir / "f.out").substr(0, 7), "payload");
    }
}

// Opens packs with three, one and no categories in turn. A list that was merged or overwritten in
// place would keep entries of the larger pack. The single category has TypeID 9 but is still
// Category(1).
TEST_F(OpenPack, SecondPackWithFewerCategoriesReplacesTheList) {
    ASSERT_EQ(Open(Pack("three.vexa",
                        "[Typ1]\r\nTypeID=1\r\n[Typ2]\r\nTypeID=2\r\n[Typ3]\r\nTypeID=3\r\n")),
              PackOpenResult::kOpened);
    ASSERT_EQ(pack.Categories.size(), 3u);
    ASSERT_EQ(Open(Pack("one.vexa", "[Typ1]\r\nTypeID=9\r\nName=only\r\n")),
              PackOpenResult::kOpened);
    ASSERT_EQ(pack.Categories.size(), 1u);
    EXPECT_EQ(pack.Category(1).Name, "only");
    ASSERT_EQ(Open(Pack("none.vexa", "[Info]\r\nTitle=t\r\n")), PackOpenResult::kOpened);
    EXPECT_TRUE(pack.Categories.empty());
}

// "big" is no number, so reading stops at [Mod2]. Mod1, read before it, stays in the pack, and
// there is one warning.
TEST_F(OpenPack, StoppedReadingIsReportedAndCleansUp) {
    ASSERT_EQ(Open(Pack("bad.vexa", "[Mod1]\r\nTypeID=1\r\n[Mod2]\r\nTypeID=big\r\n")),
              PackOpenResult::kStopped);
    EXPECT_EQ(pack.Mods.size(), 1u);
    EXPECT_EQ(warnings.size(), 1u);
    ExpectNoScratchFiles();
}

TEST_F(OpenPack, WrongPasswordReadsAsAnEmptyPack) {
    const fs::path path = Pack("a.vexa", "[Info]\r\nTitle=T\r\n[Mod1]\r\nTypeID=1\r\n");
    // Called directly because Open passes the right password; the logs are still empty from the
    // fixture's start.
    EXPECT_EQ(OpenSKAVFile(path, archive, pack, temp(), "another password", hooks),
              PackOpenResult::kNoCatalogue);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(pack, ModPack{});
    ExpectNoScratchFiles();
}

TEST_F(OpenPack, CatalogueOfManyPiecesReadsWhole) {
    std::string catalogue = "[Info]\r\nTitle=many\r\n";
    for (int n = 1; n <= 1500; ++n) {
        catalogue += "[Mod" + std::to_string(n) + "]\r\nTypeID=1\r\nName=mod " + std::to_string(n) +
                     "\r\nReadme=" + std::string(100, 'r') + "\r\n";
    }
    // The loop adds about 145 bytes per mod, some 215,000 in all. This check stops the test from
    // quietly becoming a small one if the text is shortened. The checks of names and Readme
    // lengths below would show bytes lost or doubled where two pieces meet.
    ASSERT_GT(catalogue.size(), 200'000u);
    ASSERT_EQ(Open(Pack("many.vexa", catalogue)), PackOpenResult::kOpened);
    ASSERT_EQ(pack.Mods.size(), 1500u);
    for (int n = 1; n <= 1500; ++n) {
        ASSERT_EQ(pack.Mod(n).Name, "mod " + std::to_string(n));
        ASSERT_EQ(pack.Mod(n).Readme.size(), 100u) << n;
    }
    ExpectNoScratchFiles();
}

// A scratch file that cannot be written (a folder of its name is in the way)
// fails the reading as the cipher or the export would: no catalogue, and none
// of the warnings the text itself would give.
TEST_F(OpenPack, ScratchFileThatCannotBeWrittenLeavesNoCatalogue) {
    // TypeID=x would stop the reading with a warning of its own, so a warning of that kind would
    // betray that the text was read after all.
    const fs::path path =
        Pack("a.vexa", "[Info]\r\nTitle=T\r\n[Mod1]\r\nTypeID=1\r\n[Mod2]\r\nTypeID=x\r\n");
    for (const char* blocked : {"modpack.ini.tmp", "modpack.ini"}) {
        SCOPED_TRACE(blocked);
        // The inner folder makes the obstacle non-empty, so a plain remove can't clear it away.
        fs::create_directories(temp() / blocked / "inside");
        EXPECT_EQ(Open(path), PackOpenResult::kNoCatalogue);
        EXPECT_EQ(pack, ModPack{});
        if (std::string(blocked) == "modpack.ini") {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            ASSERT_EQ(cipherErrors.size(), 1u);
            // rfind with position 0 gives 0 just when the text starts with the given prefix; the
            // rest of the message is left open.
            EXPECT_EQ(cipherErrors[0].rfind(std::string(kCipherErrorTitle) +
                                                ": Das Ergebnis kann nicht geschrieben werden: ",
                                            0),
                      0u)
                << cipherErrors[0];
            EXPECT_FALSE(fs::exists(temp() / "modpack.ini.tmp"));
        } else {
            EXPECT_TRUE(cipherErrors.empty());
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("cannot take modpack.ini out of the pack: ", 0), 0u)
                << warnings[0];
            EXPECT_FALSE(fs::exists(temp() / "modpack.ini"));
        }
        fs::remove_all(temp() / blocked);
    }
    // With the obstacles gone the same pack is read up to [Mod2], so the failures above came from
    // the blocked names and not from the pack.
    EXPECT_EQ(Open(path), PackOpenResult::kStopped);
    EXPECT_EQ(pack.Title, "T");
}

struct BadPack {
    const char* name;
    std::vector<Entry> entries;
    std::string raw;  // the file's bytes, when there are no entries
    PackOpenResult result;
};

// "VER2", `count` entries announced, one slot: "modpack.ini" at sector 16,
// one sector long, past the end of the file.
std::string DirectoryOnly(char count) {
    // Encode writes a count that fits its single slot, and the four bytes at offset 4 are then
    // overwritten. With 1 the directory is whole but the entry's data is missing, giving
    // kNoCatalogue; with 3 two announced slots are missing, giving kNotAnArchive.
    std::string bytes =
        ImgDirectory::Encode({{"modpack.ini", 16 * kImgSectorSize, kImgSectorSize}});
    PutLe32(bytes.data() + 4, static_cast<std::uint32_t>(count));
    return bytes;
}

// Uses WithParamInterface because OpenPack already derives from Test; TestWithParam would bring in
// a second Test base.
class OpenBadPack : public OpenPack, public ::testing::WithParamInterface<BadPack> {};

TEST_P(OpenBadPack, GivesAClearResultAndAnEmptyPack) {
    const BadPack& c = GetParam();
    const fs::path path = dir / "bad.vexa";
    if (c.entries.empty()) {
        WriteFile(path, c.raw);
    } else {
        MakeArchive(path, c.entries);
    }
    // Marks the pack as used, so that one which was emptied can be told from one never touched.
    // The check below leaves out kNotAnArchive, where the old pack is kept.
    pack.Title = "previous";
    EXPECT_EQ(Open(path), c.result);
    EXPECT_FALSE(warnings.empty() && cipherErrors.empty());
    if (c.result != PackOpenResult::kNotAnArchive) {
        EXPECT_EQ(pack, ModPack{});
    }
    ExpectNoScratchFiles();
}

std::string RandomBytes(std::size_t size) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 gen(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(gen() & 0xFF);
    }
    return bytes;
}

// BadCatalogueValue goes through Enciphered because MakeArchive stores bytes unchanged; its text
// must decipher properly for the reading to get as far as the bad height.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenBadPack,
    ::testing::Values(BadPack{"NoCatalogue", {{"car.dff", "x"}}, "", PackOpenResult::kNoCatalogue},
                      BadPack{"OnlyADirectory", {}, DirectoryOnly(1), PackOpenResult::kNoCatalogue},
                      BadPack{
                          "DirectoryCutShort", {}, DirectoryOnly(3), PackOpenResult::kNotAnArchive},
                      BadPack{"RandomCatalogue",
                              {{"modpack.ini", RandomBytes(5000)}},
                              "",
                              PackOpenResult::kNoCatalogue},
                      BadPack{"BadCatalogueValue",
                              {{"modpack.ini", Enciphered("[Info]\r\nHTMLHeight=99999\r\n")}},
                              "",
                              PackOpenResult::kStopped}),
    [](const auto& info) { return std::string(info.param.name); });

// Both values run to 100,000 bytes and come back with kIniValueMax. The <nl> at the end of Readme
// lies beyond the limit, so no line break is left in the result.
TEST_F(OpenPack, ValuesLongerThanTheIniLimitAreCut) {
    const std::string longText(100000, 'v');
    ASSERT_EQ(Open(Pack("long.vexa", "[Info]\r\nTitle=" + longText +
                                         "\r\n[Mod1]\r\nTypeID=1\r\n"
                                         "Readme=" +
                                         longText + "<nl>\r\n")),
              PackOpenResult::kOpened);
    EXPECT_EQ(pack.Title, std::string(kIniValueMax, 'v'));
    EXPECT_EQ(pack.Mod(1).Readme, std::string(kIniValueMax, 'v'));
}

// A missing file and an empty value both give the default. A value that is set comes back byte for
// byte, with \xA7 still one byte.
TEST(PackPassword, ComesFromTheSettingsWithABuiltInDefault) {
    TempDir dir;
    EXPECT_EQ(PackPassword(dir / "skav.ini"), kPassword);
    WriteFile(dir / "skav.ini", "[Settings]\r\nPackPassword=\r\n");
    EXPECT_EQ(PackPassword(dir / "skav.ini"), kPassword);
    WriteFile(dir / "skav.ini", "[Settings]\r\nPackPassword=geheim\xA7\r\n");
    EXPECT_EQ(PackPassword(dir / "skav.ini"), "geheim\xA7");
}

}  // namespace
}  // namespace skav
