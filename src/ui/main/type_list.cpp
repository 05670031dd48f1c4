#include "ui/main/type_list.h"

#include <QPainter>

#include "core/modpack/mod_pack.h"
#include "core/platform/codepage.h"
#include "ui/main/list_style.h"
#include "ui/main/mod_list.h"

namespace skav::ui {

namespace {

QString ToQString(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

TickMark TickOfSelState(int selState) {
    switch (selState) {
        case 1:
            return TickMark::kFull;
        case 2:
            return TickMark::kFaded;
        default:
            return TickMark::kNone;
    }
}

// Clears blnTickClick when a click handler ends, however it ends.
struct TickClickConsumed {
    bool& flag;
    ~TickClickConsumed() { flag = false; }
};

}  // namespace

TypeList::TypeList(ListsContext& context, QWidget* parent) : ListView(parent), ctx_(context) {
    ctx_.types = this;
    ScrollBar()->Change = [this](int value) {
        ctx_.state.lngTypeOffset = value;
        Draw();
    };
}

void TypeList::Draw() {
    ListState& s = ctx_.state;
    if (!s.blnDrawLists) {
        return;
    }
    const int count = ctx_.CategoryCount();
    const int height = InnerHeight();
    Clear();
    if (!Canvas().isNull()) {  // a list of no size paints nothing but still sizes its bar
        QPainter painter(&Canvas());
        for (int k = 1; k <= count; ++k) {
            const int top = RowTop(k, s.lngTypeOffset);
            if (top > height || top + kRowHeight < 0) {
                continue;  // off screen: nothing of it would show
            }
            const ModCategory& category = ctx_.pack->Category(k);
            const RowContent content{ToQString(category.Name),
                                     QStringLiteral("Anzahl Mods: %1").arg(category.ModCount), 0,
                                     TickOfSelState(category.SelState)};
            PaintRow(painter, top, InnerWidth(),
                     TypeRowColors(PickRowLook(k, s.intSelType, s.intHoverType)), content);
        }
    }
    // A shorter list moves the bar's value onto the new Max, which paints the
    // list again through the bar's change handling.
    ScrollBar()->SetMax(ListMax(count, height));
    ScrollBar()->SetShown(ScrollBar()->Max() != 0);
    Present();
}

void TypeList::ScrollIntoView(int pos) {
    if (pos < 1) {
        return;
    }
    const int offset = ctx_.state.lngTypeOffset;
    if (RowTop(pos, offset) < 0) {
        ScrollBar()->SetValue(-(pos - 1) * kRowHeight);
    } else if (pos * kRowHeight + offset > InnerHeight()) {
        ScrollBar()->SetValue(InnerHeight() - pos * kRowHeight);
    }
}

void TypeList::SetTypeSelection(const ModEntry& mod) {
    if (ctx_.pack == nullptr) {
        return;
    }
    const std::int16_t typeId = mod.TypeID;
    int total = 0;
    int chosen = 0;
    for (const ModEntry& m : ctx_.pack->Mods) {
        if (m.TypeID == typeId) {
            ++total;
            chosen += m.Selected ? 1 : 0;
        }
    }
    const std::int16_t state = (total > 0 && chosen == total) ? 1 : (chosen > 0 ? 2 : 0);
    for (ModCategory& category : ctx_.pack->Categories) {
        if (category.TypeID == typeId) {
            category.SelState = state;
            break;
        }
    }
    Draw();
}

void TypeList::OnMouseDown(int button, int /*shift*/, int x, int y) {
    ctx_.PlayClick();
    ListState& s = ctx_.state;
    const int count = ctx_.CategoryCount();
    if (button == 1) {
        s.intSelType = RowAt(y, s.lngTypeOffset);
    }
    if (button != 0 && (s.intSelType > count || s.intSelType < 0)) {
        s.intSelType = 0;
    }
    ctx_.mods->ScrollBar()->SetShown(false);
    s.intSelModPos = 0;
    s.intSelModIndex = 0;
    // A simulated press may find a selection the current pack does not have.
    if (s.intSelType < 1 || s.intSelType > count) {
        return;
    }
    const ModCategory& category = ctx_.pack->Category(s.intSelType);
    if (category.ModCount < 1) {
        ctx_.mods->ClearList();
    } else {
        ctx_.mods->Draw();
    }
    if (ctx_.host.ShowDescription) {
        ctx_.host.ShowDescription(category.Description);
    }
    Draw();
    if (x < kTickColumnWidth) {
        s.blnTickClick = true;
    }
    if (ctx_.host.SetPicture) {
        ctx_.host.SetPicture(category.Picture);
    }
}

void TypeList::OnClick() {
    ListState& s = ctx_.state;
    const TickClickConsumed consumed{s.blnTickClick};
    if (!s.blnTickClick || s.intSelType < 1 || s.intSelType > ctx_.CategoryCount()) {
        return;
    }
    ModCategory& category = ctx_.pack->Category(s.intSelType);
    // A partly ticked category becomes fully ticked.
    category.SelState = category.SelState == 1 ? 0 : 1;
    for (ModEntry& mod : ctx_.pack->Mods) {
        if (mod.TypeID == category.TypeID) {
            mod.Selected = category.SelState == 1;
        }
    }
    Draw();
    ctx_.mods->Draw();
}

void TypeList::OnKeyDown(int keyCode, int /*shift*/) {
    ListState& s = ctx_.state;
    switch (keyCode) {
        case 38:  // Up
            if (s.intSelType > 1) {
                --s.intSelType;
            }
            break;
        case 40:  // Down; from none this selects the first
            if (s.intSelType < ctx_.CategoryCount()) {
                ++s.intSelType;
            }
            break;
        case 33:  // Page Up: six steps, painted once
        case 34:
            ctx_.RedrawLists(false);
            for (int i = 0; i < 6; ++i) {
                OnKeyDown(keyCode == 33 ? 38 : 40, 0);
            }
            ctx_.RedrawLists(true);
            break;
        case 32:  // Space
            s.blnTickClick = true;
            OnClick();
            break;
        default:
            break;
    }
    // Every key re-applies the selected category.
    ScrollIntoView(s.intSelType);
    Draw();
    OnMouseDown(0, 0, kTickColumnWidth + 1, 0);
}

void TypeList::OnMouseMove(int /*button*/, int /*shift*/, int /*x*/, int y, bool over) {
    ListState& s = ctx_.state;
    ctx_.TrackHover(*this, s.intHoverType, s.intLastHoverType, s.lngTypeOffset, y, over);
}

void TypeList::OnGotFocus() {
    ctx_.state.blnTickClick = false;
}

}  // namespace skav::ui
