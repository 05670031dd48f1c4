/*
 * Decodes a pack entry into an image and composes it, fitted to the pane, in a buffer that
 * paintEvent merely copies to the screen. SetPicture is the way in: it updates the decoded picture
 * and its tag together, then Render scales that picture into the buffer. The exporter must be set
 * before an entry can be loaded. A resize moves the text box only, so the picture fits the new
 * size after the next SetPicture call.
 */
#include "ui/main/description_pane.h"

#include <QImageReader>
#include <QPainter>
#include <exception>
#include <system_error>

#include "core/platform/codepage.h"
#include "ui/controls/device_image.h"
#include "ui/controls/ui_theme.h"
#include "ui/main/list_style.h"
#include "ui/main/picture_fit.h"

namespace skav::ui {

namespace {

constexpr int kPlaceholderWidth = 434;
constexpr int kPlaceholderHeight = 235;

// An entry name becomes a file name in the temporary folder. Names that
// would reach outside it are refused.
bool IsPlainFileName(const std::string& utf8) {
    // The length 3 is needed because the set contains a NUL, at which a plain C string would end.
    // A backslash is refused as well as a slash.
    return !utf8.empty() && utf8 != "." && utf8 != ".." &&
           utf8.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

DescriptionPane::DescriptionPane(QWidget* parent)
    : QWidget(parent), placeholder_(DefaultPlaceholder()), text_(new QPlainTextEdit(this)) {
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_->setObjectName(QStringLiteral("txtDescription"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(ThemeFont(QStringLiteral("Lucida Console"), 8.25));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, ToQColor(kListBackground));
    palette.setColor(QPalette::Text, Qt::black);
    text_->setPalette(palette);
    text_->hide();
}

QImage DescriptionPane::DefaultPlaceholder() {
    QImage picture(kPlaceholderWidth, kPlaceholderHeight, QImage::Format_RGB32);
    picture.fill(QColor(160, 160, 160));
    QPainter painter(&picture);
    painter.setPen(QColor(96, 96, 96));
    painter.setFont(ThemeFont(QStringLiteral("Tahoma"), 14, true));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Kein Bild vorhanden"));
    return picture;
}

// Assigns the picture only on success, so a failure leaves the caller's image alone. The exporter
// gets the name in its original cp1252 bytes; the UTF-8 form is used only for the file name.
bool DescriptionPane::LoadEntry(const std::string& name, QImage& picture) const {
    const std::string fileName = Cp1252ToUtf8(name);
    if (!exporter_ || !IsPlainFileName(fileName)) {
        return false;
    }
    const std::filesystem::path file = tempFolder_ / std::filesystem::path(fileName);
    try {
        if (!exporter_(name, file)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    // The exported block ends in zero padding, which the image readers
    // ignore; the content decides the format.
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setDecideFormatFromContent(true);
    QImage loaded = reader.read();
    if (loaded.isNull()) {
        return false;  // the file stays until the temporary folder is emptied
    }
    // The picture is already in memory here, so a file that cannot be deleted does not count as a
    // failed load.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    picture = std::move(loaded);
    return true;
}

// Asking for the name already shown skips the export but still renders, which fits the kept
// picture to a changed pane size. An empty name copies the placeholder each time, so one set later
// appears on the next such call.
void DescriptionPane::SetPicture(const std::string& entryName) {
    if (entryName.empty()) {
        shown_ = placeholder_;
        tag_.clear();
    } else if (entryName != tag_) {
        QImage picture;
        if (!LoadEntry(entryName, picture)) {
            // Leaves before shown_ and tag_ change, so the two keep describing the same picture.
            return;
        }
        shown_ = std::move(picture);
        tag_ = entryName;
    }
    Render();
}

void DescriptionPane::Render() {
    const std::optional<PictureRect> fit =
        FitPicture(shown_.width(), shown_.height(), width(), height());
    if (!fit) {
        return;  // no height to measure: the pane keeps the old picture
    }
    QImage buffer = DeviceImage(*this, size());
    buffer.fill(ToQColor(kListBackground));
    // A picture fitted to zero width or height leaves just the background in the buffer.
    if (!buffer.isNull() && fit->width > 0 && fit->height > 0) {
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit->left, fit->top, fit->width, fit->height), shown_);
    }
    rendered_ = std::move(buffer);
    update();
}

void DescriptionPane::SetDescription(const std::string& text) {
    QString shown = QString::fromStdString(Cp1252ToUtf8(text));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(shown);
}

void DescriptionPane::ShowDescriptionView(bool on) {
    text_->setVisible(on);
}

void DescriptionPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills first because the buffer may be missing or, after the pane has grown, smaller than the
    // pane.
    painter.fillRect(rect(), ToQColor(kListBackground));
    if (!rendered_.isNull()) {
        painter.drawImage(0, 0, rendered_);
    }
}

void DescriptionPane::resizeEvent(QResizeEvent*) {
    text_->setGeometry(rect());
}

}  // namespace skav::ui
