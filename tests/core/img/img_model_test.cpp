// Random sequences of adds, removes and rebuilds against a list in memory:
// after every step each entry's name and bytes must match the model.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/img/img_model.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "img_fixture.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::Padded;
using test::ReadFile;
using test::WriteFile;

// The data is kept without padding; the comparison pads it to whole sectors first.
struct ModelEntry {
    std::string name;
    std::string data;
};

// The first two names differ only in case, so a removal of either can hit the other, and repeated
// picks give several entries of one name.
const std::vector<std::string> kNames{"a.dff",
                                      "A.DFF",
                                      "b.txd",
                                      "veh.col",
                                      "abcdefghijklmnopqrstuvwx",  // 24 bytes: never removed
                                      "x.ipl"};

class ImgModel : public ::testing::TestWithParam<unsigned> {};

// The model follows three rules: an add appends, a remove erases the first match, and a rebuild
// changes nothing that a reader of the entries can see.
TEST_P(ImgModel, RandomEditsMatchTheModel) {
    test::TempDir dir;
    const auto archive = dir / "model.img";
    ImgArchive::CreateEmpty(archive);
    ImgArchive img;
    ASSERT_NO_THROW(img.Load(archive));
    std::vector<ModelEntry> model;
    std::mt19937 rng(GetParam());
    // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap round to the largest size_t.
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };

    for (int step = 0; step < 300; ++step) {
        // Of 20 values, 0-10 add, 11-16 remove and 17-19 rebuild, so the archive tends to grow
        // over the 300 steps.
        const std::size_t op = pick(20);
        std::string what;
        if (op < 11) {
            const std::string name = kNames[pick(kNames.size())];
            // The fixed sizes sit at the sector edges: 0, 1, 2048 and 2049 bytes take 0, 1, 1 and
            // 2 sectors.
            const std::size_t sizes[] = {0, 1, 2048, 2049, pick(9000)};
            std::string data = test::Pattern(sizes[pick(5)], step * 31 + GetParam());
            // The entry is named after the file, so each step gets its own directory to let the
            // same name come up again.
            const auto source = dir / ("src" + std::to_string(step)) / name;
            WriteFile(source, data);
            img.AddFile(source);
            model.push_back({name, data});
            what = "add " + name;
        } else if (op < 17) {
            std::string name = kNames[pick(kNames.size())];
            // Half of the removals ask in upper case, which must find the same entry.
            if (pick(2) == 0) {
                name = UpperCp1252(name);
            }
            img.RemoveFile(name);
            // Repeats the removal rule on the model: the first name that is equal without regard
            // to case and shorter than 24 bytes. With no match the model stays as it is, and
            // RemoveFile must then leave the entries alone without throwing.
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

        // Loads again so that the checks below look at what the edit left on disk and not at what
        // the object kept in memory.
        ASSERT_NO_THROW(img.Load()) << what;
        const std::string bytes = ReadFile(archive);
        ASSERT_EQ(bytes.size() % 2048, 0u) << what;
        ASSERT_EQ(img.EntryCount(), model.size()) << "step " << step << ": " << what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> used;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const ImgEntry& e = img.Entries()[i];
            // Entries are compared by index, so a remove or a rebuild must also keep the order of
            // the others.
            ASSERT_EQ(e.Name, model[i].name) << "step " << step << ": " << what;
            ASSERT_LE(e.Offset + e.Size, bytes.size());
            // The stored block has to match in its zero padding and its sector count too. The
            // bounds check above comes first because substr would quietly shorten a range that
            // runs past the end.
            ASSERT_EQ(bytes.substr(e.Offset, e.Size), Padded(model[i].data))
                << "step " << step << ": " << what << ", entry " << i;
            // Empty entries own no bytes, so their offset may lie anywhere in the file, even
            // inside another block.
            if (e.Size > 0) {
                ASSERT_GE(e.Offset, img.NextEntryPos()) << "data under the directory";
                used.emplace_back(e.Offset, e.Offset + e.Size);
            }
        }
        // Once sorted by start, comparing neighbours is enough to find any overlap. Equal ends and
        // starts are fine: 2048-4096 and 4096-8192 only touch.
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
        // The two archives compared have different paths, so the same error would otherwise read
        // differently.
        return at == std::string::npos ? what : what.replace(at, archive.string().size(), "");
    }
}

