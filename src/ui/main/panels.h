#pragma once
// The panel container picPanel and its two panels of the same size, one in
// front of the other: the settings panel (game folder, music switch, another
// pack, undo, Ok) and the install-progress panel (status text and two bars).
// The panels only hold and place their controls; the window handles their
// events.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "ui/controls/flat_button.h"
#include "ui/controls/progress_bar.h"

namespace skav::ui {

// chkMusik: shows the music switch's value (0 clear, 1 ticked, 2 greyed) and
// reports clicks; the switch, not the box, decides the next value. It paints
// its own background (&H005C5248) and white caption, whatever the style does
// with the palette; only the tick box comes from the style.
class MusicCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit MusicCheckBox(QWidget* parent = nullptr);
    void ShowValue(int value);

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
};

// A panel with a background picture painted under its controls.
class PicturePanel : public QWidget {
    Q_OBJECT

public:
    explicit PicturePanel(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// picSAInstallDir.
class SettingsPanel : public PicturePanel {
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    QLabel* lblSAInstallDir;
    QLineEdit* txtSAInstallDir;
    FlatButton* cmdSelectSAInstallDir;
    QLabel* lblMusik;
    MusicCheckBox* chkMusik;
    FlatButton* cmdOtherModPack;
    FlatButton* cmdOK;
    FlatButton* cmdUndo;     // "Rückgängig": undoes the last install run
    FlatButton* cmdPreview;  // "Vorschau ...": what installing the ticked mods would do
    FlatButton* cmdHistory;  // "Verlauf ...": the runs of the game folder, undo of any
};

// picInstallProgrress.
class InstallPanel : public PicturePanel {
    Q_OBJECT

public:
    explicit InstallPanel(QWidget* parent = nullptr);

    QLabel* lblFortschrittCaption;
    QLabel* lblFortschrittStatus;
    QLabel* lblStatus;  // initially "#"
    QLabel* lblFortschrittMod;
    ProgressBar* pBarFortschrittMod;
    QLabel* lblFortschritt;
    ProgressBar* pBarFortschritt;
    FlatButton* cmdCancel;  // "Abbrechen": shown while a plan or an install runs
};

// picPanel: 330 x 95 as designed (the window gives it the panels' 90 at
// start-up), background &H00A48F88, hidden below the window until a slide.
class PanelContainer : public QWidget {
    Q_OBJECT

public:
    explicit PanelContainer(QWidget* parent = nullptr);

    SettingsPanel* picSAInstallDir() const { return settings_; }
    InstallPanel* picInstallProgrress() const { return install_; }
    // Which panel is in front.
    QWidget* Front() const { return front_; }
    void BringToFront(QWidget* panel);

private:
    SettingsPanel* settings_;
    InstallPanel* install_;
    QWidget* front_;
};

}  // namespace skav::ui
