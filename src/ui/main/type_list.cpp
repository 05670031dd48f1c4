#include "ui/main/type_list.h"

#include <QPainter>

#include "core/modpack/mod_pack.h"
#include "core/modpack/mod_ticks.h"
#include "core/platform/codepage.h"
#include "ui/controls/key_codes.h"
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

}  // namespace

TypeList::TypeList(ListsContext& context, QWidget* parent) : ListView(parent), ctx_(context) {
    ctx_.types = this;
    ScrollRows(ctx_.state.typeOffset);
}

void TypeList::Draw() {
    ListState& s = ctx_.state;
    if (!s.drawLists) {
        return;
    }
    const int count = ctx_.CategoryCount();
    const int height = InnerHeight();
    Clear();
    if (!Canvas().isNull()) {  // a list of no size paints nothing but still sizes its bar
        QPainter painter(&Canvas());
        for (int k = 1; k <= count; ++k) {
            const int top = RowTop(k, s.typeOffset);
            if (top > height || top + kRowHeight < 0) {
                continue;  // off screen: nothing of it would show
            }
            const ModCategory& category = ctx_.pack->Category(k);
            const RowContent content{ToQString(category.Name),
                                     QStringLiteral("Anzahl Mods: %1").arg(category.ModCount),
                                     0,
                                     TickOfSelState(category.SelState),
                                     MarkLeft(),
                                     !ctx_.marks.Category(k).isEmpty()};
            PaintRow(painter, top, InnerWidth(),
                     TypeRowColors(PickRowLook(k, s.selectedType, s.hoverType)), content);
        }
    }
    // A shorter list moves the bar's value onto the new Max, which paints the
    // list again through the bar's change handling.
    ScrollBar()->SetMax(ListMax(count, height));
    ScrollBar()->SetShown(ScrollBar()->Max() != 0);
    Present();
}

void TypeList::ScrollIntoView(int pos) {
    ScrollRowIntoView(pos, ctx_.state.typeOffset);
}

void TypeList::SetTypeSelection(const ModEntry& mod) {
    if (ctx_.pack == nullptr) {
        return;
    }
    RecountCategoryTicks(*ctx_.pack, mod.TypeID);
    Draw();
}

void TypeList::OnMouseDown(int button, int /*shift*/, int x, int y) {
    ctx_.PlayClick();
    ListState& s = ctx_.state;
    const int count = ctx_.CategoryCount();
    if (button == 1) {
        // A press on the empty part below the last category (or above the
        // first, when scrolled) is no choice: the selection and the mod list
        // stay as they are.
        const int row = RowAt(y, s.typeOffset);
        if (row < 1 || row > count) {
            s.tickClick = false;
            return;
        }
        s.selectedType = row;
    }
    if (button != 0 && (s.selectedType > count || s.selectedType < 0)) {
        s.selectedType = 0;
    }
    ctx_.mods->ScrollBar()->SetShown(false);
    s.selectedModPos = 0;
    s.selectedModIndex = 0;
    // A simulated press may find a selection the current pack does not have.
    if (s.selectedType < 1 || s.selectedType > count) {
        return;
    }
    const ModCategory& category = ctx_.pack->Category(s.selectedType);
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
        s.tickClick = true;
    }
    if (ctx_.host.SetPicture) {
        ctx_.host.SetPicture(category.Picture);
    }
}

void TypeList::OnClick() {
    ListState& s = ctx_.state;
    const TickClickConsumed consumed{s.tickClick};
    if (!s.tickClick || s.selectedType < 1 || s.selectedType > ctx_.CategoryCount()) {
        return;
    }
    ToggleCategoryTicks(*ctx_.pack, s.selectedType);
    Draw();
    ctx_.mods->Draw();
    if (ctx_.host.TicksChanged) {
        ctx_.host.TicksChanged();
    }
}

void TypeList::OnKeyDown(int keyCode, int /*shift*/) {
    ListState& s = ctx_.state;
    // Down from none selects the first category.
    ctx_.SelectionKey(*this, keyCode, s.selectedType, ctx_.CategoryCount(), true, 0);
    // Every key re-applies the selected category.
    ScrollIntoView(s.selectedType);
    Draw();
    OnMouseDown(0, 0, kTickColumnWidth + 1, 0);
}

void TypeList::OnMouseMove(int /*button*/, int /*shift*/, int /*x*/, int y, bool over) {
    ListState& s = ctx_.state;
    ctx_.TrackHover(*this, s.hoverType, s.lastHoverType, s.typeOffset, y, over);
}

QString TypeList::ToolTipAt(QPoint pos) const {
    return ctx_.marks.Category(RowAt(pos.y(), ctx_.state.typeOffset));
}

void TypeList::OnGotFocus() {
    ctx_.state.tickClick = false;
}

}  // namespace skav::ui
