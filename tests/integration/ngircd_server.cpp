/*
 * Runs a private ngircd process for a test and waits until it takes connections. Start makes up to
 * five attempts; each writes a fresh folder, config and port, forks, and then polls the server's
 * log and port. The log serves twice: it shows that the server is ready, and its text becomes the
 * error by which Start decides whether to draw again. pid_ is positive only while there is a child
 * to stop, and goes back to -1 once that child is reaped, so Stop may be called more than once.
 */
#include "integration/ngircd_server.h"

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

constexpr uid_t kNobody = 65534;

// Binds (`bind`) or connects (`connect`) a fresh TCP socket to the loopback
// port; true when that worked.
template <typename Call>
bool OnLoopback(int port, Call call) {
    // A new socket for each try, closed before the result is returned, so a probe leaves no port
    // bound and no connection open.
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
// parallel do not take it before ngircd binds it.
int FreePort() {
    // Seeded once per process from the system's random source, so that test processes running side
    // by side are unlikely to draw the same ports.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> draw(20000, 32000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = draw(random);
        // A successful bind proves the port free only at this moment, as the probe closes its
        // socket again; Start covers the gap until ngircd binds it.
        if (OnLoopback(port, ::bind)) {
            return port;
        }
    }
    // Zero means that fifty draws failed; WriteConfig checks for it at its end.
    return 0;
}

bool CanConnect(int port) {
    return OnLoopback(port, ::connect);
}

// ngircd logs this once its own socket is bound; until then a connection
// could reach whatever else holds the port.
bool Listening(const std::string& log) {
    std::ifstream in(log);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    return text.find("Now listening on") != std::string::npos;
}

}  // namespace

NgircdServer::NgircdServer(NgircdOptions options) : options_(options) {}

NgircdServer::~NgircdServer() {
    // The server must be gone before its folder is removed, or it could still write there. The
    // error_code form keeps a failed removal from throwing out of the destructor.
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool NgircdServer::WriteConfig() {
    char pattern[] = "/tmp/skav-ngircd-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    // Set as soon as the folder exists, so the destructor removes it even when a later step fails.
    dir_ = pattern;
    // ngircd runs as nobody: it reads the config and writes its PID here.
    ::chmod(dir_.c_str(), 0777);
    std::filesystem::create_directory(dir_ / "include");
    port_ = FreePort();
    std::ofstream conf(dir_ / "ngircd.conf");
    conf << "[Global]\n"
         << "Name = irc.skav.test\n"
         << "Info = SKAV test server\n"
         << "Listen = 127.0.0.1\n"
         << "Ports = " << port_ << "\n"
         << "PidFile = " << (dir_ / "ngircd.pid").string() << "\n"
         << "MotdFile = " << (dir_ / (options_.motd ? "motd" : "no-motd")).string() << "\n"
         << "[Limits]\n"
         << "MaxNickLength = " << options_.maxNickLength << "\n"
         << "PingTimeout = " << options_.pingTimeout << "\n"
         << "PongTimeout = 5\n"
         << "MaxConnectionsIP = 0\n"
         << "ConnectRetry = 60\n"
         << "[Options]\n"
         << "IncludeDir = " << (dir_ / "include").string() << "\n"
         << "PAM = no\n"
         << "DNS = no\n"
         << "Ident = no\n"
         << "OperCanUseMode = yes\n"
         << "CloakHostModeX = " << kCloakedHost << "\n"
         << "[Operator]\n"
         << "Name = " << kOperName << "\n"
         << "Password = " << kOperPassword << "\n";
    conf.close();
    // Without a message, MotdFile names "no-motd", which is not created, so the server has no text
    // to send.
    if (options_.motd) {
        std::ofstream(dir_ / "motd") << "Willkommen beim SKAV-Testserver\n";
    }
    // Mode 0644 lets nobody read the files whatever the umask is. With motd off the second chmod
    // finds no file, which does no harm.
    for (const char* name : {"ngircd.conf", "motd"}) {
        ::chmod((dir_ / name).c_str(), 0644);
    }
    return port_ != 0;
}

bool NgircdServer::Start() {
    // Another test may still bind the drawn port first; then draw again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce()) {
            return true;
        }
        // Only a lost race for the port is worth another draw; other failures would come back the
        // same.
        if (error_.find("Address already in use") == std::string::npos) {
            return false;
        }
        // The next attempt overwrites dir_, so this folder has to go now: the destructor knows
        // only the last one.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    return false;
}

bool NgircdServer::StartOnce() {
    if (!WriteConfig()) {
        return false;
    }
    const std::string conf = (dir_ / "ngircd.conf").string();
    const std::string log = (dir_ / "ngircd.log").string();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // Opened before the change of user, while the process still has the rights it was started
        // with.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::close(out);
        }
        if (::geteuid() == 0) {
            // Groups first and the user last: after setuid the process may no longer change its
            // groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(126);
            }
        }
        // Set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // PID shows that case.
        if (::getppid() != parent) {
            ::_exit(0);
        }
        ::execlp("ngircd", "ngircd", "-n", "-f", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Reaping the ended child here and clearing pid_ keeps Stop from signalling a PID that the
        // system may have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream in(log);
            error_ =
                "ngircd ended at start: " + std::string(std::istreambuf_iterator<char>(in), {});
            return false;
        }
        // The log is asked first, so that a connection is tried only once this server holds the
        // port.
        if (Listening(log) && CanConnect(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "ngircd did not listen within 10 s";
    Stop();
    return false;
}

void NgircdServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // 250 rounds of 20 ms give the server about 5 s to end by itself; then SIGKILL and a blocking
    // wait make sure that it is reaped.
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

}  // namespace skav::test
