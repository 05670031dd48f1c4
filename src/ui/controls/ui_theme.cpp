#include "ui/controls/ui_theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <map>

namespace skav::ui {

namespace {

// Wine's own free versions of the Windows fonts (Debian package fonts-wine).
// Its "tahomabd.ttf" is left out: it carries the regular outlines with wider
// advances, so bold text came out as spaced-out regular text. Without it the
// bold of Tahoma is drawn by emboldening the regular outlines.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";
constexpr const char* kWineFonts[] = {"tahoma.ttf", "marlett.ttf"};

bool g_fontsLoaded = false;
bool g_hasMarlett = false;

struct SysRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// System colour indices in the order the Windows API numbers them, answered
// by the palette roles a Windows style fills from the same system colours.
bool RoleOfIndex(int index, SysRole& out) {
    constexpr QPalette::ColorGroup A = QPalette::Active;
    static const SysRole kRoles[] = {
        {A, QPalette::Midlight},               // 0 scroll bar
        {A, QPalette::Dark},                   // 1 desktop
        {A, QPalette::Highlight},              // 2 active caption
        {A, QPalette::Mid},                    // 3 inactive caption
        {A, QPalette::Window},                 // 4 menu
        {A, QPalette::Base},                   // 5 window
        {A, QPalette::Shadow},                 // 6 window frame
        {A, QPalette::WindowText},             // 7 menu text
        {A, QPalette::Text},                   // 8 window text
        {A, QPalette::HighlightedText},        // 9 caption text
        {A, QPalette::Button},                 // 10 active border
        {A, QPalette::Button},                 // 11 inactive border
        {A, QPalette::Mid},                    // 12 application workspace
        {A, QPalette::Highlight},              // 13 highlight
        {A, QPalette::HighlightedText},        // 14 highlight text
        {A, QPalette::Button},                 // 15 button face
        {A, QPalette::Dark},                   // 16 button shadow
        {QPalette::Disabled, QPalette::Text},  // 17 grey text
        {A, QPalette::ButtonText},             // 18 button text
        {A, QPalette::WindowText},             // 19 inactive caption text
        {A, QPalette::Light},                  // 20 button highlight
        {A, QPalette::Shadow},                 // 21 3D dark shadow
        {A, QPalette::Midlight},               // 22 3D light
        {A, QPalette::ToolTipText},            // 23 info text
        {A, QPalette::ToolTipBase},            // 24 info background
        {A, QPalette::NoRole},                 // 25 unused
        {A, QPalette::Link},                   // 26 hot light
        {A, QPalette::Highlight},              // 27 gradient active caption
        {A, QPalette::Mid},                    // 28 gradient inactive caption
        {A, QPalette::Highlight},              // 29 menu highlight
        {A, QPalette::Window},                 // 30 menu bar
    };
    if (index < 0 || index >= static_cast<int>(std::size(kRoles)) ||
        kRoles[index].role == QPalette::NoRole) {
        return false;
    }
    out = kRoles[index];
    return true;
}

int MiddleChannel(int a, int b, double percent) {
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    return std::clamp(RoundHalfEven(lo + (hi - lo) * percent / 100.0), 0, 255);
}

}  // namespace

int RoundHalfEven(double x) {
    const double floor = std::floor(x);
    const double frac = x - floor;
    auto r = static_cast<long long>(floor);
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0)) {
        ++r;
    }
    return static_cast<int>(r);
}

QColor SysColor(int index) {
    SysRole r{};
    if (!RoleOfIndex(index, r)) {
        return QColor(0, 0, 0);
    }
    return QGuiApplication::palette().color(r.group, r.role);
}

OleColor ResolveColor(OleColor color) {
    if (color < 0) {
        return ToOleColor(
            SysColor(static_cast<int>(static_cast<std::uint32_t>(color) & 0x7FFFFFFFu)));
    }
    return color & 0x00FFFFFF;
}

