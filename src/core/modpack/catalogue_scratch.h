#pragma once
// The two scratch files the catalogue of an opening pack passes through in the
// temp folder: the entry as taken from the pack ("modpack.ini.tmp") and its
// deciphered text ("modpack.ini"). The reading itself works on the bytes in
// memory; a thread of its own writes the two files beside it, in this order,
// and removes them again, so the file work adds nothing to the time the
// opening takes. Both files are gone when Finish returns, however the reading
// ended.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace skav {

class CatalogueScratch {
public:
    CatalogueScratch(std::filesystem::path exported, std::filesystem::path deciphered);
    // Finishes, dropping any error.
    ~CatalogueScratch();
    CatalogueScratch(const CatalogueScratch&) = delete;
    CatalogueScratch& operator=(const CatalogueScratch&) = delete;

    // Starts writing the exported copy: `write` is called with its path, on
    // the thread, and throws when it fails.
    using Writer = std::function<void(const std::filesystem::path&)>;
    void WriteExported(Writer write);
    // After WriteExported: waits until the exported copy is written; what went
    // wrong, if anything.
    std::optional<std::string> ExportError();
    // Hands over the writing of the deciphered copy, run next unless the
    // export failed.
    void WriteDeciphered(Writer write);
    // Waits until the files are written and removed; what went wrong writing
    // the deciphered copy, if anything. Without WriteDeciphered no deciphered
    // copy is written.
    std::optional<std::string> Finish();

private:
    void StoreExported(const Writer& write);
    void StoreDeciphered(const Writer& write);
    void RemoveFiles() const;
    void Work(Writer write);

    std::filesystem::path exported_;
    std::filesystem::path deciphered_;
    std::thread worker_;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool exportDone_ = false;
    bool handedOver_ = false;
    Writer decipheredWriter_;
    std::optional<std::string> exportError_;
    std::optional<std::string> decipherError_;
};

}  // namespace skav
