#pragma once
// The one exception type of the core. Layers derive their own where a caller
// needs to tell kinds apart; every message says what failed and where.
// Messages are for people and are UTF-8: cp1252 text (entry names, script
// lines) is converted when it goes into a message; native paths already are.

#include <stdexcept>
#include <string>

namespace skav {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input that is not what an operation needs (a bad pattern, a malformed
// argument). The command-line tool maps it to exit code 2.
class InputError : public Error {
public:
    using Error::Error;
};

[[noreturn]] inline void Fail(const std::string& message) {
    throw Error(message);
}

}  // namespace skav
