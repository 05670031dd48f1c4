#pragma once
// Starting other programs without a shell: the argument vector goes straight
// to exec, so no character of a path or URL can change what runs. The
// desktop's "open" (xdg-open) is one such program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

// `name` itself when it holds a "/" and is executable, else the first
// executable `name` in the folders of `searchPath` (PATH's form; empty means
// the process's PATH). Nothing when there is none.
std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 std::string_view searchPath = {});

// Starts argv[0] (found as FindProgram does) with these arguments, detached:
// its own session, standard streams on /dev/null, reaped at once so it never
// lingers as a zombie. True when the program was started (its exec worked);
// does not wait for it to finish.
bool StartDetached(const std::vector<std::string>& argv);

// Starts argv[0] likewise and waits for it. Its exit status, or -1 when it
// could not be started or did not exit normally.
int RunAndWait(const std::vector<std::string>& argv);

// The shell's "open": the desktop opener (`opener`, normally xdg-open) started
// detached with `target` (a native path or a URL) as its one argument. A
// target starting with "-" is passed as "./-..." so the opener cannot take it
// for an option. True when the opener started.
bool ShellOpen(std::string_view target, std::string_view opener = "xdg-open");

}  // namespace skav
