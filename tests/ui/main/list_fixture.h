#pragma once
// A catalogue made in code and the two lists on a window of their own, with
// a host that records what the lists asked of the window.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "ui/main/main_lists.h"

namespace skav::test {

struct CategorySpec {
    std::int16_t typeId;
    std::string name;
};
struct ModSpec {
    std::int16_t typeId;
    std::string name;
};

// Categories "<name>" with description "about <name>" and picture
// "<name>.png"; mods with readme "readme <name>" and picture "<name>.png".
// ModCount counts the mods of each TypeID.
ModPack MakePack(const std::vector<CategorySpec>& categories, const std::vector<ModSpec>& mods);

struct HostRecord {
    int clicks = 0;
    std::string description;
    std::vector<std::string> pictures;
};

class ListsTest : public ::testing::Test {
protected:
    // Lists 200 x `height` pixels, painting enabled.
    void Open(ModPack pack, int height = 300);

    ui::ListState& S() { return lists->State(); }
    ui::TypeList& Types() { return *lists->picTypeList(); }
    ui::ModList& Mods() { return *lists->picModList(); }
    void PressType(int row, int x = 31) { Types().OnMouseDown(1, 0, x, RowY(row, S().typeOffset)); }
    void PressMod(int row, int x = 31) { Mods().OnMouseDown(1, 0, x, RowY(row, S().modOffset)); }
    static int RowY(int row, int offset) { return (row - 1) * 30 + offset + 12; }

    ModPack pack;
    HostRecord host;
    std::unique_ptr<QWidget> window;
    ui::MainLists* lists = nullptr;
};

// True when some pixel of `area` has exactly `color` (&H00BBGGRR).
bool HasColor(const QImage& image, const QRect& area, ui::OleColor color);
// True when every pixel of `area` has `color`.
bool AllColor(const QImage& image, const QRect& area, ui::OleColor color);

}  // namespace skav::test
