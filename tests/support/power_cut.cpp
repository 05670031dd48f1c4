/*
 * Replays a recorded strace log on an in-memory model of a folder and hands a check the states
 * that a power cut could leave there. Record writes the log, ReadCalls turns it into whole calls,
 * and Replay applies the successful ones to its files, names and descriptors. File bytes and name
 * changes are tracked apart, each with what is already durable and what is still pending. Before a
 * flush takes effect, and at the end, CrashPoint chooses which pending changes landed, Build makes
 * the image, and Try passes each new one to the check. ImageOf and LayOut carry images from and to
 * the disk.
 */
#include "support/power_cut.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace skav::test::power_cut {
namespace fs = std::filesystem;

namespace {

// Replay sees only the calls named here, so a call that Handle is to model or refuse must be in
// this list too. sync_file_range is recorded but has no branch in Handle: it makes nothing durable
// in the model.
constexpr const char* kTraced =
    "open,openat,creat,close,dup,dup2,dup3,fcntl,lseek,read,readv,write,pwrite64,writev,"
    "pwritev,pwritev2,copy_file_range,sendfile,splice,ftruncate,truncate,fallocate,fsync,"
    "fdatasync,sync_file_range,sync,syncfs,rename,renameat,renameat2,unlink,unlinkat,mkdir,"
    "mkdirat,rmdir,link,linkat,symlink,symlinkat,mknod,mknodat";

// Up to this many pending writes on a file, every subset is a crash state.
constexpr std::size_t kAllSubsetsUpTo = 8;
// Used twice: for the random subsets of one file's writes, and for the random mixtures across
// files and folders.
constexpr int kRandomSubsets = 64;
// Up to this many combinations across files and folders, every one is tried.
constexpr std::uint64_t kAllCombinationsUpTo = 512;
// Limits only the messages; later states are still checked and counted.
constexpr std::size_t kFailuresKept = 5;

// Ends the whole replay by an exception. A call the model cannot follow would make every later
// state doubtful, so the replay stops instead of guessing.
[[noreturn]] void Unsupported(const std::string& what) {
    throw std::runtime_error("power-cut replay: " + what);
}

int Hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    Unsupported(std::string("not a hex digit: ") + c);
}

// "\x41\x42" (strace -xx) -> bytes. Refuses a string strace cut short.
std::string DecodeHex(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            // Four characters make one byte: "\x2f" gives 2 * 16 + 15 = 47, a slash.
            out.push_back(static_cast<char>(Hex(s[i + 2]) * 16 + Hex(s[i + 3])));
            i += 4;
        } else {
            Unsupported("unexpected character in a traced string: " + std::string(s));
        }
    }
    return out;
}

std::string DecodeString(std::string_view token) {
    const std::size_t open = token.find('"');
    const std::size_t close = token.rfind('"');
    // With no quote at all both searches give npos, and with a single one both give the same
    // place; either way there is no string to decode.
    if (open == std::string_view::npos || close == open) {
        Unsupported("not a string: " + std::string(token));
    }
    // strace marks a shortened string by dots after the closing quote, so only the text behind
    // that quote is searched.
    if (token.substr(close + 1).find("...") != std::string_view::npos) {
        Unsupported("a traced string was cut short");
    }
    return DecodeHex(token.substr(open + 1, close - open - 1));
}

// A descriptor argument as strace -y prints it: the number and, where there is one, the path
// behind it. The path stays empty for sockets and the like.
struct FdArg {
    long fd = -1;  // AT_FDCWD is -100
    std::string path;
};

// "3<\x2f...>", "3<\x2f...>(deleted)", "AT_FDCWD<\x2f...>", "3<socket:[1]>".
FdArg DecodeFd(std::string_view token) {
    FdArg a;
    const std::size_t lt = token.find('<');
    // Without a "<" the position is npos, and the whole token is taken as the number.
    const std::string_view number = token.substr(0, lt);
    if (number == "AT_FDCWD") {
        a.fd = -100;
    } else {
        a.fd = std::strtol(std::string(number).c_str(), nullptr, 10);
    }
    if (lt != std::string_view::npos) {
        const std::size_t gt = token.find('>', lt);
        const std::string_view inner = token.substr(lt + 1, gt - lt - 1);
        // Under -xx a path is printed in hex codes, so an inner text such as "socket:[1]" is no
        // path. For the same reason a ">" within a file name cannot end the search too early.
        if (inner.rfind("\\x", 0) == 0) {
            a.path = DecodeHex(inner);
        }
    }
    return a;
}

// "[123]", "123", "NULL" -> value (nullopt for NULL).
std::optional<std::uint64_t> DecodeNumber(std::string_view token) {
    if (token == "NULL") {
        return std::nullopt;
    }
    std::string digits;
    for (char c : token) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (!digits.empty()) {
            // Only the first run of digits counts, so the brackets around "[123]" fall away and
            // the result is 123.
            break;
        }
    }
    if (digits.empty()) {
        Unsupported("not a number: " + std::string(token));
    }
    return std::stoull(digits);
}

