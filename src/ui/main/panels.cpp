/*
 * Builds two panels at fixed pixel positions and the container that stacks them, and paints the
 * parts that differ from plain Qt widgets. Small helpers create the labels, buttons and bars with
 * the panel as parent, so Qt deletes them along with it. A panel's picture lies beneath its
 * controls because a parent paints before its children. The container creates both panels once and
 * afterwards only changes their stacking order.
 */
#include "ui/main/panels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "ui/main/window_layout.h"
#include "ui/main/window_style.h"

namespace skav::ui {

namespace {

// adjustSize comes after StyleLabel so that the measured size takes in any font set there.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, bool underline = false) {
    auto* label = new QLabel(text, parent);
    StyleLabel(label, 0xFFFFFF, underline);
    label->adjustSize();
    label->move(x, y);
    return label;
}

FlatButton* MakeButton(QWidget* parent, const QString& caption, const QRect& place) {
    auto* button = new FlatButton(parent);
    StyleFlatButton(button, caption, kPanelBackground);
    button->setGeometry(place);
    return button;
}

ProgressBar* MakeBar(QWidget* parent, const QRect& place) {
    auto* bar = new ProgressBar(parent);
    bar->setGeometry(place);
    bar->SetTextFont(WindowFont());
    return bar;
}

}  // namespace

MusicCheckBox::MusicCheckBox(QWidget* parent) : QCheckBox(parent) {
    setTristate(true);
    ShowValue(0);
}

void MusicCheckBox::ShowValue(int value) {
    // Values other than 0 and 2 show as ticked, so 1 and 3 look the same.
    setCheckState(value == 0 ? Qt::Unchecked : (value == 2 ? Qt::PartiallyChecked : Qt::Checked));
}

void MusicCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kMusicBoxBackground));
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const QRect label = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    // Narrows the option to the indicator; with the full rectangle the style would draw the tick
    // box across the whole widget.
    option.rect = box;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, this);
    const QColor caption = isEnabled() ? QColor(Qt::white) : SysColor(17);
    const double top = (height() - TextSize(font(), text()).height()) / 2.0;
    // QRect::right() is the last pixel inside: an indicator 13 wide at 0 gives 12 + 3 = 15,
    // leaving two clear pixels before the caption, even if the style's contents rectangle starts
    // further left.
    DrawText(p, QPointF(std::max(label.left(), box.right() + 3), top), text(), font(), caption);
    if (hasFocus()) {
        DrawDottedFocusRect(p, rect());
    }
}

// A null image removes the picture: paintEvent then draws nothing.
void PicturePanel::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull()) {
        p.drawImage(0, 0, picture_);
    }
}

SettingsPanel::SettingsPanel(QWidget* parent) : PicturePanel(parent) {
    setGeometry(0, 0, kPanelWidth, kPanelHeight);
    lblSAInstallDir =
        MakeLabel(this, QString::fromUtf8("GTA San Andreas Installationsverzeichnis:"), 6, 6, true);
    txtSAInstallDir = new QLineEdit(this);
    txtSAInstallDir->setGeometry(6, 22, 288, 19);
    txtSAInstallDir->setFont(WindowFont());
    txtSAInstallDir->setTextMargins(1, 0, 1, 0);
    cmdSelectSAInstallDir = MakeButton(this, QStringLiteral("..."), QRect(299, 22, 19, 19));
    lblMusik = MakeLabel(this, QStringLiteral("Musik abspielen:"), 6, 46, true);
    chkMusik = new MusicCheckBox(this);
    chkMusik->setGeometry(90, 46, 49, 13);
    chkMusik->setText(QStringLiteral("Nein"));
    chkMusik->setFont(WindowFont());
    FillBackground(chkMusik, kMusicBoxBackground);
    // The palette is read after FillBackground, so setting it back keeps whatever that call
    // changed in it.
    QPalette pal = chkMusik->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    chkMusik->setPalette(pal);
    cmdOtherModPack =
        MakeButton(this, QString::fromUtf8("Modpack öffnen..."), QRect(223, 45, 95, 15));
    cmdOK = MakeButton(this, QStringLiteral("Ok"), QRect(140, 68, 45, 15));
    cmdUndo = MakeButton(this, QString::fromUtf8("Rückgängig"), QRect(223, 68, 95, 15));
    cmdPreview = MakeButton(this, QStringLiteral("Vorschau ..."), QRect(6, 68, 95, 15));
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    cmdHistory = MakeButton(this, QStringLiteral("Verlauf ..."), QRect(145, 45, 73, 15));
    cmdHistory->setObjectName(QStringLiteral("cmdHistory"));
}

InstallPanel::InstallPanel(QWidget* parent) : PicturePanel(parent) {
    setGeometry(0, 0, kPanelWidth, kPanelHeight);
    lblFortschrittCaption =
        MakeLabel(this, QStringLiteral("Installationsfortschritt:"), 8, 6, true);
    lblFortschrittStatus = MakeLabel(this, QStringLiteral("Status:"), 8, 24);
    lblStatus = MakeLabel(this, QStringLiteral("#"), 106, 24);
    // Replaces the size measured for "#", which would cut off longer texts; the label now ends at
    // 321, level with the bars.
    lblStatus->setGeometry(106, 24, 215, 13);
    lblFortschrittMod = MakeLabel(this, QStringLiteral("Fortschritt Mod:"), 8, 44);
    pBarFortschrittMod = MakeBar(this, QRect(106, 44, 215, 15));
    lblFortschritt = MakeLabel(this, QStringLiteral("Fortschritt Gesamt:"), 8, 65);
    pBarFortschritt = MakeBar(this, QRect(106, 65, 215, 15));
    cmdCancel = MakeButton(this, QStringLiteral("Abbrechen"), QRect(246, 5, 75, 15));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // An explicitly hidden child stays hidden when its panel is shown, so the button needs a show
    // of its own.
    cmdCancel->hide();
}

PanelContainer::PanelContainer(QWidget* parent) : QWidget(parent) {
    resize(kPanelWidth, 95);
    FillBackground(this, kPanelBackground);
    // Of overlapping siblings the one created last lies on top, so settings_ covers install_ from
    // the start and front_ is right without a raise.
    install_ = new InstallPanel(this);
    settings_ = new SettingsPanel(this);
    front_ = settings_;
    setVisible(false);
}

// front_ records only raises made here; calling raise() on a panel directly would leave it out of
// date.
void PanelContainer::BringToFront(QWidget* panel) {
    panel->raise();
    front_ = panel;
}

}  // namespace skav::ui
