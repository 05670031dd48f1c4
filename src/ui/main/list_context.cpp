#include "ui/main/list_context.h"

#include "core/modpack/mod_pack.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"

namespace skav::ui {

int ListsContext::CategoryCount() const {
    return pack == nullptr ? 0 : static_cast<int>(pack->Categories.size());
}

void ListsContext::PlayClick() const {
    if (host.PlayClick) {
        host.PlayClick();
    }
}

void ListsContext::RedrawLists(bool draw) {
    state.blnDrawLists = draw;
    if (draw) {
        types->Draw();
        mods->Draw();
    }
}

}  // namespace skav::ui
