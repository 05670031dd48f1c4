/*
 * Turns server lines into changes of the session state and IrcEvent values, and sends the answers
 * the protocol needs. HandleServerLine parses a line, raises DataArrival and then runs the handler
 * that HandlerFor finds for the command. Many handlers compare a nick with nickName_ to tell our
 * own actions from those of others, so that name has to follow the server. BeginRegistration
 * starts a session; the welcome then leads to USERHOST, whose reply gives the own host, and a "+x"
 * mode leads to a who request, whose reply gives the hidden one. MessageLines uses these names to
 * size outgoing text.
 */
#include "chat/irc_line_handler.h"

#include <algorithm>
#include <cctype>

#include "chat/irc_text.h"

namespace skav::chat {
namespace {

// Drops a ':' wherever it stands, so ":#a" and "#a" give the same channel name.
std::string WithoutColons(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ':') {
            out += c;
        }
    }
    return out;
}

std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of spaces only has no first character to keep; without this return, npos would go into
    // the substr below.
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Accepts ASCII digits only and, unlike std::isdigit, is defined for negative char values, which
// UTF-8 bytes can be.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

IrcLineHandler::IrcLineHandler(Output output) : out_(std::move(output)) {}

// Events go out synchronously, so host code may run before this returns and may change the
// handler's state. Without an event callback they are dropped. DataArrival does not pass through
// here because it also carries words.
void IrcLineHandler::Raise(IrcEventKind kind, std::vector<std::string> args) {
    if (out_.event) {
        out_.event(IrcEvent{kind, std::move(args), {}});
    }
}

bool IrcLineHandler::IsOwnNick(std::string_view nick) const {
    return SameIrcName(nick, nickName_);
}

// The user field of the USER line: the ident up to its first '@', or all of it if there is none.
// Spaces would split the line into more fields, so "my name@home" gives "myname". If nothing is
// left, the nick stands in.
std::string IrcLineHandler::UserName() const {
    std::string user = ident_.substr(0, ident_.find('@'));
    user.erase(std::remove_if(user.begin(), user.end(),
                              [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == 0; }),
               user.end());
    return user.empty() ? nickName_ : user;
}

// Stores its result in userFlags_, the same list HandleMode fills, so each call replaces what the
// last MODE line left there.
void IrcLineHandler::SplitFlags(std::string_view flags, std::string_view nicks,
                                std::string_view filter) {
    userFlags_ = chat::SplitFlags(flags, nicks, filter, channelModes_);
}

// Forgets what the last connection taught about our host and user, so that WelcomeEnd asks again
// and bans are not matched against old names. Clearing registered_ and nickRetries_ lets
// HandleNickRefused try other nicks again. nickName_ is kept and offered to the server.
void IrcLineHandler::BeginRegistration(const std::string& localIP,
                                       const std::string& localHostName) {
    host_.clear();
    vhost_.clear();
    serverUser_.clear();
    hostKnown_ = false;
    registered_ = false;
    nickRetries_ = 0;
    out_.send("USER " + UserName() + " \"" + localIP + "\" \"" + localHostName +
              "\" :" + StripLineBreaks(info_));
    out_.send("NICK " + StripLineBreaks(nickName_));
}

// Shortens a nick to `length` bytes but keeps two final digits, so that numbered nicks stay
// distinct. With length 9, "LongNick01" becomes "LongNic" plus "01". With a length of 2 or less
// there is no room for more than the digits, and the nick is simply cut.
std::string IrcLineHandler::FitNick(std::string_view nick, std::size_t length) {
    if (nick.size() <= length) {
        return std::string(nick);
    }
    const bool digits = nick.size() >= 2 && IsDigit(nick[nick.size() - 1]) &&
                        IsDigit(nick[nick.size() - 2]) && length > 2;
    if (digits) {
        return std::string(nick.substr(0, length - 2)) + std::string(nick.substr(nick.size() - 2));
    }
    return std::string(nick.substr(0, length));
}

// A ban can name the real or the hidden host, so the mask is tried against both forms of
// nick!user@host. Both sides are lowered first, as IRC names ignore case. The user is the one the
// server reported, or our own setting until it has.
bool IrcLineHandler::BanMatchesMe(const std::string& mask) const {
    const std::string user = serverUser_.empty() ? UserName() : serverUser_;
    const std::string low = LowerIrc(mask);
    if (MaskMatches(LowerIrc(nickName_ + "!" + user + "@" + host_), low)) {
        return true;
    }
    return !vhost_.empty() && MaskMatches(LowerIrc(nickName_ + "!" + user + "@" + vhost_), low);
}

