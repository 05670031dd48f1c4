/*
 * Runs a real IRC server as a child process for one test. Start makes a temporary folder with a
 * config, forks the server with its output going to a log there, and polls that log until the
 * server reports that it listens and takes a connection. The base class does all of this; the two
 * classes for ngircd and InspIRCd supply the config, the command line and the texts to look for. A
 * positive pid_ stands for a child that has not been waited for yet, and Stop has to end it before
 * the folder is removed.
 */
#include "integration/irc_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace skav::test {
namespace {

// Used as both user and group id of the server when the tests run as root.
constexpr uid_t kNobody = 65534;
// Both servers print the system's text of EADDRINUSE for a port they could
// not bind.
constexpr const char* kPortTaken = "Address already in use";

// Binds (`bind`) or connects (`connect`) a fresh TCP socket to the loopback
// port; true when that worked.
template <typename Call>
bool OnLoopback(int port, Call call) {
    // If no socket can be made, the call on -1 fails as well and the result is false.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = call(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A port nothing listens on, drawn below the kernel's range of ephemeral
// ports (32768 and up), so the outgoing connections of tests running in
// parallel do not take it before the server binds it.
int FreePort() {
    // Seeded from the system, so test processes running side by side draw different ports.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> draw(20000, 32000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = draw(random);
        // The trial socket is closed again at once, so the port is only found free and not
        // reserved; Start deals with losing it.
        if (OnLoopback(port, ::bind)) {
            return port;
        }
    }
    // 0 means that none of the 50 draws could be bound; Prepare turns it into an error.
    return 0;
}

bool CanConnect(int port) {
    return OnLoopback(port, ::connect);
}

// A file that does not exist yet gives an empty string, so the log can be polled before the child
// has created it.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

IrcTestServer::~IrcTestServer() {
    Stop();
    if (!dir_.empty()) {
        // The error code keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Makes a new folder, port and config for one attempt. dir_ is set before the next step that can
// fail, so the destructor can remove the folder in that case too.
bool IrcTestServer::Prepare() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/skav-ircd-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    dir_ = pattern;
    // The server runs as nobody: it reads the config and writes its PID and
    // logs here.
    ::chmod(dir_.c_str(), 0777);
    port_ = FreePort();
    if (port_ == 0) {
        error_ = "no free port";
        return false;
    }
    std::ofstream conf(dir_ / "server.conf");
    WriteConfig(conf, dir_, port_);
    // Closed here so that the whole config is on disk before the server reads it.
    conf.close();
    // The umask may have left the new files and folders closed to nobody. Only the top level is
    // visited, which holds all that WriteConfig makes.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.is_regular_file()) {
            ::chmod(entry.path().c_str(), 0644);
        } else if (entry.is_directory()) {
            ::chmod(entry.path().c_str(), 0777);
        }
    }
    return true;
}

bool IrcTestServer::Start() {
    // Another test may still bind the drawn port first; then draw again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce()) {
            return true;
        }
        // Only a taken port is worth another attempt. Other errors, such as a missing program,
        // would come again, so error_ is kept for the caller.
        if (error_.find(kPortTaken) == std::string::npos) {
            return false;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        // Prepare sets a new folder; the old one is already gone, along with its log.
        dir_.clear();
    }
    return false;
}

