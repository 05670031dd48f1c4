// The yardstick of the window's start: a bare Qt Widgets program, linked
// against Qt alone, that shows one plain window of the main window's size and
// ends right after its first paint. Like `skav`, it writes the line
// "first-paint NS" (CLOCK_MONOTONIC) to the file SKAV_TEST_STAMPS names.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x9F, 0xA5, 0xB5));
        if (painted_) {
            return;
        }
        painted_ = true;
        if (const char* file = std::getenv("SKAV_TEST_STAMPS")) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (std::FILE* f = std::fopen(file, "ab")) {
                std::fprintf(f, "first-paint %lld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fclose(f);
            }
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(675, 591);
    window.show();
    return app.exec();
}
