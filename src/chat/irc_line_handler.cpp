#include "chat/irc_line_handler.h"

#include <algorithm>
#include <cctype>

#include "chat/irc_text.h"

namespace skav::chat {
namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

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
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

IrcLineHandler::IrcLineHandler(Output output) : out_(std::move(output)) {}

void IrcLineHandler::Raise(IrcEventKind kind, std::vector<std::string> args) {
    if (out_.event) {
        out_.event(IrcEvent{kind, std::move(args), {}});
    }
}

bool IrcLineHandler::IsOwnNick(std::string_view nick) const {
    return SameIrcName(nick, nickName_);
}

std::string IrcLineHandler::Word(std::size_t index) const {
    return index < words_.size() ? words_[index] : std::string();
}

std::string IrcLineHandler::UserName() const {
    std::string user = ident_.substr(0, ident_.find('@'));
    user.erase(std::remove_if(user.begin(), user.end(),
                              [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == 0; }),
               user.end());
    return user.empty() ? nickName_ : user;
}

void IrcLineHandler::SplitFlags(std::string_view flags, std::string_view nicks,
                                std::string_view filter) {
    userFlags_ = chat::SplitFlags(flags, nicks, filter, channelModes_);
}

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

void IrcLineHandler::HandleNickRefused(const std::string& code) {
    const std::string refused = DropColon(Word(3));
    if (!HasWord(3)) {
        return;
    }
    const std::string before = nickName_;
    Raise(IrcEventKind::NickInUse, {refused});
    // While the registration is unfinished the server waits for another NICK.
    // Send the one the host chose (fitted to the server's length), or for a
    // refused length the refused nick shortened; never the same one again.
    if (registered_ || nickRetries_ >= kMaxNickRetries) {
        return;
    }
    std::string candidate = nickName_;
    if (code == "432" || candidate != before) {
        candidate = FitNick(candidate, nickLength_);
    }
    if (candidate.empty() || SameIrcName(candidate, refused)) {
        return;
    }
    ++nickRetries_;
    nickName_ = candidate;
    out_.send("NICK " + StripLineBreaks(candidate));
}

bool IrcLineHandler::BanMatchesMe(const std::string& mask) const {
    const std::string user = serverUser_.empty() ? UserName() : serverUser_;
    const std::string low = LowerIrc(mask);
    if (MaskMatches(LowerIrc(nickName_ + "!" + user + "@" + host_), low)) {
        return true;
    }
    return !vhost_.empty() && MaskMatches(LowerIrc(nickName_ + "!" + user + "@" + vhost_), low);
}

void IrcLineHandler::HandleMode(std::string_view line, const std::string& senderNick,
                                const std::string& senderIdent, const std::string& senderHost) {
    if (!HasWord(3)) {
        return;
    }
    const std::string target = DropColon(Word(2));
    const std::string modeWord = DropColon(Word(3));
    const std::string nicks = TailAfterSpace(line, 4).value_or(std::string());
    const bool ownModes = IsOwnNick(target);
    userFlags_ = chat::SplitFlags(modeWord, nicks, "",
                                  ownModes ? ModeArguments::UserModes() : channelModes_);
    const std::vector<std::string> items = userFlags_;
    for (const std::string& item : items) {
        const std::size_t space = item.find(' ');
        const std::string itemTarget = item.substr(0, space);
        const std::string flag =
            space == std::string::npos ? std::string() : item.substr(space + 1);
        if (flag.size() < 2) {
            continue;
        }
        const std::vector<std::string> who{target, senderNick, senderIdent, senderHost};
        if (!itemTarget.empty() && IsOwnNick(itemTarget)) {
            if (flag == "+v") {
                Raise(IrcEventKind::Voice, who);
            } else if (flag == "-v") {
                Raise(IrcEventKind::DeVoice, who);
            } else if (flag == "+o") {
                Raise(IrcEventKind::Op, who);
            } else if (flag == "-o") {
                Raise(IrcEventKind::DeOp, who);
            }
            continue;
        }
        if (ownModes) {
            const char letter = flag.back();
            // Modes is a record of the changes, not a set: each "+" appends its
            // letter again and each "-" removes every copy of it.
            if (flag.front() == '+') {
                modes_ += letter;
            } else {
                modes_.erase(std::remove(modes_.begin(), modes_.end(), letter), modes_.end());
            }
            // The server answers a hidden host with a change of the own modes,
            // so the cloak is learned here as well as from a channel line.
            if (flag != "+x" && flag != "-x") {
                continue;
            }
        }
        auto withTarget = [&](const std::string& value) {
            return std::vector<std::string>{target, value, senderNick, senderIdent, senderHost};
        };
        auto banArgs = [&] {
            return std::vector<std::string>{target, senderNick, senderIdent, senderHost,
                                            itemTarget};
        };
        if (flag == "+b") {
            Raise(BanMatchesMe(itemTarget) ? IrcEventKind::Ban : IrcEventKind::BanOther, banArgs());
        } else if (flag == "-b") {
            Raise(BanMatchesMe(itemTarget) ? IrcEventKind::UnBan : IrcEventKind::UnBanOther,
                  banArgs());
        } else if (flag == "+i") {
            Raise(IrcEventKind::SetInvite, who);
        } else if (flag == "-i") {
            Raise(IrcEventKind::RemoveInvite, who);
        } else if (flag == "+k") {
            Raise(IrcEventKind::SetKey, withTarget(itemTarget));
        } else if (flag == "-k") {
            Raise(IrcEventKind::RemoveKey, withTarget(itemTarget));
        } else if (flag == "+s") {
            Raise(IrcEventKind::SetSecret, who);
        } else if (flag == "-s") {
            Raise(IrcEventKind::RemoveSecret, who);
        } else if (flag == "+m") {
            Raise(IrcEventKind::SetModerated, who);
        } else if (flag == "-m") {
            Raise(IrcEventKind::RemoveModerated, who);
        } else if (flag == "+p") {
            Raise(IrcEventKind::SetPrivate, who);
        } else if (flag == "-p") {
            Raise(IrcEventKind::RemovePrivate, who);
        } else if (flag == "+x") {
            if (!vhostWanted_) {
                vhostWanted_ = true;
                out_.sendIfConnected("who " + nickName_);
            }
        } else if (flag == "-x") {
            vhostWanted_ = false;
            vhost_.clear();
        }
    }
    Raise(IrcEventKind::Mode, {target, modeWord, nicks, senderNick, senderIdent, senderHost});
}

void IrcLineHandler::HandleServerLine(std::string_view line) {
    words_ = SplitWords(line);
    const auto spaces = std::count(line.begin(), line.end(), ' ');
    if (spaces >= 3 && out_.event) {
        IrcEvent data{IrcEventKind::DataArrival,
                      {std::string(line), Word(2), DropColon(*TailAfterSpace(line, 3))},
                      words_};
        out_.event(data);
    }
    if (Word(0) == "PING" && HasWord(1)) {
        out_.send("PONG " + Word(1));
    }
    if (!HasWord(1)) {
        return;
    }
    const std::string command = Upper(Word(1));
    const std::string& prefix = words_[0];
    const std::string senderNick = PrefixNick(prefix);
    const std::string senderIdent = PrefixIdent(prefix);
    const std::string senderHost = PrefixHost(prefix);

    if (command == "001") {
        // The name the server registered us under, should it differ.
        registered_ = true;
        const std::string accepted = DropColon(Word(2));
        if (!accepted.empty() && accepted != "*" && !IsOwnNick(accepted)) {
            nickName_ = accepted;
        }
    } else if (command == "005") {
        std::vector<std::string> tokens;
        for (std::size_t i = 3; i < words_.size() && !words_[i].starts_with(':'); ++i) {
            tokens.push_back(words_[i]);
            if (words_[i].starts_with("NICKLEN=")) {
                const std::string value = words_[i].substr(8);
                if (!value.empty() && std::all_of(value.begin(), value.end(), IsDigit) &&
                    value.size() < 4) {
                    nickLength_ = std::max<std::size_t>(3, std::stoul(value));
                }
            }
        }
        channelModes_.ReadISupport(tokens);
    } else if (command == "376" || command == "422") {
        if (!hostKnown_) {
            out_.send("USERHOST " + nickName_);
        }
        Raise(IrcEventKind::Ready, {});
    } else if (command == "433" || command == "432") {
        HandleNickRefused(command);
    } else if (command == "471" || command == "473" || command == "474" || command == "475") {
        if (HasWord(3)) {
            const IrcEventKind kind = command == "471"   ? IrcEventKind::ChanLimit
                                      : command == "473" ? IrcEventKind::ChanInvite
                                      : command == "474" ? IrcEventKind::ChanBanned
                                                         : IrcEventKind::ChanKey;
            Raise(kind, {DropColon(Word(3))});
        }
    } else if (command == "NICK") {
        if (!HasWord(2)) {
            return;
        }
        const std::string newNick = WithoutColons(Word(2));
        if (IsOwnNick(senderNick)) {
            nickName_ = newNick;
            Raise(IrcEventKind::NickChange, {senderNick, nickName_});
        } else {
            Raise(IrcEventKind::NickChangeOther, {senderNick, newNick});
        }
    } else if (command == "PART") {
        if (!HasWord(2)) {
            return;
        }
        const std::string channel = WithoutColons(Word(2));
        if (IsOwnNick(senderNick)) {
            std::erase_if(chanlist_, [&](const std::string& c) { return SameIrcName(c, channel); });
            Raise(IrcEventKind::Part, {channel});
        } else {
            Raise(IrcEventKind::PartOther, {channel, senderNick, senderIdent, senderHost});
        }
    } else if (command == "JOIN") {
        if (!HasWord(2)) {
            return;
        }
        const std::string channel = WithoutColons(Word(2));
        if (IsOwnNick(senderNick)) {
            chanlist_.push_back(channel);
            Raise(IrcEventKind::Join, {channel});
        } else {
            Raise(IrcEventKind::JoinOther, {channel, senderNick, senderIdent, senderHost});
        }
    } else if (command == "KICK") {
        if (!HasWord(3)) {
            return;
        }
        const std::string channel = DropColon(Word(2));
        const std::string kicked = DropColon(Word(3));
        const std::string reason = DropColon(TailAfterSpace(line, 4).value_or(std::string()));
        if (IsOwnNick(kicked)) {
            std::erase_if(chanlist_, [&](const std::string& c) { return SameIrcName(c, channel); });
            Raise(IrcEventKind::Kick, {channel, senderNick, senderIdent, senderHost, reason});
        } else {
            Raise(IrcEventKind::KickOther,
                  {channel, kicked, senderNick, senderIdent, senderHost, reason});
        }
    } else if (command == "MODE") {
        HandleMode(line, senderNick, senderIdent, senderHost);
    } else if (command == "QUIT") {
        Raise(IrcEventKind::QuitOther,
              {senderNick, senderIdent, senderHost,
               DropColon(TailAfterSpace(line, 2).value_or(std::string()))});
    } else if (command == "TOPIC") {
        if (!HasWord(2)) {
            return;
        }
        Raise(IrcEventKind::TopicChange,
              {DropColon(Word(2)), DropColon(TailAfterSpace(line, 3).value_or(std::string())),
               senderNick, senderIdent, senderHost});
    } else if (command == "302") {
        if (hostKnown_) {
            return;
        }
        // ":server 302 me :nick=+user@host" ("=-" when away, "*=" for an
        // operator). The first reply is ours: we ask for one nick only.
        std::string_view rest = line;
        std::size_t mark = rest.find("=+");
        if (mark == std::string_view::npos) {
            mark = rest.find("=-");
        }
        if (mark != std::string_view::npos) {
            rest = rest.substr(mark + 2);
            rest = rest.substr(0, std::min(rest.find("=+"), rest.find(' ')));
            const std::size_t at = rest.find('@');
            if (at != std::string_view::npos) {
                std::string_view hostPart = rest.substr(at + 1);
                hostPart = hostPart.substr(0, hostPart.find('@'));
                host_ = Trim(hostPart);
                serverUser_ = Trim(rest.substr(0, at));
            }
        }
        hostKnown_ = true;
    } else if (command == "352") {
        // ":server 352 me channel user host server nick flags :hops info"
        if (vhostWanted_ && vhost_.empty() && HasWord(5) && (!HasWord(7) || IsOwnNick(Word(7)))) {
            vhost_ = Word(5);
            Raise(IrcEventKind::NewHost, {host_, vhost_});
        }
    } else if (command == "INVITE") {
        if (HasWord(3) && IsOwnNick(Word(2))) {
            Raise(IrcEventKind::GetInvite,
                  {senderNick, senderIdent, senderHost, DropColon(Word(3))});
        }
    }
}

std::vector<std::string> IrcLineHandler::MessageLines(std::string_view command,
                                                      std::string_view target,
                                                      std::string_view message, bool action) const {
    const std::string head =
        std::string(command) + " " + StripLineBreaks(target) + " :" + (action ? "\1ACTION " : "");
    const std::string foot = action ? "\1" : "";
    // 512 bytes with CR LF; the relayed copy also carries ":nick!user@host ".
    const std::size_t hostLength =
        host_.empty() && vhost_.empty() ? 63 : std::max(host_.size(), vhost_.size());
    const std::size_t user = serverUser_.empty() ? UserName().size() + 1 : serverUser_.size();
    const std::size_t reserve = 4 + nickName_.size() + user + hostLength;
    const std::size_t used = head.size() + foot.size() + reserve;
    const std::size_t budget = used + 64 < 510 ? 510 - used : 64;
    std::vector<std::string> lines;
    for (const std::string& piece : SplitUtf8(StripLineBreaks(message), budget)) {
        lines.push_back(head + piece + foot);
    }
    return lines;
}

}  // namespace skav::chat
