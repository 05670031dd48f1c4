/*
 * Reads one server line into an IrcMessage in a single pass over its words, noting the byte offset
 * of each parameter. The accessors answer from these stored parts by index, so a short line gives
 * empty text and not an error.
 */
#include "chat/irc_message.h"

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

}  // namespace

std::string IrcMessage::Param(std::size_t index) const {
    return HasParam(index) ? params[index] : std::string();
}

std::string IrcMessage::RawFrom(std::size_t index) const {
    return HasParam(index) ? line.substr(paramOffsets[index]) : std::string();
}

std::string IrcMessage::TextFrom(std::size_t index) const {
    return DropColon(RawFrom(index));
}

IrcMessage ParseIrcMessage(std::string_view line) {
    IrcMessage m;
    m.line = std::string(line);
    m.words = SplitWords(line);
    std::size_t word = 0;
    std::size_t offset = 0;
    const auto next = [&] {
        // The 1 stands for the space that SplitWords took out, so offset stays the position of the
        // current word: in "PING :a b" it is 5 at ":a".
        offset += m.words[word].size() + 1;
        ++word;
    };
    if (line.starts_with(':')) {
        m.hasPrefix = true;
        m.nick = PrefixNick(m.words[0]);
        m.ident = PrefixIdent(m.words[0]);
        m.host = PrefixHost(m.words[0]);
        next();
    }
    if (word == m.words.size()) {
        return m;
    }
    m.command = Upper(m.words[word]);
    next();
    for (; word < m.words.size(); next()) {
        m.paramOffsets.push_back(offset);
        if (m.words[word].starts_with(':')) {
            // Cut from the line and not from the word, since the trailing text may hold spaces.
            m.params.push_back(std::string(line.substr(offset + 1)));
            m.hasTrailing = true;
            break;
        }
        m.params.push_back(m.words[word]);
    }
    return m;
}

}  // namespace skav::chat
