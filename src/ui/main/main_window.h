#pragma once
// MainWindow, the main window: a captionless window with its own title band,
// the two lists, the description pane with its tabs, the optional HTML
// header, the command strip and the panel container that slides up from
// below. Its steps are split by topic: main_window.cpp (the frame, layout,
// painting and input), window_commands.cpp (the commands; the install
// itself is an InstallFlow, install_flow.h), window_startup.cpp (load, Init, opening packs and the
// exit step), window_undo.cpp (the question about an interrupted run at start and the undo of the
// last run).
//
// Everything the window reaches outside itself comes in as WindowServices,
// so a test can answer the dialogs, catch the desktop opener and the end of
// the program, and leave the sound silent.

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_context.h"
#include "core/app/environment.h"
#include "core/app/game_folder.h"
#include "core/app/music_switch.h"
#include "core/app/temp_claim.h"
#include "core/config/log_switch.h"
#include "core/config/settings.h"
#include "core/config/status_log.h"
#include "core/img/img_tool.h"
#include "core/modpack/mod_pack.h"
#include "core/platform/winpath.h"
#include "ui/controls/window_drag.h"
#include "ui/main/window_dialogs.h"
#include "ui/main/window_host.h"
#include "ui/main/window_layout.h"

namespace skav::ui {

class CommandStrip;
class ConflictWatch;
class InstallFlow;
class DescriptionPane;
class GameFolderHint;
class HistoryWindow;
class HtmlView;
class MainLists;
class PanelContainer;
class PanelSlider;
class SizeGrip;
class ViewButtons;
class FlatButton;

// The windows of the forms library (splash, About, help chat). Every hook may
// be empty.
struct FormHooks {
    std::function<void(QWidget* owner)> showSplash;  // owner null: without one
    std::function<void()> closeSplash;
    std::function<void(QWidget* owner)> openAbout;
    std::function<void(QWidget* owner)> openHelp;
};

struct WindowServices {
    AppContext* ctx = nullptr;  // not owned; lives longer than the window
    Environment env;
    std::vector<std::string> args;           // the command line without the program name
    AudioOutput* audio = nullptr;            // not owned; null: silent
    std::unique_ptr<WindowDialogs> dialogs;  // null: the real dialogs
    // The desktop's "open" of a native path or a web address.
    std::function<void(const std::string& target)> shellOpen;
    // Ends the program at once (Yes to the exit question during an install).
    std::function<void()> endProgram;
    FormHooks forms;
    // The program's own start work that Init relies on (the support files),
    // run once the window is on the screen, right before Init.
    std::function<void()> beforeInit;
};

inline constexpr const char* kWindowTitle = "Trelvo // modpack";
inline constexpr const char* kAppTitle = "SKAV";
inline constexpr std::string_view kSiteUrlKey = "SiteURL";
inline constexpr const char* kPackDialogTitle = "Modpack öffnen";
inline constexpr const char* kPackDialogFilter = "Trelvo Modpack (*.vexa)";
inline constexpr const char* kFolderPickerTitle = "GTA San Andreas Installationsverzeichnis suchen";
inline constexpr const char* kWrongFolderTitle = "Falsche Auswahl!";
inline constexpr const char* kWrongFolderText = kNotTheGameFolderText;
inline constexpr const char* kExitTitle = "SKAV Beenden";
// The web address behind the site links when "SiteURL" is not set: the README
// (see DefaultReadmeUrl), or empty when there is none; the links then say so
// instead of opening anything.
inline constexpr const char* kNoReadmeText =
    "Die Anleitung (README.md) wurde nicht gefunden. Du kannst ihre Adresse in skav.ini "
    "als \"SiteURL\" eintragen.";
std::string DefaultSiteUrl(const std::filesystem::path& programFolder);

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load step: minimum size, the stored place. Show the window
    // afterwards: it paints its frame at once, and right after that first
    // paint the start goes on: the body is built, Init runs (the pack, with
    // the splash while it is read, the game folder, the lists) and the body
    // is shown. `started` tells when that is done; until then the parts of
    // the body (Lists(), Pane(), Panel(), ...) are null, clicks on the body
    // and keys wait for it, and a close during Init waits for its end.
    void Load();
    bool Started() const { return started_; }

    // The commands (each is its button's click).
    void Options();
    void SelectInstallDir();
    void OkClicked();
    void OtherModPack();
    void Install();
    // "Vorschau ...": the plan of the ticked mods in the preview, which can
    // start the install.
    void PreviewOnDemand();
    // "Abbrechen" on the install panel: stops the plan, or the run at its
    // next step.
    void CancelFlow();
    void UndoLast();
    // "Verlauf ...": the history window of the game folder, open over the
    // window (modal, without blocking the caller) until it is closed.
    void OpenHistory();
    HistoryWindow* History() const;
    void OpenSite();
    void PlayClick();
    // The sound output could not be opened (`reason` from the sound layer):
    // the program runs silently, and the status log says so once, at once
    // while it is on or when it is switched on.
    void SoundUnavailable(const std::string& reason);
    // A message of the sound driver: to the status log, never to stderr;
    // kept (the last few) while the log is off.
    void SoundDriverMessage(const std::string& message);

