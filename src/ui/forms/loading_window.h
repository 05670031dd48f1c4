#pragma once
// LoadingWindow: the splash window shown while the program starts and while a
// pack is read. A band of tiles scrolls to the right under the logo, one pixel
// per 15 ms tick.
//
// Frame (drawn once at construction, then on every tick): the counter goes up
// by one; from x = counter - 40 up to the client width + 40, in steps of 40,
// the tile is drawn at (x, 0) and again at (x - 7, 47); the logo goes on top
// at (12, 4) with its magenta pixels left out; at 40 the counter goes back to
// 0, so frame 41 equals frame 1 and the movement is seamless. Drawing goes
// into a back image that keeps what was drawn until it is drawn over; the
// window only copies it to the screen.
//
// 395 x 75 pixels with a thin frame, no caption, not in the task bar, so the
// user has nothing to close it with. Showing it again while it is up keeps the
// counter.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace skav::ui {

class LoadingWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 395;
    static constexpr int kHeight = 75;
    static constexpr int kTickMs = 15;
    static constexpr int kTileStep = 40;  // frames per cycle, also the tile spacing
    static constexpr int kSecondRowTop = 47;
    static constexpr int kSecondRowShift = 7;
    static constexpr int kLogoLeft = 12;
    static constexpr int kLogoTop = 4;

    // With the program's splash artwork.
    explicit LoadingWindow(QWidget* owner = nullptr);
    // With given pictures (tile 40 x 47, logo on magenta).
    LoadingWindow(QImage tile, QImage logo, QWidget* owner = nullptr);

    // Shows the window owned by `owner` (none: on its own), centred on the
    // screen, in front, and paints it at once; the caller lets pending events
    // run so that the window system shows it.
    void ShowSplash(QWidget* owner = nullptr);

    // One timer tick: the next frame.
    void Tick();

    int Counter() const { return counter_; }
    const QImage& BackImage() const { return back_; }
    QTimer& tmrTimer() { return timer_; }
    QRect ClientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawFrame();
    void FitBackImage();

    QImage tile_;
    QImage logo_;  // magenta made fully transparent
    QImage back_;
    std::int16_t counter_ = 0;
    QTimer timer_;
};

}  // namespace skav::ui