namespace {

// What a mode flag raises when it is about someone else or about the channel.
enum class FlagArgs {
    Sender,  // Channel and the sender
    Value,   // Channel, the flag's argument, the sender
    Mask,    // Channel, the sender, the ban mask; `mine` when it matches us
};
// One channel mode change and its event. `mine` differs from `kind` only for bans, the one case
// where HandleModeItem chooses between them.
struct ChannelFlag {
    std::string_view flag;
    IrcEventKind kind;
    IrcEventKind mine;
    FlagArgs args;
};
// Flags not listed here, such as "+v" for another member, get no event of their own and show only
// in the Mode event that HandleMode raises at the end.
constexpr ChannelFlag kChannelFlags[] = {
    {"+b", IrcEventKind::BanOther, IrcEventKind::Ban, FlagArgs::Mask},
    {"-b", IrcEventKind::UnBanOther, IrcEventKind::UnBan, FlagArgs::Mask},
    {"+i", IrcEventKind::SetInvite, IrcEventKind::SetInvite, FlagArgs::Sender},
    {"-i", IrcEventKind::RemoveInvite, IrcEventKind::RemoveInvite, FlagArgs::Sender},
    {"+k", IrcEventKind::SetKey, IrcEventKind::SetKey, FlagArgs::Value},
    {"-k", IrcEventKind::RemoveKey, IrcEventKind::RemoveKey, FlagArgs::Value},
    {"+s", IrcEventKind::SetSecret, IrcEventKind::SetSecret, FlagArgs::Sender},
    {"-s", IrcEventKind::RemoveSecret, IrcEventKind::RemoveSecret, FlagArgs::Sender},
    {"+m", IrcEventKind::SetModerated, IrcEventKind::SetModerated, FlagArgs::Sender},
    {"-m", IrcEventKind::RemoveModerated, IrcEventKind::RemoveModerated, FlagArgs::Sender},
    {"+p", IrcEventKind::SetPrivate, IrcEventKind::SetPrivate, FlagArgs::Sender},
    {"-p", IrcEventKind::RemovePrivate, IrcEventKind::RemovePrivate, FlagArgs::Sender},
};

// The member status flags, raised only when they name us.
struct StatusFlag {
    std::string_view flag;
    IrcEventKind kind;
};
constexpr StatusFlag kOwnStatusFlags[] = {
    {"+v", IrcEventKind::Voice},
    {"-v", IrcEventKind::DeVoice},
    {"+o", IrcEventKind::Op},
    {"-o", IrcEventKind::DeOp},
};

// The replies to a JOIN that the server refused.
struct JoinRefusal {
    std::string_view code;
    IrcEventKind kind;
};
// A code added here also needs an entry in kCommands, or HandleJoinRefused is not called for it.
constexpr JoinRefusal kJoinRefusals[] = {
    {"471", IrcEventKind::ChanLimit},
    {"473", IrcEventKind::ChanInvite},
    {"474", IrcEventKind::ChanBanned},
    {"475", IrcEventKind::ChanKey},
};

}  // namespace

// Looks the command up by exact text and returns null for one that is not in the table, so that
// such a line shows only as DataArrival.
IrcLineHandler::Handler IrcLineHandler::HandlerFor(const IrcMessage& message) {
    struct Command {
        std::string_view command;
        Handler handler;
        // Everything but the server's PING comes with a sender; a line
        // without one is not taken for any other command.
        bool withoutPrefix = false;
    };
    // clang-format off
    static constexpr Command kCommands[] = {
        {"PING", &IrcLineHandler::HandlePing, true},
        {"001", &IrcLineHandler::HandleWelcome},
        {"005", &IrcLineHandler::HandleISupport},
        {"376", &IrcLineHandler::HandleWelcomeEnd},
        {"422", &IrcLineHandler::HandleWelcomeEnd},
        {"432", &IrcLineHandler::HandleNickRefused},
        {"433", &IrcLineHandler::HandleNickRefused},
        {"471", &IrcLineHandler::HandleJoinRefused},
        {"473", &IrcLineHandler::HandleJoinRefused},
        {"474", &IrcLineHandler::HandleJoinRefused},
        {"475", &IrcLineHandler::HandleJoinRefused},
        {"NICK", &IrcLineHandler::HandleNick},
        {"PART", &IrcLineHandler::HandlePart},
        {"JOIN", &IrcLineHandler::HandleJoin},
        {"KICK", &IrcLineHandler::HandleKick},
        {"MODE", &IrcLineHandler::HandleMode},
        {"QUIT", &IrcLineHandler::HandleQuit},
        {"TOPIC", &IrcLineHandler::HandleTopic},
        {"302", &IrcLineHandler::HandleUserhost},
        {"352", &IrcLineHandler::HandleWho},
        {"INVITE", &IrcLineHandler::HandleInvite},
    };
    // clang-format on
    for (const Command& c : kCommands) {
        if (c.command == message.command && (message.hasPrefix || c.withoutPrefix)) {
            return c.handler;
        }
    }
    return nullptr;
}

