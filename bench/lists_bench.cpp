// Painting the main window's lists: a category list and a mod list of 1,000
// rows each, and how often a pointer sweep repaints. Prints its figures.

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/modpack/mod_pack.h"
#include "ui/main/main_lists.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds a pack in memory, hands it to the list widgets by pointer and calls their draw methods
// directly, so no event loop runs. Each mod gets TypeID 1 and the first category a ModCount of
// 1000, which puts the whole catalogue under one category. Full paints are timed first, at two
// heights and two scroll positions, and the hover sweep then runs on the same lists.
skav::ModPack ThousandRows() {
    skav::ModPack pack;
    for (int i = 1; i <= 1000; ++i) {
        skav::ModCategory category;
        category.TypeID = static_cast<std::int16_t>(i);
        category.Name = "Kategorie " + std::to_string(i);
        category.ModCount = i == 1 ? 1000 : 0;
        pack.Categories.push_back(category);
        skav::ModEntry mod;
        mod.TypeID = 1;
        mod.Name = "Mod " + std::to_string(i);
        mod.Description = "Eine Zeile Beschreibung zu Mod " + std::to_string(i);
        pack.Mods.push_back(mod);
    }
    return pack;
}

// Returns the mean, loop overhead included: 500 calls taking 250 ms give 0.5 ms. `calls` must not
// be zero, as it is the divisor.
template <typename F>
double MillisecondsPerCall(int calls, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        f();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which picks the platform plugin; a value
    // already in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    skav::ModPack pack = ThousandRows();
    QWidget window;
    skav::ui::MainLists lists(&window, {});
    lists.SetPack(&pack);
    lists.RedrawLists(true);
    lists.picTypeList()->OnMouseDown(1, 0, 31, 1);

    constexpr int kCalls = 500;
    for (const int height : {400, 1080}) {
        lists.picTypeList()->resize(200, height);
        lists.picModList()->resize(440, height);
        // One untimed paint of each list after the resize keeps first-paint costs at the new size
        // out of the means.
        lists.DrawTypeList();
        lists.DrawModList();
        const double types = MillisecondsPerCall(kCalls, [&] { lists.DrawTypeList(); });
        const double mods = MillisecondsPerCall(kCalls, [&] { lists.DrawModList(); });
        // Scrolled to the middle: the mod list still walks the whole catalogue.
        lists.scrModTypeList()->SetValue(-15000);
        // At 30 pixels a row, 1,000 rows are 30,000 pixels high, so 15,000 is row 500.
        lists.scrModList()->SetValue(-15000);
        const double typesMid = MillisecondsPerCall(kCalls, [&] { lists.DrawTypeList(); });
        const double modsMid = MillisecondsPerCall(kCalls, [&] { lists.DrawModList(); });
        // Back to the top, or the next height's unscrolled figures would be taken mid-list.
        lists.scrModTypeList()->SetValue(0);
        lists.scrModList()->SetValue(0);
        std::printf(
            "1000 rows, list %4d px high: category list %.3f ms (scrolled %.3f ms), "
            "mod list %.3f ms (scrolled %.3f ms) per paint\n",
            height, types, typesMid, mods, modsMid);
    }

    // A pointer sweep of one pixel per move over 300 pixels: a repaint
    // overwrites the marker pixel, so counting overwritten markers counts the
    // paints.
    skav::ui::TypeList& list = *lists.picTypeList();
    int moves = 0;
    int paints = 0;
    const auto start = Clock::now();
    for (int y = 0; y < 300; ++y) {
        // Set again before every move, since a paint wipes it out.
        list.Canvas().setPixel(0, 0, qRgb(255, 0, 255));
        list.OnMouseMove(0, 0, 50, y, true);
        ++moves;
        paints += list.Buffer().pixel(0, 0) != qRgb(255, 0, 255) ? 1 : 0;
    }
    // Includes setting and reading the marker.
    const double sweep = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("hover sweep: %d moves over %d rows, %d paints, %.3f ms per move\n", moves,
                300 / 30, paints, sweep / moves);
    return 0;
}
