// The IRC client and the help chat against real servers on loopback (ngircd
// and InspIRCd, each test against each), with a scripted peer that creates
// the channels (and so is their operator).

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "chat/help_chat.h"
#include "chat/irc.h"
#include "integration/irc_peer.h"
#include "integration/irc_test_server.h"

namespace skav::chat {
namespace {

using skav::test::IrcPeer;
using skav::test::IrcServerKind;
using skav::test::IrcServerOptions;
using skav::test::IrcTestServer;
using skav::test::WaitUntil;

// Records the control's events as "Name arg arg ..." lines.
struct Tap {
    // Grows for the whole life of the Tap and is never cleared, so tests can also check the order
    // and the number of events.
    QStringList events;
    // Add("OnKickOther", {"#skav", "robert", "opnick"}) records "OnKickOther #skav robert opnick";
    // without arguments the bare name is recorded.
    void Add(const QString& name, const QStringList& args = {}) {
        events << (args.isEmpty() ? name : name + " " + args.join(' '));
    }
    // Bounded by a generous time: ngircd reads only a few commands per second
    // from each client, so a scripted scene takes seconds.
    ::testing::AssertionResult WaitFor(const QString& event, int timeoutMs = 15000) {
        // Compares whole entries and looks at all of them from the start, so an event that came
        // before the call counts at once. To wait for a second event of the same text, count the
        // entries instead.
        if (WaitUntil([&] { return events.contains(event); }, timeoutMs)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no " << event.toStdString() << " among:\n"
                                             << events.join('\n').toStdString();
    }
    // The connected lambdas hold `this`, so a Tap has to stay where it was made. It records only
    // what is signalled after its construction, so it must exist before the client connects.
    explicit Tap(IRC& irc) {
        using S = const QString&;
        QObject::connect(&irc, &IRC::OnConnect, [this] { Add("OnConnect"); });
        QObject::connect(&irc, &IRC::OnReady, [this] { Add("OnReady"); });
        QObject::connect(&irc, &IRC::OnClose, [this] { Add("OnClose"); });
        QObject::connect(&irc, &IRC::OnNickInUse, [this](S n) { Add("OnNickInUse", {n}); });
        QObject::connect(&irc, &IRC::OnJoin, [this](S c) { Add("OnJoin", {c}); });
        QObject::connect(&irc, &IRC::OnJoinOther, [this](S c, S n) { Add("OnJoinOther", {c, n}); });
        QObject::connect(&irc, &IRC::OnPartOther, [this](S c, S n) { Add("OnPartOther", {c, n}); });
        QObject::connect(&irc, &IRC::OnQuitOther, [this](S n) { Add("OnQuitOther", {n}); });
        QObject::connect(&irc, &IRC::OnKick, [this](S c, S n) { Add("OnKick", {c, n}); });
        // The order is channel, kicked nick, kicker. OnKick has no kicked nick, since there it is
        // the client itself.
        QObject::connect(&irc, &IRC::OnKickOther, [this](S c, S k, S n) {
            Add("OnKickOther", {c, k, n});
        });
        QObject::connect(&irc, &IRC::OnNickChange, [this](S o, S n) {
            Add("OnNickChange", {o, n});
        });
        QObject::connect(&irc, &IRC::OnNickChangeOther, [this](S o, S n) {
            Add("OnNickChangeOther", {o, n});
        });
        // Every arriving line comes through here, but only messages are recorded. w[0] is the
        // sender's address and w[1] the command, hence the size check; the entry reads like
        // "PRIVMSG #skav bob Hallo, wie geht's?".
        QObject::connect(&irc, &IRC::OnDataArrival, [this](S, const QStringList& w, S c, S t) {
            if (w.size() > 1 && w[1] == "PRIVMSG") {
                Add("PRIVMSG", {c, IRC::UserNick(w[0]), t});
            }
        });
        QObject::connect(&irc, &IRC::OnVoice, [this](S c, S n) { Add("OnVoice", {c, n}); });
        QObject::connect(&irc, &IRC::OnOp, [this](S c, S n) { Add("OnOp", {c, n}); });
        QObject::connect(&irc, &IRC::OnSetModerated, [this](S c, S n) {
            Add("OnSetModerated", {c, n});
        });
        QObject::connect(&irc, &IRC::OnSetInvite, [this](S c, S n) { Add("OnSetInvite", {c, n}); });
        QObject::connect(&irc, &IRC::OnSetKey, [this](S c, S k) { Add("OnSetKey", {c, k}); });
        // The ban events are recorded with channel and mask only; the three arguments between them
        // are not compared.
        QObject::connect(&irc, &IRC::OnBan, [this](S c, S, S, S, S m) { Add("OnBan", {c, m}); });
        QObject::connect(&irc, &IRC::OnUnBan, [this](S c, S, S, S, S m) {
            Add("OnUnBan", {c, m});
        });
        QObject::connect(&irc, &IRC::OnBanOther, [this](S c, S, S, S, S m) {
            Add("OnBanOther", {c, m});
        });
        // The old host comes first, then the new one.
        QObject::connect(&irc, &IRC::OnNewHost, [this](S h, S v) { Add("OnNewHost", {h, v}); });
        QObject::connect(&irc, &IRC::OnChanLimit, [this](S c) { Add("OnChanLimit", {c}); });
        QObject::connect(&irc, &IRC::OnChanInvite, [this](S c) { Add("OnChanInvite", {c}); });
        QObject::connect(&irc, &IRC::OnChanBanned, [this](S c) { Add("OnChanBanned", {c}); });
        QObject::connect(&irc, &IRC::OnChanKey, [this](S c) { Add("OnChanKey", {c}); });
        QObject::connect(&irc, &IRC::OnGetInvite, [this](S n, S, S, S c) {
            Add("OnGetInvite", {n, c});
        });
    }
};

// Holds one server, the client under test with its Tap, and a peer. SetUp starts the server and
// only configures the client, so a test can change settings or let the peer register first and
// then call ConnectClient. JoinBoth needs both the client and the peer connected.
class ChatServerTest : public ::testing::TestWithParam<IrcServerKind> {
protected:
    // Derived fixtures pass other options here, because the server object is made before SetUp
    // runs.
    explicit ChatServerTest(IrcServerOptions options = {})
        : server(IrcTestServer::Make(GetParam(), options)) {}

