// The help window against a scripted loopback server: its controls, the log
// lines, the placeholder, the sending rules, dragging, closing with PART and
// the Help button's second click.

#include <gtest/gtest.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "chat/fake_server.h"
#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/forms/forms_host.h"
#include "ui/forms/help_window.h"
#include "ui/forms/text_box.h"

namespace skav::ui {
namespace {

using skav::test::FakeServer;
using skav::test::WaitUntil;

// Drives a HelpWindow with synthetic keys and mouse events while FakeServer takes the place of the
// IRC server. The fixture's helpers build on each other: WaitConnected waits for the connection
// notice, WaitJoined adds the welcome and the relayed JOIN, and SentSoFar reads back the questions
// that reached the server. The fixture creates the window without showing it, so tests that need
// it visible call show() themselves. Closing destroys the window through a deferred delete, so
// tests post those events by hand and then expect the QPointer to be null.
const QString kConnected = QStringLiteral("Verbindung mit dem Chat hergestellt!");

// Records the system moves the window would start.
class DragProbe : public HelpWindow {
public:
    using HelpWindow::HelpWindow;
    int moves = 0;
    bool systemMoves = true;  // false: as on X without a window manager

protected:
    // The result tells the window whether the system took over the move. With false it has to
    // follow the mouse itself, which the test with `systemMoves` off relies on.
    bool StartSystemMove() override {
        ++moves;
        return systemMoves;
    }
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating the window is enough to make it connect; no test calls a connect method. The
        // port comes from `server`, which already exists as a member at this point.
        help = new DragProbe({QStringLiteral("127.0.0.1"), QString::number(server.Port())});
    }
    void TearDown() override {
        // Null when the test has already closed the window, and then this does nothing.
        delete help.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // An ASSERT_ that fails in here ends only this helper, not the test that called it, so later
    // checks in the test can fail as a consequence.
    void WaitConnected() {
        ASSERT_TRUE(server.WaitForConnections(1));
        ASSERT_TRUE(WaitUntil([&] { return help->txtMessages()->Text().contains(kConnected); }));
    }
    // Connected, welcomed and in the help channel.
    void WaitJoined() {
        WaitConnected();
        server.Send(":srv 001 x :Welcome\r\n:srv 376 x :End\r\n");
        ASSERT_TRUE(server.WaitForLine(QStringLiteral("JOIN #zev-azaruzadu")));
        const QString nick = help->Irc().NickName();
        // The window's nick ends in digits that are not fixed, so the relayed JOIN is built from
        // the current one. With another nick in the prefix it would be somebody else's join.
        server.Send((":" + nick + "!u@h JOIN :#zev-azaruzadu\r\n").toUtf8());
        ASSERT_TRUE(WaitUntil([&] { return help->Chat().InChannel(); }));
    }
    // Everything the window sent up to now: a marker line sent last comes
    // back last, so no earlier line is still on its way.
    QStringList SentSoFar() {
        help->Irc().SendData(QStringLiteral("PING :marker"));
        EXPECT_TRUE(server.WaitForLine(QStringLiteral("PING :marker")));
        QStringList lines = server.Lines();
        lines.removeAll(QStringLiteral("PING :marker"));
        // Registration and JOIN lines are dropped here, so an empty list means that no message
        // went out, not that the connection was silent.
        return lines.filter(QRegularExpression(QStringLiteral("^PRIVMSG ")));
    }
    QString LastLogLine() const {
        // Splitting gives at least one element even for an empty text, so last() has something to
        // return.
        return help->txtMessages()->Text().split(QStringLiteral("\r\n")).last();
    }

    // The window is deleted in TearDown, while this member is still alive, so it never outlasts
    // the server it talks to.
    FakeServer server;
    QPointer<DragProbe> help;
};

TEST_F(HelpTest, ControlsAtTheirPlacesWithTheirTexts) {
    EXPECT_EQ(help->size(), QSize(503, 375));
    EXPECT_EQ(help->windowType(), Qt::Tool);
    EXPECT_EQ(help->windowTitle(), "Trelvo // mod-pack Hilfe");
    // Each offset is written as border plus position inside it. The log and the Close button share
    // a right edge: 8 + 487 and 438 + 57 are both 495.
    const struct {
        QWidget* widget;
        QRect place;  // twips / 15, inside the 3-pixel border
    } rows[] = {
        {help->txtMessages(), {3 + 8, 3 + 62, 487, 277}},
        {help->txtNachricht(), {3 + 8, 3 + 346, 369, 17}},
        {help->cmdSend(), {3 + 384, 3 + 346, 47, 17}},
        {help->cmdClose(), {3 + 438, 3 + 346, 57, 17}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.widget->geometry(), row.place) << row.widget->objectName().toStdString();
    }
    EXPECT_EQ(help->cmdSend()->Caption(), "Senden");
    EXPECT_EQ(help->cmdClose()->Caption(), QStringLiteral("Schließen"));
    for (TextBox* box : {help->txtMessages(), help->txtNachricht()}) {
        EXPECT_EQ(box->palette().color(QPalette::Base), QColor(0xB3, 0xB8, 0xC5));
        EXPECT_EQ(box->palette().color(QPalette::Text), QColor(0x48, 0x52, 0x5C));
        EXPECT_DOUBLE_EQ(FontPoints(box->font()), 9.75);
    }
    EXPECT_EQ(help->txtMessages()->Text(), "VEXA Chat\r\n");
    EXPECT_EQ(help->txtNachricht()->Text(), HelpWindow::PlaceholderText());
    // The tag "1" marks a box that still holds the placeholder. It is kept apart from the text, so
    // a test that changes one has to set the other as well.
    EXPECT_EQ(help->txtNachricht()->Tag(), "1");
}

TEST_F(HelpTest, RegistersWithAHelpNickAndItsIdent) {
    // NICK and USER go out before the test has sent any welcome, so waiting for two lines is
    // enough for the checks below.
    ASSERT_TRUE(WaitUntil([&] { return server.Lines().size() >= 2; }));
    const QStringList nickLines = server.Lines().filter(QRegularExpression("^NICK "));
    ASSERT_EQ(nickLines.size(), 1);
    const auto nick =
        QRegularExpression(QStringLiteral("^NICK (SKAV_USER[0-9]{2})$")).match(nickLines.first());
    ASSERT_TRUE(nick.hasMatch()) << nickLines.first().toStdString();
    // mid(9) skips the nine characters of "SKAV_USER": "SKAV_USER07" leaves "07", which is 7. The
    // highest number accepted is 98.
    EXPECT_LE(nick.captured(1).mid(9).toInt(), 98);
    const QStringList userLines = server.Lines().filter(QRegularExpression("^USER "));
    ASSERT_EQ(userLines.size(), 1);
    // The ident's part before "@" is the user name; the real name is the host's.
    EXPECT_TRUE(userLines.first().startsWith("USER " + nick.captured(1) + " "));
    EXPECT_TRUE(userLines.first().endsWith(":" + chat::ComputerName()));
    EXPECT_EQ(help->Irc().Ident(), nick.captured(1) + QString::fromLatin1(chat::kIdentSuffix));
    // A failed or lost connection is tried again while the window is open.
    EXPECT_EQ(help->Irc().ReconnectAfterDisconnect(), 1);
}

TEST_F(HelpTest, LogLinesFollowAnEmptyLineUnderTheHeading) {
    WaitConnected();
    // The heading ends with a line break and each log line brings its own in front, which makes
    // the empty line between them. Later lines follow directly, because the log does not end with
    // a break.
    EXPECT_EQ(help->txtMessages()->Text(), "VEXA Chat\r\n\r\n-->\t\t:" + kConnected);
    help->AddMessage(QStringLiteral("Hallo"), QStringLiteral("bob"));
    // An empty name stands for the window's own user and leaves the column before the tabs blank.
    help->AddMessage(QStringLiteral("eigene Frage"), QString());
    EXPECT_EQ(help->txtMessages()->Text(),
              "VEXA Chat\r\n\r\n-->\t\t:" + kConnected + "\r\nbob\t\t:Hallo\r\n\t\t:eigene Frage");
    // With the cursor at the end, the newest line is the one the box keeps in reach.
    EXPECT_TRUE(help->txtMessages()->textCursor().atEnd());
    // A line of the channel, as the server relays it.
    server.Send(":bob!b@h PRIVMSG #zev-azaruzadu :Wie kann ich helfen?\r\n");
    EXPECT_TRUE(WaitUntil([&] { return LastLogLine() == "bob\t\t:Wie kann ich helfen?"; }));
}

TEST_F(HelpTest, FirstKeyOrPressInTheInputEmptiesThePlaceholder) {
    TextBox* box = help->txtNachricht();
    // The placeholder has to go before the key is inserted, otherwise the box would hold the hint
    // with an "a" in it. The second key shows that the emptying happens once: the tag is gone, so
    // "a" stays and becomes "ab".
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_EQ(box->Text(), "a");
    EXPECT_EQ(box->Tag(), "");
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(box->Text(), "ab");

    box->SetText(HelpWindow::PlaceholderText());
    box->SetTag(HelpWindow::PlaceholderTag());
    // Sent to the viewport, because that child widget receives the mouse events of a scrolling
    // text box.
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->Tag(), "");
}

// One way of sending and its outcome. A null `text` leaves the box as the window set it up, tag
// included, and a null `sent` also means that the log must not change.
struct SendCase {
    const char* name;
    const char* text;  // Text of the input box; null: the placeholder
    bool byEnter;
    const char* sent;  // the text that goes out; null: nothing
    const char* left;  // the box afterwards
};

// Adds the parameter to the existing fixture, so the cases can use WaitJoined and SentSoFar.
class HelpSend : public HelpTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(HelpSend, OneLineOrNothing) {
    const SendCase c = GetParam();
    WaitJoined();
    TextBox* box = help->txtNachricht();
    if (c.text != nullptr) {
        box->SetText(QString::fromUtf8(c.text));
        // With the tag left at "1", Return would count as the first key and empty the box, as in
        // the PlaceholderByEnter case.
        box->SetTag(QString());
    }
    const QString logBefore = help->txtMessages()->Text();
    if (c.byEnter) {
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        QTest::mouseClick(help->cmdSend(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    if (c.sent == nullptr) {
        // SentSoFar waits for its marker, so a question sent by mistake would have arrived by now.
        // Without that wait an empty list would prove nothing.
        EXPECT_EQ(SentSoFar(), QStringList());
        EXPECT_EQ(help->txtMessages()->Text(), logBefore);
    } else {
        const QString sent = QString::fromUtf8(c.sent);
        EXPECT_EQ(SentSoFar(), QStringList{"PRIVMSG #zev-azaruzadu :" + sent});
        // An IRC server does not send a client's own PRIVMSG back to it, so the window has to log
        // the question itself.
        EXPECT_EQ(help->txtMessages()->Text(), logBefore + "\r\n\t\t:" + sent);
    }
    EXPECT_EQ(box->Text(), QString::fromUtf8(c.left));
}

// A line break ends an IRC message, so the breaks are taken out before sending. Nothing is put in
// their place: "Wie\r\ninstalliere" goes out as "Wieinstalliere". Boxes with only spaces are
// neither sent nor emptied.
INSTANTIATE_TEST_SUITE_P(
    Questions, HelpSend,
    ::testing::Values(SendCase{"PlaceholderByButton", nullptr, false, nullptr,
                               "Gib hier deine Frage ein."},
                      // The first key empties the placeholder; the empty box is not sent.
                      SendCase{"PlaceholderByEnter", nullptr, true, nullptr, ""},
                      SendCase{"SpacesOnlyAreKept", "   ", false, nullptr, "   "},
                      SendCase{"SpacesOnlyByEnter", "   ", true, nullptr, "   "},
                      SendCase{"SeveralLinesGoAsOne", "Wie\r\ninstalliere\r\nich das?", false,
                               "Wieinstalliereich das?", ""},
                      SendCase{"EnterSendsWithoutALineBreak", "Grüße, wo ist mein Mod?", true,
                               "Grüße, wo ist mein Mod?", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, AQuestionOutOfTheChannelStaysInTheBox) {
    WaitConnected();  // connected, but not yet in the channel
    TextBox* box = help->txtNachricht();
    box->SetText(QStringLiteral("Hallo?"));
    box->SetTag(QString());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(SentSoFar(), QStringList());
    // The text stays, so the user can send it again once the window is in the channel.
    EXPECT_EQ(box->Text(), "Hallo?");
    EXPECT_EQ(LastLogLine(),
              "-->\t\t:Die Frage konnte nicht gesendet werden, du bist nicht im Chat!");
}

TEST(HelpConnection, AFailedConnectionIsShownWithItsRetry) {
    QPointer<HelpWindow> help =
        new HelpWindow({QStringLiteral("127.0.0.1"), QString::number(skav::test::UnusedPort())});
    const QString expected =
        "VEXA Chat\r\n\r\n-->\t\t:Verbindung fehlgeschlagen: Die Verbindung wurde abgelehnt.\r\n"
        "-->\t\t:Neuer Versuch in 30 Sekunden...";
    // The whole log is compared, not just its end, so an additional line would fail the test too.
    EXPECT_TRUE(WaitUntil([&] { return help->txtMessages()->Text() == expected; }))
        << help->txtMessages()->Text().toStdString();
    EXPECT_TRUE(help->Irc().ReconnectPending());
    // There is no fixture here to clean up. Deleting the window now also ends the test long before
    // the announced retry is due.
    delete help.data();
}

// The drag area includes client row 52 and ends before row 53. With the 3-pixel border added, a
// press at window row 55 starts a move and one at row 56 does not. The right button drags as well.
TEST_F(HelpTest, TheTopFiftyTwoPixelsDragTheWindow) {
    const struct {
        int clientY;
        Qt::MouseButton button;
        int moves;
    } rows[] = {{0, Qt::LeftButton, 1},
                {52, Qt::LeftButton, 1},
                {52, Qt::RightButton, 1},
                {53, Qt::LeftButton, 0},
                {200, Qt::LeftButton, 0}};
    for (const auto& row : rows) {
        help->moves = 0;
        QTest::mousePress(help.data(), row.button, {}, QPoint(200, 3 + row.clientY));
        QTest::mouseRelease(help.data(), row.button, {}, QPoint(200, 3 + row.clientY));
        EXPECT_EQ(help->moves, row.moves) << row.clientY;
    }
}

TEST_F(HelpTest, WhereTheSystemWillNotMoveItTheWindowFollowsTheMouse) {
    help->systemMoves = false;
    help->move(120, 90);
    // Kept in screen coordinates, which stay valid while the window moves away under the pointer.
    const QPoint pressed = help->mapToGlobal(QPoint(200, 10));
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        // The local position is worked out anew for each event, since the window may have moved
        // after the last one. A stale value would contradict the global position.
        QMouseEvent event(type, QPointF(help->mapFromGlobal(global)), QPointF(global),
                          Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(help.data(), &event);
    };
    send(QEvent::MouseButtonPress, pressed, Qt::LeftButton);
    send(QEvent::MouseMove, pressed + QPoint(35, -20), Qt::LeftButton);
    // The window moves by as much as the mouse: 120 + 35 = 155 and 90 - 20 = 70.
    EXPECT_EQ(help->pos(), QPoint(155, 70));
    send(QEvent::MouseButtonRelease, pressed + QPoint(35, -20), Qt::NoButton);
    // After the release a further mouse move must leave the window alone, so the position below is
    // the same as before.
    send(QEvent::MouseMove, pressed + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(help->pos(), QPoint(155, 70));
}

TEST_F(HelpTest, CloseLeavesTheChannelAndEndsTheConnection) {
    WaitJoined();
    help->show();
    QTest::mouseClick(help->cmdClose(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("PART #zev-azaruzadu")));
    // No event loop runs here to carry out the deferred delete, so it is triggered by hand; until
    // then the pointer would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
    EXPECT_TRUE(WaitUntil([&] { return server.Disconnects() == 1; }));
    // QUIT after the PART: a server that keeps a half-closed connection open
    // closes it at once.
    const QStringList lines = server.Lines();
    // Guards the mid() below, which takes the last two lines.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"PART #zev-azaruzadu", "QUIT"}));
}

TEST_F(HelpTest, ClosingTheWindowAnyWayLeavesTheChat) {
    WaitJoined();
    help->show();
    help->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(help.isNull());
    // QUIT is the last line the window sends, so once it has arrived the PART before it must be in
    // the list already.
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("QUIT")));
    EXPECT_TRUE(server.Lines().contains(QStringLiteral("PART #zev-azaruzadu")));
}

TEST_F(HelpTest, ActivationPutsTheFocusIntoTheInput) {
    help->show();
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help.data()));
    EXPECT_TRUE(WaitUntil([&] { return help->txtNachricht()->hasFocus(); }));
    // Getting the focus does not count as a first key or press, so the placeholder is still there.
    EXPECT_EQ(help->txtNachricht()->Tag(), "1");
}

TEST(HelpButton, SecondClickBringsTheLoadedWindowForward) {
    FakeServer server;
    QWidget owner;
    owner.show();
    FormsHost host;
    const chat::ChatServerAddress address{QStringLiteral("127.0.0.1"),
                                          QString::number(server.Port())};
    QPointer<HelpWindow> first = host.OpenHelp(&owner, address);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_TRUE(first->isVisible());
    // While the first window lives, the host hands back the same object instead of creating
    // another.
    EXPECT_EQ(host.OpenHelp(&owner, address), first.data());
    EXPECT_TRUE(server.WaitForConnections(1));
    first->CloseChat();
    // The host can only open a new window once the old one is really gone, so the deferred delete
    // has to run before the next OpenHelp.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    // A new window, a new connection.
    QPointer<HelpWindow> second = host.OpenHelp(&owner, address);
    EXPECT_TRUE(server.WaitForConnections(2));
    // Deleted before the host, the owner and the server go out of scope.
    delete second.data();
}

}  // namespace
}  // namespace skav::ui
