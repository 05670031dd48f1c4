#pragma once
// The selection, hover and scroll state of the main window's category and mod
// lists, and the window services the lists call. Positions and indices are
// 1-based, 0 meaning none.

#include <cstdint>
#include <functional>
#include <string>

namespace skav::ui {

struct ListState {
    int selectedType = 0;    // selected category (index into ModPack::Categories, 1-based)
    int hoverType = 0;       // category row under the pointer; 0 while it is outside the list
    int typeOffset = 0;      // vertical offset of the category rows, 0 or negative
    int selectedModPos = 0;  // selected mod among the selected category's mods
    // Catalogue index of the mod at selectedModPos; 0 when there is none. Always
    // follows selectedModPos and the selected category.
    int selectedModIndex = 0;
    int hoverModPos = 0;  // mod row under the pointer; 0 while it is outside the list
    int modOffset = 0;    // vertical offset of the mod rows, 0 or negative
    // The last press fell in the tick column (or Space was pressed); consumed
    // by the next click of either list and cleared when either list gets the
    // focus.
    bool tickClick = false;
    // Painting of both lists is enabled. False until the window is set up and
    // while a page-key step runs.
    bool drawLists = false;

    // The hover values the pointer-move handlers saw last, to repaint only
    // when the row under the pointer changes.
    int lastHoverType = 0;
    int lastHoverModPos = 0;
};

// Clears tickClick when a click handler ends, however it ends.
struct TickClickConsumed {
    bool& flag;
    ~TickClickConsumed() { flag = false; }
};

// What the lists ask of the window. Texts are cp1252. Every member may be
// empty.
struct ListsHost {
    // The click sound; every press on a list calls it before anything else.
    std::function<void()> PlayClick;
    // The text of the description box.
    std::function<void(const std::string& text)> ShowDescription;
    // Shows a picture entry of the pack (empty: the placeholder).
    std::function<void(const std::string& name)> SetPicture;
    // The user ticked or unticked mods (a mod, or a category's).
    std::function<void()> TicksChanged;
};

}  // namespace skav::ui