    void SetUp() override {
        ASSERT_TRUE(server->Start()) << server->Error();
        irc.SetNickName("SKAV_USER42");
        irc.SetIdent("SKAV_USER42@skav.help");
        irc.SetInfo("testbox");
        irc.SetServerHost("127.0.0.1");
        irc.SetServerPort(QString::number(server->Port()));
    }
    QString ShownUser(const QString& user) const {
        return QString::fromStdString(server->ShownUser(user.toStdString()));
    }
    // The hidden host of the peer's address after +x, which is also the
    // client's: both come from 127.0.0.1.
    QString CloakOfOurAddress() {
        // The peer hides its own host and reads the result from the 396 reply. An empty result
        // means that no such reply came.
        if (!peer.Do("MODE " + peer.Nick() + " +x", " 396 ")) {
            return {};
        }
        // In ":server 396 nick host :text" the parts at the spaces are numbered from 0, so the
        // host is part 3. Do has already seen a 396 line, so last() has one to return.
        const QStringList reply = peer.Lines().filter(" 396 ").last().split(' ');
        return reply.size() > 3 ? reply[3] : QString();
    }

    void ConnectClient() {
        irc.DoConnect();
        ASSERT_TRUE(tap.WaitFor("OnReady"));
        // The host is waited for separately, since the ban tests depend on the client knowing its
        // own address.
        ASSERT_TRUE(WaitUntil([&] { return irc.Lines().HostKnown(); }));
    }
    // The peer opens `channel` (becoming its operator) and the client joins.
    void JoinBoth(const QString& channel) {
        // Whoever creates the channel becomes its operator, so the peer has to join first;
        // otherwise its later MODE and KICK commands would be refused.
        ASSERT_TRUE(peer.Do("JOIN " + channel, " JOIN "));
        irc.Join(channel);
        ASSERT_TRUE(tap.WaitFor("OnJoin " + channel));
        // Also moves the peer's reading position past the client's join, so later waits look at
        // newer lines.
        ASSERT_TRUE(peer.WaitForText(irc.NickName() + "!"));
    }
    // `client` is whatever argument the mode takes: a nick, a key or a ban mask. PeerMode("#skav",
    // "+ik", "geheim") sends "MODE #skav +ik geheim". A refused change brings no MODE line back,
    // so the wait runs out and the result is false.
    bool PeerMode(const QString& channel, const QString& change, const QString& client = {}) {
        return peer.Do("MODE " + channel + " " + change + (client.isEmpty() ? "" : " " + client),
                       " MODE " + channel);
    }

