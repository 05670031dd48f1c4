/*
 * Puts a hook call in front of the archive writes made here and turns short copies into archive
 * errors. WriteAt calls the hook itself, WriteZerosAt reaches it through WriteAt, and Copy hands
 * it to CopyRange as a callback.
 */
#include "core/img/archive_file.h"

#include <algorithm>
#include <functional>
#include <string>

#include "core/img/img_tool.h"

namespace skav {

namespace {

constexpr std::size_t kZeroPiece = 1u << 20;

std::function<void()>& WriteHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

namespace img_testing {
void SetWriteHook(std::function<void()> hook) {
    WriteHook() = std::move(hook);
}
}  // namespace img_testing

namespace img_detail {

void BeforeWrite() {
    if (WriteHook()) {
        WriteHook()();
    }
}

void WriteAt(const PosixFile& file, std::string_view bytes, std::uint64_t offset) {
    BeforeWrite();
    file.WriteAt(bytes, offset);
}

void WriteZerosAt(const PosixFile& file, std::uint64_t offset, std::uint64_t length) {
    const std::string zeros(static_cast<std::size_t>(std::min<std::uint64_t>(length, kZeroPiece)),
                            '\0');
    while (length > 0) {
        // With 2.5 MiB to clear, the pieces are 1, 1 and 0.5 MiB, and the hook runs before each; a
        // length of 0 writes nothing.
        const std::uint64_t n = std::min<std::uint64_t>(length, zeros.size());
        WriteAt(file, std::string_view(zeros.data(), static_cast<std::size_t>(n)), offset);
        offset += n;
        length -= n;
    }
}

void Copy(const PosixFile& in, std::uint64_t inOffset, const PosixFile& out,
          std::uint64_t outOffset, std::uint64_t length) {
    const std::uint64_t copied = CopyRange(in, inOffset, out, outOffset, length, &BeforeWrite);
    if (copied < length) {
        // The reported offset is that of the first byte missing from the input.
        FailImg(in.path(), "the file ends early", std::nullopt, inOffset + copied);
    }
}

ImgDirectory ReadForEdit(const std::filesystem::path& path) {
    std::optional<ImgDirectory> dir = ImgDirectory::Read(path);
    if (!dir) {
        FailImg(path, "not a VER2 archive");
    }
    return std::move(*dir);
}

}  // namespace img_detail
}  // namespace skav