// DataArrival comes before the command's own handler, so a host reading the state there still sees
// it as it was before this line: on our own JOIN the channel is not yet in the list.
void IrcLineHandler::HandleServerLine(std::string_view line) {
    const IrcMessage message = ParseIrcMessage(line);
    words_ = message.words;
    RaiseDataArrival(message);
    if (const Handler handler = HandlerFor(message)) {
        (this->*handler)(message);
    }
}

void IrcLineHandler::RaiseDataArrival(const IrcMessage& m) {
    // Hosts read these by word position, whatever the command: word 2 as the
    // channel, the text after the third space as the message.
    const auto spaces = std::count(m.line.begin(), m.line.end(), ' ');
    // Three spaces are needed for a text after the third one, so TailAfterSpace below has a result
    // to dereference. For ":bob!b@h PRIVMSG #a :hi there" the channel is "#a" and DropColon is
    // given ":hi there".
    if (spaces < 3 || !out_.event) {
        return;
    }
    const std::string channel = m.words.size() > 2 ? m.words[2] : std::string();
    out_.event(IrcEvent{IrcEventKind::DataArrival,
                        {m.line, channel, DropColon(*TailAfterSpace(m.line, 3))},
                        m.words});
}

void IrcLineHandler::HandlePing(const IrcMessage& m) {
    // Only the server's own PING, spelt so: the token goes back as it came.
    if (m.words[0] == "PING" && m.words.size() > 1) {
        out_.send("PONG " + m.words[1]);
    }
}

// Ends the nick retries of HandleNickRefused. A server may cut or change the nick, and later lines
// then carry its form, so without taking it over our own JOIN would look like another user's. No
// NickChange is raised for this.
void IrcLineHandler::HandleWelcome(const IrcMessage& m) {
    // The name the server registered us under, should it differ.
    registered_ = true;
    const std::string accepted = m.Param(0);
    if (!accepted.empty() && accepted != "*" && !IsOwnNick(accepted)) {
        nickName_ = accepted;
    }
}

void IrcLineHandler::HandleISupport(const IrcMessage& m) {
    // ":server 005 me TOKEN TOKEN=value ... :are supported by this server"
    const std::size_t end = m.params.size() - (m.hasTrailing ? 1 : 0);
    std::vector<std::string> tokens;
    // Starts at 1 because parameter 0 is our own nick, and stops before the closing text, which is
    // not a token.
    for (std::size_t i = 1; i < end; ++i) {
        const std::string& token = m.params[i];
        tokens.push_back(token);
        if (token.starts_with("NICKLEN=")) {
            const std::string value = token.substr(8);
            // The digit and size checks come before std::stoul, which throws on text without a
            // number or one too large. "NICKLEN=30" gives 30, "NICKLEN=1" is raised to 3, and an
            // empty value or one of four digits or more leaves the length as it was.
            if (!value.empty() && std::all_of(value.begin(), value.end(), IsDigit) &&
                value.size() < 4) {
                nickLength_ = std::max<std::size_t>(3, std::stoul(value));
            }
        }
    }
    channelModes_.ReadISupport(tokens);
}

// Runs at the end of the message of the day (376) or when there is none (422). Ready does not wait
// for the USERHOST reply, so the own host can still be empty when the host joins its channels.
void IrcLineHandler::HandleWelcomeEnd(const IrcMessage&) {
    if (!hostKnown_) {
        out_.send("USERHOST " + nickName_);
    }
    Raise(IrcEventKind::Ready, {});
}

