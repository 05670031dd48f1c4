#pragma once
// picButtons: the command strip at the bottom of the main window (460 x 51)
// with the five image buttons, the site button "Trelvo" and the About line.

#include <QLabel>
#include <QWidget>

#include "ui/controls/flat_button.h"
#include "ui/controls/picture_button.h"

namespace skav::ui {

class CommandStrip : public QWidget {
    Q_OBJECT

public:
    explicit CommandStrip(QWidget* parent = nullptr);

    PictureButton* cmdInstall;
    PictureButton* cmdOptions;
    PictureButton* cmdHelp;
    PictureButton* cmdAbout;
    PictureButton* cmdExit;
    FlatButton* cmdSiteLink;
    QLabel* lblAbout;

    // The product line of lblAbout.
    static QString AboutText();
};

}  // namespace skav::ui
