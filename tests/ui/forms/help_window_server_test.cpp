// The help window against real servers on loopback (ngircd and InspIRCd): a
// scripted helper opens the channel first (and so is its operator), then the
// window joins, reads, asks, and is banned and kicked.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "integration/irc_peer.h"
#include "integration/irc_test_server.h"
#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/forms/help_window.h"
#include "ui/forms/text_box.h"

namespace skav::ui {
namespace {

using skav::test::IrcPeer;
using skav::test::IrcServerKind;
using skav::test::IrcTestServer;
using skav::test::WaitUntil;

// Runs a HelpWindow against a real IRC server, once for each server kind, with IrcPeer clients
// playing the other people in the channel. SetUp returns only when the helper has seen the
// window's JOIN, so a test starts with both in the channel and with `nick` known. The tests act on
// one side and look at the other: what the helper sends must show up in the window's log, and what
// the window sends must reach the helper.
class HelpServerTest : public ::testing::TestWithParam<IrcServerKind> {
protected:
    void SetUp() override {
        // A failed ASSERT_ in SetUp skips the test body but not TearDown, which may then find
        // `help` still null; deleting null does nothing.
        ASSERT_TRUE(server->Start()) << server->Error();
        ASSERT_TRUE(helper.Register(server->Port(), "helper"));
        ASSERT_TRUE(helper.Do("JOIN #zev-azaruzadu", " JOIN "));
        help = new HelpWindow(
            chat::ChatServerAddress{QStringLiteral("127.0.0.1"), QString::number(server->Port())});
        help->show();
        // The window's own JOIN, relayed to the channel.
        ASSERT_TRUE(helper.WaitFor([](const QString& l) {
            // The prefix test keeps out the helper's own JOIN, which names the same channel.
            return l.contains(QLatin1String(" JOIN :#zev-azaruzadu")) &&
                   l.startsWith(QLatin1String(":SKAV_USER"));
        }));
        nick = help->Irc().NickName();
    }
    void TearDown() override {
        delete help.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Bounded generously: ngircd reads only a few commands a second per client.
    ::testing::AssertionResult LogShows(const QString& line) {
        // The leading "\r\n" ties the match to the start of a log line. That is how "\t\t:Wo
        // liegt..." finds the window's own question, whose name column is empty, and not a line
        // that begins with "helper".
        if (WaitUntil([&] { return help->txtMessages()->Text().contains("\r\n" + line); }, 15000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no \"" << line.toStdString() << "\" in\n"
                                             << help->txtMessages()->Text().toStdString();
    }

    // Declared before `helper` and so destroyed after it: the peer is gone before its server.
    std::unique_ptr<IrcTestServer> server = IrcTestServer::Make(GetParam());
    IrcPeer helper;
    QPointer<HelpWindow> help;
    QString nick;
};

TEST_P(HelpServerTest, JoinsReadsAsksAndIsBannedAndKicked) {
    EXPECT_TRUE(LogShows("-->\t\t:Verbindung mit dem Chat hergestellt!"));
    EXPECT_TRUE(help->txtMessages()->Text().startsWith("VEXA Chat\r\n\r\n-->\t\t:"));

    helper.Send(QStringLiteral("PRIVMSG #zev-azaruzadu :Hallo, wie kann ich helfen?"));
    EXPECT_TRUE(LogShows("helper\t\t:Hallo, wie kann ich helfen?"));

    TextBox* box = help->txtNachricht();
    QTest::keyClicks(box, QStringLiteral("Wo liegt die gta3.img?"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(
        helper.WaitForText(QStringLiteral("PRIVMSG #zev-azaruzadu :Wo liegt die gta3.img?")));
    EXPECT_TRUE(LogShows("\t\t:Wo liegt die gta3.img?"));
    EXPECT_EQ(box->Text(), "");

    IrcPeer other;
    ASSERT_TRUE(other.Register(server->Port(), "bob"));
    other.Send(QStringLiteral("JOIN #zev-azaruzadu"));
    EXPECT_TRUE(LogShows("-->\t\t:bob hat das Chat betreten!"));
    other.Send(QStringLiteral("PART #zev-azaruzadu"));
    EXPECT_TRUE(LogShows("-->\t\t:bob hat das Chat verlassen!"));

    // The mask "nick!*@*" fits any user and host. A ban alone does not remove a client from the
    // channel, so the window is still there to see the ban lifted and then to be kicked.
    ASSERT_TRUE(helper.Do("MODE #zev-azaruzadu +b " + nick + "!*@*", " MODE #zev-azaruzadu"));
    EXPECT_TRUE(LogShows("-->\t\t:Du wurdest aus dem Chat ausgesperrt!"));
    ASSERT_TRUE(helper.Do("MODE #zev-azaruzadu -b " + nick + "!*@*", " MODE #zev-azaruzadu"));
    EXPECT_TRUE(LogShows("-->\t\t:Du darfst das Chat wieder betreten!"));

    helper.Send("KICK #zev-azaruzadu " + nick + " :raus");
    EXPECT_TRUE(LogShows("-->\t\t:Du wurdest aus dem Chat rausgeschmissen!"));
}

TEST_P(HelpServerTest, CloseLeavesTheChannel) {
    QTest::mouseClick(help->cmdClose(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(help->isVisible());
    // Two separate checks, so a colon before the channel name or a reason after it does not
    // matter.
    EXPECT_TRUE(helper.WaitFor([](const QString& l) {
        return l.contains(QLatin1String(" PART ")) && l.contains(QLatin1String("#zev-azaruzadu"));
    }));
}

INSTANTIATE_TEST_SUITE_P(Servers, HelpServerTest, ::testing::ValuesIn(skav::test::kIrcServerKinds),
                         [](const auto& info) { return skav::test::IrcServerName(info.param); });

}  // namespace
}  // namespace skav::ui