QColor ToQColor(OleColor color) {
    const OleColor c = ResolveColor(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

OleColor ToOleColor(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

OleColor CalcMiddleColor(OleColor color1, OleColor color2, double percent) {
    const OleColor a = ResolveColor(color1);
    const OleColor b = ResolveColor(color2);
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        result |= MiddleChannel((a >> shift) & 0xFF, (b >> shift) & 0xFF, percent) << shift;
    }
    return result;
}

void LoadThemeFonts() {
    if (g_fontsLoaded) {
        return;
    }
    g_fontsLoaded = true;
    for (const char* name : kWineFonts) {
        const int id =
            QFontDatabase::addApplicationFont(QString::fromLatin1(kWineFontDir) + '/' + name);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains("Marlett")) {
            g_hasMarlett = true;
        }
    }
    g_hasMarlett = g_hasMarlett || QFontDatabase::families().contains("Marlett");
    // Used only where the named family is not installed.
    QFont::insertSubstitution("Tahoma", "DejaVu Sans");
    QFont::insertSubstitution("Lucida Console", "DejaVu Sans Mono");
}

bool HasMarlett() {
    LoadThemeFonts();
    return g_hasMarlett;
}

QFont ThemeFont(const QString& family, double points, bool bold) {
    LoadThemeFonts();
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    font.setBold(bold);
    // Grayscale smoothing, whatever the screen's subpixel order: coloured
    // fringes would show on the tinted backgrounds. Without smoothing the
    // bitmap strikes of the Wine fonts are used, and Tahoma's bold comes out
    // as the regular face.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    // Full hinting would round every smoothed advance up to whole pixels and
    // space the letters apart; vertical hinting keeps the lines crisp.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

bool HasBoldOutlines(const QString& family) {
    LoadThemeFonts();
    static std::map<QString, bool> known;
    if (const auto it = known.find(family); it != known.end()) {
        return it->second;
    }
    bool bold = false;
    const QStringList styles = QFontDatabase::styles(family);
    if (QFontDatabase::families().contains(family) &&
        std::any_of(styles.begin(), styles.end(), [&family](const QString& style) {
            return QFontDatabase::weight(family, style) >= QFont::Bold;
        })) {
        // The ink of a sample line in both faces, unsmoothed and unhinted at a
        // size where bitmap strikes play no part.
        const auto ink = [&family](bool heavy) {
            QFont font(family);
            font.setPixelSize(32);
            font.setBold(heavy);
            font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
            QImage image(640, 48, QImage::Format_Grayscale8);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(4, 36, QStringLiteral("Hinweise und Dank"));
            p.end();
            long n = 0;
            for (int y = 0; y < image.height(); ++y) {
                const uchar* row = image.constScanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    n += row[x] < 128 ? 1 : 0;
                }
            }
            return n;
        };
        const long regular = ink(false);
        bold = regular > 0 && ink(true) * 100 >= regular * 125;
    }
    known.emplace(family, bold);
    return bold;
}

QFont BoldThemeFont(const QString& family, double points) {
    QFont font = ThemeFont(family, points, true);
    for (const QString& candidate :
         {family, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}) {
        if (HasBoldOutlines(candidate)) {
            font.setFamily(candidate);
            return font;
        }
    }
    return font;
}

double FontPoints(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / 96.0 : font.pointSizeF();
}

bool IsMarlett(const QFont& font) {
    return font.family().compare("Marlett", Qt::CaseInsensitive) == 0;
}

QPainterPath MarlettSymbolPath(QChar symbol, const QRectF& cell) {
    // Shapes on a unit square, close to the glyphs of the Windows font.
    const auto at = [&cell](double x, double y) {
        return QPointF(cell.left() + x * cell.width(), cell.top() + y * cell.height());
    };
    QPainterPath path;
    switch (symbol.unicode()) {
        case 'a': {
            const QPolygonF check{at(0.23, 0.45), at(0.38, 0.60), at(0.73, 0.25),
                                  at(0.73, 0.42), at(0.38, 0.77), at(0.23, 0.62)};
            path.addPolygon(check);
            path.closeSubpath();
            break;
        }
        case 'r': {
            QPainterPath lines;
            lines.moveTo(at(0.27, 0.27));
            lines.lineTo(at(0.73, 0.73));
            lines.moveTo(at(0.73, 0.27));
            lines.lineTo(at(0.27, 0.73));
            QPainterPathStroker stroker;
            stroker.setWidth(cell.width() * 0.13);
            stroker.setCapStyle(Qt::FlatCap);
            path = stroker.createStroke(lines).simplified();
            break;
        }
        case '0':
            path.addRect(QRectF(at(0.23, 0.70), at(0.62, 0.81)));
            break;
        default:
            break;
    }
    return path;
}

namespace {

bool DrawsMarlettAsPaths(const QFont& font) {
    return IsMarlett(font) && !HasMarlett();
}

double EmSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height();
}

}  // namespace

QSizeF TextSize(const QFont& font, const QString& text, bool mnemonic) {
    const QFontMetricsF metrics(font);
    if (DrawsMarlettAsPaths(font)) {
        return QSizeF(EmSize(font) * text.size(), metrics.height());
    }
    const int flags = Qt::TextSingleLine | (mnemonic ? Qt::TextShowMnemonic : 0);
    return QSizeF(metrics.size(flags, text).width(), metrics.height());
}

void DrawText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
              const QColor& color, bool mnemonic) {
    if (DrawsMarlettAsPaths(font)) {
        const double em = EmSize(font);
        const double height = QFontMetricsF(font).height();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QRectF cell(topLeft.x() + em * i, topLeft.y() + (height - em) / 2, em, em);
            painter.fillPath(MarlettSymbolPath(text[i], cell), color);
        }
        return;
    }
    painter.setFont(font);
    painter.setPen(color);
    if (mnemonic) {
        const QSizeF size = TextSize(font, text, true);
        painter.drawText(QRectF(topLeft, size + QSizeF(1, 1)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         text);
        return;
    }
    // The windows place text by its cell's top; Qt draws on the baseline.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
}

void DrawDottedFocusRect(QPainter& p, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    QPolygon dots;
    const auto dot = [&dots, &r](int x, int y) {
        if (((x - r.left()) + (y - r.top())) % 2 == 0) {
            dots << QPoint(x, y);
        }
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        if (r.bottom() != r.top()) {
            dot(x, r.bottom());
        }
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left()) {
            dot(r.right(), y);
        }
    }
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 0));
    p.drawPoints(dots);
    p.restore();
}

}  // namespace skav::ui
