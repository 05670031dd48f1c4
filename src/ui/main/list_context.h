#pragma once
// What the category list and the mod list share: the loaded pack, the list
// state, the window's services and each other.

#include <QString>
#include <functional>
#include <vector>

#include "ui/main/list_state.h"

namespace skav {
struct ModPack;
}

namespace skav::ui {

class ListView;
class TypeList;
class ModList;

// The conflict marks of the lists: a tooltip text per mod (by catalogue index,
// 0-based) and per category (by number - 1); an empty text is no mark.
struct ConflictMarks {
    std::vector<QString> mods;
    std::vector<QString> categories;
    QString Mod(int index) const;        // 1-based catalogue index
    QString Category(int number) const;  // 1-based
};

struct ListsContext {
    ModPack* pack = nullptr;  // not owned; null while no pack is loaded
    ConflictMarks marks;
    ListState state;
    ListsHost host;
    TypeList* types = nullptr;
    ModList* mods = nullptr;
    // Called while the pointer moves over a list, so the wheel hook can follow it.
    std::function<void(ListView* list)> hovered;

    int CategoryCount() const;
    void PlayClick() const;
    // Sets drawLists; when true, paints the category list, then the mod list.
    void RedrawLists(bool draw);

    // Hover tracking of one list: `hover` becomes 0 when the pointer is not
    // over `list`, else the row under it, and the list becomes the hovered one
    // and takes the focus. The list repaints when the row differs from
    // `lastHover`, which then follows `hover`.
    void TrackHover(ListView& list, int& hover, int& lastHover, int offset, int y, bool over);
};

}  // namespace skav::ui
