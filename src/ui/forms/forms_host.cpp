#include "ui/forms/forms_host.h"

namespace skav::ui {

FormsHost::~FormsHost() {
    CloseSplash();
}

void FormsHost::ShowSplash(QWidget* owner) {
    if (splash_.isNull()) {
        splash_ = new LoadingWindow(owner);
    }
    splash_->ShowSplash(owner);
}

void FormsHost::CloseSplash() {
    // Deleted at once rather than later, so that a ShowSplash right after
    // never finds the closing window.
    delete splash_.data();
}

AboutWindow* FormsHost::OpenAbout(QWidget* owner, const QString& siteUrl) {
    return AboutWindow::Open(owner, siteUrl);
}

HelpWindow* FormsHost::OpenHelp(QWidget* owner, const chat::ChatServerAddress& server) {
    return HelpWindow::ShowOrRaise(help_, server, owner);
}

}  // namespace skav::ui
