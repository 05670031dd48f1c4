#pragma once
// The inputs a command names on its command line, checked before it starts, so
// that the same missing or wrong input gets the same message in every command:
// "PATH: No such file or directory", "PATH: Is a directory", "PATH: Not a
// directory", "PATH: Permission denied". Each is a skav::InputError (exit
// code 2), printed once by main.

#include <filesystem>
#include <string>

namespace skav::cli {

// A file the command reads: it exists, is not a folder and can be opened.
void RequireInputFile(const std::string& path);

// A folder the command works in: it exists and is a folder.
void RequireInputFolder(const std::string& path);

}  // namespace skav::cli
