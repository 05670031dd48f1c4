// skav-cli ini get|set: private-profile files (skav.ini, an unpacked catalogue).

#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/config/ini.h"

namespace {

// Registers the ini command, whose two subcommands read or write one key of a file through ReadIni
// and WriteIni. Both take the file, section and key from AddNameOptions and then add one
// positional of their own. Section, key and value pass through Arg on the way.
struct IniArgs {
    std::string file;  // native path, used as given
    std::string section;
    std::string key;
    std::string value;  // "set": the value; "get": the default
};

// Positionals are filled in the order they are declared, so this must run before the caller adds
// DEFAULT or VALUE.
void AddNameOptions(CLI::App* sub, IniArgs& a) {
    sub->add_option("FILE", a.file, "INI file")->required();
    sub->add_option("SECTION", a.section, "Section name")->required();
    sub->add_option("KEY", a.key, "Key name")->required();
}

const skav::cli::Registrar reg(10, [](CLI::App& app) {
    auto* ini = app.add_subcommand("ini", "Read and write INI files (private-profile rules)");
    ini->require_subcommand(1);

    auto getArgs = std::make_shared<IniArgs>();
    auto* get = ini->add_subcommand(
        "get", "Print the value of KEY in SECTION (raw cp1252 bytes, no newline added)");
    AddNameOptions(get, *getArgs);
    // Not required: when left out, the default is an empty string. A missing key then prints
    // nothing and still exits with kOk, just like a key with an empty value.
    get->add_option("DEFAULT", getArgs->value, "Text printed when the key is missing");
    skav::cli::SetAction(get, [getArgs] {
        const std::string value =
            skav::ReadIni(getArgs->file, skav::cli::Arg(getArgs->section),
                          skav::cli::Arg(getArgs->key), skav::cli::Arg(getArgs->value));
        // Written by length and without a newline, so a caller can capture the value byte for
        // byte.
        std::fwrite(value.data(), 1, value.size(), stdout);
        std::fflush(stdout);
        return static_cast<int>(skav::cli::kOk);
    });

    auto setArgs = std::make_shared<IniArgs>();
    auto* set =
        ini->add_subcommand("set", "Write VALUE for KEY in SECTION (file replaced atomically)");
    AddNameOptions(set, *setArgs);
    set->add_option("VALUE", setArgs->value, "Value to write")->required();
    skav::cli::SetAction(set, [setArgs] {
        if (!skav::WriteIni(setArgs->file, skav::cli::Arg(setArgs->section),
                            skav::cli::Arg(setArgs->key), skav::cli::Arg(setArgs->value))) {
            std::fprintf(stderr, "skav-cli: cannot write %s\n", setArgs->file.c_str());
            return static_cast<int>(skav::cli::kFailed);
        }
        return static_cast<int>(skav::cli::kOk);
    });
});

}  // namespace
