/*
 * Writes two files one after the other on a worker thread and deletes them again while the caller
 * goes on working. WriteExported starts the worker, which stores the first file, waits for the
 * writer handed over by WriteDeciphered, stores the second and removes both. Finish comes last and
 * joins it. The mutex guards the hand-over and the results, and one condition variable serves both
 * directions. When no thread can be started, the same steps run inside the caller's own calls.
 */
#include "core/modpack/catalogue_scratch.h"

#include <system_error>
#include <utility>

namespace skav {
namespace fs = std::filesystem;

namespace {

// An exception leaving the worker's thread function would end the program, so it is turned into
// text for the caller.
std::optional<std::string> Attempt(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

}  // namespace

CatalogueScratch::CatalogueScratch(fs::path exported, fs::path deciphered)
    : exported_(std::move(exported)), deciphered_(std::move(deciphered)) {}

CatalogueScratch::~CatalogueScratch() {
    Finish();
}

void CatalogueScratch::WriteExported(Writer write) {
    try {
        // `write` is copied into the thread, not moved, so the handler below can still use it.
        worker_ = std::thread(&CatalogueScratch::Work, this, write);
    } catch (const std::system_error&) {
        // No thread to be had: the files are written in the caller's time.
        StoreExported(write);
    }
}

std::optional<std::string> CatalogueScratch::ExportError() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return exportDone_; });
    return exportError_;
}

void CatalogueScratch::WriteDeciphered(Writer write) {
    if (!worker_.joinable()) {
        StoreDeciphered(write);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        decipheredWriter_ = std::move(write);
        handedOver_ = true;
    }
    changed_.notify_all();
}

std::optional<std::string> CatalogueScratch::Finish() {
    // A second call, such as the destructor's after an explicit Finish, skips the shutdown and
    // returns the stored error again.
    if (!finished_) {
        finished_ = true;
        if (worker_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                handedOver_ = true;  // with nothing, when nothing was handed over
            }
            changed_.notify_all();
            worker_.join();
        } else {
            RemoveFiles();
        }
    }
    std::lock_guard lock(mutex_);
    return decipherError_;
}

void CatalogueScratch::StoreExported(const Writer& write) {
    std::optional<std::string> error = Attempt([&] { write(exported_); });
    {
        std::lock_guard lock(mutex_);
        exportError_ = std::move(error);
        exportDone_ = true;
    }
    changed_.notify_all();
}

void CatalogueScratch::StoreDeciphered(const Writer& write) {
    bool exported = false;
    {
        std::lock_guard lock(mutex_);
        exported = exportDone_ && !exportError_;
    }
    if (!write || !exported) {
        return;
    }
    std::optional<std::string> error = Attempt([&] { write(deciphered_); });
    std::lock_guard lock(mutex_);
    decipherError_ = std::move(error);
}

void CatalogueScratch::RemoveFiles() const {
    std::error_code ec;
    fs::remove(exported_, ec);
    fs::remove(deciphered_, ec);
}

void CatalogueScratch::Work(Writer write) {
    StoreExported(write);
    Writer next;
    {
        std::unique_lock lock(mutex_);
        // The predicate also catches a hand-over made before this wait began, whose notification
        // found nobody waiting.
        changed_.wait(lock, [this] { return handedOver_; });
        next = std::move(decipheredWriter_);
    }
    StoreDeciphered(next);
    RemoveFiles();
}

}  // namespace skav
