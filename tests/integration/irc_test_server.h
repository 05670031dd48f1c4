#pragma once
// Private IRC servers for integration tests: Debian's ngircd or InspIRCd 3,
// each from its own temporary config on a free 127.0.0.1 port, run in the
// foreground as `nobody` when the tests run as root, and stopped by its PID
// when the object goes (it also dies with the test process, through the
// parent-death signal). Nothing of the system's own service is used.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace skav::test {

enum class IrcServerKind { Ngircd, Inspircd };

struct IrcServerOptions {
    int maxNickLength = 30;
    bool motd = true;       // without one the welcome ends with 422
    int pingTimeout = 120;  // idle seconds before the server pings; 5 at least
};

class IrcTestServer {
public:
    static std::unique_ptr<IrcTestServer> Make(IrcServerKind kind, IrcServerOptions options = {});
    virtual ~IrcTestServer();
    IrcTestServer(const IrcTestServer&) = delete;
    IrcTestServer& operator=(const IrcTestServer&) = delete;

    // False (with the reason in Error()) when the server did not come up.
    bool Start();
    void Stop();

    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    virtual const char* Name() const = 0;
    // The user part of the address the server shows for a client that
    // registered with `user`.
    virtual std::string ShownUser(const std::string& user) const = 0;

    static constexpr const char* kOperName = "testop";
    static constexpr const char* kOperPassword = "testpass";

protected:
    explicit IrcTestServer(IrcServerOptions options) : options_(options) {}

    // The config file (written in the temporary folder `dir`) and the
    // command line that runs the server in the foreground with it.
    virtual void WriteConfig(std::ostream& conf, const std::filesystem::path& dir,
                             int port) const = 0;
    virtual std::vector<std::string> CommandLine(const std::filesystem::path& conf) const = 0;
    // What the server prints once its listening socket is bound; until then
    // a connection could reach whatever else holds the port.
    virtual const char* ListeningMark() const = 0;

    IrcServerOptions options_;

private:
    bool StartOnce();
    bool Prepare();

    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

// Both servers, for tests that run against each.
inline constexpr IrcServerKind kIrcServerKinds[] = {IrcServerKind::Ngircd, IrcServerKind::Inspircd};
std::string IrcServerName(IrcServerKind kind);

}  // namespace skav::test
