// Ticking a mod on a pack of 2,000 mods with the conflict marks on: the time
// from the press in the tick column to the repainted lists, beside the same
// tick without the marks (the yardstick), idle and while the plan of all
// 2,000 mods runs in the background; and how long that plan takes from the
// settled tick to the marks. Offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "core/platform/winpath.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/list_style.h"
#include "ui/main/main_lists.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kMods = 2000;
constexpr int kCategories = 20;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// 2,000 mods in 20 categories; mod i replaces line i % 100 of one of ten
// text files, so every line is changed by two mods.
skav::ModPack Pack(const fs::path& game) {
    skav::ModPack pack;
    for (int k = 1; k <= kCategories; ++k) {
        skav::ModCategory c;
        c.TypeID = static_cast<std::int16_t>(k);
        c.Name = "Kategorie " + std::to_string(k);
        c.ModCount = kMods / kCategories;
        pack.Categories.push_back(c);
    }
    for (int f = 0; f < 10; ++f) {
        std::string text;
        for (int l = 0; l < 100; ++l) {
            text += "zeile " + std::to_string(l) + "\r\n";
        }
        Write(game / "data" / ("liste" + std::to_string(f) + ".txt"), text);
    }
    for (int i = 0; i < kMods; ++i) {
        skav::ModEntry m;
        m.TypeID = static_cast<std::int16_t>(i / (kMods / kCategories) + 1);
        m.Name = "Mod " + std::to_string(i + 1);
        m.Description = "Beschreibung " + std::to_string(i + 1);
        const fs::path file = game / "data" / ("liste" + std::to_string(i % 10) + ".txt");
        const int line = (i / 10) % 100;
        m.InstallScript = "ReplaceLine {\r\n" + skav::WindowsTextOf(file, std::nullopt) +
                          "\r\nzeile " + std::to_string(line) + "\r\nzeile " +
                          std::to_string(line) + " neu " + std::to_string(i) + "\r\n}";
        pack.Mods.push_back(m);
    }
    return pack;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One tick: press and click in the tick column of the first row.
double Tick(skav::ui::MainLists& lists) {
    const auto start = Clock::now();
    lists.picModList()->OnMouseDown(1, 0, 5, 5);
    lists.picModList()->OnClick();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Print(const char* label, const std::vector<double>& t) {
    std::printf("  %-34s median %.3f ms, 90%% %.3f ms, worst %.3f ms\n", label, Percentile(t, 0.5),
                Percentile(t, 0.9), Percentile(t, 1.0));
}

template <typename Wait>
void WaitFor(Wait done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const fs::path root =
        fs::temp_directory_path() / ("skav_tick_bench_" + std::to_string(::getpid()));
    const fs::path game = root / "game";
    const fs::path temp = root / "inst_temp";
    fs::create_directories(temp);
    Write(game / "gta_sa.exe", "");
    skav::ModPack pack = Pack(game);

    bool marksOn = false;
    skav::ui::ConflictWatch watch([&]() -> std::optional<skav::ui::ConflictWatch::Input> {
        return skav::ui::ConflictWatch::Input{pack, {}, game, temp};
    });
    skav::ui::ListsHost host;
    host.TicksChanged = [&] {
        if (marksOn) {
            watch.TicksChanged();
        }
    };
    QWidget window;
    skav::ui::MainLists lists(&window, host);
    QObject::connect(&watch, &skav::ui::ConflictWatch::marksChanged,
                     [&] { lists.SetMarks(watch.Marks()); });
    lists.SetPack(&pack);
    lists.picTypeList()->resize(200, 600);
    lists.picModList()->resize(440, 600);
    lists.RedrawLists(true);
    lists.picTypeList()->OnMouseDown(1, 0, skav::ui::kTickColumnWidth + 1, 1);

    constexpr int kTicks = 200;
    std::printf("tick on a pack of %d mods (%d categories), press to repainted lists:\n", kMods,
                kCategories);
    std::vector<double> without, idle, busy;
    for (int i = 0; i < kTicks; ++i) {
        without.push_back(Tick(lists));
    }
    marksOn = true;
    for (int i = 0; i < kTicks; ++i) {
        idle.push_back(Tick(lists));  // each restarts the settle time; no plan runs yet
    }
    // The settled plan of all mods, then ticks while it runs.
    WaitFor([&] { return !watch.Pending(); });
    std::vector<double> planTimes;
    for (int i = 0; i < 5; ++i) {
        Tick(lists);
        const auto start = Clock::now();
        WaitFor([&] { return !watch.Pending(); });
        planTimes.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    for (int i = 0; i < 40; ++i) {
        Tick(lists);
        const auto settled = Clock::now() + std::chrono::milliseconds(400);
        WaitFor([&] { return Clock::now() > settled; });  // the plan runs now
        busy.push_back(Tick(lists));
    }
    Print("without the conflict marks", without);
    Print("with the marks, no plan running", idle);
    Print("with the marks, plan of 2,000 running", busy);
    std::printf("  settled tick to marks (300 ms settle + plan): median %.0f ms\n",
                Percentile(planTimes, 0.5));
    watch.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
