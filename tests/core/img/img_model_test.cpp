// Random sequences of adds, removes and rebuilds against a list in memory:
// after every step each entry's name and bytes must match the model.

#include <gtest/gtest.h>

#include <functional>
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
    ImgArchive::CreateEmpty(archive);
    ImgArchive img;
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

// Several adds, several removes, or both mixed, made as one edit give the
// bytes of the single edits one after the other (a failing item included: the items before
// it are made, the same error follows), from archives of every shape: a tight
// directory (moves, also of blocks added in the same list), stale bytes in the
// free directory space, an unaligned end, removals that open the area over
// removed blocks.
class ImgBatch : public ::testing::TestWithParam<unsigned> {};

// "ok", or the error with the archive's path taken out.
std::string Outcome(const std::filesystem::path& archive, const std::function<void()>& edit) {
    try {
        edit();
        return "ok";
    } catch (const std::exception& e) {
        std::string what = e.what();
        const std::size_t at = what.find(archive.string());
        return at == std::string::npos ? what : what.replace(at, archive.string().size(), "");
    }
}

TEST_P(ImgBatch, GivesTheBytesOfTheSingleEdits) {
    test::TempDir dir;
    std::mt19937 rng(GetParam());
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int round = 0; round < 40; ++round) {
        // The starting archive: made by single edits, then roughened.
        const auto start = dir / "start.img";
        ImgArchive::CreateEmpty(start);
        ImgArchive img;
        img.Load(start);
        std::vector<std::filesystem::path> adds;
        for (std::size_t i = 0, n = pick(70); i < n; ++i) {
            const auto source = dir / ("s" + std::to_string(round)) / std::to_string(i) /
                                kNames[pick(kNames.size())];
            WriteFile(source, test::Pattern(pick(3) == 0 ? 0 : pick(5000), round * 97 + i));
            adds.push_back(source);
        }
        const std::size_t initial = pick(adds.size() + 1);
        for (std::size_t i = 0; i < initial; ++i) {
            img.AddFile(adds[i]);
        }
        for (std::size_t i = 0, n = pick(4); i < n && img.EntryCount() > 0; ++i) {
            img.RemoveFile(img.Entries()[pick(img.EntryCount())].Name);  // stale slots
        }
        std::string bytes = ReadFile(start);
        if (pick(4) == 0) {
            bytes += "tail";
        }
        const std::size_t mode = pick(3);  // adds, removes, or both mixed
        const bool adding = mode == 0;
        std::vector<std::filesystem::path> sources(adds.begin() + initial, adds.end());
        if (mode != 1 && pick(3) == 0 && !sources.empty()) {
            const auto bad = dir / ("bad" + std::to_string(round)) / std::string(25, 'n');
            WriteFile(bad, "x");
            sources.insert(sources.begin() + pick(sources.size()), bad);
        }
        std::vector<std::string> names;
        for (std::size_t i = 0, n = pick(8); i < n; ++i) {
            names.push_back(pick(2) == 0 ? UpperCp1252(kNames[pick(kNames.size())])
                                         : kNames[pick(kNames.size())]);
        }

        const auto one = dir / "one.img";
        const auto batch = dir / "batch.img";
        WriteFile(one, bytes);
        WriteFile(batch, bytes);
        ImgArchive single;
        ImgArchive batched;
        single.Load(one);
        batched.Load(batch);
        std::string singleOutcome;
        std::string batchOutcome;
        if (mode == 2) {
            // Each source replaces an entry of its name, as ReplaceIMG does,
            // with the removals of `names` in between.
            std::vector<ImgArchive::ImgEditItem> items;
            for (const auto& source : sources) {
                items.push_back({ImgArchive::ImgEditItem::kRemove, {}, source.filename().string()});
                items.push_back({ImgArchive::ImgEditItem::kAdd, source, {}});
                if (!names.empty() && pick(2) == 0) {
                    items.push_back(
                        {ImgArchive::ImgEditItem::kRemove, {}, names[pick(names.size())]});
                }
            }
            singleOutcome = Outcome(one, [&] {
                for (const auto& item : items) {
                    if (item.Kind == ImgArchive::ImgEditItem::kAdd) {
                        single.AddFile(item.Source);
                    } else {
                        single.RemoveFile(item.Name);
                    }
                }
            });
            batchOutcome = Outcome(batch, [&] { batched.Edit(items); });
        } else if (adding) {
            singleOutcome = Outcome(one, [&] {
                for (const auto& source : sources) {
                    single.AddFile(source);
                }
            });
            batchOutcome = Outcome(batch, [&] { batched.AddFiles(sources); });
        } else {
            singleOutcome = Outcome(one, [&] {
                for (const auto& name : names) {
                    single.RemoveFile(name);
                }
            });
            batchOutcome = Outcome(batch, [&] { batched.RemoveFiles(names); });
        }
        ASSERT_EQ(batchOutcome, singleOutcome) << "round " << round;
        ASSERT_EQ(ReadFile(batch), ReadFile(one)) << "round " << round
                                                  << (mode == 0   ? ": adds"
                                                      : mode == 1 ? ": removes"
                                                                  : ": mixed");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImgBatch, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace skav
