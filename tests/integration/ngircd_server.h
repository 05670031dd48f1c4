#pragma once
// A private ngircd for integration tests: its own temporary config on a free
// 127.0.0.1 port, run in the foreground (-n) as `nobody` when the tests run as
// root, and stopped by its PID when the object goes (it also dies with the
// test process, through the parent-death signal).

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace skav::test {

struct NgircdOptions {
    int maxNickLength = 30;
    bool motd = true;       // without one the welcome ends with 422
    int pingTimeout = 120;  // seconds; ngircd's smallest is 5
};

class NgircdServer {
public:
    explicit NgircdServer(NgircdOptions options = {});
    ~NgircdServer();
    NgircdServer(const NgircdServer&) = delete;
    NgircdServer& operator=(const NgircdServer&) = delete;

    // False (with the reason in Error()) when ngircd did not come up.
    bool Start();
    void Stop();

    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    static constexpr const char* kOperName = "testop";
    static constexpr const char* kOperPassword = "testpass";
    static constexpr const char* kCloakedHost = "cloaked.example";

private:
    bool StartOnce();
    bool WriteConfig();

    NgircdOptions options_;
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace skav::test
