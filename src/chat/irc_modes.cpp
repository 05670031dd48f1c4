/*
 * Pairs the letters of a mode change with their arguments. ReadISupport replaces the default
 * letter sets by the ones a server announces, TakesArgument answers from those sets, and
 * SplitFlags asks it about each letter while it walks the arguments from left to right. A wrong
 * answer for one letter shifts the arguments of the letters after it, so the announcement has to
 * be read before the mode lines it governs.
 */
#include "chat/irc_modes.h"

#include "chat/irc_text.h"

namespace skav::chat {

ModeArguments ModeArguments::UserModes() {
    ModeArguments m;
    m.none_ = true;
    return m;
}

void ModeArguments::ReadISupport(const std::vector<std::string>& tokens) {
    std::string prefixModes;
    bool havePrefix = false;
    std::string chanAlways;
    std::string chanWhenSet;
    bool haveChanModes = false;
    for (const std::string& token : tokens) {
        if (token.rfind("PREFIX=", 0) == 0) {
            // PREFIX=(ov)@+ ; an empty value means no status modes.
            const std::string value = token.substr(7);
            // Set before the value is looked at, so a bare "PREFIX=" clears the default letters.
            havePrefix = true;
            if (value.size() > 1 && value.front() == '(') {
                const std::size_t close = value.find(')');
                // For "(ov)@+" close is 3, and two characters from position 1 give "ov". Without a
                // closing parenthesis the rest of the value counts.
                prefixModes =
                    value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            }
        } else if (token.rfind("CHANMODES=", 0) == 0) {
            const std::vector<std::string> groups = [&] {
                std::vector<std::string> g;
                std::string value = token.substr(10);
                std::size_t start = 0;
                while (true) {
                    const std::size_t comma = value.find(',', start);
                    g.push_back(value.substr(start, comma - start));
                    if (comma == std::string::npos) {
                        return g;
                    }
                    start = comma + 1;
                }
            }();
            haveChanModes = true;
            // The split gives at least one group, so only the later ones need a size check.
            // "beI,k,l,imn" gives "beIk" here and "l" below.
            chanAlways = groups[0] + (groups.size() > 1 ? groups[1] : std::string());
            chanWhenSet = groups.size() > 2 ? groups[2] : std::string();
        }
    }
    // Servers often spread their tokens over several 005 lines, PREFIX in one
    // and CHANMODES in another: each token replaces only its own part.
    if (havePrefix) {
        prefix_ = prefixModes;
    }
    if (haveChanModes) {
        always_ = chanAlways;
        whenSet_ = chanWhenSet;
    }
}

bool ModeArguments::TakesArgument(char sign, char letter) const {
    if (none_) {
        return false;
    }
    if (prefix_.find(letter) != std::string::npos || always_.find(letter) != std::string::npos) {
        return true;
    }
    return sign == '+' && whenSet_.find(letter) != std::string::npos;
}

std::vector<std::string> SplitFlags(std::string_view flags, std::string_view nicks,
                                    std::string_view filter, const ModeArguments& arguments) {
    std::vector<std::string> args;
    if (!nicks.empty()) {
        args = SplitWords(nicks);
        args.back() = DropColon(args.back());
    }
    const std::string lowFilter = LowerIrc(filter);
    std::vector<std::string> items;
    char sign = '+';
    std::size_t index = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const char c = flags[i];
        if (c == '+' || c == '-') {
            sign = c;
            continue;
        }
        if (c == ':' && i == 0) {
            continue;
        }
        const std::string flag{sign, c};
        // Once the arguments run out, a letter that wants one is still reported, with an empty
        // target: "+ov-b" with "ann bob" gives "ann +o", "bob +v" and " -b". With the filter "ann"
        // the first item is just "+o".
        if (arguments.TakesArgument(sign, c) && index < args.size()) {
            const std::string& arg = args[index++];
            if (LowerIrc(arg) == lowFilter) {
                items.push_back(flag);
            } else {
                items.push_back(arg + " " + flag);
            }
        } else {
            items.push_back(" " + flag);
        }
    }
    return items;
}

}  // namespace skav::chat
