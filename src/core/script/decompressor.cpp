#include "core/script/decompressor.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Inflater {
    z_stream z{};
    bool ready = false;
    ~Inflater() {
        if (ready) {
            inflateEnd(&z);
        }
    }
};

}  // namespace

int Decompressor::Decompress() {
    File in(std::fopen(InputFileName.c_str(), "rb"));
    if (!in) {
        return kCannotOpen;
    }
    std::error_code ec;
    const std::uint64_t inputSize = fs::file_size(InputFileName, ec);
    if (ec) {
        return kCannotOpen;
    }
    // The output is made anew, never through a link that stands in its place
    // (nor one put there after the old file is removed).
    std::error_code removeError;
    if (!fs::is_directory(fs::symlink_status(OutputFileName, removeError))) {
        fs::remove(OutputFileName, removeError);
    }
    const int outFd =
        ::open(OutputFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (outFd < 0) {
        return kCannotOpen;
    }
    File out(::fdopen(outFd, "wb"));
    if (!out) {
        ::close(outFd);
        return kCannotOpen;
    }
    // From here on every failure removes the output again.
    auto fail = [&](int status) {
        out.reset();
        std::error_code ignored;
        fs::remove(OutputFileName, ignored);
        return status;
    };

    std::uint64_t room = OutputLimit;
    fs::path outFolder = OutputFileName.parent_path();
    const fs::space_info space = fs::space(outFolder.empty() ? fs::path(".") : outFolder, ec);
    if (!ec && space.available < room) {
        room = space.available;
    }

    Inflater inf;
    if (inflateInit(&inf.z) != Z_OK) {
        return fail(Z_MEM_ERROR);
    }
    inf.ready = true;

    std::vector<unsigned char> inBuf(kChunk);
    std::vector<unsigned char> outBuf(kChunk);
    std::uint64_t consumed = 0;
    std::uint64_t written = 0;
    int lastPercent = -1;
    auto report = [&](int percent) {
        if (Progress && percent != lastPercent) {
            lastPercent = percent;
            Progress(percent);
        }
    };
    report(0);

    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (inf.z.avail_in == 0) {
            const std::size_t n = std::fread(inBuf.data(), 1, inBuf.size(), in.get());
            if (n == 0) {
                // Input ended (or failed) before the stream did.
                return fail(std::ferror(in.get()) ? kCannotOpen : Z_BUF_ERROR);
            }
            inf.z.next_in = inBuf.data();
            inf.z.avail_in = static_cast<uInt>(n);
        }
        const uInt before = inf.z.avail_in;
        inf.z.next_out = outBuf.data();
        inf.z.avail_out = static_cast<uInt>(outBuf.size());
        rc = inflate(&inf.z, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT) {
            return fail(Z_DATA_ERROR);
        }
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            return fail(rc);
        }
        const std::size_t produced = outBuf.size() - inf.z.avail_out;
        if (produced > room - written) {
            return fail(kAborted);
        }
        if (produced > 0 && std::fwrite(outBuf.data(), 1, produced, out.get()) != produced) {
            return fail(kAborted);
        }
        written += produced;
        consumed += before - inf.z.avail_in;
        if (inputSize > 0) {
            report(static_cast<int>(consumed * 100 / inputSize));
        }
    }
    if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
        return fail(kAborted);
    }
    if (std::fclose(out.release()) != 0) {
        return fail(kAborted);
    }
    report(100);
    return kOk;
}

}  // namespace skav
