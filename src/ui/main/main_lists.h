#pragma once
// MainLists: the category list and the mod list of the main window with their
// shared state and the one mouse-wheel hook, which follows the list the
// pointer last moved over. The window places the two list widgets (their
// scroll bars sit inside them) and calls the routines below; the lists change
// nothing in the pack but the mods' Selected flags and the categories'
// SelState.

#include <QObject>
#include <QPointer>

#include "ui/controls/event_hook.h"
#include "ui/main/list_context.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"

namespace skav::ui {

class MainLists : public QObject {
    Q_OBJECT

public:
    // Creates picTypeList and picModList as children of `parent`; they go
    // with this object. Painting starts disabled (drawLists false) until
    // RedrawLists(true).
    MainLists(QWidget* parent, ListsHost host);
    ~MainLists() override;

    TypeList* picTypeList() const { return types_; }
    ModList* picModList() const { return mods_; }
    ListScrollBar* scrModTypeList() const { return types_->ScrollBar(); }
    ListScrollBar* scrModList() const { return mods_->ScrollBar(); }
    EventHook& clsListMouseWheel() { return wheel_; }

    ListState& State() { return ctx_.state; }
    const ListState& State() const { return ctx_.state; }

    // The pack the lists show; not owned, null for none.
    void SetPack(ModPack* pack) { ctx_.pack = pack; }
    ModPack* Pack() const { return ctx_.pack; }

    // The conflict marks shown; both lists are painted again.
    void SetMarks(ConflictMarks marks);
    const ConflictMarks& Marks() const { return ctx_.marks; }

    void DrawTypeList() { types_->Draw(); }
    void DrawModList() { mods_->Draw(); }
    void RedrawLists(bool draw) { ctx_.RedrawLists(draw); }
    void SetTypeSelection(const ModEntry& mod) { types_->SetTypeSelection(mod); }
    void ScrollTypeIntoView(int pos) { types_->ScrollIntoView(pos); }
    void ScrollModIntoView(int pos) { mods_->ScrollIntoView(pos); }

    // After a pack was opened: selects the category row at the top of the
    // visible list (a press at 31, 1) and paints the category list. A pack
    // without categories leaves nothing selected.
    void SelectTopCategory();

    // The wheel hook's handler: one row (30 pixels) per wheel message toward
    // or away from the user, clamped at the ends, then the target list (the
    // mod list when hWnd is it, else the category list) is painted. Never
    // swallows the message.
    void OnMessageCatched(QWidget* hWnd, int& uMsg, int& wParam, int& lParam, bool& Cancel);

    // Stops the wheel hook (the window does so when it unloads).
    void StopWheelHook() { wheel_.StopSubClass(); }

private:
    void FollowPointer(ListView* list);

    ListsContext ctx_;
    QPointer<TypeList> types_;
    QPointer<ModList> mods_;
    EventHook wheel_;
};

}  // namespace skav::ui
