// Page Down over a 1,000-mod list: the six clicks it plays and the repaint,
// with the click sound on a working output (SDL's disk driver), without a
// sound device (the output tried once per player), and, side by side, the
// same key without any sound and the cost of trying the device for every
// click. Prints its figures.

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_player.h"
#include "core/modpack/mod_pack.h"
#include "ui/controls/key_codes.h"
#include "ui/main/main_lists.h"

namespace {

using Clock = std::chrono::steady_clock;

skav::ModPack ThousandMods() {
    skav::ModPack pack;
    skav::ModCategory category;
    category.TypeID = 1;
    category.Name = "Kategorie";
    category.ModCount = 1000;
    pack.Categories.push_back(category);
    for (int i = 1; i <= 1000; ++i) {
        skav::ModEntry mod;
        mod.TypeID = 1;
        mod.Name = "Mod " + std::to_string(i);
        mod.Description = "Eine Zeile Beschreibung zu Mod " + std::to_string(i);
        pack.Mods.push_back(mod);
    }
    return pack;
}

// Median milliseconds of `runs` Page Down presses, each from the top of the list.
template <typename Click>
double PageDownMs(int runs, Click click) {
    skav::ModPack pack = ThousandMods();
    QWidget window;
    skav::ui::ListsHost host;
    host.PlayClick = click;
    skav::ui::MainLists lists(&window, host);
    lists.SetPack(&pack);
    lists.picTypeList()->resize(200, 400);
    lists.picModList()->resize(440, 400);
    lists.RedrawLists(true);
    lists.picTypeList()->OnMouseDown(1, 0, 31, 1);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        lists.picModList()->OnMouseDown(1, 0, 100, 1);  // the first mod
        const auto start = Clock::now();
        lists.picModList()->OnKeyDown(skav::ui::kKeyPageDown, 0);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // SKAV_BENCH_NO_DEVICE_DRIVER names the driver that stands for a missing
    // device (for example "alsa" on a machine without a sound card); unset,
    // SDL picks as it does in the program.
    const char* noDeviceDriver = std::getenv("SKAV_BENCH_NO_DEVICE_DRIVER");
    const auto out = std::filesystem::temp_directory_path() / "skav_sound_bench.raw";
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    constexpr int kRuns = 30;

    const double silent = PageDownMs(kRuns, [] {});

    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    double soundOn = 0;
    {
        skav::AudioPlayer player("no-such.mod");
        soundOn = PageDownMs(kRuns, [&] { player.PlayResWave("CLICK"); });
    }

    // SDL's own choice of driver, as the program makes it; on a machine
    // without a sound device every driver it tries fails.
    if (noDeviceDriver != nullptr) {
        ::setenv("SDL_AUDIODRIVER", noDeviceDriver, 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    double noDevice = 0;
    std::string reason = "(the output opened: not a machine without sound)";
    {
        skav::AudioPlayer player("no-such.mod");
        player.SetUnavailableHandler([&](const std::string& why) { reason = why; });
        noDevice = PageDownMs(kRuns, [&] { player.PlayResWave("CLICK"); });
    }
    // What every click cost when each one tried the device again.
    const double retrying = PageDownMs(kRuns, [&] {
        skav::AudioPlayer player("no-such.mod");
        player.PlayResWave("CLICK");
    });
    std::filesystem::remove(out);

    std::printf(
        "Page Down over 1000 mods (median of %d): no click sound %.2f ms, "
        "sound on %.2f ms, no sound device %.2f ms "
        "(trying the device at every click: %.2f ms)\nno sound device: %s\n",
        kRuns, silent, soundOn, noDevice, retrying, reason.c_str());
    return 0;
}