    // OpenSKAVFile with the window's steps around the core's reading.
    void OpenPack(const std::filesystem::path& path);
    // The Resize handling: lays out every control from the inner size.
    void Relayout();
    void DisableForPanel(bool enabled);

    // State and parts, for the forms and for tests.
    bool Installing() const;
    InstallFlow& Flow() { return *flow_; }
    ConflictWatch& Watch() { return *watch_; }
    bool LogEnabled() const { return log_.Enabled(); }
    ModPack& Pack() { return pack_; }
    const WindowLayout& Layout() const { return layout_; }
    AppContext& Context() { return *services_.ctx; }
    MainLists* Lists() const { return lists_; }
    DescriptionPane* Pane() const { return pane_; }
    ViewButtons* Views() const { return views_; }
    HtmlView* Html() const { return html_; }
    CommandStrip* Strip() const { return strip_; }
    PanelContainer* Panel() const { return panel_; }
    GameFolderHint* FolderHint() const { return folderHint_; }
    PanelSlider* Slider() const { return slider_; }
    WindowHost& Host() { return *host_; }
    MusicSwitch& Music() { return *music_; }
    QLabel* lblTitel() const { return lblTitel_; }
    QLabel* lblTitel2() const { return lblTitel2_; }
    QLabel* lblSiteLink() const { return lblSiteLink_; }
    FlatButton* cmdMinimize() const { return cmdMinimize_; }
    FlatButton* cmdClose() const { return cmdClose_; }
    std::string SiteUrl() const;

signals:
    void firstPainted();
    // Init has run: the pack is read and the lists are filled.
    void started();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame: title band, title labels, site link, caption buttons, size
    // grip. The body (lists, pane, tabs, header, command strip, panels) is
    // built after the first paint and shown once Init has filled it.
    void BuildFrame();
    void BuildBody();
    void ShowBody();
    void BuildPanels();
    void Connect();
    // The rest of the start, after the first paint (or, when no paint
    // comes, a while after the show): Init, then the question about an
    // interrupted run.
    void FinishStart();
    // A click on the body or a key before the body is shown is kept and
    // delivered once it is (ReplayHeldInput); true when `event`, sent to the
    // window's QWindow, was kept.
    bool HoldForBody(QEvent* event);
    void ReplayHeldInput();
    void Init();
    void SetTitle(const std::string& cp1252Title);
    void PreviewKey(QObject* watched, QEvent* event);
    void AskUndoAtStart();
    // Asks about an interrupted run of the game folder; true when it was undone.
    bool OfferInterruptedUndo();
    void RunUndo();
    void MakeFlow();
    void ShowInstallPanel();
    void HideInstallPanel();
    void WrongFolder();
    void Message(BoxIcon icon, const QString& title, const QString& text);
    bool Unload();
    // The window was asked to close during a plan: it closes once the flow
    // has ended.
    void CloseIfAsked();

    WindowServices services_;
    Settings settings_;
    StatusLog log_;
    LogSwitch logSwitch_;
    WindowDrag frameDrag_;
    void WriteSoundNotice();
    std::string soundNotice_;  // waits here for the log while it is off
    bool soundNoticeDue_ = false;
    std::vector<std::string> driverMessages_;  // wait for the log like the notice
    std::unique_ptr<AudioOutput> silence_;
    std::unique_ptr<MusicSwitch> music_;
    ModPack pack_;
    ImgArchive packArchive_;  // the opened pack's: scripts and pictures come from it
    WindowLayout layout_;
    QImage tile_;
    QImage logo_;

    MainLists* lists_ = nullptr;
    DescriptionPane* pane_ = nullptr;
    ViewButtons* views_ = nullptr;
    HtmlView* html_ = nullptr;
    CommandStrip* strip_ = nullptr;
    PanelContainer* panel_ = nullptr;
    PanelSlider* slider_ = nullptr;
    GameFolderHint* folderHint_ = nullptr;
    QPointer<HistoryWindow> history_;
    SizeGrip* grip_ = nullptr;
    QLabel* lblTitel_ = nullptr;
    QLabel* lblTitel2_ = nullptr;
    QLabel* lblSiteLink_ = nullptr;
    FlatButton* cmdMinimize_ = nullptr;
    FlatButton* cmdClose_ = nullptr;
    std::unique_ptr<WindowHost> host_;
    std::unique_ptr<InstallFlow> flow_;     // plan, preview, run and finish of an install
    std::unique_ptr<ConflictWatch> watch_;  // the conflict marks while ticking
    TempFolderClaim tempClaim_;             // the temp folder, held while the window runs

    bool installing_ = false;
    bool closeWhenIdle_ = false;
    bool painted_ = false;
    bool shown_ = false;
    bool starting_ = false;                      // FinishStart is running
    bool started_ = false;                       // FinishStart has run
    bool closeAfterStart_ = false;               // a close came while FinishStart ran
    std::vector<std::unique_ptr<QEvent>> held_;  // input for the body, kept during the start
    Qt::MouseButtons heldButtons_;               // pressed buttons whose release is kept too
    bool unloaded_ = false;
    // Key preview: the event seen last, so its propagation to the parents is
    // not counted again.
    const QEvent* lastKey_ = nullptr;
    QPointer<QWidget> lastKeyTarget_;
};

}  // namespace skav::ui
