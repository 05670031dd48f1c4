/*
 * Ties the two lists together through one shared context and one wheel hook. A list reports the
 * pointer through the context's hovered callback, FollowPointer moves the hook to that list, and
 * wheel messages then arrive in OnMessageCatched, which moves that list's scroll bar.
 */
#include "ui/main/main_lists.h"

#include <exception>

#include "core/modpack/mod_pack.h"
#include "ui/main/list_style.h"

namespace skav::ui {

MainLists::MainLists(QWidget* parent, ListsHost host) : QObject(parent) {
    ctx_.host = std::move(host);
    types_ = new TypeList(ctx_, parent);
    mods_ = new ModList(ctx_, parent);
    types_->setObjectName(QStringLiteral("picTypeList"));
    mods_->setObjectName(QStringLiteral("picModList"));
    types_->ScrollBar()->setObjectName(QStringLiteral("scrModTypeList"));
    mods_->ScrollBar()->setObjectName(QStringLiteral("scrModList"));
    ctx_.hovered = [this](ListView* list) { FollowPointer(list); };
    // Direct, because the handler takes references to the sender's arguments and has to run before
    // the emit returns.
    connect(&wheel_, &EventHook::MessageCatched, this, &MainLists::OnMessageCatched,
            Qt::DirectConnection);
}

MainLists::~MainLists() {
    // Stopped first, so that the hook no longer follows a list that is about to be deleted.
    wheel_.StopSubClass();
    // The lists work on this object's state, so they go first.
    delete types_.data();
    // A QPointer turns null once its widget is gone, so a list already deleted by its parent is
    // not deleted twice.
    delete mods_.data();
}

void MainLists::SetMarks(ConflictMarks marks) {
    ctx_.marks = std::move(marks);
    types_->Draw();
    mods_->Draw();
}

void MainLists::SelectTopCategory() {
    if (ctx_.CategoryCount() > 0) {
        // x = 31 lies just past the tick column, so the press selects without ticking. At offset
        // -60, y = 1 falls in row 61 / 30 + 1 = 3.
        types_->OnMouseDown(1, 0, kTickColumnWidth + 1, 1);
        types_->Draw();
        return;
    }
    ListState& s = ctx_.state;
    // The three values are reset together because the catalogue index must match the category and
    // position.
    s.selectedType = 0;
    s.selectedModPos = 0;
    s.selectedModIndex = 0;
    mods_->ScrollBar()->SetShown(false);
    types_->Draw();
    mods_->Draw();
}

void MainLists::FollowPointer(ListView* list) {
    // Pointer moves within the same list leave the running hook alone.
    if (wheel_.HookedWindow() == list) {
        return;
    }
    wheel_.StopSubClass();
    wheel_.StartSubclass(list);
}

void MainLists::OnMessageCatched(QWidget* hWnd, int& uMsg, int& wParam, int& /*lParam*/,
                                 bool& /*Cancel*/) {
    if (uMsg != kWmMouseWheel) {
        return;
    }
    try {
        ListView* target = hWnd == mods_ ? static_cast<ListView*>(mods_) : types_;
        ListScrollBar* bar = target->ScrollBar();
        // Values run from 0 down to a negative Max, so scrolling down subtracts. With Max -50, a
        // step from -30 to -60 is refused and the bar goes to -50 instead.
        if (wParam < 0) {
            if (!bar->SetValue(bar->Value() - bar->Model().SmallChange())) {
                bar->SetValue(bar->Max());
            }
        } else if (!bar->SetValue(bar->Value() + bar->Model().SmallChange())) {
            bar->SetValue(bar->Min());
        }
        target->Draw();
    } catch (const std::exception&) {
    }
}

}  // namespace skav::ui
