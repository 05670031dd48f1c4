#pragma once
// Which mode letters take an argument, and the splitting of a mode change into
// one item per letter.
//
// Servers announce their channel modes in the 005 reply:
//   CHANMODES=A,B,C,D   A list modes (b e I) and B (k) always take an
//                       argument, C (l) only when set, D never
//   PREFIX=(ohv)@%+     the member status modes, which always take one
// Without those tokens the usual set is assumed. User modes never take one.

#include <string>
#include <string_view>
#include <vector>

namespace skav::chat {

class ModeArguments {
public:
    // The usual channel modes: PREFIX (ohv), CHANMODES=beI,k,l,<rest>.
    ModeArguments() = default;
    // Modes of a user (the own nick's MODE lines): no letter takes one.
    static ModeArguments UserModes();

    // Reads "CHANMODES=..." and "PREFIX=(...)..." among the tokens of a 005
    // line; other tokens are ignored.
    void ReadISupport(const std::vector<std::string>& tokens);

    bool TakesArgument(char sign, char letter) const;

private:
    bool none_ = false;
    std::string prefix_ = "ohv";
    std::string always_ = "beIk";
    std::string whenSet_ = "l";
};

// Items of a mode change, one per letter, as texts:
//   "target +o"  the letter with its argument
//   " +m"        a letter without an argument (empty target)
//   "+o"         a letter whose argument equals `filter` (lower case compare)
// `flags` is a mode word such as "+ov-b" (a leading colon is skipped), `nicks`
// the arguments separated by single spaces. A leading colon of the last
// argument is dropped. Only letters that take an argument consume one.
std::vector<std::string> SplitFlags(std::string_view flags, std::string_view nicks,
                                    std::string_view filter, const ModeArguments& arguments);

}  // namespace skav::chat
