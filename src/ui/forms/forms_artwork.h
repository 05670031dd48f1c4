#pragma once
// The pictures of the splash, About and help windows. The splash pictures come
// from the program's artwork resources (":/artwork/...") when the program
// carries them; otherwise, and for the two window backgrounds, they are drawn
// here. Everything is drawn without smoothing so that a keyed colour stays
// exact.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace skav::ui {

inline constexpr int kSplashTileWidth = 40;
inline constexpr int kSplashTileHeight = 47;
inline constexpr int kSplashLogoWidth = 379;
inline constexpr int kSplashLogoHeight = 70;
// Pixels of exactly this colour are left out when the splash logo is drawn.
inline const QColor kLogoKeyColour(255, 0, 255);

// 40 x 47, the pattern of the splash band.
QImage SplashTile();
// 379 x 70 on magenta.
QImage SplashLogo();
// The background pictures of the About and help windows' client areas.
QImage AboutBackground(QSize clientSize);
QImage HelpBackground(QSize clientSize, const QString& title);

}  // namespace skav::ui
