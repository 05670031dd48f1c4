// Draws the main window's artwork and writes it, with the resource list that
// compiles it into the program, to one folder:
//
//   gen_artwork OUT_DIR
//
//   title_tile.png     40 x 47  the title band's tile: dark blue-grey, fine diagonal stripes
//   logo.png          375 x 38  the window's logo on magenta (&HFF00FF, the transparent colour)
//   splash_logo.png   379 x 70  the splash window's logo, likewise on magenta
//   no_picture.png    434 x 235 the picture of entries without one
//   cmd_<name>_<look>.png        the five command buttons (86 x 32), looks up, over and down
//   panel_settings.png, panel_install.png   330 x 90 panel backgrounds
//   icon.png           64 x 64  the program's window icon
//   hicolor/<N>x<N>/apps/skav.png  that icon at 16 to 256 pixels for the desktop
//                                  (installed, not in the resource list)
//   artwork.qrc                  the list for rcc, prefix "/artwork"
//
// Each picture is also drawn at twice the size as "<name>@2x.png", for
// screens of two device pixels per pixel: Qt picks that file there.
//
// Logos are drawn with smoothing over a backdrop of the title band's colour and
// then cut to hard edges (a pixel is either the logo's or magenta), so no pink
// fringe shows when magenta is keyed out.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <vector>

namespace {

const QColor kMagenta(255, 0, 255);
const QColor kBandDark(0x38, 0x40, 0x4c);
constexpr int kThemeIconSizes[] = {16, 32, 48, 64, 128, 256};
const QColor kBandStripe(0x46, 0x50, 0x5e);

QString g_family = QStringLiteral("DejaVu Sans");

void LoadFont() {
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
            g_family = QFontDatabase::applicationFontFamilies(id).first();
        }
    }
}

QFont Font(int pixels, bool bold) {
    QFont f(g_family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A picture of `w` x `h` pixels drawn at `scale` device pixels per pixel.
QImage Canvas(int w, int h, int scale, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w * scale, h * scale, format);
    img.setDevicePixelRatio(scale);
    return img;
}

QImage TitleTile(int scale) {
    QImage img = Canvas(40, 47, scale);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Period 4 divides the tile's width, so the tiles join seamlessly;
            // the stripe is one pixel wide at any scale.
            const bool stripe = ((x + y) / scale) % 4 == 0;
            QColor c = stripe ? kBandStripe : kBandDark;
            // A slightly lighter top and a dark bottom edge.
            if (y < 2 * scale) {
                c = c.lighter(115);
            } else if (y >= 45 * scale) {
                c = QColor(0x22, 0x27, 0x2f);
            }
            img.setPixelColor(x, y, c);
        }
    }
    return img;
}

// Draws `paint` smoothed over the band colour, then keys every pixel the drawing
// did not cover (coverage below one half) to magenta.
template <typename Paint>
QImage KeyedLogo(int w, int h, int scale, Paint paint) {
    QImage cover = Canvas(w, h, scale, QImage::Format_ARGB32);
    cover.fill(Qt::transparent);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint(p);
    }
    QImage out = Canvas(w, h, scale);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QColor c = cover.pixelColor(x, y);
            if (c.alpha() < 128) {
                out.setPixelColor(x, y, kMagenta);
                continue;
            }
            const double a = c.alphaF();
            const auto mix = [a](int fg, int bg) {
                return static_cast<int>(fg * a + bg * (1 - a));
            };
            QColor o(mix(c.red(), kBandDark.red()), mix(c.green(), kBandDark.green()),
                     mix(c.blue(), kBandDark.blue()));
            if (o == kMagenta) {
                o.setBlue(254);
            }
            out.setPixelColor(x, y, o);
        }
    }
    return out;
}

void DrawMark(QPainter& p, const QRectF& box) {
    // A kite-shaped mark: a diamond with a notch, orange on white.
    QPainterPath kite;
    const QPointF c = box.center();
    kite.moveTo(c.x(), box.top());
    kite.lineTo(box.right(), c.y());
    kite.lineTo(c.x(), box.bottom());
    kite.lineTo(box.left(), c.y());
    kite.closeSubpath();
    p.setPen(QPen(QColor(250, 250, 250), 2));
    p.setBrush(QColor(0xe8, 0x8a, 0x2c));
    p.drawPath(kite);
    p.setPen(QPen(QColor(250, 250, 250), 2));
    p.drawLine(QPointF(box.left() + box.width() * 0.25, c.y()),
               QPointF(box.right() - box.width() * 0.25, c.y()));
}

QImage Logo(int w, int h, int big, int small, int scale) {
    return KeyedLogo(w, h, scale, [=](QPainter& p) {
        const double markSize = h - 6;
        DrawMark(p, QRectF(3, 3, markSize, markSize));
        const double textLeft = markSize + 12;
        p.setPen(QColor(245, 245, 245));
        p.setFont(Font(big, true));
        p.drawText(QRectF(textLeft, 0, w - textLeft, h * 0.68), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("SKAV"));
        p.setPen(QColor(0xe8, 0xb0, 0x70));
        p.setFont(Font(small, false));
        p.drawText(QRectF(textLeft + 1, h * 0.6, w - textLeft, h * 0.4),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trelvo mod-pack installer"));
    });
}

QImage NoPicture(int scale) {
    QImage img = Canvas(434, 235, scale);
    img.fill(QColor(0x8a, 0x8d, 0x92));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x93, 0x96, 0x9b));
    p.setFont(Font(18, true));
    for (int row = 0; row < 8; ++row) {
        for (int col = -1; col < 6; ++col) {
            p.drawText(QPointF(col * 90 + (row % 2) * 45, 22 + row * 32), QStringLiteral("SKAV"));
        }
    }
    p.setPen(QColor(0x55, 0x58, 0x5e));
    p.setBrush(QColor(0x7a, 0x7d, 0x82));
    p.drawRoundedRect(QRectF(97, 96, 240, 42), 6, 6);
    p.setPen(QColor(250, 250, 250));
    p.setFont(Font(15, true));
    p.drawText(QRectF(97, 96, 240, 42), Qt::AlignCenter, QStringLiteral("Kein Bild vorhanden"));
    return img;
}

