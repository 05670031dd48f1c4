// skav-cli img list|extract|add|remove|rebuild|create: VER2 archives (game
// archives and mod packs).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/terminal.h"
#include "core/error.h"
#include "core/img/img_directory.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"

namespace {

using skav::ImgArchive;
using skav::cli::kFailed;
using skav::cli::kOk;

// Registers the img command for reading and editing archives. Each Add function declares the
// options of one subcommand and ties them to an ImgArgs of its own, which the parser fills before
// the action hands it to the matching Run function. Except for create, the subcommands open the
// archive through LoadOrRefuse before doing their work. Unusable input leaves as an exception,
// while an entry that isn't there is reported on stderr and returned as kFailed.
struct ImgArgs {
    std::string archive;
    std::vector<std::string> items;  // names or files, as the command wants
    std::string name;
    std::string dest;
};

// Tests the format before Load, so that a file of another kind is refused with a message naming
// it. The refusal is an InputError, not a return value, so callers need no check of their own.
void LoadOrRefuse(ImgArchive& img, const std::string& archive) {
    skav::cli::RequireInputFile(archive);
    if (!ImgArchive::IsArchive(archive)) {
        throw skav::InputError(archive + ": not a VER2 archive");
    }
    img.Load(archive);
}

// The option keeps a reference to the archive field, so the caller must keep the ImgArgs alive
// until parsing and the action are over. ARCHIVE is declared here first, which makes it the first
// positional; what the caller adds afterwards follows it.
CLI::App* AddArchiveCommand(CLI::App* img, const char* name, const char* help, ImgArgs& a) {
    auto* sub = img->add_subcommand(name, help);
    sub->add_option("ARCHIVE", a.archive, "IMG archive (.img, .vexa)")->required();
    return sub;
}

int RunList(const ImgArgs& a) {
    ImgArchive tool;
    LoadOrRefuse(tool, a.archive);
    // Raised before it is printed, so the first entry is number 1.
    std::size_t index = 0;
    for (const skav::ImgEntry& e : tool.Entries()) {
        // The name in UTF-8, as the plan shows it.
        std::string line = std::to_string(++index) + '\t' + skav::Cp1252ToUtf8(e.Name) + '\t' +
                           std::to_string(e.Offset) + '\t' + std::to_string(e.Size) + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    return static_cast<int>(kOk);
}

void AddList(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* list = AddArchiveCommand(
        img, "list",
        "One line per entry in directory order: INDEX, NAME (UTF-8), OFFSET, SIZE (bytes)", *args);
    skav::cli::SetAction(list, [args] { return RunList(*args); });
}

int RunExtract(const ImgArgs& a) {
    ImgArchive tool;
    LoadOrRefuse(tool, a.archive);
    // The lookup uses the name as converted by Arg, while the message below shows it as the user
    // typed it. A false result is taken to mean that the entry is missing.
    if (!tool.Export(skav::cli::Arg(a.name), a.dest)) {
        std::fprintf(stderr, "skav-cli: %s has no entry named %s\n", a.archive.c_str(),
                     a.name.c_str());
        return static_cast<int>(kFailed);
    }
    return static_cast<int>(kOk);
}

void AddExtract(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* extract = AddArchiveCommand(
        img, "extract", "Copy the data block of entry NAME (case matters) to DEST", *args);
    extract->add_option("NAME", args->name, "Entry name")->required();
    extract->add_option("DEST", args->dest, "Destination file")->required();
    skav::cli::SetAction(extract, [args] { return RunExtract(*args); });
}

int RunAdd(const ImgArgs& a) {
    ImgArchive tool;
    LoadOrRefuse(tool, a.archive);
    // All files are checked before the first is added: with three files of which the last is
    // missing, the archive isn't touched.
    for (const std::string& file : a.items) {
        skav::cli::RequireInputFile(file);
    }
    tool.AddFiles(std::vector<std::filesystem::path>(a.items.begin(), a.items.end()));
    return static_cast<int>(kOk);
}

void AddAdd(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* add = AddArchiveCommand(img, "add", "Add each FILE as a new entry, in order", *args);
    add->add_option("FILE", args->items, "Files to add")->required();
    skav::cli::SetAction(add, [args] { return RunAdd(*args); });
}

// Rehearses the removal on a copy of the entry list and changes the archive only when every name
// has found its match.
int RunRemove(const ImgArgs& a) {
    ImgArchive tool;
    LoadOrRefuse(tool, a.archive);
    // Every name must match an entry left by the names before it, else
    // nothing is removed: a typo must not pass as done.
    std::vector<skav::ImgEntry> left = tool.Entries();
    std::vector<std::string> names;
    for (const std::string& name : a.items) {
        names.push_back(skav::cli::Arg(name));
        const auto found = skav::ImgDirectory::FindIgnoringCase(left, names.back());
        if (!found) {
            std::fprintf(stderr, "skav-cli: %s has no entry named %s\n", a.archive.c_str(),
                         name.c_str());
            return static_cast<int>(kFailed);
        }
        // Taking the match out of the copy makes a repeated name need a second entry. With one
        // a.txd in the archive, the names "a.txd A.TXD" match once, then fail, and nothing is
        // removed; with two such entries both names pass.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(*found));
    }
    tool.RemoveFiles(names);
    return static_cast<int>(kOk);
}

void AddRemove(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* remove = AddArchiveCommand(img, "remove",
                                     "Remove the first entry of each NAME (case ignored)", *args);
    remove->add_option("NAME", args->items, "Entry names")->required();
    skav::cli::SetAction(remove, [args] { return RunRemove(*args); });
}

int RunRebuild(const ImgArgs& a) {
    ImgArchive tool;
    LoadOrRefuse(tool, a.archive);
    skav::cli::ProgressLine bar("rebuild");
    // The callback holds a reference to bar, so bar must live until RebuildIMG has returned.
    tool.SetRebuildProgress([&bar](std::size_t position, std::size_t count) {
        bar.Show(static_cast<long long>(position), static_cast<long long>(count));
    });
    tool.RebuildIMG();
    bar.Done();
    return static_cast<int>(kOk);
}

void AddRebuild(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* rebuild =
        AddArchiveCommand(img, "rebuild", "Compact the archive (a copy renamed over it)", *args);
    skav::cli::SetAction(rebuild, [args] { return RunRebuild(*args); });
}

void AddCreate(CLI::App* img) {
    auto args = std::make_shared<ImgArgs>();
    auto* create = AddArchiveCommand(
        img, "create", "Write a new empty archive (replaces an existing file)", *args);
    // Doesn't go through LoadOrRefuse, since the target need not exist yet or be an archive.
    skav::cli::SetAction(create, [args] {
        ImgArchive::CreateEmpty(args->archive);
        return static_cast<int>(kOk);
    });
}

const skav::cli::Registrar reg(30, [](CLI::App& app) {
    auto* img = app.add_subcommand("img", "Read and edit VER2 IMG archives");
    // Exactly one subcommand must be given; a bare "img" is a usage error.
    img->require_subcommand(1);
    AddList(img);
    AddExtract(img);
    AddAdd(img);
    AddRemove(img);
    AddRebuild(img);
    AddCreate(img);
});

}  // namespace