    std::unique_ptr<IrcTestServer> server;
    IRC irc;
    // Declared after `irc`, because it connects to it on construction.
    Tap tap{irc};
    IrcPeer peer;
};

TEST_P(ChatServerTest, RegistersAfterTheWelcomeTextAndLearnsItsHost) {
    ConnectClient();
    EXPECT_EQ(tap.events.first(), "OnConnect");
    EXPECT_EQ(irc.Host(), "127.0.0.1");
    // The name as the server shows it, so with "~" in front on ngircd.
    EXPECT_EQ(QString::fromStdString(irc.Lines().ServerUser()), ShownUser("SKAV_USER42"));
    EXPECT_EQ(irc.NickName(), "SKAV_USER42");
    EXPECT_EQ(irc.State(), 7);
}

TEST_P(ChatServerTest, OthersComeSpeakRenameGetKickedPartAndQuit) {
    ConnectClient();
    ASSERT_TRUE(peer.Register(server->Port(), "opnick"));
    JoinBoth("#skav");
    // A third party is needed: the Other events are about someone who is not the client, and the
    // peer has to stay in the channel as operator.
    IrcPeer other;
    ASSERT_TRUE(other.Register(server->Port(), "bob"));
    // ngircd relays the spelling of whoever joins, InspIRCd the channel's.
    ASSERT_TRUE(other.Do("JOIN #SKAV", " JOIN "));
    EXPECT_TRUE(tap.WaitFor(GetParam() == IrcServerKind::Ngircd ? "OnJoinOther #SKAV bob"
                                                                : "OnJoinOther #skav bob"));
    other.Send("PRIVMSG #skav :Hallo, wie geht's?");
    EXPECT_TRUE(tap.WaitFor("PRIVMSG #skav bob Hallo, wie geht's?"));
    ASSERT_TRUE(other.Do("NICK robert", " NICK "));
    EXPECT_TRUE(tap.WaitFor("OnNickChangeOther bob robert"));
    peer.Send("KICK #skav robert :raus");
    EXPECT_TRUE(tap.WaitFor("OnKickOther #skav robert opnick"));
    // The kick removed the second peer. It has to be back in the channel before it can part, and
    // again before it quits, since a server reports a QUIT only to those who share a channel.
    ASSERT_TRUE(other.Do("JOIN #skav", " JOIN "));
    other.Send("PART #skav :tschuess");
    EXPECT_TRUE(tap.WaitFor("OnPartOther #skav robert"));
    ASSERT_TRUE(other.Do("JOIN #skav", " JOIN "));
    other.Send("QUIT :weg");
    EXPECT_TRUE(tap.WaitFor("OnQuitOther robert"));

    // The new name is taken over when the server confirms it; all later steps address the client
    // by it.
    irc.SendData("NICK SKAV_NEW42");
    EXPECT_TRUE(tap.WaitFor("OnNickChange SKAV_USER42 SKAV_NEW42"));
    EXPECT_EQ(irc.NickName(), "SKAV_NEW42");
    // The server sends "+mv nick": only v takes the argument.
    ASSERT_TRUE(PeerMode("#skav", "+mv", "SKAV_NEW42"));
    // These events name the one who set the mode, not the client that received it.
    EXPECT_TRUE(tap.WaitFor("OnSetModerated #skav opnick"));
    EXPECT_TRUE(tap.WaitFor("OnVoice #skav opnick"));
    ASSERT_TRUE(PeerMode("#skav", "+o", "SKAV_NEW42"));
    EXPECT_TRUE(tap.WaitFor("OnOp #skav opnick"));
    // Again only one of the two letters takes the argument: "geheim" belongs to k, and i has none.
    ASSERT_TRUE(PeerMode("#skav", "+ik", "geheim"));
    EXPECT_TRUE(tap.WaitFor("OnSetInvite #skav opnick"));
    EXPECT_TRUE(tap.WaitFor("OnSetKey #skav geheim"));
    peer.Send("KICK #skav SKAV_NEW42 :tschuess");
    EXPECT_TRUE(tap.WaitFor("OnKick #skav opnick"));
    // #skav was the only channel joined, so the kick leaves the list empty.
    EXPECT_TRUE(irc.Chanlist().isEmpty());
}

TEST_P(ChatServerTest, BansAreRecognisedByNickUserAndCloakedHost) {
    ConnectClient();
    ASSERT_TRUE(peer.Register(server->Port(), "opnick"));
    JoinBoth("#skav");
    const auto ban = [&](const QString& sign, const QString& mask) {
        return PeerMode("#skav", sign + "b", mask);
    };
    ASSERT_TRUE(ban("+", "SKAV_USER42!*@*"));
    EXPECT_TRUE(tap.WaitFor("OnBan #skav SKAV_USER42!*@*"));
    ASSERT_TRUE(ban("-", "SKAV_USER42!*@*"));
    EXPECT_TRUE(tap.WaitFor("OnUnBan #skav SKAV_USER42!*@*"));
    // "*!~SKAV_USER42@*" on ngircd, "*!SKAV_USER42@*" on InspIRCd.
    const QString byUser = "*!" + ShownUser("SKAV_USER42") + "@*";
    ASSERT_TRUE(ban("+", byUser));
    EXPECT_TRUE(tap.WaitFor("OnBan #skav " + byUser));
    ASSERT_TRUE(ban("+", "someone!*@*"));
    EXPECT_TRUE(tap.WaitFor("OnBanOther #skav someone!*@*"));

    // Before the cloak the hidden host is nobody's; after it, it is ours.
    const QString cloak = CloakOfOurAddress();
    // Without a hidden host the mask would end at "@" and the checks below would mean nothing.
    ASSERT_FALSE(cloak.isEmpty());
    const QString cloaked = "*!*@" + cloak;
    ASSERT_TRUE(ban("+", cloaked));
    EXPECT_TRUE(tap.WaitFor("OnBanOther #skav " + cloaked));
    // The mask has to leave the ban list before it is set again below: a server does not relay a
    // ban that is already there, and the wait for its MODE line would fail.
    ASSERT_TRUE(ban("-", cloaked));
    irc.SendData("MODE SKAV_USER42 +x");
    EXPECT_TRUE(tap.WaitFor("OnNewHost 127.0.0.1 " + cloak));
    EXPECT_TRUE(irc.Modes().contains('x'));
    // The same mask as before, now reported as OnBan instead of OnBanOther, because the client has
    // learned its new host.
    ASSERT_TRUE(ban("+", cloaked));
    EXPECT_TRUE(tap.WaitFor("OnBan #skav " + cloaked));
}

TEST_P(ChatServerTest, RefusedJoinsAndAnInvitation) {
    ConnectClient();
    ASSERT_TRUE(peer.Register(server->Port(), "opnick"));
    // `mode` holds the letter together with its argument, such as "+l 1", so PeerMode is called
    // without a third argument.
    struct Row {
        const char* channel;
        QString mode;
        const char* event;
    };
    // Each row has its own channel, so one refusal cannot hide another. With "+l 1" the peer alone
    // fills the channel, and the client would be the second.
    const Row rows[] = {
        {"#full", "+l 1", "OnChanLimit"},
        {"#invite", "+i", "OnChanInvite"},
        {"#banned", "+b SKAV_USER42!*@*", "OnChanBanned"},
        {"#locked", "+k geheim", "OnChanKey"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(peer.Do(QStringLiteral("JOIN ") + r.channel, " JOIN "));
        ASSERT_TRUE(PeerMode(r.channel, r.mode)) << r.channel;
        irc.Join(r.channel);
        EXPECT_TRUE(tap.WaitFor(QString(r.event) + " " + r.channel)) << r.channel;
    }
    peer.Send("INVITE SKAV_USER42 #invite");
    EXPECT_TRUE(tap.WaitFor("OnGetInvite opnick #invite"));
    // The same join that was refused above now succeeds, because an invitation from the operator
    // lets a client past +i.
    irc.Join("#invite");
    EXPECT_TRUE(tap.WaitFor("OnJoin #invite"));
}

TEST_P(ChatServerTest, ServerClosingTheConnectionAndReconnection) {
    // Both settings are made before connecting, so they hold when the connection is lost.
    irc.SetReconnectAfterDisconnect(1);
    irc.SetReconnectInterval(200);  // instead of 30 s
    ConnectClient();
    ASSERT_TRUE(peer.Register(server->Port(), "opnick"));
    // Only an IRC operator may use KILL; 381 is the server's confirmation of that status.
    ASSERT_TRUE(peer.Do(
        QStringLiteral("OPER ") + IrcTestServer::kOperName + " " + IrcTestServer::kOperPassword,
        " 381 "));
    peer.Send("KILL SKAV_USER42 :Verbindung beendet");
    ASSERT_TRUE(tap.WaitFor("OnClose"));
    // Read right after the close; the 200 ms before the next attempt leave time for it.
    EXPECT_EQ(irc.State(), 0);
    // The first OnReady is from ConnectClient, so the count is what shows the second connection;
    // Tap::WaitFor would be content with the old entry.
    ASSERT_TRUE(WaitUntil([&] { return tap.events.count("OnReady") == 2; }));
    EXPECT_EQ(tap.events.count("OnConnect"), 2);
    EXPECT_EQ(irc.State(), 7);
}

TEST_P(ChatServerTest, HelpChatQuestionsOfAnyLengthArriveWhole) {
    ASSERT_TRUE(peer.Register(server->Port(), "helper"));
    ASSERT_TRUE(peer.Do("JOIN #zev-azaruzadu", " JOIN "));
    // Has its own IRC client; the one of the fixture stays unconnected here, so the nick is free.
    HelpChat chat;
    QStringList log;
    QObject::connect(&chat, &HelpChat::MessageAdded,
                     [&](const QString& n, const QString& t) { log << FormatChatLine(n, t); });
    chat.Start("127.0.0.1", QString::number(server->Port()), "SKAV_USER42");
    ASSERT_TRUE(peer.WaitForText(" JOIN :#zev-azaruzadu"));
    peer.Send(QStringLiteral("PRIVMSG #zev-azaruzadu :Frag ruhig, äöü"));
    ASSERT_TRUE(
        WaitUntil([&] { return log.contains(QStringLiteral("helper\t\t:Frag ruhig, äöü")); }));

    // 480 characters fit as sent: with "PRIVMSG #zev-azaruzadu :" (24) and the line end (2) they
    // make 506 of the 512 bytes allowed. Relayed by ngircd they do not: the sender's address makes
    // the head 60 long, and 480 + 60 + 2 is 542. 2000 need several messages in either case.
    for (const int length : {480, 2000}) {
        QString question;
        // Numbered words show a lost, doubled or swapped piece, which a repeated letter would not.
        for (int i = 0; question.size() < length; ++i) {
            question += QStringLiteral("Frage%1 ").arg(i);
        }
        question.truncate(length);
        ASSERT_TRUE(chat.Ask(question));
        QString received;
        EXPECT_TRUE(WaitUntil([&] {
            // Each poll puts the text together anew from all lines the peer has seen.
            received.clear();
            for (const QString& l : peer.Lines()) {
                const QString head = QStringLiteral(" PRIVMSG #zev-azaruzadu :");
                if (l.startsWith(":SKAV_USER42!") && l.contains(head)) {
                    // The pieces are joined without anything between them, so a space lost where
                    // the question was split makes the comparison fail.
                    received += l.mid(l.indexOf(head) + head.size());
                }
            }
            // In the second round the first question still stands in front, hence endsWith and not
            // ==.
            return received.endsWith(question);
        })) << length;
    }
    EXPECT_EQ(chat.Irc().State(), 7);
    EXPECT_EQ(log.first(), "-->\t\t:Verbindung mit dem Chat hergestellt!");
}

class NickLengthNineTest : public ChatServerTest {
protected:
    // At most 9 characters in a nick, no welcome text, 120 s ping timeout.
    NickLengthNineTest() : ChatServerTest(IrcServerOptions{9, false, 120}) {}
};

TEST_P(NickLengthNineTest, TooLongNickIsShortenedAndTheWelcomeEndsWithoutText) {
    ConnectClient();  // the welcome ends with 422 here
    // SKAV_USER42 has 11 characters. The refusal is reported as OnNickInUse, and the client then
    // tries "SKAV_US" with the old digits "42", which makes 9.
    EXPECT_EQ(tap.events.mid(0, 2), (QStringList{"OnConnect", "OnNickInUse SKAV_USER42"}));
    EXPECT_EQ(irc.NickName(), "SKAV_US42");
}

TEST_P(NickLengthNineTest, NickInUseMakesTheHelpChatPickAnother) {
    // Takes the very name that shortening would give, so the chat has to find different digits.
    ASSERT_TRUE(peer.Register(server->Port(), "SKAV_US42"));
    HelpChat chat;
    // Attached before Start so that no event is missed.
    Tap chatTap(chat.Irc());
    chat.Start("127.0.0.1", QString::number(server->Port()), "SKAV_USER42");
    ASSERT_TRUE(chatTap.WaitFor("OnJoin #zev-azaruzadu"));
    EXPECT_TRUE(QRegularExpression("^SKAV_US[0-9]{2}$").match(chat.Irc().NickName()).hasMatch());
    EXPECT_NE(chat.Irc().NickName(), "SKAV_US42");
}

class PingTest : public ChatServerTest {
protected:
    // Ping timeout of 5 s, with a welcome text and nicks of up to 30 characters.
    PingTest() : ChatServerTest(IrcServerOptions{30, true, 5}) {}
};

TEST_P(PingTest, AnIdleClientAnswersPingAndStaysConnected) {
    ConnectClient();
    // The server pings after 5 idle seconds and drops a client that has not
    // answered 5 seconds later.
    WaitUntil([] { return false; }, 11500);
    // The wait of 11.5 s is longer than the 5 + 5 s after which a silent client would be gone.
    EXPECT_FALSE(tap.events.contains("OnClose"));
    EXPECT_EQ(irc.State(), 7);
}

// Gives the suffix of the test names; googletest accepts only letters, digits and underscores
// there.
const auto kServerName = [](const ::testing::TestParamInfo<IrcServerKind>& info) {
    return skav::test::IrcServerName(info.param);
};
INSTANTIATE_TEST_SUITE_P(Servers, ChatServerTest, ::testing::ValuesIn(skav::test::kIrcServerKinds),
                         kServerName);
// A derived fixture is a suite of its own and needs its own instantiation; the tests of
// ChatServerTest are not run again for it.
INSTANTIATE_TEST_SUITE_P(Servers, NickLengthNineTest,
                         ::testing::ValuesIn(skav::test::kIrcServerKinds), kServerName);
INSTANTIATE_TEST_SUITE_P(Servers, PingTest, ::testing::ValuesIn(skav::test::kIrcServerKinds),
                         kServerName);

}  // namespace
}  // namespace skav::chat
