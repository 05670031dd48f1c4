#pragma once
// picButtons: the command strip at the bottom of the main window (460 x 51)
// with the five image buttons, the site button "Trelvo" and the About line.

#include <QLabel>
#include <QWidget>

#include "ui/controls/kite_btn.h"
#include "ui/controls/ng_btn.h"

namespace skav::ui {

class CommandStrip : public QWidget {
    Q_OBJECT

public:
    explicit CommandStrip(QWidget* parent = nullptr);

    ngBtn* cmdInstall;
    ngBtn* cmdOptions;
    ngBtn* cmdHelp;
    ngBtn* cmdAbout;
    ngBtn* cmdExit;
    kiteBtn* cmdSiteLink;
    QLabel* lblAbout;

    // The product line of lblAbout.
    static QString AboutText();
};

}  // namespace skav::ui