bool IrcTestServer::StartOnce() {
    if (!Prepare()) {
        return false;
    }
    // argv points into these strings, so they have to live until execvp. They are built before the
    // fork, which leaves little for the child to do.
    const std::vector<std::string> command = CommandLine(dir_ / "server.conf");
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string log = (dir_ / "output.log").string();
    // Taken before the fork, for the comparison in the child.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // Opened before the change of user; the descriptors stay usable afterwards.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::close(out);
        }
        if (::geteuid() == 0) {
            // The order matters: after setuid the process no longer has the right to change its
            // groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(126);
            }
        }
        // Set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl, its death signal would never come; the changed parent
        // id shows this.
        if (::getppid() != parent) {
            ::_exit(0);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG this is 0 while the server runs. A failed execvp also ends up here, with
        // exit code 127. The child is reaped by this call, so pid_ is reset to keep Stop from
        // signalling a process that may get the same number later.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // The log goes into the text, which is where Start looks for the taken port.
            error_ = std::string(Name()) + " ended at start: " + ReadAll(log);
            return false;
        }
        const std::string output = ReadAll(log);
        // InspIRCd goes on without the socket it could not bind.
        if (output.find(kPortTaken) != std::string::npos) {
            error_ = std::string(Name()) + " could not bind its port: " + output;
            Stop();
            return false;
        }
        // Both are needed: a connection alone could reach another program that took the port, and
        // the text alone does not show that connections are accepted.
        if (output.find(ListeningMark()) != std::string::npos && CanConnect(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = std::string(Name()) + " did not listen within 10 s: " + ReadAll(log);
    Stop();
    return false;
}

void IrcTestServer::Stop() {
    // Makes a second call harmless. It also matters for kill: with -1 the signal would go to every
    // process it may reach, and with 0 to the test's own group.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // 250 rounds of 20 ms give the server 5 s to end by itself before it is killed.
    for (int i = 0; i < 250; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

namespace {

class Ngircd : public IrcTestServer {
public:
    using IrcTestServer::IrcTestServer;
    const char* Name() const override { return "ngircd"; }
    // ngircd marks a user name it could not verify with "~".
    std::string ShownUser(const std::string& user) const override { return "~" + user; }

protected:
    void WriteConfig(std::ostream& conf, const std::filesystem::path& dir,
                     int port) const override {
        // An empty folder of its own, so no other config files are read in.
        std::filesystem::create_directory(dir / "include");
        conf << "[Global]\n"
             << "Name = irc.skav.test\n"
             << "Info = SKAV test server\n"
             << "Listen = 127.0.0.1\n"
             << "Ports = " << port << "\n"
             << "PidFile = " << (dir / "ngircd.pid").string() << "\n"
             << "MotdFile = " << (dir / (options_.motd ? "motd" : "no-motd")).string() << "\n"
             << "[Limits]\n"
             << "MaxNickLength = " << options_.maxNickLength << "\n"
             << "PingTimeout = " << options_.pingTimeout << "\n"
             << "PongTimeout = 5\n"
             << "MaxConnectionsIP = 0\n"
             << "ConnectRetry = 60\n"
             << "[Options]\n"
             << "IncludeDir = " << (dir / "include").string() << "\n"
             << "PAM = no\n"
             << "DNS = no\n"
             << "Ident = no\n"
             << "OperCanUseMode = yes\n"
             << "CloakHostModeX = cloaked.example\n"
             << "[Operator]\n"
             << "Name = " << kOperName << "\n"
             << "Password = " << kOperPassword << "\n";
        // Without the welcome text the config names a file that does not exist, and the server
        // ends its welcome with 422 instead.
        if (options_.motd) {
            std::ofstream(dir / "motd") << "Willkommen beim SKAV-Testserver\n";
        }
    }
    std::vector<std::string> CommandLine(const std::filesystem::path& conf) const override {
        // -n keeps ngircd in the foreground, so pid_ stays the id of the server itself.
        return {"ngircd", "-n", "-f", conf.string()};
    }
    const char* ListeningMark() const override { return "Now listening on"; }
};

// InspIRCd 3 with the modules the chat meets on public networks: cloaking
// (+x, on md5). Flood limits are off so that scripted scenes run at once.
class Inspircd : public IrcTestServer {
public:
    using IrcTestServer::IrcTestServer;
    const char* Name() const override { return "inspircd"; }
    // Without ident lookups the name is shown as the client gave it.
    std::string ShownUser(const std::string& user) const override { return user; }

protected:
    void WriteConfig(std::ostream& conf, const std::filesystem::path& dir,
                     int port) const override {
        const std::string d = dir.string();
        // Nick length and ping frequency come from the options, as with ngircd. The folder is
        // named as data and log directory because nobody can write there.
        conf << "<server name=\"irc.skav.test\" description=\"SKAV test server\" "
                "network=\"SKAVTest\">\n"
             << "<admin name=\"SKAV\" nick=\"skav\" email=\"skav@irc.skav.test\">\n"
             << "<bind address=\"127.0.0.1\" port=\"" << port << "\" type=\"clients\">\n"
             << "<connect name=\"main\" allow=\"*\" timeout=\"20\" pingfreq=\""
             << options_.pingTimeout
             << "\" hardsendq=\"1M\" softsendq=\"65536\" recvq=\"16K\" threshold=\"1000\" "
                "commandrate=\"100000\" fakelag=\"no\" localmax=\"100\" globalmax=\"100\" "
                "resolvehostnames=\"no\" useident=\"no\" maxchans=\"50\">\n"
             << "<class name=\"All\" commands=\"*\" privs=\"*\" usermodes=\"*\" "
                "chanmodes=\"*\">\n"
             << "<type name=\"NetAdmin\" classes=\"All\">\n"
             << "<oper name=\"" << kOperName << "\" password=\"" << kOperPassword
             << "\" host=\"*@*\" type=\"NetAdmin\">\n"
             << "<path datadir=\"" << d << "\" logdir=\"" << d << "\">\n"
             << "<limits maxnick=\"" << options_.maxNickLength
             << "\" maxident=\"20\" maxchan=\"64\">\n"
             // "o": whoever makes a channel is its operator.
             << "<options defaultmodes=\"not\">\n"
             << "<module name=\"md5\">\n"
             << "<module name=\"cloaking\">\n"
             << "<cloak mode=\"full\" key=\"skav-test-cloak-key-of-thirty-characters\" "
                "prefix=\"skav-\">\n";
        if (options_.motd) {
            conf << "<files motd=\"" << d << "/motd\">\n";
            std::ofstream(dir / "motd") << "Willkommen beim SKAV-Testserver\n";
        }
    }
    std::vector<std::string> CommandLine(const std::filesystem::path& conf) const override {
        // --nofork keeps the server in the process that Stop signals and waits for.
        return {"inspircd", "--nofork", "--nopid", "--config=" + conf.string()};
    }
    const char* ListeningMark() const override { return "is now running as"; }
};

}  // namespace

std::unique_ptr<IrcTestServer> IrcTestServer::Make(IrcServerKind kind, IrcServerOptions options) {
    // Every other kind gives ngircd, in line with IrcServerName below.
    if (kind == IrcServerKind::Inspircd) {
        return std::unique_ptr<IrcTestServer>(new Inspircd(options));
    }
    return std::unique_ptr<IrcTestServer>(new Ngircd(options));
}

std::string IrcServerName(IrcServerKind kind) {
    return kind == IrcServerKind::Inspircd ? "Inspircd" : "Ngircd";
}

}  // namespace skav::test
