#pragma once
// The window artwork compiled into the program (drawn by tools/artwork at
// build time at one and two device pixels per pixel, resource prefix
// "/artwork"). A missing picture comes back as a null image, never as an
// error.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "ui/controls/ui_theme.h"

namespace skav::ui::artwork {

// ":/artwork/" + name, at the application's device pixel ratio: on a denser
// screen its "@2x" picture, marked with the ratio (so drawn at the logical
// size of the plain one).
QImage Load(const QString& name);
QImage Load(const QString& name, qreal devicePixelRatio);

// `picture` with every pixel of `key` made transparent (a transparent block
// transfer's key colour).
QImage Keyed(const QImage& picture, OleColor key);

QImage TitleTile();   // 40 x 47
QImage Logo();        // 375 x 38, on magenta
QImage SplashLogo();  // 379 x 70, on magenta
QImage NoPicture();   // 434 x 235
QImage SettingsPanelBack();
QImage InstallPanelBack();
QIcon ProgramIcon();

// The command buttons: "install", "options", "help", "about", "exit"; looks
// "up", "over", "down".
QPixmap CommandButton(const QString& name, const QString& look);

}  // namespace skav::ui::artwork
