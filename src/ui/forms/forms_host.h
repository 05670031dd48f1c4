#pragma once
// The forms as the main window uses them: at most one splash and one help
// window at a time, and an About window per click.
//
// ShowSplash loads the splash on first use and shows it (again), owned by
// `owner`; CloseSplash unloads it, so the next ShowSplash starts a new band.
// OpenHelp opens the help window, or brings the loaded one to the front.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "chat/help_chat.h"
#include "ui/forms/frm_about.h"
#include "ui/forms/frm_help.h"
#include "ui/forms/frm_loading.h"

namespace skav::ui {

class FormsHost {
public:
    FormsHost() = default;
    ~FormsHost();
    FormsHost(const FormsHost&) = delete;
    FormsHost& operator=(const FormsHost&) = delete;

    void ShowSplash(QWidget* owner);
    void CloseSplash();
    frmAbout* OpenAbout(QWidget* owner, const QString& siteUrl);
    frmHelp* OpenHelp(QWidget* owner, const chat::ChatServerAddress& server);

    frmLoading* Splash() const { return splash_.data(); }
    frmHelp* Help() const { return help_.data(); }

private:
    QPointer<frmLoading> splash_;
    QPointer<frmHelp> help_;
};

}  // namespace skav::ui
