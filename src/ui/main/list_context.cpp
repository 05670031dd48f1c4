#include "ui/main/list_context.h"

#include "core/modpack/mod_pack.h"
#include "ui/main/list_style.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"

namespace skav::ui {

namespace {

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
    state.drawLists = draw;
    if (draw) {
        types->Draw();
        mods->Draw();
    }
}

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

}  // namespace skav::ui
