#pragma once
// The modal dialogs of the main window behind one interface, so tests answer
// them instead of a person. Texts are UTF-8.

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace skav {
struct PlanReport;
class PathMapper;
}  // namespace skav

namespace skav::ui {

enum class BoxIcon { kInformation, kWarning, kStop, kQuestion };

// Where the preview of a plan is shown: before an install whose plan has
// findings ("Trotzdem installieren" / "Abbrechen"), or on demand from the
// settings panel ("Installieren" / "Schließen").
enum class PreviewUse { kBeforeInstall, kOnDemand };

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // A message with one Ok button.
    virtual void Message(QWidget* owner, BoxIcon icon, const QString& title,
                         const QString& text) = 0;
    // Yes / No; true for Yes. `defaultYes` picks the default button.
    virtual bool Ask(QWidget* owner, BoxIcon icon, const QString& title, const QString& text,
                     bool defaultYes) = 0;
    // The folder picker; empty when cancelled.
    virtual QString PickFolder(QWidget* owner, const QString& title, const QString& initial) = 0;
    // The open dialog of one existing file; empty when cancelled.
    virtual QString OpenFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    // The preview of a plan (`paths` maps its script paths to native ones);
    // true when the user chose to install.
    virtual bool Preview(QWidget* owner, const PlanReport& report, const PathMapper& paths,
                         PreviewUse use) = 0;
};

// `text` as a message box shows it: a path (a word holding "/" or "\") may
// wrap after each of its separators (a zero-width space follows them) but
// nowhere else, not at its hyphens nor between a drive's colon and the
// separator after it (word joiners hold those together).
QString BreakablePathText(const QString& text);

// The real dialogs: message boxes, FolderBrowser (classic look) and one
// file dialog kept for all later calls.
std::unique_ptr<WindowDialogs> MakeQtDialogs();

}  // namespace skav::ui
