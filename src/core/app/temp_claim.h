#pragma once
// The temp folder (inst_temp) in use. Each program that works in a temp
// folder holds a shared flock(2) on it while it does, so that it can tell
// whether another one still does. Claiming the folder first removes the
// scratch that a killed run or a stopped plan left there, when no other
// program holds the folder:
//   NAME.tmp        a packed file taken out of the pack (and NAME beside it,
//                   its unpacked bytes)
//   .plan-XXXXXX    a plan's scratch folder
// Nothing else in the folder is touched.

#include <filesystem>
#include <vector>

#include "core/platform/posix_file.h"

namespace skav {

class TempFolderClaim {
public:
    TempFolderClaim() = default;
    // `temp` must exist; a folder that cannot be opened is claimed without a
    // lock (and nothing is removed).
    explicit TempFolderClaim(const std::filesystem::path& temp);
    TempFolderClaim(TempFolderClaim&&) noexcept = default;
    TempFolderClaim& operator=(TempFolderClaim&&) noexcept = default;

    // What the claim removed.
    const std::vector<std::filesystem::path>& Removed() const { return removed_; }

private:
    PosixFile folder_;
    std::vector<std::filesystem::path> removed_;
};

// True when no other program holds `temp` (its contents may go). Call it
// without holding a claim of your own on the folder.
bool TempFolderUnused(const std::filesystem::path& temp);

}  // namespace skav
