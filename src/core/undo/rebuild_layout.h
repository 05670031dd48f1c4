#pragma once
// The saved plan of a journaled rebuild: where each entry's block went and
// which ranges of the old archive no entry referenced. Text, one item a line:
//
//   plan\t1
//   block\t<old offset>\t<new offset>\t<length>   (one per entry, in order)
//   gap\t<offset>\t<length>                      (ascending)

#include <filesystem>
#include <string>

#include "core/img/img_tool.h"

namespace skav::undo {

std::string LayoutText(const ImgRebuildLayout& plan);
// Reads a plan written by LayoutText; Error naming the file when it is not one.
ImgRebuildLayout ReadLayout(const std::filesystem::path& file);

}  // namespace skav::undo
