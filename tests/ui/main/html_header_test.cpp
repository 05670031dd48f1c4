/*
 * Checks how the HTML of a pack reaches the browser at the top of the window. ShowPackHtml writes
 * the page to html.htm in the temp folder, loads it into the view, sets the view's height from the
 * pack and runs a layout callback, which the fixture counts. A pack without HTML hides the view
 * instead. The last test covers the view itself, which refuses other resources and hands only
 * certain links to OpenExternal.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <QWidget>

#include "core/error.h"
#include "core/modpack/mod_pack.h"
#include "support/temp_dir.h"
#include "ui/main/html_header.h"

namespace skav::ui {
namespace {

class HtmlHeaderTest : public ::testing::Test {
protected:
    QWidget window;
    // Owned by the window as its child. The window has to be declared first, since this
    // initializer uses it.
    HtmlView* html = new HtmlView(&window);
    test::TempDir temp;
    int layouts = 0;

    // The pack is not const, because showing it can change it: the height is set to 0 when there
    // is no HTML.
    void Show(ModPack& pack) {
        ShowPackHtml(*html, pack, temp.path(), [this] { ++layouts; });
    }
};

TEST_F(HtmlHeaderTest, PackHtmlIsWrittenAndShownWithItsHeight) {
    ModPack pack;
    pack.HTML =
        "<p>Gr\xFC\xDF"
        "e</p>\r\n<p>zwei</p>";
    pack.HTMLHeight = 120;
    Show(pack);
    EXPECT_FALSE(html->isHidden());
    EXPECT_EQ(html->height(), 120);
    // The file holds the pack's bytes unconverted plus a final line break, so the view has to
    // decode them as cp1252 to show the umlauts.
    EXPECT_EQ(test::ReadFile(temp / "html.htm"), pack.HTML + "\r\n");
    EXPECT_TRUE(html->toPlainText().contains(QString::fromUtf8("Grüße")));
    EXPECT_EQ(layouts, 1);

    // The next pack replaces the file and the page.
    pack.HTML = "<p>neu</p>";
    Show(pack);
    EXPECT_EQ(html->toPlainText().trimmed(), "neu");
}

TEST_F(HtmlHeaderTest, HtmlWithoutHeightIsShownWithNoHeight) {
    ModPack pack;
    pack.HTML = "<p>x</p>";
    Show(pack);
    EXPECT_FALSE(html->isHidden());
    EXPECT_EQ(html->height(), 0);
}

TEST_F(HtmlHeaderTest, EmptyHtmlHidesTheBrowserAndZeroesTheHeight) {
    ModPack pack;
    pack.HTML = "<p>x</p>";
    Show(pack);
    ModPack plain;
    plain.HTMLHeight = 80;
    Show(plain);
    EXPECT_TRUE(html->isHidden());
    EXPECT_EQ(plain.HTMLHeight, 0);
    // The one layout comes from the first pack; hiding the view does not ask for another.
    EXPECT_EQ(layouts, 1);
}

TEST_F(HtmlHeaderTest, MissingTempFolderFails) {
    ModPack pack;
    pack.HTML = "<p>x</p>";
    // "gone" is never created, so the page cannot be written, and that has to surface as an
    // exception.
    EXPECT_THROW(ShowPackHtml(*html, pack, temp / "gone", {}), skav::Error);
}

TEST_F(HtmlHeaderTest, LoadsNothingButItsPageAndOpensOnlyWebLinks) {
    test::WriteFile(temp / "other.htm", "<p>secret</p>");
    ModPack pack;
    pack.HTML = "<img src=\"http://example.com/a.png\"><a href=\"http://example.com/\">x</a>";
    Show(pack);
    const QUrl other = QUrl::fromLocalFile(QString::fromStdString((temp / "other.htm").string()));
    // An invalid QVariant means refused. The file does exist next to the page, so its absence
    // cannot be the reason.
    EXPECT_FALSE(html->loadResource(QTextDocument::HtmlResource, other).isValid());
    EXPECT_FALSE(html->loadResource(QTextDocument::ImageResource, QUrl("http://example.com/a.png"))
                     .isValid());

    std::vector<QUrl> opened;
    html->OpenExternal = [&](const QUrl& url) { opened.push_back(url); };
    for (const char* link : {"http://example.com/", "https://example.com/x", "file:///etc/passwd",
                             "javascript:alert(1)", "mailto:a@example.com"}) {
        // Emits the signal a click would cause. Of the five links, http, https and mailto are
        // passed on in order, while file and javascript are dropped.
        emit html->anchorClicked(QUrl(link));
    }
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("http://example.com/"), QUrl("https://example.com/x"),
                                         QUrl("mailto:a@example.com")}));
}

}  // namespace
}  // namespace skav::ui
