#pragma once
// The state of one run of the install script interpreter, shared by the
// command groups. Created afresh by each RunInstallScript.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/platform/confine.h"
#include "core/script/script_command.h"
#include "core/script/script_error.h"
#include "core/script/script_reader.h"

namespace skav {

// The content of the text file a block of line edits is working on, not yet
// written back.
struct PendingText {
    std::filesystem::path File;
    std::string Content;
    bool Changed = false;
};

// What an entry line of an archive block works out before its change: the
// game and temp folders resolved, the archive's path for its change, and the
// archive's name as the status shows it.
struct ArchiveLinePaths {
    ChangeRoots Roots;
    std::filesystem::path Archive;
    std::string ArchiveName;
};

// The archive edits of the open AddIMG, RemoveIMG or ReplaceIMG block, made as
// one listed edit when the block ends.
struct PendingArchive {
    struct Item {
        bool Add = false;
        std::filesystem::path Source;  // an add: the unpacked file
        std::string Name;              // a removal
    };
    std::filesystem::path Archive;  // the block's archive, checked for a change
    std::vector<Item> Items;
    std::vector<std::filesystem::path> Unpacked;    // deleted after the edit, each once
    std::unordered_set<std::string> UnpackedNames;  // of Unpacked

    // What the entry lines share once it is known to stay as it is for the
    // rest of the block (archive_commands.cpp).
    std::size_t Lines = 0;  // entry lines that worked out their paths
    std::optional<ChangeRoots> SharedRoots;
    std::optional<ArchiveLinePaths> Shared;
};

struct ScriptState {
    std::size_t Line = 0;       // the line being run, 1-based
    std::size_t BlockLine = 0;  // the opener line of the open block
    ScriptCommand Command = ScriptCommand::None;
    std::int64_t ArgIndex = 0;
    std::string FirstArg;
    std::string SecondArg;
    bool JumpPending = false;
    bool JumpCondition = false;
    std::string LabelIfTrue;
    std::string LabelIfFalse;
    bool Unpacked = false;
    // The archive of the open AddIMG, RemoveIMG or ReplaceIMG block loaded.
    bool ArchiveLoaded = false;

    // The text file of the open AddLine, RemoveLine or ReplaceLine block,
    // edited in memory; written back when the block ends.
    std::optional<PendingText> PendingEdit;
    PendingArchive PendingImg;

    UnknownCommands Unknown;

    // Errors that did not stop the script (failed text edits, skipped
    // lines), in order.
    std::vector<ScriptError> Errors;
};

}  // namespace skav
