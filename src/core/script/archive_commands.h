#pragma once
// Archive commands of install scripts: AddIMG, RemoveIMG, ReplaceIMG and
// RebuildIMG, through the game archive object (handler in commands.h).
//
// Argument 0 names the archive, resolved against the game folder; AddIMG,
// RemoveIMG and ReplaceIMG load it there. When that load fails (no file, not
// "VER2", or a path that cannot be reached) every action line of the block is
// a run-time error: nothing is written into that file, and the directory of
// an archive loaded earlier is never applied to it.

#include "core/script/commands.h"