// The arguments split at the commas outside brackets.
std::vector<std::string> SplitArgs(std::string_view args) {
    std::vector<std::string> out;
    // Quotes need no care here: strings are hex codes under -xx, so a comma or bracket inside one
    // cannot show up as such.
    int depth = 0;
    std::string cur;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (c == '[' || c == '{' || c == '<' || c == '(') {
            ++depth;
        } else if (c == ']' || c == '}' || c == '>' || c == ')') {
            --depth;
        }
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            if (i + 1 < args.size() && args[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        cur.push_back(c);
    }
    // An empty argument list gives an empty vector, not one empty argument.
    if (!cur.empty()) {
        out.push_back(cur);
    }
    return out;
}

// Every string of an iovec array, in order.
std::string DecodeIovec(std::string_view token) {
    std::string out;
    // A quote inside the data would be printed as \x22, so the quotes pair up strictly; the
    // lengths between the strings are skipped.
    for (std::size_t at = token.find('"'); at != std::string_view::npos;) {
        const std::size_t end = token.find('"', at + 1);
        out += DecodeString(token.substr(at, end - at + 1));
        at = token.find('"', end + 1);
    }
    return out;
}

// One complete call of the log. The untouched line is kept for the messages of Unsupported.
struct Call {
    std::string name;
    std::vector<std::string> args;
    long long ret = -1;
    std::string retFdPath;  // the path strace shows for a returned descriptor
    std::string line;
};

std::optional<Call> ParseLine(const std::string& line) {
    // strace pads the pid to a fixed width.
    std::size_t space = line.find(' ');
    if (space == std::string::npos) {
        return std::nullopt;
    }
    while (space + 1 < line.size() && line[space + 1] == ' ') {
        ++space;
    }
    const std::size_t paren = line.find('(', space);
    // The last " = " is taken, since the result stands at the end of the line.
    const std::size_t eq = line.rfind(" = ");
    if (paren == std::string::npos || eq == std::string::npos || eq < paren) {
        return std::nullopt;
    }
    Call c;
    c.line = line;
    c.name = line.substr(space + 1, paren - space - 1);
    // A name with a space, "<", "+" or "-" in it belongs to a note of strace, such as an exit
    // line, and not to a call.
    if (c.name.empty() || c.name.find_first_of(" <+-") != std::string::npos) {
        return std::nullopt;
    }
    // strace may pad the space before the "=", so the closing bracket is looked for backwards from
    // there.
    std::size_t close = eq;
    while (close > paren && line[close - 1] == ' ') {
        --close;
    }
    if (close == paren || line[close - 1] != ')') {
        return std::nullopt;
    }
    // In "7 close(3) = 0" paren is 7 and close is 10, so one character from position 8 on is
    // taken: "3".
    c.args = SplitArgs(std::string_view(line).substr(paren + 1, close - 1 - paren - 1));
    const std::string ret = line.substr(eq + 3);
    // strtoll stops at the first character that is no digit: "3<\x2f...>" gives 3, and "-1 ENOENT
    // (...)" gives -1.
    c.ret = std::strtoll(ret.c_str(), nullptr, 10);
    const std::size_t lt = ret.find('<');
    if (lt != std::string::npos && ret.find('>', lt) != std::string::npos) {
        c.retFdPath = DecodeFd(ret).path;
    }
    return c;
}

// Joins the "<unfinished ...>" and "<... resumed>" halves strace writes when
// threads interleave; each call comes out complete, in the order it ended.
std::vector<Call> ReadCalls(const fs::path& log) {
    std::ifstream in(log);
    if (!in) {
        Unsupported("cannot read the trace " + log.string());
    }
    // The PID is enough as a key, because a thread waits in one call at a time.
    std::map<std::string, std::string> unfinished;  // pid -> first half
    std::vector<Call> calls;
    const std::string cut = " <unfinished ...>";
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (line.size() >= cut.size() &&
            line.compare(line.size() - cut.size(), cut.size(), cut) == 0) {
            unfinished[pid] = line.substr(0, line.size() - cut.size());
            continue;
        }
        const std::size_t resumed = line.find(" resumed>");
        const std::size_t dots = line.find("<... ");
        // The marker must be the first thing after the PID; elsewhere on the line it would be part
        // of something else.
        if (dots != std::string::npos && resumed != std::string::npos &&
            line.find_first_not_of(' ', pid.size()) == dots) {
            const auto it = unfinished.find(pid);
            if (it == unfinished.end()) {
                continue;
            }
            // The 9 is the length of " resumed>", so the second half continues exactly where the
            // first was cut.
            line = it->second + line.substr(resumed + 9);
            unfinished.erase(it);
        }
        if (std::optional<Call> c = ParseLine(line)) {
            calls.push_back(std::move(*c));
        }
    }
    return calls;
}

