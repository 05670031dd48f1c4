// `skav-cli img add`, `img remove` and `img rebuild` cut off by a power cut at
// any moment: the archive still loads, and every entry it lists holds exactly
// its bytes from before or after the command; none is lost that the command did
// not remove. Once the command has reported success, its archive is durable.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/img/img_tool.h"
#include "img_fixture.h"
#include "support/power_cut.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

// name -> the bytes (padding included) of each entry of that name.
using Contents = std::map<std::string, std::set<std::string>>;

// What the archive lists, read from its bytes; "" in `problem` when it loads
// and every entry lies inside it.
Contents EntriesOf(const std::string& bytes, const fs::path& scratch, std::string& problem) {
    test::WriteFile(scratch, bytes);
    ImgArchive img;
    try {
        img.Load(scratch);
    } catch (const std::exception& e) {
        problem = std::string("the archive does not load: ") + e.what();
        return {};
    }
    Contents out;
    for (const ImgEntry& e : img.Entries()) {
        if (e.Offset + e.Size > bytes.size()) {
            problem = "entry \"" + e.Name + "\" passes the end of the file";
            return {};
        }
        out[e.Name].insert(bytes.substr(e.Offset, e.Size));
    }
    return out;
}

struct Case {
    const char* what;
    std::vector<std::string> args;         // after "img"; "A" is the archive, "@x" the file x
    std::vector<std::string> removeFirst;  // entries removed before the command
    bool mixed = false;                    // args go to img_edit_tool, one listed edit
};

class ImgPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::power_cut::RecorderAvailable()) {
            GTEST_SKIP() << "strace cannot trace here";
        }
        root_ = fs::canonical(dir_.path()) / "root";
        fs::create_directories(root_);
    }

    test::TempDir dir_;
    fs::path root_;
};

TEST_F(ImgPowerCutTest, EveryEntryKeepsItsBytesBeforeOrAfter) {
    // 62 slots of 63 fit the first sector: the first file added takes the last
    // free slot, the second moves the first blocks to the end.
    std::vector<std::pair<std::string, std::string>> files;
    for (unsigned i = 0; i < 62; ++i) {
        files.emplace_back("e" + std::to_string(i) + ".dff", test::Pattern(100 + 50 * i, i));
    }
    const std::vector<Case> cases = {
        // A slot holds the name up to its terminator: the long name's slot
        // reaches into the moved block's old place.
        {"add", {"add", "A", "@new1.dff", "@a_long_entry_name.txd"}, {}},
        {"remove", {"remove", "A", "e5.dff", "E0.DFF", "e61.dff"}, {}},
        {"rebuild", {"rebuild", "A"}, {"e3.dff", "e20.dff"}},
        // Replacements and a removal in one list, as an install script's block
        // of archive lines: the adds fill the area the removals open and then
        // move blocks.
        {"mixed list",
         {"A", "-e0.dff", "+@new1.dff", "-e7.dff", "+@new2.txd", "+@e1.dff", "-e1.dff",
          "+@new3.dff", "+@a_long_entry_name.txd", "+@new5.dff"},
         {},
         true},
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(root_)) {
            fs::remove_all(e.path());
        }
        const fs::path archive = root_ / "models" / "gta3.img";
        test::WriteFile(archive, test::PackArchive(files));
        for (const std::string& name : c.removeFirst) {
            ImgArchive img;
            img.Load(archive);
            img.RemoveFile(name);
        }
        test::WriteFile(root_ / "new1.dff", test::Pattern(5000, 101));
        test::WriteFile(root_ / "new2.txd", test::Pattern(3000, 102));
        test::WriteFile(root_ / "new3.dff", test::Pattern(7000, 103));
        test::WriteFile(root_ / "a_long_entry_name.txd", test::Pattern(4000, 107));
        test::WriteFile(root_ / "e1.dff", test::Pattern(2500, 104));
        test::WriteFile(root_ / "new5.dff", test::Pattern(9000, 106));

        std::vector<std::string> argv = {SKAV_CLI_PATH, "img"};
        if (c.mixed) {
            argv = {IMG_EDIT_TOOL_PATH};
        }
        for (const std::string& a : c.args) {
            const std::size_t at = a.find('@');
            argv.push_back(a == "A" ? archive.string()
                           : at != std::string::npos
                               ? a.substr(0, at) + (root_ / a.substr(at + 1)).string()
                               : a);
        }
        const test::power_cut::Image before = test::power_cut::ImageOf(root_);
        const fs::path log = dir_ / "trace.log";
        ASSERT_EQ(test::power_cut::Record(argv, log), 0);
        std::string problem;
        const Contents old = EntriesOf(*before.at(archive.string()), dir_ / "check.img", problem);
        const Contents now = EntriesOf(test::ReadFile(archive), dir_ / "check.img", problem);
        ASSERT_EQ(problem, "");

        std::vector<std::string> failures;
        const auto counts = test::power_cut::ForEachCrashState(
            log, root_, root_, before,
            [&](const test::power_cut::Image& state) -> std::string {
                const auto it = state.find(archive.string());
                if (it == state.end() || !it->second) {
                    return "the archive is gone";
                }
                std::string why;
                const Contents got = EntriesOf(*it->second, dir_ / "check.img", why);
                if (!why.empty()) {
                    return why;
                }
                for (const auto& [name, versions] : got) {
                    for (const std::string& bytes : versions) {
                        const bool known = (old.count(name) && old.at(name).count(bytes)) ||
                                           (now.count(name) && now.at(name).count(bytes));
                        if (!known) {
                            return "entry \"" + name + "\" holds bytes it never had";
                        }
                    }
                }
                for (const auto& [name, versions] : old) {
                    if (now.count(name) && !got.count(name)) {
                        return "entry \"" + name + "\" is lost";
                    }
                }
                return "";
            },
            failures);
        const auto kept = counts.durable.find(archive.string());
        EXPECT_TRUE(kept != counts.durable.end() && kept->second == test::ReadFile(archive))
            << "the finished command is not durable";
        std::cout << "[ power cut ] img " << c.what << ": " << counts.states << " crash states at "
                  << counts.barriers << " crash points\n";
        total += counts.states;
        for (const std::string& f : failures) {
            ADD_FAILURE() << f;
        }
    }
    std::cout << "[ power cut ] img commands: " << total << " crash states checked\n";
}

}  // namespace
}  // namespace skav