enum class Look { kUp, kOver, kDown };

QImage CommandButton(const QString& label, Look look, int scale) {
    QImage img = Canvas(86, 32, scale);
    img.fill(QColor(0x9f, 0xa5, 0xb5));  // the window's background
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top(0x5a, 0x66, 0x7a);
    QColor bottom(0x2e, 0x35, 0x42);
    if (look == Look::kOver) {
        top = top.lighter(125);
        bottom = bottom.lighter(125);
    } else if (look == Look::kDown) {
        std::swap(top, bottom);
    }
    const QRectF face = look == Look::kDown ? QRectF(1.5, 1.5, 83, 29) : QRectF(0.5, 0.5, 83, 29);
    if (look != Look::kDown) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4a, 0x48, 0x55, 120));
        p.drawRoundedRect(face.translated(2, 2), 5, 5);
    }
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(QColor(0x1c, 0x20, 0x28), 1));
    p.drawRoundedRect(face, 5, 5);
    p.setPen(look == Look::kOver ? QColor(0xff, 0xd0, 0x90) : QColor(245, 245, 245));
    p.setFont(Font(12, true));
    p.drawText(face, Qt::AlignCenter, label);
    return img;
}

QImage Panel(const QString& mark, int scale) {
    QImage img = Canvas(330, 90, scale);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 90);
    g.setColorAt(0, QColor(0x96, 0x9e, 0xb4));
    g.setColorAt(1, QColor(0x7a, 0x80, 0x94));  // around &H00A48F88
    p.fillRect(img.rect(), g);
    p.setPen(QColor(0x8c, 0x94, 0xaa));
    for (int x = -90; x < 330; x += 6) {
        p.drawLine(x, 90, x + 90, 0);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x9a, 0xa2, 0xb8));
    p.setFont(Font(40, true));
    p.drawText(QRectF(0, 0, 322, 90), Qt::AlignRight | Qt::AlignBottom, mark);
    p.setPen(QColor(0x4a, 0x50, 0x60));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 329, 89));
    return img;
}

// The program's icon, designed on a 64-pixel grid and drawn at `size` pixels.
QImage Icon(int size = 64) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kBandDark);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    DrawMark(p, QRectF(10, 10, 44, 44));
    return img;
}

// Draws `draw(scale)` at 1 and 2 and saves "<name>.png" and "<name>@2x.png".
template <typename Draw>
bool Save(Draw draw, const QDir& dir, const QString& name, QStringList& files) {
    bool ok = true;
    for (int scale : {1, 2}) {
        const QString file = scale == 1 ? name + ".png" : name + "@2x.png";
        files << file;
        if (!draw(scale).save(dir.filePath(file), "PNG")) {
            std::fprintf(stderr, "gen_artwork: cannot write %s\n", qPrintable(dir.filePath(file)));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_artwork OUT_DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "gen_artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    LoadFont();

    QStringList files;
    bool ok = Save(TitleTile, dir, "title_tile", files);
    ok = Save([](int s) { return Logo(375, 38, 22, 10, s); }, dir, "logo", files) && ok;
    ok = Save([](int s) { return Logo(379, 70, 40, 15, s); }, dir, "splash_logo", files) && ok;
    ok = Save(NoPicture, dir, "no_picture", files) && ok;
    const std::vector<std::pair<QString, QString>> buttons = {{"install", "Installieren"},
                                                              {"options", "Optionen"},
                                                              {"help", "Hilfe"},
                                                              {"about", "Info"},
                                                              {"exit", "Beenden"}};
    const std::vector<std::pair<QString, Look>> looks = {
        {"up", Look::kUp}, {"over", Look::kOver}, {"down", Look::kDown}};
    for (const auto& [name, label] : buttons) {
        for (const auto& [lookName, look] : looks) {
            ok = Save([&](int s) { return CommandButton(label, look, s); }, dir,
                      "cmd_" + name + "_" + lookName, files) &&
                 ok;
        }
    }
    ok = Save([](int s) { return Panel(QStringLiteral("SKAV"), s); }, dir, "panel_settings",
              files) &&
         ok;
    ok = Save([](int s) { return Panel(QStringLiteral("%"), s); }, dir, "panel_install", files) &&
         ok;
    ok = Save([](int s) { return Icon(64 * s); }, dir, "icon", files) && ok;
    // The desktop's icon theme files, installed but not compiled in.
    for (const int size : kThemeIconSizes) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        const QString file = dir.filePath(folder + "/skav.png");
        if (!dir.mkpath(folder) || !Icon(size).save(file, "PNG")) {
            std::fprintf(stderr, "gen_artwork: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    }

    QFile qrc(dir.filePath("artwork.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "gen_artwork: cannot write artwork.qrc\n");
        return 1;
    }
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/artwork\">\n";
    for (const QString& f : files) {
        out << "    <file>" << f << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    return ok ? 0 : 1;
}
