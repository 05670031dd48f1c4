/*
 * Builds and runs the about window: a border with artwork, a band of credit buttons and a band
 * with the notice. Open creates, centres and activates it; the constructor lays out the children
 * once at fixed places, and paintEvent draws the border and background behind them. A credit click
 * passes siteUrl_ through IsPageAddress before OpenPage gets it. A left press, Escape or a loss of
 * activation calls close(), which also destroys the object because of WA_DeleteOnClose.
 */
#include "ui/forms/about_window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <utility>

#include "core/platform/shell.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/ui_theme.h"
#include "ui/forms/form_look.h"
#include "ui/forms/forms_artwork.h"

namespace skav::ui {

namespace {

// Fills the window beneath the border and artwork; read as &H00BBGGRR it is red 88, green 8F, blue
// A4.
constexpr OleColor kBackColour = 0x00A48F88;
// The skin's dark blue-grey (the selected list row's): white and light text on
// it reads at a contrast of about 8 : 1, where the light &H00B5A59F gave 2.5.
constexpr OleColor kBandColour = 0x005C5248;
constexpr OleColor kBandTextColour = 0x00E4DFDC;
// Lines of the notice apart by 1.3 times the font's height, as body text is
// set, rather than the face's own tight line spacing.
constexpr int kNoticeLineHeight = 130;

// The notice's paragraphs (apart by an empty line) as rich text.
QString NoticeHtml(const QString& text) {
    QString html;
    // Only an empty line written as two CR LF pairs starts a new paragraph; text without one
    // becomes a single paragraph.
    for (const QString& paragraph : text.split(QStringLiteral("\r\n\r\n"))) {
        // arg() works on the template alone, before the text is joined on, so a percent sign in
        // the notice stays as it is; "%1%" becomes "130%". Escaping keeps angle brackets and
        // ampersands in the text from being read as markup.
        html += QStringLiteral("<p style=\"line-height:%1%; margin:0 0 1em 0\">")
                    .arg(kNoticeLineHeight) +
                paragraph.toHtmlEscaped() + QStringLiteral("</p>");
    }
    return html;
}

// A band of the window: a plain coloured box; presses on it are presses on
// the window.
QWidget* MakeBand(QWidget* parent, const QRect& place) {
    auto* band = new QWidget(parent);
    band->setGeometry(place);
    // A plain child widget paints no background unless this is set; without it the artwork would
    // show through and the Window colour below would have no effect.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, ToQColor(kBandColour));
    band->setPalette(pal);
    return band;
}

// One credit button. The caption is UTF-8, since one of them has an umlaut, and is read with
// fromUtf8; the row's position is the index that Credit() takes.
struct CreditPlace {
    const char* caption;
    QRect place;  // in picTop
};
// Projektleitung has one button, Programmierung two.
const CreditPlace kCredits[AboutWindow::kCreditCount] = {
    {"Projektteam", QRect(99, 5, 66, 16)},
    {"Kern", QRect(99, 23, 45, 16)},
    {"Oberfläche", QRect(150, 23, 66, 16)},
};

}  // namespace

bool IsPageAddress(const QString& url) {
    // Strict parsing refuses malformed text instead of repairing it. A bare file name has no
    // scheme and so fails the last test.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid()) {
        return false;
    }
    // A file URL usually has an empty host, so it is judged by its path, where a web address is
    // judged by its host.
    if (scheme == "file") {
        return !parsed.path().isEmpty();
    }
    return (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

QString AboutWindow::NoticeHeading() {
    return QStringLiteral("Hinweise und Dank");
}

QString AboutWindow::NoticeText() {
    // The CR LF pairs between paragraphs are what NoticeHtml splits at, here into four paragraphs.
    // The label that shows them has a fixed size of 541 x 301 pixels, so a longer text would be
    // cut off.
    return QStringLiteral(
        "SKAV ist Freeware. Du darfst das Programm kostenlos benutzen und unverändert "
        "weitergeben; verkaufen darfst du es nicht. Du benutzt es auf eigene Gefahr: "
        "Sichere deinen Spielordner, bevor du Mods installierst.\r\n"
        "\r\n"
        "Dieses Programm und die Mods, die es installiert, wurden weder von Rockstar Games "
        "noch von Take-Two Interactive hergestellt, geprüft oder unterstützt. Bitte wende "
        "dich mit Fragen dazu nicht an sie, sondern an den Hilfe-Chat.\r\n"
        "\r\n"
        "Rockstar Games, Grand Theft Auto, GTA und GTA San Andreas sind Marken oder "
        "eingetragene Marken von Take-Two Interactive Software, Inc. Alle anderen Marken "
        "gehören ihren jeweiligen Inhabern.\r\n"
        "\r\n"
        "Dank an: die Autorinnen und Autoren der Mods in den Modpacks; zlib von Jean-loup "
        "Gailly und Mark Adler; das Qt-Projekt; libopenmpt und SDL für Musik und Klang; "
        "das Wine-Projekt für die freien Schriften Tahoma und Marlett; ngIRCd, mit dem "
        "der Hilfe-Chat getestet wird; und allen, die im Chat anderen weiterhelfen.");
}

AboutWindow::AboutWindow(QString siteUrl, QWidget* owner)
    : QWidget(owner, kToolFlags), siteUrl_(std::move(siteUrl)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Trelvo // mod-pack installer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    // The area inside the border. The artwork is made in this size, and paintEvent draws it at the
    // same kDialogFrame offset, which keeps it lined up with the children.
    const QRect client = rect().adjusted(kDialogFrame, kDialogFrame, -kDialogFrame, -kDialogFrame);
    background_ = AboutBackground(client.size());
    // A click reads OpenPage afresh, so a caller can replace it at any time after construction.
    OpenPage = [](const std::string& url) { return ShellOpen(url); };

    // The child widgets sit in client coordinates.
    const QPoint origin = client.topLeft();
    lblVEXA_ = AddLabel(this, QStringLiteral("// Trelvo mod-pack installer (SKAV)"),
                        origin + QPoint(48, 3), ThemeFont(QStringLiteral("Tahoma"), 14.25),
                        QColor(Qt::white));

    picTop_ = MakeBand(this, QRect(origin + QPoint(48, 36), QSize(563, 46)));
    picTop_->setObjectName(QStringLiteral("picTop"));
    const QFont small = ThemeFont(QStringLiteral("Tahoma"), 8.25);
    AddLabel(picTop_, QStringLiteral("Projektleitung:"), QPoint(9, 6), small,
             ToQColor(kBandTextColour));
    AddLabel(picTop_, QStringLiteral("Programmierung:"), QPoint(9, 24), small,
             ToQColor(kBandTextColour));
    for (int i = 0; i < kCreditCount; ++i) {
        auto* button = new FlatButton(picTop_);
        ApplyFormButtonLook(*button);
        button->SetCaption(QString::fromUtf8(kCredits[i].caption));
        button->setGeometry(kCredits[i].place);
        // The member is used because the parameter siteUrl has been moved from and no longer holds
        // the address.
        button->setToolTip(siteUrl_);
        // The credits all open the same page, so the slot need not know which button was clicked.
        connect(button, &FlatButton::Click, this, &AboutWindow::CreditClicked);
        credits_[i] = button;
    }

    picBotom_ = MakeBand(this, QRect(origin + QPoint(48, 90), QSize(563, 331)));
    picBotom_->setObjectName(QStringLiteral("picBotom"));
    QFont heading = BoldThemeFont(QStringLiteral("Tahoma"), 9.75);
    heading.setUnderline(true);
    AddLabel(picBotom_, NoticeHeading(), QPoint(9, 6), heading, QColor(Qt::white));
    // The notice is a part of the window's surface (a press on it closes the
    // window), with the leading of body text, which a text box cannot set.
    txtNotice_ = new QLabel(picBotom_);
    txtNotice_->setObjectName(QStringLiteral("txtNotice"));
    txtNotice_->setGeometry(9, 24, 541, 301);
    txtNotice_->setFont(BoldThemeFont(QStringLiteral("Tahoma"), 8.25));
    txtNotice_->setWordWrap(true);
    txtNotice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Set outright, so that the label does not have to guess from the text whether it is HTML.
    txtNotice_->setTextFormat(Qt::RichText);
    txtNotice_->setText(NoticeHtml(NoticeText()));
    txtNotice_->setAutoFillBackground(true);
    QPalette notice = txtNotice_->palette();
    notice.setColor(QPalette::Window, ToQColor(kBandColour));
    // NoticeHtml gives the paragraphs no colour, so they take this one.
    notice.setColor(QPalette::WindowText, Qt::white);
    txtNotice_->setPalette(notice);
}

QLabel* AboutWindow::AddLabel(QWidget* parent, const QString& text, QPoint at, const QFont& font,
                              const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setContentsMargins(0, 0, 0, 0);
    label->move(at);
    // Comes after setFont, since the label's size follows from its font.
    label->adjustSize();
    return label;
}

// The pointer returned is valid only until the window closes, as the window then deletes itself.
// Placement comes before show(), so the window does not appear elsewhere first.
AboutWindow* AboutWindow::Open(QWidget* owner, const QString& siteUrl) {
    auto* about = new AboutWindow(siteUrl, owner);
    if (owner != nullptr) {
        CentreOnOwner(*about, *owner);
    } else {
        CentreOnScreen(*about);
    }
    about->show();
    about->raise();
    // Becoming active also arms the closing on focus loss in changeEvent.
    about->activateWindow();
    return about;
}

// OpenPage is tested because calling an empty std::function throws. With a refused address the
// click does nothing.
void AboutWindow::CreditClicked() {
    // Failures are ignored: the window has nothing to say about a browser.
    if (OpenPage && IsPageAddress(siteUrl_)) {
        OpenPage(siteUrl_.toStdString());
    }
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Painted from back to front: this colour stays visible only where neither the border nor the
    // artwork covers it.
    p.fillRect(rect(), ToQColor(kBackColour));
    DrawDialogFrame(p, rect());
    p.drawImage(kDialogFrame, kDialogFrame, background_);
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The deletion after close() waits for the event loop, so the object still exists while
        // this handler returns.
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    if (isActiveWindow()) {
        // A loss counts only after a gain: the first activation sets the flag, the next loss
        // closes. Without the flag, a change that arrives while the window is still inactive would
        // close it at once.
        wasActive_ = true;
    } else if (wasActive_) {
        close();
    }
}

}  // namespace skav::ui