// True for what lies below root, not for root itself. The check for the slash keeps "/a/bc" from
// counting as being under "/a/b".
bool Under(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

std::string Parent(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// One change to a file's bytes, a write or a new length. Build can leave single ones out, so each
// must be complete in itself.
struct DataOp {
    bool truncate = false;
    std::uint64_t offset = 0;  // write: where; truncate: the new length
    std::string bytes;
};

void Apply(const DataOp& op, std::string& content) {
    if (op.truncate) {
        // The same call shortens and lengthens; new bytes are zeros, as in a file extended by
        // truncate.
        content.resize(static_cast<std::size_t>(op.offset), '\0');
        return;
    }
    const std::size_t end = static_cast<std::size_t>(op.offset) + op.bytes.size();
    // A write behind the end leaves a hole of zeros: two bytes at offset 5 of a 3-byte file make
    // it 7 bytes long, with zeros at 3 and 4.
    if (content.size() < end) {
        content.resize(end, '\0');
    }
    std::copy(op.bytes.begin(), op.bytes.end(),
              content.begin() + static_cast<std::ptrdiff_t>(op.offset));
}

// A file's bytes apart from its names. The rule that Change and Flush keep: durable with all of
// pending applied in order gives live.
struct Inode {
    std::string live;
    std::string durable;
    std::vector<DataOp> pending;  // since the last flush
};

struct Node {
    bool dir = false;
    // An index into Replay's inodes_, -1 for a folder. Hard links are several names with the same
    // index.
    int inode = -1;
};

// kCreate also stands for a hard link: a new name for an existing file.
enum class DirKind { kCreate, kRename, kUnlink, kMkdir, kRmdir };

// One change of names and the folders that must be flushed before it is safe on disk. flushed runs
// parallel to folders, and b is used by a rename alone.
struct DirOp {
    DirKind kind;
    std::string a, b;
    int inode = -1;
    std::vector<std::string> folders;
    std::vector<bool> flushed;
    bool durable = false;
};

using Namespace = std::map<std::string, Node>;

void MoveTree(Namespace& ns, const std::string& from, const std::string& to) {
    const auto it = ns.find(from);
    if (it == ns.end()) {
        return;
    }
    // What the target held goes; a folder's children follow it.
    for (auto t = ns.lower_bound(to); t != ns.end() && (t->first == to || Under(t->first, to));) {
        t = ns.erase(t);
    }
    std::vector<std::pair<std::string, Node>> moved;
    for (auto s = ns.find(from); s != ns.end() && (s->first == from || Under(s->first, from));) {
        moved.emplace_back(to + s->first.substr(from.size()), s->second);
        s = ns.erase(s);
    }
    ns.insert(moved.begin(), moved.end());
}

// Serves the live names as well as the crash states in Build. There an earlier change may have
// been lost, so each case must cope with a parent or a source that does not exist and then does
// nothing.
void ApplyDirOp(const DirOp& op, Namespace& ns) {
    const auto parentIsDir = [&ns](const std::string& p) {
        const auto it = ns.find(Parent(p));
        return it != ns.end() && it->second.dir;
    };
    switch (op.kind) {
        case DirKind::kCreate:
            if (parentIsDir(op.a)) {
                ns[op.a] = Node{false, op.inode};
            }
            break;
        case DirKind::kMkdir:
            if (parentIsDir(op.a)) {
                ns[op.a] = Node{true, -1};
            }
            break;
        case DirKind::kRename:
            if (ns.count(op.a) && parentIsDir(op.b)) {
                MoveTree(ns, op.a, op.b);
            }
            break;
        case DirKind::kUnlink:
        case DirKind::kRmdir:
            // Erasing a name that never came to be in this state changes nothing.
            ns.erase(op.a);
            break;
    }
}

struct Fd {
    int inode = -1;  // -1: a folder or a file outside the watched root
    std::string path;
    bool dir = false;
    bool append = false;
    std::uint64_t pos = 0;
};

// Holds the model and walks through the calls once. live_ is initial_ with all of dirOps_ applied
// in order; Build repeats that walk from initial_ with some of the changes left out.
class Replay {
public:
    Replay(const fs::path& watched, const fs::path& checked, const Image& before,
           const std::function<std::string(const Image&)>& check,
           std::vector<std::string>& failures)
        : root_(watched.string()), checked_(checked.string()), check_(check), failures_(failures) {
        for (const auto& [path, bytes] : before) {
            if (bytes) {
                // What was there before the command counts as durable: live and durable start
                // equal, with nothing pending.
                inodes_.push_back(Inode{*bytes, *bytes, {}});
                initial_[path] = Node{false, static_cast<int>(inodes_.size() - 1)};
            } else {
                initial_[path] = Node{true, -1};
            }
        }
        // ImageOf does not list the root itself, yet ApplyDirOp needs it as the parent of the
        // names directly below.
        initial_[root_] = Node{true, -1};
        live_ = initial_;
    }

    void Run(const std::vector<Call>& calls) {
        for (const Call& c : calls) {
            // A failed call changed nothing, so it must not reach the model.
            if (c.ret < 0) {
                continue;
            }
            Handle(c);
        }
        CrashPoint("the end of the command");
        const std::vector<Dimension> dims = Dimensions();
        // Choice 0 in every dimension means that nothing pending landed, so this image holds just
        // what the command had made durable when it ended.
        counts.durable = Build(dims, std::vector<std::size_t>(dims.size(), 0));
    }

    Counts counts;

private:
    std::string Resolve(const std::string& dirPath, const std::string& path) const {
        if (!path.empty() && path[0] == '/') {
            return fs::path(path).lexically_normal().string();
        }
        // The recorded command inherits its current folder from the process that calls Record, so
        // relative paths fit only while that folder has not been changed before the replay.
        const std::string base = dirPath.empty() ? fs::current_path().string() : dirPath;
        std::string joined = (fs::path(base) / path).lexically_normal().string();
        // Normalizing "/r/a/" keeps the last slash; without it the path matches the keys of the
        // name maps. The root "/" stays as it is.
        while (joined.size() > 1 && joined.back() == '/') {
            joined.pop_back();
        }
        return joined;
    }

    bool Watched(const std::string& path) const { return path == root_ || Under(path, root_); }
    bool Checked(const std::string& path) const {
        return path == checked_ || Under(path, checked_);
    }

    Fd* FdOf(const std::string& token) {
        const auto it = fds_.find(DecodeFd(token).fd);
        // Null for a descriptor whose opening the replay did not follow, such as an inherited
        // standard output; callers ignore such calls.
        return it == fds_.end() ? nullptr : &it->second;
    }

    // Bytes `length` at `offset` of what the descriptor reads now.
    std::string Source(const std::string& token, std::uint64_t offset, std::uint64_t length) {
        const Fd* f = FdOf(token);
        std::string content;
        if (f != nullptr && f->inode >= 0) {
            // The model's bytes at this point of the replay are needed, as the command has long
            // ended and the file on disk may hold later ones.
            content = inodes_[f->inode].live;
        } else {
            const std::string path = f != nullptr ? f->path : DecodeFd(token).path;
            // A source outside the model is read from the disk during the replay, so it must still
            // hold what the command copied.
            std::ifstream in(path, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (offset >= content.size()) {
            return {};
        }
        return content.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }

    void Write(Fd* f, std::optional<std::uint64_t> offset, std::string bytes, const Call& c) {
        if (f == nullptr) {
            return;
        }
        // An explicit offset comes first, then the current end for a descriptor in append mode,
        // then the descriptor's own position.
        const std::uint64_t at = offset                       ? *offset
                                 : f->append && f->inode >= 0 ? inodes_[f->inode].live.size()
                                                              : f->pos;
        // Positioned writes such as pwrite64 leave the descriptor's position alone.
        if (!offset) {
            f->pos = at + bytes.size();
        }
        if (f->inode < 0) {
            // A write to a watched file without an inode would be lost from the model, so it is
            // refused; writes elsewhere do not matter here.
            if (Watched(f->path) && !f->dir) {
                Unsupported("a write to an unknown file: " + c.line);
            }
            return;
        }
        Change(f->inode, DataOp{false, at, std::move(bytes)});
    }

    void Change(int inode, DataOp op) {
        Inode& n = inodes_[inode];
        Apply(op, n.live);
        n.pending.push_back(std::move(op));
    }

    void AddDirOp(DirOp op) {
        // A rename within one folder names the same parent twice. Left in, it would count as two
        // pending changes of that folder in Dimensions and Build.
        std::sort(op.folders.begin(), op.folders.end());
        op.folders.erase(std::unique(op.folders.begin(), op.folders.end()), op.folders.end());
        // Sized only after the duplicates are gone, so that flushed and folders stay parallel.
        op.flushed.assign(op.folders.size(), false);
        ApplyDirOp(op, live_);
        dirOps_.push_back(std::move(op));
    }

    void Open(const Call& c, const std::string& flags, long fd) {
        // The path that strace shows for the new descriptor is already absolute, so the path
        // argument and its folder need no resolving.
        const std::string path = c.retFdPath;
        Fd f;
        f.path = path;
        f.append = flags.find("O_APPEND") != std::string::npos;
        if (flags.find("O_TMPFILE") != std::string::npos) {
            // A file without a name until linkat gives it one.
            inodes_.push_back(Inode{});
            f.inode = static_cast<int>(inodes_.size() - 1);
            fds_[fd] = f;
            return;
        }
        if (Watched(path)) {
            auto it = live_.find(path);
            if (it == live_.end()) {
                // A file that is neither in the starting image nor made by a call seen so far has
                // unknown bytes, so the replay cannot go on.
                if (flags.find("O_CREAT") == std::string::npos) {
                    Unsupported("a file opened that the replay does not know: " + c.line);
                }
                inodes_.push_back(Inode{});
                DirOp op{DirKind::kCreate, path, {},   static_cast<int>(inodes_.size() - 1),
                         {Parent(path)},   {},   false};
                AddDirOp(std::move(op));
                it = live_.find(path);
            }
            f.dir = it->second.dir;
            f.inode = it->second.inode;
            // Truncating an empty file changes nothing, and recording it would only multiply the
            // crash states.
            if (!f.dir && flags.find("O_TRUNC") != std::string::npos &&
                !inodes_[f.inode].live.empty()) {
                Change(f.inode, DataOp{true, 0, {}});
            }
        } else {
            f.dir = flags.find("O_DIRECTORY") != std::string::npos;
        }
        fds_[fd] = f;
    }

    // Makes a file's bytes durable, but not its name: a new file that was flushed can still be
    // absent from a crash state until its folder is flushed too.
    void Flush(int inode) {
        Inode& n = inodes_[inode];
        n.durable = n.live;
        n.pending.clear();
    }

    void FlushFolder(const std::string& folder) {
        for (DirOp& op : dirOps_) {
            if (op.durable) {
                continue;
            }
            // A rename from one folder to another is durable only after both were flushed, in
            // either order; until then it counts as pending in both.
            for (std::size_t i = 0; i < op.folders.size(); ++i) {
                if (op.folders[i] == folder) {
                    op.flushed[i] = true;
                }
            }
            op.durable =
                std::all_of(op.flushed.begin(), op.flushed.end(), [](bool b) { return b; });
        }
    }

    // Finds the absolute path of an argument. dirIndex is npos for calls without a folder
    // descriptor, such as rename.
    std::string PathArg(const Call& c, std::size_t dirIndex, std::size_t pathIndex) {
        std::string dir;
        if (dirIndex != std::string::npos) {
            const FdArg d = DecodeFd(c.args.at(dirIndex));
            dir = d.path;
            // If strace gave no path for the folder, the one remembered at its opening is used;
            // AT_FDCWD has no entry there and falls back to the current folder in Resolve.
            if (dir.empty() && d.fd != -100) {
                const auto it = fds_.find(d.fd);
                dir = it == fds_.end() ? std::string() : it->second.path;
            }
        }
        return Resolve(dir, DecodeString(c.args.at(pathIndex)));
    }

    void Rename(const Call& c, const std::string& from, const std::string& to) {
        if (!Watched(from) && !Watched(to)) {
            return;
        }
        // The model knows neither the bytes nor the names beyond the edge, so such a move cannot
        // be replayed.
        if (!Watched(from) || !Watched(to)) {
            Unsupported("a rename across the watched folder's edge: " + c.line);
        }
        AddDirOp(DirOp{DirKind::kRename, from, to, -1, {Parent(from), Parent(to)}, {}, false});
    }

    void Remove(const std::string& path, bool dir) {
        if (!Watched(path)) {
            return;
        }
        // The inode of a removed file stays in inodes_, because a crash state in which the removal
        // was lost still needs its bytes.
        AddDirOp(DirOp{
            dir ? DirKind::kRmdir : DirKind::kUnlink, path, {}, -1, {Parent(path)}, {}, false});
    }

    // Turns one successful call into changes of the model. Argument positions follow each system
    // call's own order, and at() makes a line with too few arguments throw.
    void Handle(const Call& c) {
        const std::string& n = c.name;
        const auto& a = c.args;
        if (n == "openat") {
            Open(c, a.at(2), static_cast<long>(c.ret));
        } else if (n == "open" || n == "creat") {
            Open(c, n == "creat" ? std::string("O_CREAT|O_TRUNC") : a.at(1),
                 static_cast<long>(c.ret));
        } else if (n == "close") {
            fds_.erase(DecodeFd(a.at(0)).fd);
        } else if (n == "dup" || n == "dup2" || n == "dup3" ||
                   (n == "fcntl" && a.size() > 1 && a[1].rfind("F_DUPFD", 0) == 0)) {
            if (Fd* f = FdOf(a.at(0))) {
                fds_[static_cast<long>(c.ret)] = *f;
            }
        } else if (n == "lseek") {
            if (Fd* f = FdOf(a.at(0))) {
                f->pos = static_cast<std::uint64_t>(c.ret);
            }
        } else if (n == "read" || n == "readv") {
            if (Fd* f = FdOf(a.at(0))) {
                f->pos += static_cast<std::uint64_t>(c.ret);
            }
        } else if (n == "write") {
            // Only the bytes that the kernel took count: a write of 10 bytes that returned 4
            // changes 4.
            Write(FdOf(a.at(0)), std::nullopt, DecodeString(a.at(1)).substr(0, c.ret), c);
        } else if (n == "pwrite64") {
            Write(FdOf(a.at(0)), DecodeNumber(a.at(3)), DecodeString(a.at(1)).substr(0, c.ret), c);
        } else if (n == "writev") {
            Write(FdOf(a.at(0)), std::nullopt, DecodeIovec(a.at(1)).substr(0, c.ret), c);
        } else if (n == "pwritev" || n == "pwritev2") {
            Write(FdOf(a.at(0)), DecodeNumber(a.at(3)), DecodeIovec(a.at(1)).substr(0, c.ret), c);
        } else if (n == "copy_file_range") {
            Fd* in = FdOf(a.at(0));
            std::optional<std::uint64_t> inOff = DecodeNumber(a.at(1));
            // A NULL offset means the descriptor's own position, which has to be read before the
            // next step moves it on.
            const std::uint64_t from = inOff ? *inOff : in != nullptr ? in->pos : 0;
            if (!inOff && in != nullptr) {
                in->pos += static_cast<std::uint64_t>(c.ret);
            }
            Write(FdOf(a.at(2)), DecodeNumber(a.at(3)),
                  Source(a.at(0), from, static_cast<std::uint64_t>(c.ret)), c);
        } else if (n == "sendfile") {
            // sendfile names the target first and the source second, the other way round than
            // copy_file_range.
            Fd* in = FdOf(a.at(1));
            std::optional<std::uint64_t> inOff = DecodeNumber(a.at(2));
            const std::uint64_t from = inOff ? *inOff : in != nullptr ? in->pos : 0;
            if (!inOff && in != nullptr) {
                in->pos += static_cast<std::uint64_t>(c.ret);
            }
            Write(FdOf(a.at(0)), std::nullopt,
                  Source(a.at(1), from, static_cast<std::uint64_t>(c.ret)), c);
        } else if (n == "ftruncate") {
            Fd* f = FdOf(a.at(0));
            if (f != nullptr && f->inode >= 0) {
                Change(f->inode, DataOp{true, *DecodeNumber(a.at(1)), {}});
            }
        } else if (n == "truncate") {
            const auto it = live_.find(PathArg(c, std::string::npos, 0));
            if (it != live_.end() && !it->second.dir) {
                Change(it->second.inode, DataOp{true, *DecodeNumber(a.at(1)), {}});
            }
        } else if (n == "fallocate") {
            Fd* f = FdOf(a.at(0));
            if (f != nullptr && f->inode >= 0) {
                // Other modes can punch holes or keep the old size, which DataOp cannot express.
                if (a.at(1) != "0") {
                    Unsupported("fallocate with a mode: " + c.line);
                }
                const std::uint64_t end = *DecodeNumber(a.at(2)) + *DecodeNumber(a.at(3));
                // Only growth shows in the bytes: offset 0 and length 4096 on a 100-byte file add
                // zeros up to 4096, while on a larger file nothing changes.
                if (end > inodes_[f->inode].live.size()) {
                    Change(f->inode, DataOp{true, end, {}});
                }
            }
        } else if (n == "fsync" || n == "fdatasync") {
            Fd* f = FdOf(a.at(0));
            if (f == nullptr || !Watched(f->path)) {
                return;
            }
            // Must come before the flush, while the changes since the last one are still open.
            // Choices that drop the later ones also stand for a crash at an earlier moment.
            CrashPoint(n + " of " + f->path);
            if (f->dir) {
                FlushFolder(f->path);
            } else if (f->inode >= 0) {
                Flush(f->inode);
            }
        } else if (n == "sync" || n == "syncfs") {
            CrashPoint(n);
            // These calls are taken to flush everything, files and names alike, whatever folder a
            // change belongs to.
            for (std::size_t i = 0; i < inodes_.size(); ++i) {
                Flush(static_cast<int>(i));
            }
            for (DirOp& op : dirOps_) {
                op.durable = true;
            }
        } else if (n == "rename") {
            Rename(c, PathArg(c, std::string::npos, 0), PathArg(c, std::string::npos, 1));
        } else if (n == "renameat" || n == "renameat2") {
            // An exchange keeps both files, whereas the model's rename drops what the target held.
            if (n == "renameat2" && a.size() > 4 &&
                a[4].find("RENAME_EXCHANGE") != std::string::npos) {
                Unsupported("RENAME_EXCHANGE: " + c.line);
            }
            Rename(c, PathArg(c, 0, 1), PathArg(c, 2, 3));
        } else if (n == "unlink") {
            Remove(PathArg(c, std::string::npos, 0), false);
        } else if (n == "unlinkat") {
            Remove(PathArg(c, 0, 1), a.at(2).find("AT_REMOVEDIR") != std::string::npos);
        } else if (n == "rmdir") {
            Remove(PathArg(c, std::string::npos, 0), true);
        } else if (n == "mkdir" || n == "mkdirat") {
            const std::string path =
                n == "mkdir" ? PathArg(c, std::string::npos, 0) : PathArg(c, 0, 1);
            if (Watched(path)) {
                AddDirOp(DirOp{DirKind::kMkdir, path, {}, -1, {Parent(path)}, {}, false});
            }
        } else if (n == "link" || n == "linkat") {
            const std::string to =
                n == "link" ? PathArg(c, std::string::npos, 1) : PathArg(c, 2, 3);
            int inode = -1;
            // The file is given by its descriptor and not by a path; this is how one opened with
            // O_TMPFILE gets its first name.
            if (n == "linkat" && a.at(4).find("AT_EMPTY_PATH") != std::string::npos) {
                const Fd* f = FdOf(a.at(0));
                inode = f != nullptr ? f->inode : -1;
            } else {
                const auto it =
                    live_.find(n == "link" ? PathArg(c, std::string::npos, 0) : PathArg(c, 0, 1));
                inode = it != live_.end() && !it->second.dir ? it->second.inode : -1;
            }
            if (Watched(to)) {
                if (inode < 0) {
                    Unsupported("a link to a file the replay does not know: " + c.line);
                }
                // The new name shares the inode's index, so later writes show under all names of
                // the file.
                AddDirOp(DirOp{DirKind::kCreate, to, {}, inode, {Parent(to)}, {}, false});
            }
        } else if (n == "symlink" || n == "symlinkat" || n == "mknod" || n == "mknodat" ||
                   n == "splice") {
            if (c.line.find(root_) != std::string::npos || n == "splice") {
                Unsupported("a call the model does not know: " + c.line);
            }
        }
    }

    // One choice per dimension: a file's pending writes or a folder's pending changes.
    struct Dimension {
        int inode = -1;                          // a file ...
        std::string folder;                      // ... or a folder
        std::vector<std::vector<bool>> subsets;  // files: which pending writes land
        std::size_t cuts = 0;                    // folders: 0..cuts changes kept
        std::size_t Options() const { return inode >= 0 ? subsets.size() : cuts + 1; }
        // Option 0 must mean that nothing landed and the last option that everything did: Run
        // relies on the first, and CrashPoint's sampling on both.
        std::size_t All() const { return Options() - 1; }
    };

    std::vector<Dimension> Dimensions() {
        std::vector<Dimension> dims;
        std::set<int> named;
        // The starting names count as well as the live ones, since a file that was removed or
        // replaced meanwhile comes back when that change is lost.
        for (const Namespace* ns : {&live_, &initial_}) {
            for (const auto& [path, node] : *ns) {
                if (!node.dir && Checked(path)) {
                    named.insert(node.inode);
                }
            }
        }
        // Catches files that were created and removed again within the command; they stand in
        // neither of the two name maps.
        for (const DirOp& op : dirOps_) {
            if (op.inode >= 0 && Checked(op.a)) {
                named.insert(op.inode);
            }
        }
        // A fixed seed, moved on by the number of the crash point, makes a failure come back in
        // the next run and still varies the draws between points.
        std::mt19937 random(20260101u + static_cast<unsigned>(counts.barriers));
        for (int i : named) {
            const std::size_t n = inodes_[i].pending.size();
            if (n == 0) {
                continue;
            }
            Dimension d;
            d.inode = i;
            if (n <= kAllSubsetsUpTo) {
                // Each bit stands for one write: with three pending there are 8 subsets, and mask
                // 5 keeps the first and the third.
                for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
                    std::vector<bool> s(n);
                    for (std::size_t b = 0; b < n; ++b) {
                        s[b] = (mask >> b) & 1u;
                    }
                    d.subsets.push_back(std::move(s));
                }
                // Every write landing is the last option.
            } else {
                for (int r = 0; r < kRandomSubsets; ++r) {
                    std::vector<bool> s(n);
                    for (std::size_t b = 0; b < n; ++b) {
                        s[b] = (random() & 1u) != 0;
                    }
                    d.subsets.push_back(std::move(s));
                }
                // Prefixes, the empty one first and the complete one last.
                d.subsets.insert(d.subsets.begin(), std::vector<bool>(n, false));
                for (std::size_t k = 1; k <= n; ++k) {
                    std::vector<bool> s(n, false);
                    std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k), true);
                    d.subsets.push_back(std::move(s));
                }
            }
            dims.push_back(std::move(d));
        }
        std::map<std::string, std::size_t> pending;
        for (const DirOp& op : dirOps_) {
            if (!op.durable) {
                for (const std::string& f : op.folders) {
                    // A pending rename between two folders is counted in both, just as Build
                    // counts it.
                    ++pending[f];
                }
            }
        }
        for (auto it = pending.begin(); it != pending.end();) {
            // Folders outside the checked one get no dimension; Build then finds a cut of zero for
            // them and keeps none of their pending changes.
            it = Checked(it->first) ? std::next(it) : pending.erase(it);
        }
        for (const auto& [folder, count] : pending) {
            Dimension d;
            d.folder = folder;
            d.cuts = count;
            dims.push_back(std::move(d));
        }
        return dims;
    }

    // Makes the image for one choice per dimension; choice runs parallel to dims. Names are
    // settled first, then each surviving file gets its bytes.
    Image Build(const std::vector<Dimension>& dims, const std::vector<std::size_t>& choice) {
        std::map<std::string, std::size_t> cut;
        std::map<int, const std::vector<bool>*> subset;
        for (std::size_t i = 0; i < dims.size(); ++i) {
            if (dims[i].inode >= 0) {
                subset[dims[i].inode] = &dims[i].subsets[choice[i]];
            } else {
                cut[dims[i].folder] = choice[i];
            }
        }
        Namespace ns = initial_;
        std::map<std::string, std::size_t> seen;
        std::set<std::string> broken;
        // All changes are walked in the order of the calls. Durable ones are applied without
        // counting; a pending one needs room in each of its folders.
        for (const DirOp& op : dirOps_) {
            bool survives = true;
            if (!op.durable) {
                for (const std::string& f : op.folders) {
                    // With a cut of 2, a folder's first two pending changes see counts 0 and 1 and
                    // survive; the third sees 2 and is lost.
                    survives = survives && !broken.count(f) && seen[f] < cut[f];
                }
                for (const std::string& f : op.folders) {
                    ++seen[f];
                    if (!survives) {
                        // A change lost in one of its folders ends the other's sequence as well.
                        // Otherwise a later change there could survive although an earlier one of
                        // the same folder did not.
                        broken.insert(f);
                    }
                }
            }
            if (survives) {
                ApplyDirOp(op, ns);
            }
        }
        Image image;
        for (const auto& [path, node] : ns) {
            // The checked folder itself is left out, as ImageOf leaves out its root, so the two
            // kinds of image can be compared.
            if (path == checked_ || !Checked(path)) {
                continue;
            }
            if (node.dir) {
                image[path] = std::nullopt;
                continue;
            }
            const Inode& in = inodes_[node.inode];
            std::string content = in.durable;
            const auto it = subset.find(node.inode);
            for (std::size_t k = 0; k < in.pending.size(); ++k) {
                // The chosen writes go onto the durable bytes in their original order; one left
                // out keeps the older bytes, or zeros, in its place.
                if (it == subset.end() || (*it->second)[k]) {
                    Apply(in.pending[k], content);
                }
            }
            image[path] = std::move(content);
        }
        return image;
    }

    void Try(const std::vector<Dimension>& dims, const std::vector<std::size_t>& choice,
             const std::string& where) {
        const Image image = Build(dims, choice);
        std::string key;
        for (const auto& [path, bytes] : image) {
            key += path;
            // The length in front of the bytes keeps different images from running together into
            // the same key; a folder has a mark of its own.
            key += bytes ? "\1" + std::to_string(bytes->size()) + "\1" + *bytes : "\2";
            key += '\0';
        }
        // seen_ lasts for the whole replay, so a state that comes up at several crash points is
        // checked and reported at the first one only.
        if (!seen_.insert(std::hash<std::string>{}(key)).second) {
            return;
        }
        ++counts.states;
        std::string problem = check_(image);
        if (!problem.empty() && failures_.size() < kFailuresKept) {
            failures_.push_back("crash before " + where + ": " + problem);
        }
    }

    void CrashPoint(const std::string& where) {
        ++counts.barriers;
        const std::vector<Dimension> dims = Dimensions();
        std::uint64_t product = 1;
        for (const Dimension& d : dims) {
            // Capping at 513 in each step keeps the product from overflowing. Three files with
            // three pending writes each give 8 * 8 * 8 = 512 and are tried in full; one more
            // folder with a single change leads to sampling.
            product = std::min<std::uint64_t>(product * d.Options(), kAllCombinationsUpTo + 1);
        }
        std::vector<std::size_t> choice(dims.size(), 0);
        if (product <= kAllCombinationsUpTo) {
            for (;;) {
                Try(dims, choice, where);
                std::size_t i = 0;
                // Counts like an odometer: a dimension that reaches its end goes back to 0 and the
                // next moves on. Without any dimension, the one state is tried and the loop ends.
                while (i < dims.size() && ++choice[i] == dims[i].Options()) {
                    choice[i++] = 0;
                }
                if (i == dims.size()) {
                    return;
                }
            }
        }
        // Too many to try all: each dimension through all its options while
        // the others keep none or all of theirs, and random mixtures.
        for (std::size_t d = 0; d < dims.size(); ++d) {
            // Both extremes matter: a change may do harm only while the others are missing, or
            // only once they have landed.
            for (bool othersAll : {false, true}) {
                for (std::size_t o = 0; o < dims[d].Options(); ++o) {
                    for (std::size_t i = 0; i < dims.size(); ++i) {
                        choice[i] = othersAll ? dims[i].All() : 0;
                    }
                    choice[d] = o;
                    Try(dims, choice, where);
                }
            }
        }
        std::mt19937 random(7u + static_cast<unsigned>(counts.barriers));
        for (int r = 0; r < kRandomSubsets; ++r) {
            for (std::size_t i = 0; i < dims.size(); ++i) {
                choice[i] = random() % dims[i].Options();
            }
            Try(dims, choice, where);
        }
    }

    std::string root_;
    std::string checked_;
    // Held by reference like failures_, so both must outlive the replay; ForEachCrashState keeps
    // it within one call.
    const std::function<std::string(const Image&)>& check_;
    std::vector<std::string>& failures_;
    // Grows only, so the indices held by names, changes and descriptors stay valid.
    std::vector<Inode> inodes_;
    Namespace initial_;
    Namespace live_;
    // Durable changes stay in the list, since Build starts from initial_ each time and needs them
    // in their place.
    std::vector<DirOp> dirOps_;
    std::map<long, Fd> fds_;
    std::unordered_set<std::size_t> seen_;
};

}  // namespace

