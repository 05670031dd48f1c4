#pragma once
// The two tab-like buttons above the description pane, "Bild" (picture
// view) and "Beschreibung" (description view). The button of the active view
// is held in its pressed look: its automatic looks are off, so hover and
// release leave it alone, while the other one behaves as a normal button.

#include <QObject>
#include <functional>

#include "ui/controls/flat_button.h"

namespace skav::ui {

class DescriptionPane;

class ViewButtons : public QObject {
    Q_OBJECT

public:
    // Creates cmdPicture and cmdDescription as children of `parent` (the
    // window places them). Both switch `pane`'s view.
    ViewButtons(QWidget* parent, DescriptionPane* pane, std::function<void()> playClick);

    FlatButton* cmdPicture() const { return picture_; }
    FlatButton* cmdDescription() const { return description_; }

    // The buttons' press handling; each plays the click first.
    void PressPicture();
    void PressDescription();

private:
    void Switch(FlatButton* active, FlatButton* other, bool descriptionView);

    DescriptionPane* pane_;
    std::function<void()> playClick_;
    FlatButton* picture_;
    FlatButton* description_;
};

}  // namespace skav::ui