// Each round makes two copies of one starting archive, runs the items singly on the first and as
// one list on the second, and then compares both the outcome and the bytes.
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
        // Up to 69 files, so the entries can outgrow the 63 slots that fit in a one-sector
        // directory.
        for (std::size_t i = 0, n = pick(70); i < n; ++i) {
            const auto source = dir / ("s" + std::to_string(round)) / std::to_string(i) /
                                kNames[pick(kNames.size())];
            WriteFile(source, test::Pattern(pick(3) == 0 ? 0 : pick(5000), round * 97 + i));
            adds.push_back(source);
        }
        // The first `initial` files make up the starting archive and the rest are left for the
        // edit under test. Either part may be empty.
        const std::size_t initial = pick(adds.size() + 1);
        for (std::size_t i = 0; i < initial; ++i) {
            img.AddFile(adds[i]);
        }
        // The count is checked on each turn because pick(0) is not allowed. A 24-byte name may be
        // drawn here, and then nothing is removed.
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
        // A 25-byte name is one too long for the field, so this add fails. It is inserted before
        // an existing source, so at least one good item follows it, which neither run may carry
        // out.
        if (mode != 1 && pick(3) == 0 && !sources.empty()) {
            const auto bad = dir / ("bad" + std::to_string(round)) / std::string(25, 'n');
            WriteFile(bad, "x");
            sources.insert(sources.begin() + pick(sources.size()), bad);
        }
        std::vector<std::string> names;
        // Zero to seven names, so an empty list is tried as well, and names that are not in the
        // archive come up too.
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
            // Outcome catches outside the loop, so the first error ends the run and keeps the
            // edits made before it. The list has to stop at the same point.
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

// The model alone is the edit: its data writes and steps, applied in memory
// to the old bytes, give exactly the file the real edit writes (a failing
// item included), from archives of every shape.
class ImgModelAlone : public ::testing::TestWithParam<unsigned> {};

// The old archive and the sources, in memory.
class MemoryBytes : public ImgEditBytes {
public:
    // Only references are kept, so both arguments must outlive the object.
    MemoryBytes(const std::string& archive, const std::vector<std::string>& sources)
        : archive_(archive), sources_(sources) {}
    std::string Read(std::size_t origin, std::uint64_t offset,
                     std::uint64_t length) const override {
        // An origin is either the old archive or the index of an item in the edit list, which is
        // why `sources` has one element per item.
        const std::string& from = origin == kImgOldArchive ? archive_ : sources_[origin];
        // substr would cut an overlong read short without an error, so the range is checked here.
        EXPECT_LE(offset + length, from.size()) << "a read past the end of its origin";
        return from.substr(offset, length);
    }

private:
    const std::string& archive_;
    const std::vector<std::string>& sources_;
};

// Takes the old bytes by value and changes that copy: first the data writes in their order, then
// the patches step by step.
std::string Applied(std::string file, const ImgEdit& edit,
                    const std::vector<std::string>& sources) {
    for (const ImgDataWrite& w : edit.Writes) {
        // A write past the end makes the file longer, and any gap before it reads as zeros.
        if (file.size() < w.To + w.Length) {
            file.resize(w.To + w.Length, '\0');
        }
        // The bytes are copied out before the replace, so source and target may overlap. A move
        // reads the file as the earlier writes left it, so the order of the writes counts.
        std::string bytes = w.What == ImgDataWrite::Kind::kZeros ? std::string(w.Length, '\0')
                            : w.What == ImgDataWrite::Kind::kFromArchive
                                ? file.substr(w.From, w.Length)
                                : sources[w.Source].substr(w.From, w.Length);
        file.replace(w.To, w.Length, bytes);
    }
    for (const auto& step : edit.Steps) {
        for (const ImgPatch& p : step) {
            file.replace(p.Offset, p.Bytes.size(), p.Bytes);
        }
    }
    return file;
}

