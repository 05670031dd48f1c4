/*
 * Writes a pack's HTML text to a scratch file and shows it in a text browser that accepts that
 * file as its one resource. ShowPackHtml writes the file and calls Navigate, Qt then asks
 * loadResource for the content, and clicked links arrive in OnAnchor.
 */
#include "ui/main/html_header.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "core/modpack/mod_pack.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "ui/controls/ui_theme.h"

namespace skav::ui {

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("html"));
    // With link opening off, a click only emits anchorClicked and does not replace the page.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The page's text is smoothed in grayscale like the window's own, so its
    // bold headings come out bold.
    document()->setDefaultFont(ThemeFont(QStringLiteral("Tahoma"), 8.25));
    OpenExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::OnAnchor);
    hide();
}

void HtmlView::Navigate(const std::filesystem::path& file) {
    // Must be set before the load below, since loadResource runs during it and compares the
    // requested file with page_.
    page_ = file;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    if (source() == url) {
        reload();  // the same file name, rewritten by the next pack
    } else {
        setSource(url, QTextDocument::HtmlResource);
    }
}

// Images, style sheets and other files a page names get an empty result, as does a page that
// cannot be read.
QVariant HtmlView::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::HtmlResource || !name.isLocalFile() || page_.empty() ||
        std::filesystem::path(name.toLocalFile().toStdString()) != page_) {
        return {};
    }
    try {
        return QString::fromStdString(Cp1252ToUtf8(ReadFileBytes(page_)));
    } catch (const std::exception&) {
        return {};
    }
}

void HtmlView::OnAnchor(const QUrl& url) {
    if (url.scheme().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    const QString scheme = url.scheme().toLower();
    // Links with any other scheme are dropped silently, and an empty OpenExternal turns these off
    // too.
    if ((scheme == "http" || scheme == "https" || scheme == "mailto") && OpenExternal) {
        OpenExternal(url);
    }
}

void ShowPackHtml(HtmlView& html, ModPack& pack, const std::filesystem::path& tempFolder,
                  const std::function<void()>& relayout) {
    html.setVisible(!pack.HTML.empty());
    if (pack.HTML.empty()) {
        pack.HTMLHeight = 0;
        return;
    }
    // A negative height from the pack counts as 0.
    html.resize(html.width(), std::max<int>(0, pack.HTMLHeight));
    const std::filesystem::path file = tempFolder / kHtmlFileName;
    // The file has to be complete before Navigate, which reads it during the call.
    WriteScratchFile(file, pack.HTML + "\r\n");  // read back at once, removed at exit
    html.Navigate(file);
    if (relayout) {
        relayout();
    }
}

}  // namespace skav::ui
