// Fuzz entry for the IRC client's line handling: arbitrary bytes from a
// server, cut into lines by the framer (in two reads, split where the first
// byte says) and handled line by line after a registration. Nothing sent may
// carry a line break, and the framer must stay bounded.

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/irc_line_handler.h"
#include "chat/irc_text.h"
#include "fuzz_support.h"

using skav::fuzz::Check;
namespace chat = skav::chat;

namespace {

void CheckSent(const std::string& line) {
    Check(line.find_first_of("\r\n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = skav::fuzz::Bytes(data, size);
    chat::IrcLineHandler* self = nullptr;
    chat::IrcLineHandler::Output out;
    out.event = [&self](const chat::IrcEvent& e) {
        // As hosts do, a refused nick is answered with another one.
        if (e.kind == chat::IrcEventKind::NickInUse && self != nullptr) {
            self->SetNickName(self->NickName() + "_");
        }
    };
    out.send = CheckSent;
    out.sendIfConnected = CheckSent;
    chat::IrcLineHandler handler(out);
    self = &handler;
    handler.SetNickName("SKAV_USER42");
    handler.BeginRegistration("127.0.0.1", "localhost");

    chat::LineFramer framer;
    const std::size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
    for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
        for (const std::string& line : framer.Feed(piece)) {
            handler.HandleServerLine(chat::DecodeLine(line));
        }
        Check(framer.Pending().size() <= chat::LineFramer::kMaxPiece);
    }
    for (const std::string& line :
         handler.MessageLines("PRIVMSG", "#skav", chat::DecodeLine(bytes), false)) {
        Check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    return 0;
}
