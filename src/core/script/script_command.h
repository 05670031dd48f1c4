#pragma once
// The sixteen commands of the install script language.

#include <cstdint>

namespace skav {

enum class ScriptCommand : std::uint8_t {
    None,
    AddLine,
    RemoveLine,
    ReplaceLine,
    AddIMG,
    RemoveIMG,
    ReplaceIMG,
    RebuildIMG,
    Copy,
    Move,
    Delete,
    Rename,
    CreateFolder,
    RemoveFolder,
    ShellExecute,
    IfExistGoto,
    Goto,
};

}  // namespace skav
