/*
 * Builds a small game folder with known contents, runs scripts on it under an undo journal, and
 * compares trees of path and bytes. The constructor fills the folder and the pack, then keeps the
 * starting tree in `original`. A test passes script lines, often those from `EveryKind`, to
 * `Journaled`, calls `Undo`, and compares the folder with a wanted tree through `TreeDiff`. The
 * journal's own folder is left out of the trees, because its records would otherwise show up as
 * differences.
 */
#include "undo_fixture.h"

#include <string>

namespace skav::test {
namespace fs = std::filesystem;

Tree GameTree(const fs::path& game) {
    Tree tree = Snapshot(game);
    for (auto it = tree.begin(); it != tree.end();) {
        // `rfind` with position 0 can match only at the start, so this is a prefix test: it drops
        // the journal folder with everything below it, and also a sibling whose name merely begins
        // the same way.
        if (it->first.rfind(std::string(undo::kJournalFolderName), 0) == 0) {
            // `erase` returns the next entry, so the iterator advances only in the other branch;
            // advancing here too would skip an entry.
            it = tree.erase(it);
        } else {
            ++it;
        }
    }
    return tree;
}

// An empty result means equal trees. Paths from `want` come first, then the extras: "missing a,
// changed b, extra c".
std::string TreeDiff(const Tree& now, const Tree& want) {
    std::string diff;
    auto add = [&diff](const char* what, const std::string& path) {
        diff += std::string(diff.empty() ? "" : ", ") + what + " " + path;
    };
    for (const auto& [path, bytes] : want) {
        const auto it = now.find(path);
        if (it == now.end()) {
            add("missing", path);
        } else if (it->second != bytes) {
            add("changed", path);
        }
    }
    for (const auto& [path, bytes] : now) {
        if (!want.count(path)) {
            add("extra", path);
        }
    }
    return diff;
}

UndoTest::UndoTest() {
    WriteFile(Game("data/default.ide"), "cars\r\n1001, car1\r\n1002, car2\r\nend\r\n");
    WriteFile(Game("data/gta.dat"), "IDE DATA\\DEFAULT.IDE\r\n");
    WriteFile(Game("data/handling.cfg"), "A 1\r\nB 2");  // no final CR LF
    WriteFile(Game("readme/old.txt"), "old\r\n");
    WriteFile(Game("extra/inner.txt"), "inner");
    fs::create_directories(Game("empty"));
    MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}, {"b.txd", std::string(5000, 'b')}});
    std::vector<std::pair<std::string, std::string>> full;
    // A 64th entry would need 2056 bytes of directory, past the 2048 of one sector, so adding a
    // file has to make room first. Contents grow from 100 to 2580 bytes; from f49 (2060) on they
    // exceed one sector.
    for (int i = 0; i < 63; ++i) {  // 8 + 63 * 32 bytes fill the first sector
        full.emplace_back("f" + std::to_string(i) + ".dff",
                          std::string(100 + 40 * i, 'a' + i % 26));
    }
    MakeArchive(Game("models/full.img"), full);
    // 100 slots: a directory area of two sectors, saved in its own file when
    // it closes up over a removed slot.
    std::vector<std::pair<std::string, std::string>> big;
    for (int i = 0; i < 100; ++i) {
        big.emplace_back("e" + std::to_string(i) + ".txd", std::string(10 + i, 'A' + i % 26));
    }
    MakeArchive(Game("models/big.img"), big);
    UsePack({{"new1.dff", std::string(3000, 'x')},
             {"new2.txd", "N2"},
             {"b.txd", "B2"},
             {"notiz.txt", "Notiz\r\n"},
             {"gta.dat", "IDE DATA\\SKAV.IDE\r\n"}});
    // Must stay after the last write to the game folder, or the untouched tree would already
    // differ from `original`.
    original = GameTree(Game());
}

ScriptResult UndoTest::Journaled(const std::vector<std::string>& lines) {
    undo::UndoJournal journal(Game(), {"Testpaket", {"Mod A"}});
    JournalledFiles journalled(journal, env.GameFolderNative, env.TempFolderNative);
    env.UseFiles(journalled);
    const ScriptResult r = Run(lines);
    // A process killed inside `Run` never gets here, which leaves the run unfinished in the
    // journal.
    journal.Finish();
    // Switches back before `journalled` and `journal` go out of scope, so later scripts do not go
    // through them.
    env.UseFiles(files);
    return r;
}

std::optional<undo::UndoReport> UndoTest::Undo(bool force) {
    undo::UndoOptions options;
    options.Force = force;
    return undo::UndoLastRun(Game(), options);
}

// The blocks form one script and their order matters: "neu" must exist before old.txt moves into
// it and becomes alt.txt, and "extra" must be renamed before inner.txt is deleted under
// "umbenannt".
std::vector<std::string> UndoTest::EveryKind() const {
    const std::vector<std::vector<std::string>> blocks = {
        {"AddLine {", "data\\default.ide", "1001, car*", "1003, car3", "}"},
        {"ReplaceLine {", "data\\default.ide", "1002, car2", "1002, fast", "}"},
        {"RemoveLine {", "data\\handling.cfg", "A 1", "-", "}"},
        {"AddIMG {", "models\\gta3.img", "new1.dff", "}"},
        {"AddIMG {", "models\\full.img", "new2.txd", "}"},  // moves the first blocks
        {"ReplaceIMG {", "models\\gta3.img", "b.txd", "}"},
        {"RemoveIMG {", "models\\full.img", "f3.dff", "}"},
        {"RebuildIMG {", "models\\full.img", "}"},
        {"AddIMG {", "models\\full.img", "new1.dff", "}"},
        {"RemoveIMG {", "models\\big.img", "e0.txd", "e1.txd", "}"},  // the directory closes up
        {"AddIMG {", "models\\big.img", "new2.txd", "}"},
        {"Copy {", G("data"), "gta.dat", "}"},  // over an existing file
        {"Copy {", G("readme"), "notiz.txt", "}"},
        {"CreateFolder {", G(), "neu", "}"},
        {"Move {", G("neu"), G("readme\\old.txt"), "}"},
        {"Rename {", G("extra"), "umbenannt", "}"},
        {"Delete {", G("umbenannt\\inner.txt"), "}"},
        {"RemoveFolder {", G("empty"), "empty", "}"},
        {"Rename {", G("neu\\old.txt"), "alt.txt", "}"},
    };
    std::vector<std::string> lines;
    for (const auto& block : blocks) {
        lines.insert(lines.end(), block.begin(), block.end());
    }
    return lines;
}

}  // namespace skav::test
