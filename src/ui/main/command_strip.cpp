/*
 * Builds the strip's controls once, at fixed pixel positions: a row of picture buttons with a flat
 * button and a text line below. The controls are public members, and no click is connected here.
 */
#include "ui/main/command_strip.h"

#include "ui/main/artwork.h"
#include "ui/main/window_layout.h"
#include "ui/main/window_style.h"

namespace skav::ui {

namespace {

constexpr int kButtonWidth = 86;
constexpr int kButtonHeight = 32;
constexpr int kButtonStep = 90;
constexpr int kFirstButtonLeft = 5;

// The index sets the place in the row: index 4 starts at 5 + 4 * 90 = 365 and ends at 451. The
// step of 90 leaves 4 pixels between buttons 86 wide.
PictureButton* MakeCommand(QWidget* parent, const char* objectName, const QString& art, int index) {
    auto* button = new PictureButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // The labels are part of the pictures.
    button->SetHasCaptionOff(false);
    button->SetHasCaptionOn(false);
    // The art name and the look form the file name, so "help" and "over" load cmd_help_over.png.
    button->SetPicMouseUpOff(artwork::CommandButton(art, QStringLiteral("up")));
    button->SetPicMouseOverOff(artwork::CommandButton(art, QStringLiteral("over")));
    button->SetPicMouseDownOff(artwork::CommandButton(art, QStringLiteral("down")));
    button->setGeometry(kFirstButtonLeft + index * kButtonStep, 1, kButtonWidth, kButtonHeight);
    return button;
}

}  // namespace

CommandStrip::CommandStrip(QWidget* parent) : QWidget(parent) {
    resize(kCommandStripWidth, kCommandStripHeight);
    cmdInstall = MakeCommand(this, "cmdInstall", QStringLiteral("install"), 0);
    cmdOptions = MakeCommand(this, "cmdOptions", QStringLiteral("options"), 1);
    cmdHelp = MakeCommand(this, "cmdHelp", QStringLiteral("help"), 2);
    cmdAbout = MakeCommand(this, "cmdAbout", QStringLiteral("about"), 3);
    cmdExit = MakeCommand(this, "cmdExit", QStringLiteral("exit"), 4);
    cmdSiteLink = new FlatButton(this);
    StyleFlatButton(cmdSiteLink, QStringLiteral("Trelvo"), kWindowBackground);
    cmdSiteLink->setGeometry(kFirstButtonLeft, 35, 60, 15);
    lblAbout = new QLabel(AboutText(), this);
    StyleLabel(lblAbout, kAboutTextColor);
    // No layout manages the label, so it has to take its size from the text itself.
    lblAbout->adjustSize();
    lblAbout->move(92, 36);
}

QString CommandStrip::AboutText() {
    return QString::fromUtf8("SKAV mod-pack installer \u00b7 Trelvo mod-packs \u00b7 2024");
}

}  // namespace skav::ui
