/*
 * Keeps a note placed just above the sliding panel by watching events of the panel container and
 * two of its panels. Each relevant event, and each SetNeeded call, ends in Follow, which works out
 * visibility and position afresh from the current state. No history is kept between calls, so
 * their order does not matter.
 */
#include "ui/main/game_folder_hint.h"

#include <QEvent>

#include "core/app/game_folder.h"
#include "ui/main/panels.h"
#include "ui/main/window_style.h"

namespace skav::ui {

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 4;

// A native path as text that may wrap after each '/' (a zero-width space).
QString Breakable(const std::filesystem::path& path) {
    // For display only: "a/b" becomes "a/", the invisible space and "b", which no longer names the
    // same file.
    QString text = QString::fromStdString(path.string());
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}

}  // namespace

GameFolderHint::GameFolderHint(QWidget* window, PanelContainer* panel,
                               const std::filesystem::path& home)
    : QLabel(window), panel_(panel) {
    setObjectName(QStringLiteral("lblGameFolderHint"));
    setText(TextFor(home));
    setWordWrap(true);
    // Keeps characters in the home path that look like markup from being read as rich text.
    setTextFormat(Qt::PlainText);
    setMargin(6);
    setFont(WindowFont());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(kMusicBoxBackground));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    hide();
    panel_->installEventFilter(this);
    // Raising one panel over the other sends the event to that panel and not to the container, so
    // both are watched as well.
    panel_->picSAInstallDir()->installEventFilter(this);
    panel_->picInstallProgrress()->installEventFilter(this);
}

QString GameFolderHint::TextFor(const std::filesystem::path& home) {
    // The game is a 32-bit program: a 64-bit Wine prefix (the default) puts
    // it under "Program Files (x86)".
    const std::filesystem::path wine =
        home / ".wine/drive_c/Program Files (x86)/Rockstar Games/GTA San Andreas";
    const std::filesystem::path steam =
        home / ".steam/steam/steamapps/common" / std::string(kGameSteamFolder);
    return QString::fromUtf8(
               "Es wurde kein GTA San Andreas gefunden. Wähle mit „...“ den Ordner, in dem "
               "gta_sa.exe liegt, und bestätige mit „Ok“. Meist ist das\n"
               "unter Wine: ") +
           Breakable(wine) + QString::fromUtf8("\nunter Steam: ") + Breakable(steam);
}

void GameFolderHint::SetNeeded(bool needed) {
    needed_ = needed;
    Follow();
}

void GameFolderHint::Follow() {
    const bool wanted =
        needed_ && panel_->isVisible() && panel_->Front() == panel_->picSAInstallDir();
    if (!wanted) {
        hide();
        return;
    }
    QWidget* window = parentWidget();
    // The height depends on how the text wraps at this width, so the width comes first. The note's
    // lower edge then stays kGap above the panel: with the panel at y 300 and a height of 80, the
    // top is 300 - 4 - 80 = 216.
    const int width = window->width() - 2 * kMargin;
    const int height = heightForWidth(width);
    setGeometry(kMargin, panel_->y() - kGap - height, width, height);
    show();
    raise();
}

// Events are only observed here and go on to the base class, so the watched widgets still handle
// them.
bool GameFolderHint::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::Resize:
            Follow();
            break;
        default:
            break;
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace skav::ui
