#pragma once
// One server line read once into its parts:
//
//   [":" prefix " "] command {" " parameter} [" :" trailing]
//
// The prefix names the sender (":nick!ident@host", or a server's name). The
// line is split at every single space, as servers and the older clients
// split it: two spaces in a row give an empty parameter. A parameter that
// begins with ":" is the trailing one; it runs to the end of the line, spaces
// and all, and is kept without its colon.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skav::chat {

struct IrcMessage {
    std::string line;
    // The line split at every single space, the prefix word first.
    std::vector<std::string> words;
    bool hasPrefix = false;
    // Parts of the prefix (see PrefixNick and its siblings); empty without one.
    std::string nick;
    std::string ident;
    std::string host;
    // In upper case: servers and users may write commands in either case.
    std::string command;
    // The middle parameters as words, then the trailing one without its colon.
    std::vector<std::string> params;
    bool hasTrailing = false;
    // Where each parameter starts in `line` (at the colon of the trailing one).
    std::vector<std::size_t> paramOffsets;

    bool HasParam(std::size_t index) const { return index < params.size(); }
    // Parameter `index`; empty when the line has fewer.
    std::string Param(std::size_t index) const;
    // The line from parameter `index` to its end as it was sent, colons kept;
    // empty when the line has fewer parameters.
    std::string RawFrom(std::size_t index) const;
    // RawFrom without one leading colon: a last parameter of free text, read
    // whole also where a sender left out the colon.
    std::string TextFrom(std::size_t index) const;
};

IrcMessage ParseIrcMessage(std::string_view line);

}  // namespace skav::chat
