#pragma once
// What one run works with, as both kinds of run take it (an install with its
// journal, and its plan): the game and temp folders and the opened pack.

#include <filesystem>

#include "core/img/img_tool.h"

namespace skav {

struct RunInput {
    std::filesystem::path GameFolder;
    std::filesystem::path TempFolder;  // must exist
    // The archive of the opened pack that scripts unpack from; null for a
    // bare script, which reaches no pack.
    ImgArchive* Pack = nullptr;
};

}  // namespace skav
