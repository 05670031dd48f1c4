#pragma once
// The HTML header band above the lists: a pack may carry an HTML text, shown
// from the file "html.htm" in the temporary folder.
//
// Pack HTML is untrusted. The view runs no scripts (a QTextBrowser has none),
// loads nothing but that one file (no remote content, no other local files),
// and opens only http, https and mailto links, in the desktop browser.

#include <QTextBrowser>
#include <filesystem>
#include <functional>

namespace skav {
struct ModPack;
}

namespace skav::ui {

class HtmlView : public QTextBrowser {
    Q_OBJECT

public:
    explicit HtmlView(QWidget* parent = nullptr);

    // Shows `file` (cp1252 HTML).
    void Navigate(const std::filesystem::path& file);
    const std::filesystem::path& Page() const { return page_; }

    // Where a link goes; replaceable so a test can see the link without
    // starting a browser.
    std::function<void(const QUrl& url)> OpenExternal;

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void OnAnchor(const QUrl& url);

    std::filesystem::path page_;
};

// The header step of opening a pack: `html` is shown exactly when the pack has
// an HTML text; then it takes the pack's HTMLHeight, the text goes to
// "html.htm" in `tempFolder` (the text, CR LF, replacing an earlier file), the
// view shows it and `relayout` runs. Without a text HTMLHeight becomes 0.
// Throws skav::Error when the file cannot be written.
void ShowPackHtml(HtmlView& html, ModPack& pack, const std::filesystem::path& tempFolder,
                  const std::function<void()>& relayout);

inline constexpr const char* kHtmlFileName = "html.htm";

}  // namespace skav::ui
