#pragma once
// The client side of IRC without a socket: registration lines, the handling
// of every server line, the state learned from them (own host, hidden host,
// own modes, joined channels) and the lines of outgoing messages. The IRC
// control feeds it complete lines and carries what it sends to the socket;
// tests feed it lines one by one and record what comes out.
//
// Text is UTF-8. Events are raised synchronously through the sink: a handler
// may change NickName (as hosts do on a refused nick) before the handling of
// the line goes on.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/irc_event.h"
#include "chat/irc_message.h"
#include "chat/irc_modes.h"

namespace skav::chat {

class IrcLineHandler {
public:
    struct Output {
        std::function<void(const IrcEvent&)> event;
        // Straight to the socket (dropped there when it is not connected).
        std::function<void(const std::string& line)> send;
        // Only while the socket is connected.
        std::function<void(const std::string& line)> sendIfConnected;
    };

    // Nick length that servers allow when they do not say (RFC 1459).
    static constexpr std::size_t kDefaultNickLength = 9;
    // Nicks tried during one registration before the handler gives up.
    static constexpr int kMaxNickRetries = 8;

    explicit IrcLineHandler(Output output);

    const std::string& NickName() const { return nickName_; }
    void SetNickName(std::string nick) { nickName_ = std::move(nick); }
    const std::string& Ident() const { return ident_; }
    void SetIdent(std::string ident) { ident_ = std::move(ident); }
    const std::string& Info() const { return info_; }
    void SetInfo(std::string info) { info_ = std::move(info); }

    const std::string& Host() const { return host_; }
    const std::string& VHost() const { return vhost_; }
    const std::string& Modes() const { return modes_; }
    // The user name the server shows for us (from the USERHOST answer), e.g.
    // "~skav"; empty until known.
    const std::string& ServerUser() const { return serverUser_; }
    bool HostKnown() const { return hostKnown_; }
    bool VHostWanted() const { return vhostWanted_; }
    bool Registered() const { return registered_; }
    std::size_t NickLength() const { return nickLength_; }
    const std::vector<std::string>& Chanlist() const { return chanlist_; }
    const std::vector<std::string>& Words() const { return words_; }
    const std::vector<std::string>& UserFlags() const { return userFlags_; }

    // Replaces UserFlags by the items of a channel mode change.
    void SplitFlags(std::string_view flags, std::string_view nicks, std::string_view filter);

    // The user part of the USER line: Ident up to its first "@" (servers
    // refuse or cut a user name with one), the nick when that is empty.
    std::string UserName() const;

    // A new connection is up: forgets what the last one learned and sends
    // USER and NICK.
    void BeginRegistration(const std::string& localIP, const std::string& localHostName);
    void ForgetHost() { hostKnown_ = false; }
    void ClearChannels() { chanlist_.clear(); }

    void HandleServerLine(std::string_view line);

    // The protocol lines (without CR LF) that carry `message` to `target`:
    // "PRIVMSG target :text" (or NOTICE, or a CTCP ACTION when `action`). CR,
    // LF and NUL are removed; a message longer than a line can hold is cut
    // into several lines at character boundaries, leaving room for the prefix
    // the server puts in front when it relays the line.
    std::vector<std::string> MessageLines(std::string_view command, std::string_view target,
                                          std::string_view message, bool action) const;

    // `nick` shortened to `length` characters, keeping two trailing digits:
    // "SKAV_USER42" with 9 gives "SKAV_US42".
    static std::string FitNick(std::string_view nick, std::size_t length);

private:
    // One handler per command; HandleServerLine finds it in a table.
    using Handler = void (IrcLineHandler::*)(const IrcMessage&);
    static Handler HandlerFor(const IrcMessage& message);

    void Raise(IrcEventKind kind, std::vector<std::string> args);
    bool IsOwnNick(std::string_view nick) const;
    bool BanMatchesMe(const std::string& mask) const;
    void RaiseDataArrival(const IrcMessage& m);

    void HandlePing(const IrcMessage& m);
    void HandleWelcome(const IrcMessage& m);
    void HandleISupport(const IrcMessage& m);
    void HandleWelcomeEnd(const IrcMessage& m);
    void HandleNickRefused(const IrcMessage& m);
    void HandleJoinRefused(const IrcMessage& m);
    void HandleNick(const IrcMessage& m);
    void HandleJoin(const IrcMessage& m);
    void HandlePart(const IrcMessage& m);
    void HandleKick(const IrcMessage& m);
    void HandleMode(const IrcMessage& m);
    void HandleQuit(const IrcMessage& m);
    void HandleTopic(const IrcMessage& m);
    void HandleUserhost(const IrcMessage& m);
    void HandleWho(const IrcMessage& m);
    void HandleInvite(const IrcMessage& m);
    // One item of a mode change ("target +o", " +m"); `who` is the mode
    // line's target and sender.
    void HandleModeItem(const std::string& item, bool ownModes,
                        const std::vector<std::string>& who);
    void HandleHiddenHostMode(char sign);

    Output out_;
    std::string nickName_ = "NickName";
    std::string ident_ = "Ident";
    std::string info_ = "Info";
    std::string host_;
    std::string vhost_;
    std::string modes_;
    std::string serverUser_;
    bool hostKnown_ = false;
    bool vhostWanted_ = false;
    bool registered_ = false;
    int nickRetries_ = 0;
    std::size_t nickLength_ = kDefaultNickLength;
    ModeArguments channelModes_;
    std::vector<std::string> chanlist_;
    std::vector<std::string> words_;
    std::vector<std::string> userFlags_;
};

}  // namespace skav::chat
