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

    // The keys both lists handle alike, on `list` whose selection is
    // `selected` among `rows` rows: Up and Down (SelectionAfterKey); Page Up
    // and Page Down, six of those steps painted once, the last sent with
    // shift 0 and the others with `pageShift` (without a selection only where
    // `fromNone`); Space, a click in the tick column. Other keys do nothing.
    void SelectionKey(ListView& list, int keyCode, int& selected, int rows, bool fromNone,
                      int pageShift);
};

// Up and Down on a list's selection (1-based, 0 none) among `rows` rows: Up
// stops at the first row, Down at the last; from none, Down selects the first
// row only where `fromNone`. Every other key leaves the selection.
int SelectionAfterKey(int keyCode, int selected, int rows, bool fromNone);

}  // namespace skav::ui
