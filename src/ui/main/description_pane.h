#pragma once
// picDescPic: the pane below the lists. It shows, for the category or mod
// pressed last, either its picture or its text (txtDescription, which covers
// the whole pane in the description view).
//
// A picture is an entry of the pack, taken out to a file of the entry's name
// in the temporary folder, decoded, and deleted. It is taken out only when a
// different name is asked for (names compare case-sensitively, as the
// archive's do); every later render, such as after a resize, scales the
// decoded picture again. The picture is composed in a buffer of the pane's
// size and shown as one image.

#include <QImage>
#include <QPlainTextEdit>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

namespace skav::ui {

class DescriptionPane : public QWidget {
    Q_OBJECT

public:
    // Writes the entry `name` to `destination`; false when there is no such
    // entry (nothing written). May throw.
    using PictureExporter =
        std::function<bool(const std::string& name, const std::filesystem::path& destination)>;

    explicit DescriptionPane(QWidget* parent = nullptr);

    void SetPictureExporter(PictureExporter exporter) { exporter_ = std::move(exporter); }
    void SetTempFolder(std::filesystem::path folder) { tempFolder_ = std::move(folder); }

    // The picture of entries without one (picNoPicture); a grey 434 x 235
    // stand-in until one is set.
    void SetPlaceholder(const QImage& picture) { placeholder_ = picture; }
    const QImage& Placeholder() const { return placeholder_; }
    static QImage DefaultPlaceholder();

    // Shows the picture entry `entryName` (cp1252), or the placeholder for an
    // empty name, fitted into the pane. When the entry is missing or not a
    // readable image the pane keeps what it showed and Tag its old name.
    void SetPicture(const std::string& entryName);
    // The name of the picture shown; empty while the placeholder is shown.
    const std::string& Tag() const { return tag_; }
    // The decoded picture kept between calls (picShown).
    const QImage& Shown() const { return shown_; }
    // What the pane shows behind the text box: the composed picture.
    const QImage& Rendered() const { return rendered_; }

    QPlainTextEdit* txtDescription() const { return text_; }
    // Text in cp1252, CR LF line breaks.
    void SetDescription(const std::string& text);
    // Shows the text box (description view) or hides it (picture view).
    void ShowDescriptionView(bool on);
    bool DescriptionViewShown() const { return !text_->isHidden(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool LoadEntry(const std::string& name, QImage& picture) const;
    void Render();

    PictureExporter exporter_;
    std::filesystem::path tempFolder_;
    QImage placeholder_;
    QImage shown_;
    QImage rendered_;
    std::string tag_;
    QPlainTextEdit* text_;
};

}  // namespace skav::ui