void IrcLineHandler::HandleNickRefused(const IrcMessage& m) {
    if (!m.HasParam(1)) {
        return;
    }
    const std::string refused = m.Param(1);
    // Kept to find out whether the host sets another nick while NickInUse is being raised;
    // nickName_ is read again after it.
    const std::string before = nickName_;
    Raise(IrcEventKind::NickInUse, {refused});
    // While the registration is unfinished the server waits for another NICK.
    // Send the one the host chose (fitted to the server's length), or for a
    // refused length the refused nick shortened; never the same one again.
    if (registered_ || nickRetries_ >= kMaxNickRetries) {
        return;
    }
    std::string candidate = nickName_;
    // A 433 with the nick unchanged is not shortened, so the candidate normally equals the refused
    // nick and nothing is sent until the host chooses. A 432 for "LongNick01" with nickLength_ 9
    // sends "LongNic01"; if the nick already fits, the check below ends the attempt.
    if (m.command == "432" || candidate != before) {
        candidate = FitNick(candidate, nickLength_);
    }
    if (candidate.empty() || SameIrcName(candidate, refused)) {
        return;
    }
    // The count bounds the exchange with a server that refuses every nick. nickName_ changes
    // before the send, so the next refusal is compared with the nick now on offer.
    ++nickRetries_;
    nickName_ = candidate;
    out_.send("NICK " + StripLineBreaks(candidate));
}

void IrcLineHandler::HandleJoinRefused(const IrcMessage& m) {
    if (!m.HasParam(1)) {
        return;
    }
    for (const JoinRefusal& r : kJoinRefusals) {
        if (r.code == m.command) {
            Raise(r.kind, {m.Param(1)});
        }
    }
}

void IrcLineHandler::HandleNick(const IrcMessage& m) {
    if (!m.HasParam(0)) {
        return;
    }
    const std::string newNick = WithoutColons(m.Param(0));
    // The sender still has the old nick, so it must be compared before nickName_ changes. The new
    // name is stored before the event, so that a host asking for it there gets the current one.
    if (IsOwnNick(m.nick)) {
        nickName_ = newNick;
        Raise(IrcEventKind::NickChange, {m.nick, nickName_});
    } else {
        Raise(IrcEventKind::NickChangeOther, {m.nick, newNick});
    }
}

void IrcLineHandler::HandleJoin(const IrcMessage& m) {
    if (!m.HasParam(0)) {
        return;
    }
    const std::string channel = WithoutColons(m.Param(0));
    if (IsOwnNick(m.nick)) {
        // The list changes before the event, so a host that reads it while handling Join finds the
        // new channel in it.
        chanlist_.push_back(channel);
        Raise(IrcEventKind::Join, {channel});
    } else {
        Raise(IrcEventKind::JoinOther, {channel, m.nick, m.ident, m.host});
    }
}

void IrcLineHandler::HandlePart(const IrcMessage& m) {
    if (!m.HasParam(0)) {
        return;
    }
    const std::string channel = WithoutColons(m.Param(0));
    if (IsOwnNick(m.nick)) {
        // Removes every entry of that name, compared as IRC names, so a PART of "#Chan" also
        // removes "#chan".
        std::erase_if(chanlist_, [&](const std::string& c) { return SameIrcName(c, channel); });
        Raise(IrcEventKind::Part, {channel});
    } else {
        Raise(IrcEventKind::PartOther, {channel, m.nick, m.ident, m.host});
    }
}

// The sender is the one who kicks and parameter 1 the one who is kicked, so the own-nick test uses
// the parameter here, not m.nick as in JOIN and PART.
void IrcLineHandler::HandleKick(const IrcMessage& m) {
    if (!m.HasParam(1)) {
        return;
    }
    const std::string channel = m.Param(0);
    const std::string kicked = m.Param(1);
    const std::string reason = m.TextFrom(2);
    if (IsOwnNick(kicked)) {
        std::erase_if(chanlist_, [&](const std::string& c) { return SameIrcName(c, channel); });
        Raise(IrcEventKind::Kick, {channel, m.nick, m.ident, m.host, reason});
    } else {
        Raise(IrcEventKind::KickOther, {channel, kicked, m.nick, m.ident, m.host, reason});
    }
}

