/*
 * Sets up the surroundings of a script run and checks each run against its plan. The EngineTest
 * constructor creates the game and temp folders and points env at them and at host; UsePack adds a
 * pack. Run and Install make the plan first, take the state it predicts, do the real run and give
 * both states to ExpectSameState. The free functions build archives and turn folders, archive
 * directories and errors into values that tests can compare or print.
 */
#include "core/script/engine_fixture.h"

#include <optional>

#include <algorithm>
#include <ostream>

#include "core/modpack/pack_writer.h"
#include "core/platform/codepage.h"

namespace skav {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptError and not move to skav::test.
void PrintTo(const ScriptError& e, std::ostream* os) {
    *os << GradeName(e.Grade) << " " << ErrorText(e);
}
}  // namespace skav

namespace skav::test {
namespace fs = std::filesystem;

// Matches a whole status text, not a part of one.
bool RecordingHost::SawStatus(std::string_view text) const {
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
}

// The root itself gets no entry, so an empty folder gives an empty tree.
Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        tree[rel] = e.is_directory() ? std::string("<dir>") : ReadFile(e.path());
    }
    return tree;
}

void MakeArchive(const fs::path& file,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    ImgArchive archive;
    fs::create_directories(file.parent_path());
    ImgArchive::CreateEmpty(file);
    archive.Load(file);
    // Lies beside the archive, for example gta3.img.staging, and is removed at the end so that
    // later snapshots do not show it.
    const fs::path staging = file.parent_path() / (file.filename().string() + ".staging");
    fs::create_directories(staging);
    for (const auto& [name, bytes] : entries) {
        // AddFile gets only a path, so the bytes first go to a file that bears the entry's name.
        // Entry names are Windows-1252 and become UTF-8 for the path.
        const fs::path src = staging / Cp1252ToUtf8(name);
        WriteFile(src, bytes);
        archive.AddFile(src);
        fs::remove(src);
    }
    fs::remove_all(staging);
}

void MakePack(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::pair<std::string, std::string>> packed;
    for (const auto& [name, bytes] : files) {
        packed.emplace_back(name, CompressZlib(bytes));
    }
    MakeArchive(file, packed);
}

std::vector<std::pair<std::string, std::uint64_t>> Directory(const fs::path& img) {
    ImgArchive archive;
    archive.Load(img);
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const ImgEntry& e : archive.Entries()) {
        out.emplace_back(e.Name, e.Size);
    }
    return out;
}

// No line end follows the last line: {"a", "b"} gives "a\r\nb", and an empty list gives an empty
// text.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\r\n" : "") + lines[i];
    }
    return text;
}

std::string Why(const ScriptResult& r) {
    const auto e = r.FirstError();
    return e ? ErrorText(*e) : std::string("no error");
}

EngineTest::EngineTest() {
    fs::create_directories(dir / "game/data");
    fs::create_directories(dir / "inst_temp");
    SetScriptFolders(env, dir / "game", dir / "inst_temp");
    env.Host = &host;
}

// Appending an empty path would leave a trailing separator, hence the separate case.
fs::path EngineTest::Game(const fs::path& rel) const {
    return rel.empty() ? env.GameFolderNative : env.GameFolderNative / rel;
}

// rel is taken as written, so callers spell its inner separators as backslashes.
std::string EngineTest::G(std::string_view rel) const {
    return rel.empty() ? env.GameFolder : env.GameFolder + "\\" + std::string(rel);
}

void EngineTest::UsePack(const std::vector<std::pair<std::string, std::string>>& files) {
    MakePack(dir / "pack.vexa", files);
    pack.Load(dir / "pack.vexa");
    env.PackArchive = &pack;
}

ScriptResult EngineTest::Run(const std::vector<std::string>& lines) {
    const std::string script = Lines(lines);
    if (!checkPlan) {
        return RunInstallScript(script, env, {});
    }
    // Every run is also a proof that its plan is exact: the plan first
    // (which leaves the game folder as it is), then the run, then the state
    // the plan predicted against the one the run left.
    const GameState start = RealState(Game());
    // Held in an optional so that reset() can end the session before the folder is compared and
    // the real run starts. The predicted state has to be fetched before that.
    std::optional<PlanSession> planned(std::in_place, env);
    const Plan plan = planned->RunScript(script, "script", {});
    const GameState predicted = planned->PredictedState();
    planned.reset();
    // ASSERT macros need a function returning void, so the checks here are EXPECTs and the result
    // is returned even when one fails.
    EXPECT_EQ(RealState(Game()), start) << "the plan changed the game folder";
    const ScriptResult real = RunInstallScript(script, env, {});
    ExpectSameState(predicted, RealState(Game()));
    EXPECT_EQ(plan.AnyStopped(), real.Stopped()) << Why(real);
    return real;
}

// Does not look at checkPlan: an installation is planned and compared each time. The plan is moved
// out last, after its AnyStopped has been compared.
InstallOutcome EngineTest::Install(const ModPack& pack, Plan* planOut) {
    const GameState start = RealState(Game());
    std::optional<PlanSession> planned(std::in_place, env);
    Plan plan = planned->Install(pack, {});
    const GameState predicted = planned->PredictedState();
    planned.reset();
    EXPECT_EQ(RealState(Game()), start) << "the plan changed the game folder";
    InstallOutcome real = RunInstall(pack, env, {});
    ExpectSameState(predicted, RealState(Game()));
    EXPECT_EQ(plan.AnyStopped(), real.AnyStopped()) << real.Message;
    if (planOut != nullptr) {
        *planOut = std::move(plan);
    }
    return real;
}

// The first pass finds paths that are missing from the prediction or differ, the second those only
// predicted, so a wrong path is reported once.
void ExpectSameState(const GameState& predicted, const GameState& real) {
    for (const auto& [path, item] : real) {
        const auto it = predicted.find(path);
        if (it == predicted.end()) {
            ADD_FAILURE() << "the plan did not predict " << path;
        } else if (!(it->second == item)) {
            ADD_FAILURE() << "the plan predicted another " << path;
        }
    }
    for (const auto& [path, item] : predicted) {
        if (real.count(path) == 0) {
            ADD_FAILURE() << "the plan predicted " << path << ", which the run did not leave";
        }
    }
}

}  // namespace skav::test
