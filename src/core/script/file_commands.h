#pragma once
// File, folder and shell commands of install scripts: Copy, Move, Delete,
// Rename, CreateFolder, RemoveFolder, ShellExecute (handler in commands.h).
//
// A path "exists as written" when it names an item, complete or relative to
// the working folder. Sources that do not exist as written are packed files
// (Copy, Move) or items of the temp folder (Delete, Rename, CreateFolder,
// RemoveFolder). Copy and Move resolve their destination against the game
// folder; the other commands take their paths as written.
//
// ShellExecute hands web addresses (http, https, mailto) and local documents
// and folders to the host's opener; a program (an executable file, or one of
// the extensions in IsProgramTarget) only after the host confirmed it.
// Targets that do not exist are not opened.

#include <filesystem>
#include <string_view>

#include "core/platform/file_view.h"

namespace skav {

// Text beginning with "http://", "https://" or "mailto:" (any case).
bool IsWebAddress(std::string_view text);

// A regular file with an execute permission bit, or a name ending in one of
// .exe .com .bat .cmd .msi .scr .pif .vbs .js .ps1 .sh .desktop .jar .reg
// (any case).
// The file's type and permissions as `view` sees them.
bool IsProgramTarget(const std::filesystem::path& native, const FileView& view);

}  // namespace skav
