#pragma once
// A small game folder with text files, two archives (one with a full
// directory, so that an added entry moves blocks), files and folders; a pack
// for it; and runs of scripts with the undo journal attached.

#include <string>
#include <vector>

#include "core/script/engine_fixture.h"
#include "core/script/journalled_files.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"

namespace skav::test {

// The game folder's tree without the journal folder.
Tree GameTree(const std::filesystem::path& game);
// "" for equal trees, else the paths that differ (archive bytes are too long
// to print).
std::string TreeDiff(const Tree& now, const Tree& want);

class UndoTest : public EngineTest {
protected:
    UndoTest();

    // Runs the lines with a journal attached and finishes it.
    ScriptResult Journaled(const std::vector<std::string>& lines);
    Tree Now() const { return GameTree(Game()); }
    std::string ChangedSinceStart() const { return TreeDiff(Now(), original); }
    std::optional<undo::UndoReport> Undo(bool force = false);

    // One script that uses every command kind that changes the game folder.
    std::vector<std::string> EveryKind() const;

    Tree original;
};

}  // namespace skav::test
