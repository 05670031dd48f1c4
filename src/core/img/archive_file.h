#pragma once
// What reading, editing and rebuilding an archive share below the directory:
// writes that pass the crash-test seam, and copies that treat an input ending
// early as a damaged archive. Internal to src/core/img.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/img/img_directory.h"
#include "core/platform/posix_file.h"

namespace skav::img_detail {

// Calls the test seam of img_testing::SetWriteHook, if one is set.
void BeforeWrite();

void WriteAt(const PosixFile& file, std::string_view bytes, std::uint64_t offset);
void WriteZerosAt(const PosixFile& file, std::uint64_t offset, std::uint64_t length);
// Copies exactly `length` bytes; ImgError naming `in` when it ends early.
void Copy(const PosixFile& in, std::uint64_t inOffset, const PosixFile& out,
          std::uint64_t outOffset, std::uint64_t length);

// The directory the file holds now; ImgError when it is no archive.
ImgDirectory ReadForEdit(const std::filesystem::path& path);

}  // namespace skav::img_detail