// Splits the mode word into single changes, handles each, and raises the general Mode event last,
// when the state and the more specific events are done. "+ob bob *!*@x" on a channel is one word
// with two changes, each with its own argument. For our own modes the letters are read by a
// different argument table.
void IrcLineHandler::HandleMode(const IrcMessage& m) {
    if (!m.HasParam(1)) {
        return;
    }
    const std::string target = m.Param(0);
    const std::string modeWord = m.Param(1);
    // The arguments as the server wrote them, for the host's Nicks.
    const std::string nicks = m.RawFrom(2);
    const bool ownModes = IsOwnNick(target);
    userFlags_ = chat::SplitFlags(modeWord, nicks, "",
                                  ownModes ? ModeArguments::UserModes() : channelModes_);
    const std::vector<std::string> who{target, m.nick, m.ident, m.host};
    // A copy, because the events raised in the loop can lead to another SplitFlags call, which
    // replaces userFlags_ during the iteration.
    const std::vector<std::string> items = userFlags_;
    for (const std::string& item : items) {
        HandleModeItem(item, ownModes, who);
    }
    Raise(IrcEventKind::Mode, {target, modeWord, nicks, m.nick, m.ident, m.host});
}

// An item is the argument, a space and the signed letter, as in "bob +o"; without an argument the
// part before the space is empty, as in " +m". `who` holds the target, nick, ident and host,
// already in the order most mode events want.
void IrcLineHandler::HandleModeItem(const std::string& item, bool ownModes,
                                    const std::vector<std::string>& who) {
    const std::size_t space = item.find(' ');
    const std::string itemTarget = item.substr(0, space);
    const std::string flag = space == std::string::npos ? std::string() : item.substr(space + 1);
    if (flag.size() < 2) {
        return;
    }
    // The change names us, so only the status flags are looked up. The empty check keeps changes
    // without an argument out of this branch.
    if (!itemTarget.empty() && IsOwnNick(itemTarget)) {
        for (const StatusFlag& s : kOwnStatusFlags) {
            if (s.flag == flag) {
                Raise(s.kind, who);
            }
        }
        return;
    }
    const char sign = flag.front();
    const char letter = flag.back();
    if (ownModes) {
        // Modes is a record of the changes, not a set: each "+" appends its
        // letter again and each "-" removes every copy of it.
        if (sign == '+') {
            modes_ += letter;
        } else {
            std::erase(modes_, letter);
        }
    }
    if (flag == "+x" || flag == "-x") {
        // The server answers a hidden host with a change of the own modes,
        // so the cloak is learned here as well as from a channel line.
        HandleHiddenHostMode(sign);
        return;
    }
    // Own modes end here. The letters overlap with channel modes, so a "+i" on ourselves would
    // otherwise raise SetInvite with our nick as the channel.
    if (ownModes) {
        return;
    }
    for (const ChannelFlag& c : kChannelFlags) {
        if (c.flag != flag) {
            continue;
        }
        const std::string& channel = who[0];
        switch (c.args) {
            case FlagArgs::Sender:
                Raise(c.kind, who);
                break;
            case FlagArgs::Value:
                Raise(c.kind, {channel, itemTarget, who[1], who[2], who[3]});
                break;
            case FlagArgs::Mask:
                Raise(BanMatchesMe(itemTarget) ? c.mine : c.kind,
                      {channel, who[1], who[2], who[3], itemTarget});
                break;
        }
    }
}

// The who request is sent only for the first "+x"; vhostWanted_ then stays set and lets HandleWho
// take the reply. A "-x" clears both the wish and the learned host, so a later "+x" asks again.
void IrcLineHandler::HandleHiddenHostMode(char sign) {
    if (sign == '+') {
        if (!vhostWanted_) {
            vhostWanted_ = true;
            out_.sendIfConnected("who " + nickName_);
        }
    } else {
        vhostWanted_ = false;
        vhost_.clear();
    }
}

// No parameter is required, since the sender alone says who left.
void IrcLineHandler::HandleQuit(const IrcMessage& m) {
    Raise(IrcEventKind::QuitOther, {m.nick, m.ident, m.host, m.TextFrom(0)});
}

// Only the channel is required, so a line without topic text still raises the event.
void IrcLineHandler::HandleTopic(const IrcMessage& m) {
    if (!m.HasParam(0)) {
        return;
    }
    Raise(IrcEventKind::TopicChange, {m.Param(0), m.TextFrom(1), m.nick, m.ident, m.host});
}

