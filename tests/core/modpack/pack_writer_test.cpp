#include "core/modpack/pack_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

using test::TempDir;
using test::WriteFile;

// A catalogue without problems for the files below.
const std::string kClean =
    "[Info]\r\nTitle=T\r\nEndScript=AddIMG {<nl>models\\gta3.img<nl>new.dff<nl>}\r\n"
    "[Mod1]\r\nTypeID=1\r\nPicture=pic.png\r\n"
    "InstallScript=Copy {<nl>data<nl>car.dff<nl>C:\\elsewhere\\disk.txt<nl>}"
    "<nl>Delete {<nl>notpacked.txt<nl>}\r\n"
    "[Typ1]\r\nTypeID=1\r\nPicture=pic.png\r\n";

const std::vector<PackFile> kFiles = {
    {"dir/car.dff", true}, {"dir/new.dff", true}, {"dir/pic.png", false}};

struct CheckCase {
    const char* name;
    std::string catalogue;
    std::vector<PackFile> files;
    std::string expected;  // a piece of the one warning; empty: no warnings
};

class CheckPackCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckPackCases, WarnAboutWhatAPackAuthorGotWrong) {
    const CheckCase& c = GetParam();
    const std::vector<std::string> problems = CheckPack(c.catalogue, c.files);
    if (c.expected.empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
        return;
    }
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[1]);
    EXPECT_NE(problems[0].find(c.expected), std::string::npos) << problems[0];
}

std::vector<PackFile> With(PackFile extra) {
    std::vector<PackFile> files = kFiles;
    files.push_back(std::move(extra));
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPackCases,
    ::testing::Values(
        CheckCase{"Clean", kClean, kFiles, ""},
        CheckCase{"GapInModNumbers", kClean + "[Mod3]\r\nTypeID=1\r\n", kFiles,
                  "[Mod3] is never read"},
        CheckCase{"SectionWithoutTypeId", kClean + "[typ2]\r\nName=x\r\n", kFiles,
                  "[typ2] has no TypeID"},
        CheckCase{"UnknownTypeId", kClean + "[Mod2]\r\nTypeID=4\r\n", kFiles,
                  "TypeID 4 matches no category"},
        CheckCase{"BadTypeId", kClean + "[Mod2]\r\nTypeID=x\r\n", kFiles, "reading stopped"},
        CheckCase{"MissingPicture", kClean + "[Typ2]\r\nTypeID=1\r\nPicture=gone.png\r\n", kFiles,
                  "\"gone.png\" is not in the pack"},
        CheckCase{"PackedPicture", kClean + "[Mod2]\r\nTypeID=1\r\nPicture=car.dff\r\n", kFiles,
                  "pictures must be stored"},
        CheckCase{
            "ScriptFileMissing", kClean, {kFiles[1], kFiles[2]}, "\"car.dff\" is not in the pack"},
        CheckCase{"ScriptFileStored",
                  kClean,
                  {kFiles[0], {"dir/new.dff", false}, kFiles[2]},
                  "install scripts need it packed"},
        CheckCase{"LongName", kClean, With({"dir/a-name-of-24-bytes-x.txt", true}),
                  "longer than 23 bytes"},
        CheckCase{"DuplicateName", kClean, With({"other/car.dff", true}), "used twice"},
        CheckCase{"CatalogueNameTaken", kClean, With({"x/modpack.ini", false}), "used twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompressZlib, GivesAnRfc1950Stream) {
    const std::string data(10000, 'z');
    const std::string stream = CompressZlib(data);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stream[0]) & 0x0F, 8);  // deflate
    EXPECT_EQ(
        ((static_cast<unsigned char>(stream[0]) << 8) | static_cast<unsigned char>(stream[1])) % 31,
        0);
    std::string out(data.size(), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()),
                         static_cast<uLong>(stream.size())),
              Z_OK);
    EXPECT_EQ(out, data);
}

TEST(WritePack, RefusesUnusableInputAndLeavesTheTargetAlone) {
    TempDir dir;
    WriteFile(dir / "a-name-of-more-than-24-bytes.dat", "x");
    WriteFile(dir / "pack.vexa", "old");
    const std::vector<std::vector<PackFile>> bad = {
        {{dir / "a-name-of-more-than-24-bytes.dat", true}},
        {{dir / "missing.dat", true}},
        {{dir / "missing.png", false}},
    };
    for (const auto& files : bad) {
        EXPECT_THROW(WritePack(dir / "pack.vexa", "[Info]\r\n", "pw", files), InputError);
        EXPECT_EQ(test::ReadFile(dir / "pack.vexa"), "old");
    }
    EXPECT_THROW(WritePack(dir / "pack.vexa", "[Info]\r\n", "", {}), InputError);
    // Nothing is left beside the target.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace skav
