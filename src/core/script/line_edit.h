#pragma once
// Line editing of the game's text files (module basTextEdit).
//
// Text files are cp1252 lines ending in CR LF. ModifyLine works on the whole
// content C in memory; positions below are 1-based byte positions:
//  - C is first given a final CR LF if it lacks one.
//  - The first line L (lines end at CR or CR LF) that LineMatches the pattern
//    is the match; P is the position just after L's line break and
//    S = P - len(L) - 2 the position of L's first character.
//  - add with a match:     C[1..P-1] + text + C[P-2..]   (a new line after L)
//    add without a match:  C + text                      (a last line, no CR LF)
//    remove with a match:  C[1..S-1] + C[P..]
//    replace with a match: C[1..S-1] + text + C[P-2..]
//    remove or replace without a match fail; only the final CR LF stays.
// A call on its own reads the file once and replaces it atomically at most
// once. The action lines of one script block share a PendingText instead: the
// file is read at the block's first edit, edited in memory line by line, and
// replaced once when the block ends (a 2,000-line block costs one flush to
// disk, not 2,000). Status texts and error reports still come line by line.
//
// ModifyLine traps its failures (missing file, no match, invalid pattern) and
// gives each back to the caller, which reports it as a failed edit of its
// line; the script goes on. A change outside the allowed folders
// (AccessDenied) is not trapped.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/script/script_env.h"
#include "core/script/script_state.h"

namespace skav {

enum class EditMode { Add = 0, Remove = 1, Replace = 2 };

// Nothing on success, else the trapped failure's message (UTF-8).
std::optional<std::string> ModifyLine(ScriptEnvironment& env, std::string path,
                                      std::string_view pattern, std::string_view text,
                                      EditMode mode);
// The same, editing through `pending`: a pending file other than this call's
// is written back first.
std::optional<std::string> ModifyLine(ScriptEnvironment& env, std::optional<PendingText>& pending,
                                      std::string path, std::string_view pattern,
                                      std::string_view text, EditMode mode);
// Writes a changed pending file back (atomically) and forgets it. A failure is
// trapped like one of ModifyLine; its message is returned.
std::optional<std::string> FlushPendingText(ScriptEnvironment& env,
                                            std::optional<PendingText>& pending);

inline std::optional<std::string> AddLine(ScriptEnvironment& env, std::string path,
                                          std::string_view anchor, std::string_view line) {
    return ModifyLine(env, std::move(path), anchor, line, EditMode::Add);
}
inline std::optional<std::string> RemoveLine(ScriptEnvironment& env, std::string path,
                                             std::string_view pattern) {
    return ModifyLine(env, std::move(path), pattern, {}, EditMode::Remove);
}
inline std::optional<std::string> ReplaceLine(ScriptEnvironment& env, std::string path,
                                              std::string_view pattern, std::string_view text) {
    return ModifyLine(env, std::move(path), pattern, text, EditMode::Replace);
}

// The same edit made on `content` itself; false (and `content` as it was)
// when remove or replace finds no match.
bool EditTextInPlace(std::string& content, std::string_view pattern, std::string_view text,
                     EditMode mode, std::optional<std::string>* matched = nullptr);

// The content after one edit of `content` (already ending in CR LF), or
// nothing when remove or replace finds no match. Throws InputError for an
// invalid pattern met on the first line. `matched`, when given, receives the
// line that matched (nothing when none did).
std::optional<std::string> EditText(std::string_view content, std::string_view pattern,
                                    std::string_view text, EditMode mode,
                                    std::optional<std::string>* matched = nullptr);

// The 0-based number of the first line of `content` (lines as the edits read
// them: ending at CR or CR LF) that matches the pattern, or nothing. Throws
// InputError for an invalid pattern.
std::optional<std::size_t> FirstMatchingLine(std::string_view content, std::string_view pattern);

// True at the first line of the file (lines end at CR or CR LF) that matches
// the pattern. Throws Error for a missing file, InputError for an invalid
// pattern.
bool ExistsInFile(const std::filesystem::path& file, std::string_view pattern,
                  const ScriptFiles& files);

}  // namespace skav
