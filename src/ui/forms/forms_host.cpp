#include "ui/forms/forms_host.h"

namespace skav::ui {

FormsHost::~FormsHost() {
    CloseSplash();
}

void FormsHost::ShowSplash(QWidget* owner) {
    if (splash_.isNull()) {
        splash_ = new frmLoading(owner);
    }
    splash_->ShowSplash(owner);
}

void FormsHost::CloseSplash() {
    // Deleted at once rather than later, so that a ShowSplash right after
    // never finds the closing window.
    delete splash_.data();
}

frmAbout* FormsHost::OpenAbout(QWidget* owner, const QString& siteUrl) {
    return frmAbout::Open(owner, siteUrl);
}

frmHelp* FormsHost::OpenHelp(QWidget* owner, const chat::ChatServerAddress& server) {
    return frmHelp::ShowOrRaise(help_, server, owner);
}

}  // namespace skav::ui
