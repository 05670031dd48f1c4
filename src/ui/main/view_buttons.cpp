/*
 * Builds two flat buttons with one shared look and turns a press on either into a view change of
 * the description pane. Both presses end in Switch, differing only in which button is active and
 * which view is asked for. Construction leaves both buttons in their normal look and the pane
 * untouched, so the owner has to call one of the press methods to set the starting tab.
 */
#include "ui/main/view_buttons.h"

#include "ui/main/description_pane.h"

namespace skav::ui {

namespace {

void Style(FlatButton* button, const QString& caption, int width) {
    const QFont font = ThemeFont(QStringLiteral("Tahoma"), 8.25, true);
    button->SetCaption(caption);
    button->SetFontNormal(font);
    button->SetFontMouseMove(font);
    button->SetFontMouseDown(font);
    button->SetBackColorNormal(0xB5A59F);
    button->SetBackColorMouseMove(0xE4DFDC);
    button->SetBackColorMouseDown(0xC5B8B3);
    button->SetFrameColorNormal(0x422C17);
    button->SetFrameColorMouseMove(0x37CCFF);
    button->SetFrameColorMouseDown(0xFFFFFF);
    button->SetFrameWidthNormal(1);
    button->SetFrameWidthMouseOver(1);
    button->SetFrameWidthMouseDown(1);
    button->SetForeColorNormal(0);
    button->SetForeColorMouseMove(0);
    button->SetForeColorMouseDown(0);
    // No shadow, and no room kept for one: the face covers the whole tab,
    // which leaves its caption the full 15 pixels.
    button->SetShadowVisible(false);
    button->SetShadowDistance(0);
    button->resize(width, 15);
    button->Normal(false, true);
}

}  // namespace

ViewButtons::ViewButtons(QWidget* parent, DescriptionPane* pane, std::function<void()> playClick)
    : QObject(parent),
      pane_(pane),
      playClick_(std::move(playClick)),
      picture_(new FlatButton(parent)),
      description_(new FlatButton(parent)) {
    picture_->setObjectName(QStringLiteral("cmdPicture"));
    description_->setObjectName(QStringLiteral("cmdDescription"));
    // The widths equal kPictureTabWidth and kDescriptionTabWidth, and Style's height of 15 equals
    // kTabHeight; the layout places the tabs by those constants, so both sides must change
    // together.
    Style(picture_, QStringLiteral("Bild"), 57);
    Style(description_, QStringLiteral("Beschreibung"), 89);
    connect(picture_, &FlatButton::MousDown, this, [this] { PressPicture(); });
    connect(description_, &FlatButton::MousDown, this, [this] { PressDescription(); });
}

void ViewButtons::PressPicture() {
    Switch(picture_, description_, false);
}

void ViewButtons::PressDescription() {
    Switch(description_, picture_, true);
}

void ViewButtons::Switch(FlatButton* active, FlatButton* other, bool descriptionView) {
    if (playClick_) {
        playClick_();
    }
    // The active button's automatic looks go off before it is pressed, so a later hover or release
    // cannot replace the pressed look. The other button gets them back and Normal then clears its
    // own pressed look.
    other->SetAutoDrawButton(true);
    active->SetAutoDrawButton(false);
    active->MouseDown();
    other->Normal();
    pane_->ShowDescriptionView(descriptionView);
}

}  // namespace skav::ui
