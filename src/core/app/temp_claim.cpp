/*
 * Uses flock on the temp folder itself to tell whether others work in it. A claim tries for the
 * exclusive lock without waiting, clears scratch if it gets it, and then takes a shared lock.
 * TempFolderUnused makes the same attempt on a descriptor of its own, so a claim within the same
 * process counts as a holder too.
 */
#include "core/app/temp_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>

namespace skav {
namespace fs = std::filesystem;

namespace {

bool IsPlanScratch(const std::string& name) {
    return name.size() == 12 && name.starts_with(".plan-");
}

std::vector<fs::path> RemoveScratch(const fs::path& temp) {
    std::vector<fs::path> removed;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        const fs::file_status st = it->symlink_status(typeEc);
        if (fs::is_directory(st) && IsPlanScratch(name)) {
            folders.push_back(it->path());
        } else if (fs::is_regular_file(st) && name.size() > 4 && name.ends_with(".tmp")) {
            files.push_back(it->path());
            const fs::path plain = temp / name.substr(0, name.size() - 4);
            // For "a.dat.tmp" this looks at "a.dat"; a link or folder of that name stays.
            if (fs::is_regular_file(fs::symlink_status(plain, typeEc))) {
                files.push_back(plain);
            }
        }
    }
    // Deleting waits until the scan is over, so the iterator never walks a changing folder. A path
    // listed twice is reported once, since its second remove returns false.
    for (const fs::path& f : files) {
        if (fs::remove(f, ec)) {
            removed.push_back(f);
        }
    }
    for (const fs::path& d : folders) {
        if (fs::remove_all(d, ec) > 0 && !ec) {
            removed.push_back(d);
        }
    }
    return removed;
}

}  // namespace

TempFolderClaim::TempFolderClaim(const fs::path& temp)
    : folder_(temp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) {
    if (!folder_.IsOpen()) {
        return;
    }
    if (::flock(folder_.fd(), LOCK_EX | LOCK_NB) == 0) {
        removed_ = RemoveScratch(temp);
    }
    // Held shared from here (a conversion: the folder stays claimed).
    ::flock(folder_.fd(), LOCK_SH);
}

bool TempFolderUnused(const fs::path& temp) {
    const PosixFile f(temp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    return !f.IsOpen() || ::flock(f.fd(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace skav
