#pragma once
// The note above the settings panel while no game folder is known: what to
// choose and where the game usually lies under Wine and under Steam. It
// follows the panel container as it slides and shows only while the settings
// panel is up in front and the note is needed.

#include <QLabel>
#include <QString>
#include <filesystem>

namespace skav::ui {

class PanelContainer;

class GameFolderHint : public QLabel {
    Q_OBJECT

public:
    // A child of `window` (the panel's parent); `home` is the user's home
    // folder, for the usual places.
    GameFolderHint(QWidget* window, PanelContainer* panel, const std::filesystem::path& home);

    // The text for a home folder: native paths, breakable after each '/'.
    static QString TextFor(const std::filesystem::path& home);

    // Whether the note is wanted (no game folder is chosen); it shows when
    // the settings panel is up as well.
    void SetNeeded(bool needed);
    bool Needed() const { return needed_; }

    // Places the note above the panel and shows or hides it.
    void Follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PanelContainer* panel_;
    bool needed_ = false;
};

}  // namespace skav::ui
