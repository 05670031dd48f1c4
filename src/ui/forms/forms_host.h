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
#include "ui/forms/about_window.h"
#include "ui/forms/help_window.h"
#include "ui/forms/loading_window.h"

namespace skav::ui {

class FormsHost {
public:
    FormsHost() = default;
    ~FormsHost();
    FormsHost(const FormsHost&) = delete;
    FormsHost& operator=(const FormsHost&) = delete;

    void ShowSplash(QWidget* owner);
    void CloseSplash();
    AboutWindow* OpenAbout(QWidget* owner, const QString& siteUrl);
    HelpWindow* OpenHelp(QWidget* owner, const chat::ChatServerAddress& server);

    LoadingWindow* Splash() const { return splash_.data(); }
    HelpWindow* Help() const { return help_.data(); }

private:
    QPointer<LoadingWindow> splash_;
    QPointer<HelpWindow> help_;
};

}  // namespace skav::ui
