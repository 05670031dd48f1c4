/*
 * Inflates a zlib stream held in one file, or in a byte range of it, into a new file or a caller's
 * sink. Decompress builds one Run over its own settings, opens the input, makes the output if
 * there is no sink, and lets Inflate loop over read, inflate, limit check and write until zlib
 * reports the end of the stream. The zlib state and both buffers are borrowed from a per-thread
 * store for the length of one Inflate. Failures that Run finds go through Fail as a
 * DecompressError, and Decompress removes a partly written file before passing any exception on.
 */
#include "core/script/decompressor.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/platform/posix_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// An inflater and its buffers, set up once per thread and reset for each
// file: setting them up anew cost more than inflating a small entry. A
// decompression that starts while another runs on the thread (from a
// progress report) takes one of its own.
struct Workspace {
    z_stream z{};
    // True once inflateInit has succeeded on z. It tells Inflate whether to set up or only reset,
    // and the destructor whether there is zlib state to free.
    bool ready = false;
    // Not zero-filled: written before they are read.
    std::unique_ptr<char[]> in = std::make_unique_for_overwrite<char[]>(kChunk);
    std::unique_ptr<unsigned char[]> out = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
    ~Workspace() {
        if (ready) {
            inflateEnd(&z);
        }
    }
};

// Takes a workspace off the thread's spare list and puts it back when the scope ends, also when an
// exception ends it. While it is out it is not in the list, so a nested decompression cannot get
// the same one. It may come back in the middle of a stream; Inflate resets it before the next use.
class BorrowedWorkspace {
public:
    BorrowedWorkspace() {
        if (spare_.empty()) {
            ws_ = std::make_unique<Workspace>();
        } else {
            ws_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    ~BorrowedWorkspace() { spare_.push_back(std::move(ws_)); }
    BorrowedWorkspace(const BorrowedWorkspace&) = delete;
    BorrowedWorkspace& operator=(const BorrowedWorkspace&) = delete;
    Workspace& operator*() const { return *ws_; }

private:
    std::unique_ptr<Workspace> ws_;
    static thread_local std::vector<std::unique_ptr<Workspace>> spare_;
};

thread_local std::vector<std::unique_ptr<Workspace>> BorrowedWorkspace::spare_;

using Kind = DecompressError::Kind;

// One decompression: its files and the messages that name them.
class Run {
public:
    explicit Run(const Decompressor& d) : d_(d) {}

    // The message needs some name, so an empty Name falls back to the output's file name. TooLarge
    // is worded as a stop, the other kinds as a failure.
    [[noreturn]] void Fail(Kind kind, const std::string& reason) const {
        const char* what = kind == Kind::TooLarge ? " abgebrochen: " : " fehlgeschlagen: ";
        const std::string name = d_.Name.empty() ? d_.OutputFileName.filename().string() : d_.Name;
        throw DecompressError(kind, "Entpacken von " + name + what + reason);
    }
    // Reads errno, so it must be reached before another call can overwrite the value the failed
    // one left.
    [[noreturn]] void FailErrno(Kind kind, const char* what) const {
        Fail(kind, std::string(what) + ": " + std::strerror(errno));
    }

    PosixFile OpenInput() const {
        PosixFile in(d_.InputFileName, O_RDONLY);
        if (!in.IsOpen()) {
            FailErrno(Kind::CannotOpen, "die gepackten Daten sind nicht lesbar");
        }
        return in;
    }

    // The output is made anew, never through a link that stands in its place
    // (nor one put there after the old file is removed).
    PosixFile CreateOutput() const {
        // Nothing there (the usual case): no removal to ask for.
        std::error_code ec;
        // Looks at the item itself, so a link is removed and not its target. A folder is left
        // standing, and the exclusive open below then fails. Errors in ec are not reported here
        // for the same reason: what could not be removed makes that open fail.
        const fs::file_status st = fs::symlink_status(d_.OutputFileName, ec);
        if (st.type() != fs::file_type::not_found && !fs::is_directory(st)) {
            fs::remove(d_.OutputFileName, ec);
        }
        PosixFile out(d_.OutputFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (!out.IsOpen()) {
            FailErrno(Kind::CannotOpen, "die Datei kann nicht angelegt werden");
        }
        return out;
    }

    // How much the output may grow: the limit, or less when the disk has less.
    std::uint64_t Room(std::string& why) const {
        why =
            "die Datei wird gr\xC3\xB6\xC3\x9F"
            "er als die Grenze von " +
            std::to_string(d_.OutputLimit) + " Bytes";
        const fs::path folder = d_.Sink ? d_.SpaceOf : d_.OutputFileName.parent_path();
        if (d_.Sink && folder.empty()) {
            return d_.OutputLimit;
        }
        std::error_code ec;
        // A bare file name has an empty parent path, hence the current folder. If the free space
        // cannot be asked for, the limit alone counts.
        const fs::space_info space = fs::space(folder.empty() ? fs::path(".") : folder, ec);
        if (!ec && space.available < d_.OutputLimit) {
            why =
                "die Datei wird gr\xC3\xB6\xC3\x9F"
                "er als der freie Platz (" +
                std::to_string(space.available) + " Bytes)";
            return space.available;
        }
        return d_.OutputLimit;
    }

    void Inflate(const PosixFile& in, const PosixFile& out) const {
        std::string tooLarge;
        const std::uint64_t room = Room(tooLarge);
        const std::uint64_t inputSize = d_.InputLength ? *d_.InputLength : in.Size();
        const BorrowedWorkspace borrowed;
        Workspace& inf = *borrowed;
        if (!inf.ready ? inflateInit(&inf.z) != Z_OK : inflateReset(&inf.z) != Z_OK) {
            Fail(Kind::NoMemory, "nicht genug Speicher");
        }
        inf.ready = true;
        // Drops input left from the previous stream, such as padding after its end; otherwise the
        // loop would skip its first read and inflate stale bytes.
        inf.z.avail_in = 0;
        std::uint64_t consumed = 0;
        std::uint64_t read = 0;
        std::uint64_t written = 0;
        int lastPercent = -1;
        const auto report = [&](int percent) {
            if (d_.Progress && percent != lastPercent) {
                lastPercent = percent;
                d_.Progress(percent);
            }
        };
        report(0);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (inf.z.avail_in == 0) {
                // Reads never pass inputSize: 600 KiB come as 256, 256 and 88. No bytes left
                // before the stream's end means it was cut short.
                const std::uint64_t n =
                    read < inputSize ? ReadInput(in, inf.in.get(),
                                                 std::min<std::uint64_t>(kChunk, inputSize - read),
                                                 d_.InputOffset + read)
                                     : 0;
                if (n == 0) {
                    Fail(Kind::Damaged, "die gepackten Daten enden vorzeitig");
                }
                read += n;
                inf.z.next_in = reinterpret_cast<Bytef*>(inf.in.get());
                inf.z.avail_in = static_cast<uInt>(n);
            }
            const uInt before = inf.z.avail_in;
            inf.z.next_out = inf.out.get();
            inf.z.avail_out = static_cast<uInt>(kChunk);
            rc = inflate(&inf.z, Z_NO_FLUSH);
            if (rc == Z_MEM_ERROR) {
                Fail(Kind::NoMemory, "nicht genug Speicher");
            }
            // Z_BUF_ERROR only says that this round could make no progress, so the loop goes on. A
            // stream that asks for a preset dictionary ends here as damaged.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                Fail(Kind::Damaged,
                     "die gepackten Daten sind besch\xC3\xA4"
                     "digt (kein g\xC3\xBCltiger zlib-Datenstrom)");
            }
            const std::size_t produced = kChunk - inf.z.avail_out;
            // Checked before the write, so no byte past room goes out. Since written never exceeds
            // room, the subtraction cannot wrap. With room for 300 KiB, a first full 256 KiB block
            // passes and a second one fails, as only 44 KiB remain.
            if (produced > room - written) {
                Fail(Kind::TooLarge, tooLarge);
            }
            Write(out, inf.out.get(), produced, written);
            written += produced;
            consumed += before - inf.z.avail_in;
            if (inputSize > 0) {
                report(static_cast<int>(consumed * 100 / inputSize));
            }
        }
        // Padding is never consumed, so the loop may end lower: a 1500-byte stream in 2048 bytes
        // of input stops at 73.
        report(100);
    }

private:
    std::uint64_t ReadInput(const PosixFile& in, char* buf, std::uint64_t n,
                            std::uint64_t at) const {
        try {
            return in.ReadAt(buf, n, at);
        } catch (const Error&) {
            FailErrno(Kind::CannotOpen, "die gepackten Daten sind nicht lesbar");
        }
    }
    void Write(const PosixFile& out, const unsigned char* data, std::size_t n,
               std::uint64_t at) const {
        // What the sink throws passes through unchanged; only file errors are turned into
        // WriteFailed.
        if (d_.Sink) {
            d_.Sink(std::string_view(reinterpret_cast<const char*>(data), n));
            return;
        }
        try {
            out.WriteAt(std::string_view(reinterpret_cast<const char*>(data), n), at);
        } catch (const Error&) {
            FailErrno(Kind::WriteFailed, "die Datei kann nicht geschrieben werden");
        }
    }

    // Only a reference: the Decompressor must outlive the Run and keep its settings while it
    // works.
    const Decompressor& d_;
};

}  // namespace

void Decompressor::Decompress() {
    const Run run(*this);
    const PosixFile in = run.OpenInput();
    if (Sink) {
        // The empty PosixFile is only a placeholder; Write does not touch it when a sink is set.
        run.Inflate(in, PosixFile());
        return;
    }
    PosixFile out = run.CreateOutput();
    // From here on every failure removes the output again.
    try {
        run.Inflate(in, out);
        try {
            // Closed here and not left to the destructor, because a write error may show up only
            // on closing and must then count as a failure.
            out.Close();
        } catch (const Error&) {
            run.FailErrno(Kind::WriteFailed, "die Datei kann nicht geschrieben werden");
        }
    } catch (...) {
        // Lets go of the file before removing it by name. The removal's own error is dropped, so
        // the caller gets the failure that started this.
        out = PosixFile();
        std::error_code ignored;
        fs::remove(OutputFileName, ignored);
        throw;
    }
}

}  // namespace skav