void IrcLineHandler::HandleUserhost(const IrcMessage& m) {
    if (hostKnown_) {
        return;
    }
    // ":server 302 me :nick=+user@host" ("=-" when away, "*=" for an
    // operator). The first reply is ours: we ask for one nick only.
    std::string_view rest = m.line;
    std::size_t mark = rest.find("=+");
    if (mark == std::string_view::npos) {
        mark = rest.find("=-");
    }
    if (mark != std::string_view::npos) {
        rest = rest.substr(mark + 2);
        // Cuts at the next "=+" or space, whichever comes first; npos is the largest value, so
        // std::min ignores one that is absent. From "bob=+~bob@h1" this leaves "~bob@h1", which
        // gives host_ "h1" and serverUser_ "~bob".
        rest = rest.substr(0, std::min(rest.find("=+"), rest.find(' ')));
        const std::size_t at = rest.find('@');
        if (at != std::string_view::npos) {
            std::string_view hostPart = rest.substr(at + 1);
            hostPart = hostPart.substr(0, hostPart.find('@'));
            host_ = Trim(hostPart);
            serverUser_ = Trim(rest.substr(0, at));
        }
    }
    // Set even when nothing could be read, so only the first reply counts and replies to a host's
    // own USERHOST requests cannot replace our host.
    hostKnown_ = true;
}

// Takes the host from parameter 3 once: vhost_ must still be empty, so later who replies leave it
// alone. Parameter 5 is the nick and, if present, must be ours, or another member's host would be
// taken.
void IrcLineHandler::HandleWho(const IrcMessage& m) {
    // ":server 352 me channel user host server nick flags :hops info"
    if (vhostWanted_ && vhost_.empty() && m.HasParam(3) &&
        (!m.HasParam(5) || IsOwnNick(m.Param(5)))) {
        vhost_ = m.Param(3);
        Raise(IrcEventKind::NewHost, {host_, vhost_});
    }
}

// Parameter 0 is the invited nick and parameter 1 the channel. Invitations of other users, which
// some servers also show to channel members, raise nothing.
void IrcLineHandler::HandleInvite(const IrcMessage& m) {
    if (m.HasParam(1) && IsOwnNick(m.Param(0))) {
        Raise(IrcEventKind::GetInvite, {m.nick, m.ident, m.host, m.Param(1)});
    }
}

// Splits a message so that each line, with the sender prefix the server puts before it for other
// users, stays within the protocol's limit. Each piece repeats the head and foot, so every part of
// a long action is a complete action. Line breaks in the target or message are stripped first, as
// they would start a new command.
std::vector<std::string> IrcLineHandler::MessageLines(std::string_view command,
                                                      std::string_view target,
                                                      std::string_view message, bool action) const {
    const std::string head =
        std::string(command) + " " + StripLineBreaks(target) + " :" + (action ? "\1ACTION " : "");
    const std::string foot = action ? "\1" : "";
    // 512 bytes with CR LF; the relayed copy also carries ":nick!user@host ".
    const std::size_t hostLength =
        host_.empty() && vhost_.empty() ? 63 : std::max(host_.size(), vhost_.size());
    // Until the server has reported the user, one extra byte is kept for a mark such as "~" that
    // it may put before it.
    const std::size_t user = serverUser_.empty() ? UserName().size() + 1 : serverUser_.size();
    // The 4 stands for ':', '!', '@' and the space of the prefix.
    const std::size_t reserve = 4 + nickName_.size() + user + hostLength;
    const std::size_t used = head.size() + foot.size() + reserve;
    // For "PRIVMSG #a :", nick and user "bob" and no known host, the head is 12 bytes and the
    // reserve 4 + 3 + 4 + 63 = 74, which leaves 510 - 86 = 424 for text. The comparison is made
    // before subtracting because the sizes are unsigned and would wrap. Very long names still get
    // 64 bytes, even if the relayed line then exceeds the limit.
    const std::size_t budget = used + 64 < 510 ? 510 - used : 64;
    std::vector<std::string> lines;
    for (const std::string& piece : SplitUtf8(StripLineBreaks(message), budget)) {
        lines.push_back(head + piece + foot);
    }
    return lines;
}

}  // namespace skav::chat
