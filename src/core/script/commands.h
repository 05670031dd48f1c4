#pragma once
// The command groups of the interpreter. Each handler gets the argument text
// of one argument line with its index (0, then 1 for the commands that do not
// skip it, then 2, 3, ...). Argument 1 of the commands that do not skip it
// never reaches a handler: the interpreter stores it in SecondArg. A handler
// throws for a run-time error, which stops the script.

#include <cstdint>
#include <string>

#include "core/script/script_env.h"
#include "core/script/script_state.h"

namespace skav {

// Hands an error that lets the script go on (a failed text edit, a skipped
// line) to the host's error hook and keeps it in state.Errors.
void ReportContinuing(ScriptState& state, ScriptEnvironment& env, ScriptError error);

// Text-file line editing: AddLine, RemoveLine, ReplaceLine.
void HandleLineEdit(ScriptState& state, ScriptEnvironment& env, std::int64_t index,
                    const std::string& text);

// Files, folders and the shell: Copy, Move, Delete, Rename, CreateFolder,
// RemoveFolder, ShellExecute.
void HandleFileCommand(ScriptState& state, ScriptEnvironment& env, std::int64_t index,
                       const std::string& text);

// Game archives: AddIMG, RemoveIMG, ReplaceIMG, RebuildIMG.
void HandleArchiveCommand(ScriptState& state, ScriptEnvironment& env, std::int64_t index,
                          const std::string& text);

// Makes the archive edits of the block that ends (see PendingArchive) and
// deletes their unpacked files. Throws what the edit throws; the items before
// a failing one are made.
void FinishArchiveEdits(ScriptState& state, ScriptEnvironment& env);

// The test of IfExistGoto "img": loads the archive and asks for the entry
// (exact, case-sensitive). False when the archive cannot be loaded.
bool ArchiveHasEntry(ScriptEnvironment& env, const std::string& archivePath,
                     const std::string& entry);

}  // namespace skav
