/*
 * Feeds raw server lines to an IrcLineHandler and compares the events it raises, the lines it
 * sends and the state it keeps with what is expected. No connection is needed: a Recorder supplies
 * the handler's three callbacks and stores what comes out of them. A table covers lines that can
 * be judged alone, with a fresh Recorder per row. The later tests pass several lines through one
 * Recorder, because the learned host, the channel list and the nick depend on what came before, so
 * the order of their lines matters.
 */
#include "chat/irc_line_handler.h"

#include <gtest/gtest.h>

namespace skav::chat {
namespace {

using K = IrcEventKind;
using Lines = std::vector<std::string>;
using Events = std::vector<IrcEvent>;

// A handler as a connected client "SKAV_USER42" sees it, recording what it
// raises and sends. Data events are kept apart: almost every line raises one.
struct Recorder {
    // Kept in the order raised and compared as a whole list, so an additional event fails a test
    // just as a missing one does.
    Events events;
    Events data;
    Lines sent;
    // Filled by the third callback. PONG, USERHOST and NICK arrive in sent, while the WHO query
    // for a hidden host arrives here, so a test can tell which way the handler chose.
    Lines sentIfConnected;
    // Runs after the event is stored but while the handler is still working on the line, which
    // lets a test change the handler before it goes on. Empty unless a test sets it.
    std::function<void(const IrcEvent&)> onEvent;
    // Must stay the last member: its callbacks capture this and write to the members above, which
    // are therefore built before it and destroyed after it. The capture also ties it to this
    // object, so a copied Recorder would have a handler that still writes to the first one.
    IrcLineHandler handler{IrcLineHandler::Output{
        [this](const IrcEvent& e) {
            (e.kind == K::DataArrival ? data : events).push_back(e);
            if (onEvent) {
                onEvent(e);
            }
        },
        [this](const std::string& l) { sent.push_back(l); },
        [this](const std::string& l) { sentIfConnected.push_back(l); },
    }};