bool RecorderAvailable() {
    // A real trace of a trivial command also finds out when strace is installed but not permitted
    // to trace.
    return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

Image ImageOf(const fs::path& root) {
    Image image;
    // The keys are full paths as they follow from root. Replay compares paths as text with those
    // from strace, so root should be absolute and free of symbolic links.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory()) {
            image[e.path().string()] = std::nullopt;
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            image[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return image;
}

int Record(const std::vector<std::string>& argv, const fs::path& log) {
    // The parser depends on these options: -y for the paths of descriptors, -xx for hex strings, a
    // huge -s so that no data is cut, and signal=none to keep signal notes out. The "--" keeps
    // strace from taking the command's own options.
    std::vector<std::string> all = {"strace",     "-f",          "-qq",
                                    "-y",         "-xx",         "-s",
                                    "1000000000", "-e",          std::string("trace=") + kTraced,
                                    "-e",         "signal=none", "-o",
                                    log.string(), "--"};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& s : all) {
        // The pointers lead into the strings of the full list, which must not change from here
        // until the exec.
        args.push_back(s.data());
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // LeakSanitizer cannot work under ptrace and fails the traced program
        // at its exit; the other sanitizers stay on in a sanitizer build.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") +
                                    (asan != nullptr ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::execvp("strace", args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The command's exit status as strace passes it on, 127 when strace could not be run, and -1
    // when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Counts ForEachCrashState(const fs::path& log, const fs::path& watched, const fs::path& checked,
                         const Image& before, const std::function<std::string(const Image&)>& check,
                         std::vector<std::string>& failures) {
    // The image must show the watched folder as it was just before Record ran the command, or the
    // replay starts from wrong bytes. A call it cannot model throws out of here.
    Replay replay(watched, checked, before, check, failures);
    replay.Run(ReadCalls(log));
    return replay.counts;
}

void LayOut(const Image& image, const fs::path& root) {
    // Emptied first, so that nothing of the state laid out before remains; root itself must exist.
    for (const auto& e : fs::directory_iterator(root)) {
        fs::remove_all(e.path());
    }
    const std::string prefix = root.string();
    for (const auto& [path, bytes] : image) {
        // The paths in an image are absolute, so it can be laid out only in the folder it was made
        // for; entries elsewhere are skipped.
        if (!Under(path, prefix)) {
            continue;
        }
        if (!bytes) {
            fs::create_directories(path);
            continue;
        }
        // Missing parents are made on the way, so a file does not depend on its folder's entry
        // having come first.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
}

}  // namespace skav::test::power_cut
