// Random sequences of adds, removes and rebuilds against a list in memory:
// after every step each entry's name and bytes must match the model.

#include <gtest/gtest.h>

#include <random>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "img_fixture.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::Padded;
using test::ReadFile;
using test::WriteFile;

struct ModelEntry {
    std::string name;
    std::string data;
};

const std::vector<std::string> kNames{"a.dff",
                                      "A.DFF",
                                      "b.txd",
                                      "veh.col",
                                      "abcdefghijklmnopqrstuvwx",  // 24 bytes: never removed
                                      "x.ipl"};

class ImgModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(ImgModel, RandomEditsMatchTheModel) {
    test::TempDir dir;
    const auto archive = dir / "model.img";
    clsIMGtool::CreateEmpty(archive);
    clsIMGtool img;
    ASSERT_NO_THROW(img.Load(archive));
    std::vector<ModelEntry> model;
    std::mt19937 rng(GetParam());
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };

    for (int step = 0; step < 300; ++step) {
        const std::size_t op = pick(20);
        std::string what;
        if (op < 11) {
            const std::string name = kNames[pick(kNames.size())];
            const std::size_t sizes[] = {0, 1, 2048, 2049, pick(9000)};
            std::string data = test::Pattern(sizes[pick(5)], step * 31 + GetParam());
            const auto source = dir / ("src" + std::to_string(step)) / name;
            WriteFile(source, data);
            img.AddFile(source);
            model.push_back({name, data});
            what = "add " + name;
        } else if (op < 17) {
            std::string name = kNames[pick(kNames.size())];
            if (pick(2) == 0) {
                name = UpperCp1252(name);
            }
            img.RemoveFile(name);
            for (auto it = model.begin(); it != model.end(); ++it) {
                if (it->name.size() < 24 && LowerCp1252(it->name) == LowerCp1252(name)) {
                    model.erase(it);
                    break;
                }
            }
            what = "remove " + name;
        } else {
            img.RebuildIMG();
            what = "rebuild";
        }

        ASSERT_NO_THROW(img.Load()) << what;
        const std::string bytes = ReadFile(archive);
        ASSERT_EQ(bytes.size() % 2048, 0u) << what;
        ASSERT_EQ(img.EntryCount(), model.size()) << "step " << step << ": " << what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> used;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const ImgEntry& e = img.Entries()[i];
            ASSERT_EQ(e.Name, model[i].name) << "step " << step << ": " << what;
            ASSERT_LE(e.Offset + e.Size, bytes.size());
            ASSERT_EQ(bytes.substr(e.Offset, e.Size), Padded(model[i].data))
                << "step " << step << ": " << what << ", entry " << i;
            if (e.Size > 0) {
                ASSERT_GE(e.Offset, img.NextEntryPos()) << "data under the directory";
                used.emplace_back(e.Offset, e.Offset + e.Size);
            }
        }
        std::sort(used.begin(), used.end());
        for (std::size_t i = 1; i < used.size(); ++i) {
            ASSERT_LE(used[i - 1].second, used[i].first) << "blocks overlap after " << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImgModel, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace skav