    Recorder() {
        handler.SetNickName("SKAV_USER42");
        handler.SetIdent("SKAV_USER42@skav.help");
        handler.SetInfo("box");
    }
    // Lines are given without their CR LF, as splitting the stream is not part of these tests. A
    // const char* ends at its first NUL, so a line holding one cannot be fed this way.
    void Feed(std::initializer_list<const char*> lines) {
        for (const char* l : lines) {
            handler.HandleServerLine(l);
        }
    }
};

// Builds an expected event with its third member left empty. The words of a DataArrival are
// checked field by field instead of through this helper.
IrcEvent E(K kind, std::vector<std::string> args = {}) {
    return IrcEvent{kind, std::move(args), {}};
}

struct Row {
    const char* line;
    Events events;
    // The default lets a row leave this out, and the row then expects that nothing is sent.
    Lines sent = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// It makes a failing row show its server line instead of raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.line;
}

class HandleServerLineTest : public ::testing::TestWithParam<Row> {};

// Each row gets a new handler, so no row can depend on one before it. DataArrival events and
// sentIfConnected are not compared here.
TEST_P(HandleServerLineTest, RaisesAndSends) {
    Recorder r;
    r.handler.HandleServerLine(GetParam().line);
    // The order counts. For "+ispm-s" the five letter events have to come in the order of the
    // flags, with the Mode event for the whole line after them.
    EXPECT_EQ(r.events, GetParam().events);
    EXPECT_EQ(r.sent, GetParam().sent);
}

const std::vector<std::string> kBob{"bob", "b", "h"};
// Puts bob's nick, ident and host between the front and back arguments: By({"#c"}, {"go"}) gives
// {"#c", "bob", "b", "h", "go"}. Both lists are taken by value, so front can be extended and
// returned.
std::vector<std::string> By(std::vector<std::string> front, std::vector<std::string> back = {}) {
    front.insert(front.end(), kBob.begin(), kBob.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// In the MODE rows a letter uses up an argument only if it takes one. With "+mv SKAV_USER42" m
// takes none, so the nick belongs to v. With "-o+v x :SKAV_USER42" o takes x, which is someone
// else and raises nothing, and v takes the own nick without its colon, while the closing Mode
// event keeps the colon. The letters n, t and l raise no event of their own. Ban masks are held
// against the own name without regard to case, which decides between Ban and BanOther. The 352 row
// raises nothing because no +x came first.
INSTANTIATE_TEST_SUITE_P(
    Lines, HandleServerLineTest,
    ::testing::Values(
        Row{"PING :123", {}, {"PONG :123"}}, Row{"ping :123", {}},
        Row{":srv 376 SKAV_USER42 :End of MOTD", {E(K::Ready)}, {"USERHOST SKAV_USER42"}},
        Row{":srv 422 SKAV_USER42 :MOTD missing", {E(K::Ready)}, {"USERHOST SKAV_USER42"}},
        Row{":srv 471 SKAV_USER42 #c :Cannot join", {E(K::ChanLimit, {"#c"})}},
        Row{":srv 473 SKAV_USER42 #c :Cannot join", {E(K::ChanInvite, {"#c"})}},
        Row{":srv 474 SKAV_USER42 #c :Cannot join", {E(K::ChanBanned, {"#c"})}},
        Row{":srv 475 SKAV_USER42 :#c", {E(K::ChanKey, {"#c"})}},
        Row{":bob!b@h NICK :robert", {E(K::NickChangeOther, {"bob", "robert"})}},
        Row{":SKAV_USER42!u@h NICK :SKAV_NEW", {E(K::NickChange, {"SKAV_USER42", "SKAV_NEW"})}},
        Row{":bob!b@h JOIN :#c", {E(K::JoinOther, By({"#c"}))}},
        Row{":bob!b@h join #c", {E(K::JoinOther, By({"#c"}))}},
        Row{":skav_user42!u@h JOIN #c", {E(K::Join, {"#c"})}}, Row{":bob!b@h JOIN", {}},
        // Without a sender a line is no one's JOIN.
        Row{"JOIN #c", {}}, Row{":bob!b@h PART #c :bye", {E(K::PartOther, By({"#c"}))}},
        Row{":bob!b@h KICK #c SKAV_USER42 :go", {E(K::Kick, By({"#c"}, {"go"}))}},
        Row{":bob!b@h KICK #c alice :go away",
            {E(K::KickOther, {"#c", "alice", "bob", "b", "h", "go away"})}},
        Row{":bob!b@h KICK #c :SKAV_USER42", {E(K::Kick, By({"#c"}, {""}))}},
        Row{":bob!b@h QUIT :Quit: bye", {E(K::QuitOther, By({}, {"Quit: bye"}))}},
        Row{":bob!b@h TOPIC #c :new topic",
            {E(K::TopicChange, {"#c", "new topic", "bob", "b", "h"})}},
        Row{":bob!b@h INVITE SKAV_USER42 :#c", {E(K::GetInvite, By({}, {"#c"}))}},
        Row{":bob!b@h INVITE SKAV_USER42 #c", {E(K::GetInvite, By({}, {"#c"}))}},
        Row{":bob!b@h INVITE alice #c", {}},
        Row{":bob!b@h MODE #c +ov SKAV_USER42 alice",
            {E(K::Op, By({"#c"})),
             E(K::Mode, {"#c", "+ov", "SKAV_USER42 alice", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +mv SKAV_USER42",
            {E(K::SetModerated, By({"#c"})), E(K::Voice, By({"#c"})),
             E(K::Mode, {"#c", "+mv", "SKAV_USER42", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c -o+v x :SKAV_USER42",
            {E(K::Voice, By({"#c"})),
             E(K::Mode, {"#c", "-o+v", "x :SKAV_USER42", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c -v :skav_user42",
            {E(K::DeVoice, By({"#c"})), E(K::Mode, {"#c", "-v", ":skav_user42", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +b :*!*@*",
            {E(K::Ban, By({"#c"}, {"*!*@*"})),
             E(K::Mode, {"#c", "+b", ":*!*@*", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c -b SKAV_user42!*@*",
            {E(K::UnBan, By({"#c"}, {"SKAV_user42!*@*"})),
             E(K::Mode, {"#c", "-b", "SKAV_user42!*@*", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +b alice!*@*",
            {E(K::BanOther, By({"#c"}, {"alice!*@*"})),
             E(K::Mode, {"#c", "+b", "alice!*@*", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c -b alice!*@*",
            {E(K::UnBanOther, By({"#c"}, {"alice!*@*"})),
             E(K::Mode, {"#c", "-b", "alice!*@*", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +k-i s3cret",
            {E(K::SetKey, {"#c", "s3cret", "bob", "b", "h"}), E(K::RemoveInvite, By({"#c"})),
             E(K::Mode, {"#c", "+k-i", "s3cret", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +ispm-s",
            {E(K::SetInvite, By({"#c"})), E(K::SetSecret, By({"#c"})), E(K::SetPrivate, By({"#c"})),
             E(K::SetModerated, By({"#c"})), E(K::RemoveSecret, By({"#c"})),
             E(K::Mode, {"#c", "+ispm-s", "", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c -pm",
            {E(K::RemovePrivate, By({"#c"})), E(K::RemoveModerated, By({"#c"})),
             E(K::Mode, {"#c", "-pm", "", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +nt-k :key",
            {E(K::RemoveKey, {"#c", "key", "bob", "b", "h"}),
             E(K::Mode, {"#c", "+nt-k", ":key", "bob", "b", "h"})}},
        Row{":bob!b@h MODE #c +l 5", {E(K::Mode, {"#c", "+l", "5", "bob", "b", "h"})}},
        Row{":SKAV_USER42 MODE SKAV_USER42 :+i",
            {E(K::Mode, {"SKAV_USER42", "+i", "", "SKAV_USER42", "", ""})}},
        Row{":srv 999 SKAV_USER42 what ever", {}},
        Row{":srv 352 SKAV_USER42 * u cloak srv SKAV_USER42 H :0 x", {}}));

// Parts are counted by spaces: "PING :1" has two and ":a PART #c" three, so neither raises the
// event, which leaves two out of four lines.
TEST(HandleServerLine, DataArrivalForLinesOfFourOrMoreParts) {
    Recorder r;
    r.Feed({":bob!b@h PRIVMSG #c :hello  world", ":bob!b@h MODE #c +o x", "PING :1", ":a PART #c"});
    ASSERT_EQ(r.data.size(), 2u);
    // The arguments are the whole line, the target and the text. The text loses its colon but
    // keeps both spaces.
    EXPECT_EQ(r.data[0].args, (Lines{":bob!b@h PRIVMSG #c :hello  world", "#c", "hello  world"}));
    // The words come from splitting at every single space, so the double space leaves an empty
    // word and the colon stays on ":hello".
    EXPECT_EQ(r.data[0].words, (Lines{":bob!b@h", "PRIVMSG", "#c", ":hello", "", "world"}));
    // A value without a colon keeps its first character.
    EXPECT_EQ(r.data[1].args[2], "+o x");
}

TEST(HandleServerLine, UserhostOncePerConnectionAndHostFromItsAnswer) {
    Recorder r;
    r.Feed({":srv 376 SKAV_USER42 :End", ":srv 302 SKAV_USER42 :SKAV_USER42=+~SKAV_USER@10.0.0.7",
            ":srv 376 SKAV_USER42 :End"});
    // Two 376 lines came in, yet the question went out once.
    EXPECT_EQ(r.sent, (Lines{"USERHOST SKAV_USER42"}));
    EXPECT_TRUE(r.handler.HostKnown());
    EXPECT_EQ(r.handler.Host(), "10.0.0.7");
    EXPECT_EQ(r.handler.ServerUser(), "~SKAV_USER");

    // A later answer does not change what was learned; a new connection asks again.
    r.Feed({":srv 302 SKAV_USER42 :SKAV_USER42=+x@other"});
    EXPECT_EQ(r.handler.Host(), "10.0.0.7");
    r.handler.BeginRegistration("127.0.0.1", "box");
    r.Feed({":srv 422 SKAV_USER42 :none"});
    // BeginRegistration has sent its own USER and NICK lines as well, so only the last line is
    // compared.
    EXPECT_EQ(r.sent.back(), "USERHOST SKAV_USER42");

    // An answer with nothing in it still counts as an answer: HostKnown turns true while Host
    // stays empty. Code that needs a host must therefore check the text as well.
    Recorder unreadable;
    unreadable.Feed({":srv 302 SKAV_USER42 :"});
    EXPECT_TRUE(unreadable.handler.HostKnown());
    EXPECT_EQ(unreadable.handler.Host(), "");
}

TEST(HandleServerLine, BansMatchTheServersUserAndTheCloakedHost) {
    Recorder r;
    r.Feed({":srv 302 SKAV_USER42 :SKAV_USER42=+~SKAV_USER4@127.0.0.1"});
    // Clears the list first so that front() belongs to this line. The ban event is raised before
    // the Mode event, which is why the first one is the one wanted.
    const auto banKind = [&](const char* mask) {
        r.events.clear();
        r.handler.HandleServerLine(std::string(":op!o@h MODE #c +b ") + mask);
        return r.events.front().kind;
    };
    // The nick part of these masks is a star, so a match can only come from the user and host
    // learned from the 302 answer. The user is compared without case.
    EXPECT_EQ(banKind("*!~skav_user4@*"), K::Ban);
    EXPECT_EQ(banKind("*!*@127.0.0.1"), K::Ban);
    // The same mask gives Ban further down, once the 352 answer has made the hidden host known.
    EXPECT_EQ(banKind("*!*@cloaked.example"), K::BanOther);

    // The server confirms +x with a change of the own modes; the hidden host
    // is then asked for with WHO and learned from its answer.
    r.Feed({":SKAV_USER42!~SKAV_USER4@127.0.0.1 MODE SKAV_USER42 :+x"});
    EXPECT_EQ(r.handler.Modes(), "x");
    EXPECT_EQ(r.sentIfConnected, (Lines{"who SKAV_USER42"}));
    r.events.clear();
    r.Feed({":srv 352 SKAV_USER42 * ~SKAV_USER4 cloaked.example srv SKAV_USER42 H :0 box"});
    // NewHost carries the old host first and the new one second.
    EXPECT_EQ(r.events, (Events{E(K::NewHost, {"127.0.0.1", "cloaked.example"})}));
    EXPECT_EQ(banKind("*!*@cloaked.example"), K::Ban);

    // A second +x asks no more; -x forgets the hidden host and every x.
    r.Feed({":SKAV_USER42 MODE SKAV_USER42 :+x"});
    EXPECT_EQ(r.sentIfConnected.size(), 1u);
    // Modes appends the letter even when it is already there, so two +x leave "xx", and a single
    // -x then has to remove both.
    EXPECT_EQ(r.handler.Modes(), "xx");
    r.Feed({":SKAV_USER42 MODE SKAV_USER42 :-x"});
    EXPECT_EQ(r.handler.VHost(), "");
    EXPECT_FALSE(r.handler.VHostWanted());
    EXPECT_EQ(r.handler.Modes(), "");
}

// The list keeps the order of the joins and the spelling of the JOIN line. KICK and PART find the
// entry without regard to case, so "#OTHER" removes "#other".
TEST(HandleServerLine, ChannelListFollowsJoinPartAndKickWithoutCase) {
    Recorder r;
    r.Feed({":SKAV_USER42!u@h JOIN :#ZEV-Azaruzadu", ":SKAV_USER42!u@h JOIN #other",
            ":SKAV_USER42!u@h JOIN #third"});
    EXPECT_EQ(r.handler.Chanlist(), (Lines{"#ZEV-Azaruzadu", "#other", "#third"}));
    r.Feed({":op!o@h KICK #zev-azaruzadu SKAV_USER42 :out", ":SKAV_USER42!u@h PART #OTHER"});
    EXPECT_EQ(r.handler.Chanlist(), (Lines{"#third"}));
}

TEST(HandleServerLine, RefusedNickDuringRegistrationIsReplaced) {
    Recorder r;
    r.handler.SetNickName("SKAV_USER42");
    // Too long: shortened to the default length, keeping the digits.
    r.Feed({":srv 432 * SKAV_USER42 :Erroneous nickname"});
    EXPECT_EQ(r.events, (Events{E(K::NickInUse, {"SKAV_USER42"})}));
    // The name has 11 characters and the default allows 9: the first seven, "SKAV_US", stay and
    // the digits "42" are put back at the end.
    EXPECT_EQ(r.sent, (Lines{"NICK SKAV_US42"}));
    EXPECT_EQ(r.handler.NickName(), "SKAV_US42");

    // In use, and the host picks another one: that one is sent, fitted.
    r.onEvent = [&](const IrcEvent& e) {
        if (e.kind == K::NickInUse) {
            r.handler.SetNickName("SKAV_USER17");
        }
    };
    r.Feed({":srv 433 * SKAV_US42 :Nickname already in use"});
    EXPECT_EQ(r.sent.back(), "NICK SKAV_US17");

    // Registered: the server accepted the name; a refusal now sends nothing.
    r.Feed({":srv 001 SKAV_US17 :Welcome", ":srv 005 SKAV_US17 NICKLEN=30 :are supported"});
    EXPECT_TRUE(r.handler.Registered());
    EXPECT_EQ(r.handler.NickLength(), 30u);
    const std::size_t sentBefore = r.sent.size();
    r.Feed({":srv 433 SKAV_US17 taken :Nickname already in use"});
    EXPECT_EQ(r.sent.size(), sentBefore);
}

// Two refusals that lead to no new NICK line. A 433 means the name is taken, so it is not
// shortened even though it is too long, and the host chose no other. A 432 does shorten, but
// "SKAV_U" has six characters and already fits, so the result would be the name just refused.
TEST(HandleServerLine, RefusedNickWithoutAChangeIsNotSentAgain) {
    Recorder r;
    r.Feed({":srv 433 * SKAV_USER42 :Nickname already in use"});
    r.handler.SetNickName("SKAV_U");
    r.Feed({":srv 432 * SKAV_U :Erroneous nickname"});
    EXPECT_EQ(r.sent, Lines{});
}

TEST(IrcLineHandler, RegistrationSendsTheIdentBeforeItsAtSign) {
    Recorder r;
    r.handler.BeginRegistration("127.0.0.1", "box");
    // USER goes out before NICK, and its name is the ident up to the at sign.
    EXPECT_EQ(r.sent, (Lines{"USER SKAV_USER42 \"127.0.0.1\" \"box\" :box", "NICK SKAV_USER42"}));
    // With nothing before the at sign the user name must not become empty, as USER needs one.
    r.handler.SetIdent("@host");
    EXPECT_EQ(r.handler.UserName(), "SKAV_USER42");
}

TEST(IrcLineHandler, FitNick) {
    EXPECT_EQ(IrcLineHandler::FitNick("SKAV_USER42", 9), "SKAV_US42");
    EXPECT_EQ(IrcLineHandler::FitNick("SKAV_USER42", 30), "SKAV_USER42");
    // There are no digits at the end to keep, so the name is simply cut after nine characters.
    EXPECT_EQ(IrcLineHandler::FitNick("LONGNAMEXYZ", 9), "LONGNAMEX");
}

TEST(IrcLineHandler, LongMessagesAreSplitIntoLinesThatFit) {
    Recorder r;
    std::string message;
    for (int i = 0; message.size() < 2000; ++i) {
        // The growing number and the two-byte character shift the text from piece to piece, so the
        // cuts do not all fall at the same kind of place.
        message += "Wort" + std::to_string(i) + " \xC3\xA4 ";
    }
    for (bool action : {false, true}) {
        const Lines lines = r.handler.MessageLines("PRIVMSG", "#zev-azaruzadu", message, action);
        ASSERT_GT(lines.size(), 4u);
        const std::string head =
            std::string("PRIVMSG #zev-azaruzadu :") + (action ? "\1ACTION " : "");
        std::string joined;
        // The sum below adds 92 to each line: 2 for CR LF and 90 for the relayed prefix, with 11
        // for the nick, 12 for the user and 63 for the host. A line may thus have 420 bytes. The
        // plain head takes 24 of them, leaving 396 for text, so 2000 bytes need at least six
        // lines.
        for (const std::string& l : lines) {
            // Room left for ":nick!user@host " when the server relays it.
            EXPECT_LE(l.size() + 2 + 1 + 11 + 1 + 12 + 1 + 63 + 1, 512u);
            ASSERT_EQ(l.rfind(head, 0), 0u);
            std::string body = l.substr(head.size());
            // Each line of a split action is an action of its own, with its own opening and its
            // own closing byte 1.
            if (action) {
                ASSERT_EQ(body.back(), '\1');
                body.pop_back();
            }
            joined += body;
        }
        // The pieces joined again must give the message byte for byte, so spaces at a cut may not
        // be trimmed.
        EXPECT_EQ(joined, message);
    }
    // The length 6 is passed because the constructor would otherwise stop at the NUL, and the "c"
    // behind it would never be tested.
    EXPECT_EQ(r.handler.MessageLines("NOTICE", "#c", std::string("a\r\nb\0c", 6), false),
              (Lines{"NOTICE #c :abc"}));
    // Head and text make 492 bytes, which would fit by themselves. With CR LF and the 90 bytes of
    // the relayed prefix they come to 584, so two lines are needed.
    EXPECT_EQ(r.handler.MessageLines("PRIVMSG", "#c", std::string(480, 'x'), false).size(), 2u);
}

}  // namespace
}  // namespace skav::chat
