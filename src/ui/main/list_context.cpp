/*
 * Holds the hover, keyboard and redraw behaviour that the category and mod lists share. The lists
 * pass in their own hover and selection variables, which are changed in place. Page keys and the
 * space key are turned into calls of the list's own key and click handlers.
 */
#include "ui/main/list_context.h"

#include "core/modpack/mod_pack.h"
#include "ui/controls/key_codes.h"
#include "ui/main/list_style.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"

namespace skav::ui {

namespace {

// Numbers count from 1, so 1 reads element 0. Zero or a number past the end gives a null string,
// so an empty list of marks needs no special case.
QString At(const std::vector<QString>& list, int number) {
    return number >= 1 && number <= static_cast<int>(list.size())
               ? list[static_cast<std::size_t>(number - 1)]
               : QString();
}

}  // namespace

QString ConflictMarks::Mod(int index) const {
    return At(mods, index);
}

QString ConflictMarks::Category(int number) const {
    return At(categories, number);
}

int ListsContext::CategoryCount() const {
    return pack == nullptr ? 0 : static_cast<int>(pack->Categories.size());
}

void ListsContext::PlayClick() const {
    if (host.PlayClick) {
        host.PlayClick();
    }
}

void ListsContext::RedrawLists(bool draw) {
    // Set before drawing, so both Draw calls already find the new value.
    state.drawLists = draw;
    if (draw) {
        types->Draw();
        mods->Draw();
    }
}

// Hover 0 means no row. The list is redrawn only when the row changes, so moving the mouse within
// one row draws nothing, though the callback and the focus call still run.
void ListsContext::TrackHover(ListView& list, int& hover, int& lastHover, int offset, int y,
                              bool over) {
    if (!over) {
        hover = 0;
    } else {
        hover = RowAt(y, offset);
        if (hovered) {
            hovered(&list);
        }
        list.setFocus(Qt::MouseFocusReason);
    }
    if (hover != lastHover) {
        list.Draw();
    }
    lastHover = hover;
}

void ListsContext::SelectionKey(ListView& list, int keyCode, int& selected, int rows, bool fromNone,
                                int pageShift) {
    constexpr int kPageSteps = 6;
    switch (keyCode) {
        case kKeyUp:
        case kKeyDown:
            selected = SelectionAfterKey(keyCode, selected, rows, fromNone);
            break;
        case kKeyPageUp:
        case kKeyPageDown:
            if (selected >= 1 || fromNone) {
                const int step = keyCode == kKeyPageUp ? kKeyUp : kKeyDown;
                RedrawLists(false);
                // A page is six single steps: five here with pageShift and a sixth below with 0.
                // Drawing is switched off around them, and switching it on again draws both lists.
                for (int i = 1; i < kPageSteps; ++i) {
                    list.OnKeyDown(step, pageShift);
                }
                list.OnKeyDown(step, 0);
                RedrawLists(true);
            }
            break;
        case kKeySpace:
            state.tickClick = true;
            list.OnClick();
            break;
        default:
            break;
    }
}

// Stops at both ends without wrapping: with 5 rows, Down on 5 stays 5 and Up on 1 stays 1. From 0,
// Down gives 1 only if fromNone is set and there is a row.
int SelectionAfterKey(int keyCode, int selected, int rows, bool fromNone) {
    if (keyCode == kKeyUp && selected > 1) {
        return selected - 1;
    }
    if (keyCode == kKeyDown && (selected >= 1 || fromNone) && selected < rows) {
        return selected + 1;
    }
    return selected;
}

}  // namespace skav::ui
