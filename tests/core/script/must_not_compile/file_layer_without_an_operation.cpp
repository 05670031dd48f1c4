// Every operation of the file layer is pure: a layer (the overlay, the
// journal in front of the real files) that leaves one out cannot be made.
// The compiler names each operation it lacks; one added to ScriptFiles is
// listed below as well.
#include "core/script/script_files.h"

namespace {
class NoOperations final : public skav::ScriptFiles {};
NoOperations layer;
}  // namespace

// expect: cannot declare variable .* to be of abstract type
// expect: skav::ScriptFiles::SymlinkStatus\(
// expect: skav::ScriptFiles::Status\(
// expect: skav::ScriptFiles::List\(
// expect: skav::ScriptFiles::Backing\(
// expect: skav::ScriptFiles::FindName\(
// expect: skav::ScriptFiles::ReadAll\(
// expect: skav::ScriptFiles::IsEmptyFolder\(
// expect: skav::ScriptFiles::ReplaceFile\(
// expect: skav::ScriptFiles::CopyFile\(
// expect: skav::ScriptFiles::DeleteFile\(
// expect: skav::ScriptFiles::DiscardFile\(
// expect: skav::ScriptFiles::WriteTarget\(
// expect: skav::ScriptFiles::InflateFile\(
// expect: skav::ScriptFiles::CopiesPackedFiles\(
// expect: skav::ScriptFiles::Rename\(
// expect: skav::ScriptFiles::CreateFolder\(
// expect: skav::ScriptFiles::RemoveFolder\(
// expect: skav::ScriptFiles::Moved\(
// expect: skav::ScriptFiles::LineMatched\(
// expect: skav::ScriptFiles::ScriptStopped\(
// expect: skav::ScriptFiles::IsArchive\(
// expect: skav::ScriptFiles::ListArchive\(
// expect: skav::ScriptFiles::ReadArchiveEntry\(
// expect: skav::ScriptFiles::EditArchive\(
// expect: skav::ScriptFiles::RebuildArchive\(