// Builds each list twice, once for the real edit and once for the model, and expects the same
// error text and the same final bytes.
TEST_P(ImgModelAlone, GivesTheBytesOfTheRealEdit) {
    test::TempDir dir;
    std::mt19937 rng(GetParam());
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int round = 0; round < 12; ++round) {
        const auto archive = dir / "a.img";
        ImgArchive::CreateEmpty(archive);
        ImgArchive img;
        img.Load(archive);
        std::vector<std::filesystem::path> start;
        for (std::size_t i = 0, n = pick(80); i < n; ++i) {
            start.push_back(dir / ("s" + std::to_string(round)) / std::to_string(i) /
                            kNames[pick(kNames.size())]);
            WriteFile(start.back(), test::Pattern(pick(3) == 0 ? pick(40) : pick(5000), round + i));
        }
        img.AddFiles(start);
        for (std::size_t i = 0, n = pick(4); i < n && img.EntryCount() > 0; ++i) {
            img.RemoveFile(img.Entries()[pick(img.EntryCount())].Name);
        }
        std::string old = ReadFile(archive);
        if (pick(4) == 0) {
            old += "tail";
            // The tail goes to the file behind the back of `img`, which is why it is loaded again
            // before the edit.
            WriteFile(archive, old);
        }
        std::vector<ImgArchive::ImgEditItem> items;
        std::vector<ImgModelItem> model;
        std::vector<std::string> sources;
        // The three lists grow together, so index i stands for the same item in `items`, `model`
        // and `sources`.
        for (std::size_t i = 0, n = pick(150); i < n; ++i) {
            std::string name = kNames[pick(kNames.size())];
            if (pick(3) == 0) {
                items.push_back({ImgArchive::ImgEditItem::kRemove, {}, name});
                model.push_back({ImgModelItem::Kind::kRemove, name, 0, {}});
                // A removal has no data, but without this empty element the sources of later adds
                // would be found at the wrong index.
                sources.emplace_back();
                continue;
            }
            if (pick(40) == 0) {
                // Items go on being added after this one, so the model must also show that nothing
                // behind the failure is done.
                name = std::string(25, 'n');  // fails: ends the list
            }
            const auto source = dir / ("n" + std::to_string(round)) / std::to_string(i) / name;
            const std::string data = test::Pattern(pick(2) == 0 ? pick(40) : pick(5000), i);
            WriteFile(source, data);
            items.push_back({ImgArchive::ImgEditItem::kAdd, source, {}});
            model.push_back({ImgModelItem::Kind::kAdd, name, data.size(), {}});
            sources.push_back(data);
        }
        const auto directory = ImgDirectory::Parse(old, old.size(), archive);
        // The model gets the same path as the real edit, so the error texts can be compared
        // without taking the path out.
        const ImgEdit edit = ModelImgEdit(directory.Entries(), old.size(), model, archive,
                                          MemoryBytes(old, sources));
        std::string realError;
        try {
            img.Load();
            img.Edit(items);
        } catch (const std::exception& e) {
            realError = e.what();
        }
        std::string modelError;
        try {
            // The model hands its error back as a stored exception, next to the writes and steps
            // for the items before it. Rethrowing is the way to get at its text.
            if (edit.Failure) {
                std::rethrow_exception(edit.Failure);
            }
        } catch (const std::exception& e) {
            modelError = e.what();
        }
        ASSERT_EQ(modelError, realError) << "round " << round;
        // When the model reports no change, the real edit must have left the file exactly as it
        // was.
        ASSERT_EQ(edit.Changed ? Applied(old, edit, sources) : old, ReadFile(archive))
            << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImgModelAlone, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace skav
