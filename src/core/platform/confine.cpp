#include "core/platform/confine.h"

#include <deque>
#include <string>

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

// Where a path leads when its last component is a link, followed link by link
// (a dangling link leads to where its target would be). Other paths are
// returned as they are.
fs::path FollowFinalLinks(fs::path p, std::error_code& ec) {
    for (int links = 0; links < kMaxLinks; ++links) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            ec.clear();
            return p;
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            return p;
        }
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return p;
}

fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec).lexically_normal();
    const fs::path c = fs::weakly_canonical(abs, ec);
    return ec ? abs : c.lexically_normal();
}

bool HasNul(const fs::path& p) {
    return p.native().find('\0') != std::string::npos;
}

// `p` below or at `root`, both absolute and normal, compared name by name.
bool Within(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == root.end()) {
            break;  // the root ended in a separator
        }
        if (pi == p.end() || *pi != *ri) {
            return false;
        }
    }
    return true;
}

using Root = ChangeRoots::Root;

bool InsideAny(const std::vector<Root>& rs, const fs::path& p) {
    for (const Root& r : rs) {
        if (Within(p, r.Real)) {
            return true;
        }
    }
    return false;
}

// The walk through a path, name by name, following its links.
struct LinkWalk {
    fs::path Cur = "/";  // where the walk stands, resolved
    // The names still to walk; an empty one marks where a followed link's
    // target ends, which is where the link leads.
    std::deque<std::string> Rest;
    std::size_t Names = 0;         // the names of Rest, less the marks
    std::optional<fs::path> Item;  // ChangeOf::Item: the final link itself
    // A link was followed that the result must not go through: one inside a
    // root, or a final one (the item a change reaches is its target).
    bool Resolve = false;
    int Links = 0;
};

// The walk starts at the deepest root the path lies in as written: the
// root's resolved path stands for its part of the path.
LinkWalk StartWalk(const fs::path& abs, const std::vector<Root>& rs) {
    LinkWalk w;
    fs::path from = "/";
    for (const Root& r : rs) {
        for (const fs::path& form : {r.Given, r.Real}) {
            if (Within(abs, form) &&
                std::distance(form.begin(), form.end()) > std::distance(from.begin(), from.end())) {
                w.Cur = r.Real;
                from = form;
            }
        }
    }
    for (const fs::path& part : abs.lexically_relative(from)) {
        if (!part.empty() && part != ".") {
            w.Rest.push_back(part.string());
            ++w.Names;
        }
    }
    return w;
}

// Takes the link at `next` into the walk: its target's names come next. False
// when it has no target or the links are too many.
bool FollowLink(LinkWalk& w, const fs::path& next, const std::vector<Root>& rs,
                const FileView& view) {
    const fs::path target = view.LinkTarget(next);
    if (target.empty() || ++w.Links > kMaxLinks) {
        return false;
    }
    std::vector<std::string> parts;
    for (const fs::path& part : target) {
        if (!part.empty() && part != "." && part != "/") {
            parts.push_back(part.string());
        }
    }
    const bool inside = InsideAny(rs, next);
    if (inside) {
        w.Rest.emplace_front();
    }
    if ((inside || w.Names == 0) && !w.Item) {
        w.Resolve = true;
    }
    w.Rest.insert(w.Rest.begin(), parts.begin(), parts.end());
    w.Names += parts.size();
    if (target.is_absolute()) {
        w.Cur = "/";
    }
    return true;
}

// Walks the names to their end. False when a link inside leads out or cannot
// be followed.
bool WalkNames(LinkWalk& w, const std::vector<Root>& rs, ChangeOf what, const FileView& view) {
    while (!w.Rest.empty()) {
        const std::string name = std::move(w.Rest.front());
        w.Rest.pop_front();
        if (name.empty()) {
            if (!InsideAny(rs, w.Cur)) {
                return false;  // a link inside that leads out
            }
            continue;
        }
        --w.Names;
        if (name == "..") {
            w.Cur = w.Cur.parent_path();
            continue;
        }
        const fs::path next = w.Cur / name;
        if (w.Names == 0 && what == ChangeOf::Item && !w.Item) {
            w.Item = next;
        }
        if (!fs::is_symlink(view.SymlinkStatus(next))) {
            w.Cur = next;
        } else if (!FollowLink(w, next, rs, view)) {
            return false;
        }
    }
    return true;
}

// `reached` (resolved) below the deepest root it lies in, as that root was
// given.
fs::path BelowGivenRoot(const fs::path& reached, const std::vector<Root>& rs) {
    const Root* best = nullptr;
    for (const Root& r : rs) {
        if (Within(reached, r.Real) &&
            (best == nullptr || std::distance(r.Real.begin(), r.Real.end()) >
                                    std::distance(best->Real.begin(), best->Real.end()))) {
            best = &r;
        }
    }
    const fs::path rel = reached.lexically_relative(best->Real);
    return rel == "." ? best->Given : (best->Given / rel).lexically_normal();
}

}  // namespace

bool ItemIsInside(const fs::path& path, const fs::path& root) {
    if (HasNul(path) || HasNul(root)) {
        return false;
    }
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    if (ec) {
        return false;
    }
    const fs::path item =
        abs.has_filename() ? Resolved(abs.parent_path()) / abs.filename() : Resolved(abs);
    return Within(item, Resolved(root));
}

ChangeRoots::ChangeRoots(const std::vector<fs::path>& roots, const FileView& view) {
    for (const fs::path& r : roots) {
        if (!r.empty() && !HasNul(r)) {
            roots_.push_back({NormalPath(r), NormalPath(view.Resolved(r))});
        }
    }
}

std::optional<fs::path> ResolveForChange(const fs::path& path, const std::vector<fs::path>& roots,
                                         ChangeOf what, const FileView& view) {
    if (HasNul(path)) {
        return std::nullopt;
    }
    return ResolveForChange(path, ChangeRoots(roots, view), what, view);
}

std::optional<fs::path> ResolveForChange(const fs::path& path, const ChangeRoots& roots,
                                         ChangeOf what, const FileView& view) {
    if (HasNul(path)) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    if (ec) {
        return std::nullopt;
    }
    const std::vector<Root>& rs = roots.List();
    LinkWalk w = StartWalk(abs, rs);
    if (!WalkNames(w, rs, what, view)) {
        return std::nullopt;
    }
    if (!InsideAny(rs, w.Cur) || (w.Item && !InsideAny(rs, *w.Item))) {
        return std::nullopt;
    }
    if (!w.Resolve) {
        return path;
    }
    return BelowGivenRoot(w.Item ? *w.Item : w.Cur, rs);
}

fs::path NormalPath(const fs::path& p) {
    std::error_code ec;
    std::string s = fs::absolute(p, ec).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

bool IsInside(const fs::path& path, const fs::path& root) {
    // The system ends a path at its first NUL: such a path names another item
    // than the one these checks would look at.
    if (path.native().find('\0') != std::string::npos ||
        root.native().find('\0') != std::string::npos) {
        return false;
    }
    std::error_code ec;
    const fs::path followed = FollowFinalLinks(fs::absolute(path, ec).lexically_normal(), ec);
    if (ec) {
        return false;
    }
    const fs::path p = fs::weakly_canonical(followed, ec);
    if (ec) {
        return false;
    }
    const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec) {
        return false;
    }
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == r.end()) {
            break;  // the root ended in a separator
        }
        if (pi == p.end() || *pi != *ri) {
            return false;
        }
    }
    return true;
}

}  // namespace skav
