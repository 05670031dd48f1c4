// MainWindow: construction, the frame (title band, caption buttons, title labels,
// site link), the layout, painting and the window's own input.

#include "ui/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "core/app/game_folder.h"
#include "core/platform/codepage.h"
#include "core/platform/shell.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/size_grip.h"
#include "ui/main/artwork.h"
#include "ui/main/command_strip.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/description_pane.h"
#include "ui/main/game_folder_hint.h"
#include "ui/main/html_header.h"
#include "ui/main/install_flow.h"
#include "ui/main/main_lists.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"
#include "ui/main/view_buttons.h"
#include "ui/main/window_style.h"

namespace skav::ui {

namespace {

class SilentAudio : public AudioOutput {
public:
    void PlayMOD() override {}
    void StopMOD() override {}
    void PlayResWave(std::string_view) override {}
};

FlatButton* CaptionButton(QWidget* parent, const QString& symbol) {
    auto* button = new FlatButton(parent);
    StyleFlatButton(button, symbol, kWindowBackground);
    const QFont marlett = ThemeFont(QStringLiteral("Marlett"), 8);
    button->SetFontNormal(marlett);
    button->SetFontMouseMove(marlett);
    button->SetFontMouseDown(marlett);
    button->resize(kCaptionButtonSize, kCaptionButtonSize);
    return button;
}

}  // namespace

std::string DefaultSiteUrl(const std::filesystem::path& programFolder) {
    return DefaultReadmeUrl(programFolder);
}

MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      settings_(services_.ctx->SettingsFile()),
      log_(services_.ctx->LogFile()) {
    if (!services_.dialogs) {
        services_.dialogs = MakeQtDialogs();
    }
    if (!services_.shellOpen) {
        services_.shellOpen = [](const std::string& target) { ShellOpen(target); };
    }
    AudioOutput* audio = services_.audio;
    if (audio == nullptr) {
        silence_ = std::make_unique<SilentAudio>();
        audio = silence_.get();
    }
    MusicSwitch::Hooks musicHooks;
    // The start's own steps (the music switch of Init) make no click.
    musicHooks.mainWindowVisible = [this] { return isVisible() && started_; };
    musicHooks.storePlayMusic = [this](std::string_view v) { settings_.Set("PlayMusic", v); };
    musicHooks.captionChanged = [this](std::string_view caption) {
        panel_->picSAInstallDir()->chkMusik->setText(QString::fromLatin1(caption));
    };
    music_ = std::make_unique<MusicSwitch>(*audio, std::move(musicHooks));

    // The window has no system caption; it draws its own title band and keeps
    // a frame of its own for resizing (see HitTestFrame).
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(kMainWindowWidth, kMainWindowHeight);

    // The frame alone: the body follows the first paint (BuildBody).
    BuildFrame();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::BuildFrame() {
    tile_ = artwork::TitleTile();
    logo_ = artwork::Keyed(artwork::Logo(), kTransparentKey);

    lblTitel_ = new QLabel(this);
    StyleLabel(lblTitel_, 0xFFFFFF, false, true);
    lblTitel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTitel2_ = new QLabel(this);
    StyleLabel(lblTitel2_, kTitleShadowColor, false, true);
    lblTitel2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTitel2_->raise();  // the shadow copy lies over the title

    lblSiteLink_ = new QLabel(this);
    lblSiteLink_->resize(kSiteLinkWidth, kSiteLinkHeight);
    lblSiteLink_->setAttribute(Qt::WA_TranslucentBackground);
    lblSiteLink_->setCursor(Qt::PointingHandCursor);
    lblSiteLink_->setToolTip(QString::fromStdString(SiteUrl()));
    lblSiteLink_->installEventFilter(this);

    cmdMinimize_ = CaptionButton(this, QStringLiteral("0"));
    cmdClose_ = CaptionButton(this, QStringLiteral("r"));
    connect(cmdClose_, &FlatButton::Click, this, [this] {
        PlayClick();
        close();
    });
    connect(cmdMinimize_, &FlatButton::Click, this, [this] {
        PlayClick();
        showMinimized();
    });
    grip_ = new SizeGrip(this);
}

void MainWindow::BuildBody() {
    // The task bar's icon, as little needed for the first paint.
    setWindowIcon(artwork::ProgramIcon());

    ListsHost listsHost;
    listsHost.PlayClick = [this] { PlayClick(); };
    listsHost.ShowDescription = [this](const std::string& text) { pane_->SetDescription(text); };
    listsHost.SetPicture = [this](const std::string& name) { pane_->SetPicture(name); };
    listsHost.TicksChanged = [this] { watch_->TicksChanged(); };
    lists_ = new MainLists(this, listsHost);
    lists_->SetPack(&pack_);

    pane_ = new DescriptionPane(this);
    pane_->SetPictureExporter([this](const std::string& name, const std::filesystem::path& dest) {
        // A picture in the temp folder is read back at once: no flush to disk.
        return packArchive_.Export(name, dest, ImgArchive::ExportMode::kScratch);
    });
    pane_->SetTempFolder(services_.ctx->TempFolder);
    const QImage placeholder = artwork::NoPicture();
    if (!placeholder.isNull()) {
        pane_->SetPlaceholder(placeholder);
    }
    views_ = new ViewButtons(this, pane_, [this] { PlayClick(); });
    // The window paints its background itself: the tabs are told its colour,
    // which shows around their faces and shadows.
    views_->cmdPicture()->SetBackColor(kWindowBackground);
    views_->cmdDescription()->SetBackColor(kWindowBackground);

    html_ = new HtmlView(this);
    html_->setVisible(false);
    html_->OpenExternal = [this](const QUrl& url) {
        services_.shellOpen(url.toString().toStdString());
    };

    strip_ = new CommandStrip(this);

    BuildPanels();
    Connect();
    grip_->raise();
    // Load step 5: the container waits just below the visible area.
    panel_->move((width() - panel_->width()) / 2, PanelDownTop(height()));
    Relayout();
}

void MainWindow::ShowBody() {
    // Made after the window was shown, the body's parts wait for a show of
    // their own; the header and the panel show when they are needed.
    lists_->picTypeList()->show();
    lists_->picModList()->show();
    views_->cmdPicture()->show();
    views_->cmdDescription()->show();
    pane_->show();
    strip_->show();
}

void MainWindow::BuildPanels() {
    panel_ = new PanelContainer(this);
    panel_->picSAInstallDir()->SetPicture(artwork::SettingsPanelBack());
    panel_->picInstallProgrress()->SetPicture(artwork::InstallPanelBack());
    slider_ = new PanelSlider(
        panel_, [this](bool enabled) { DisableForPanel(enabled); }, this);
    folderHint_ = new GameFolderHint(this, panel_, services_.env.Home());

    WindowHost::Hooks hooks;
    hooks.installing = [this](bool on) {
        installing_ = on;
        if (!on) {
            flow_->RunEnded();
        }
    };
    hooks.showPanel = [this] { ShowInstallPanel(); };
    hooks.hidePanel = [this] { HideInstallPanel(); };
    hooks.completion = [this](std::string_view text) { flow_->Completion(text); };
    hooks.confirmProgram = [this](const ShellTarget& target) {
        return services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kAppTitle),
                                      ProgramQuestion(target), false);
    };
    hooks.open = [this](const ShellTarget& target) {
        services_.shellOpen(target.Native ? target.Native->string() : Cp1252ToUtf8(target.Text));
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.repaintPanel = [this] { panel_->repaint(); };
    hooks.error = [](std::string_view message) {
        std::fprintf(stderr, "skav: %.*s\n", static_cast<int>(message.size()), message.data());
    };
    host_ = std::make_unique<WindowHost>(panel_->picInstallProgrress(), std::move(hooks));
    host_->SetStatusLog(&log_);
    MakeFlow();
}

void MainWindow::Connect() {
    CommandStrip* s = strip_;
    connect(s->cmdInstall, &PictureButton::Click, this, &MainWindow::Install);
    connect(s->cmdOptions, &PictureButton::Click, this, &MainWindow::Options);
    connect(s->cmdHelp, &PictureButton::Click, this, [this] {
        if (services_.forms.openHelp) {
            services_.forms.openHelp(this);
        }
    });
    connect(s->cmdAbout, &PictureButton::Click, this, [this] {
        PlayClick();
        if (services_.forms.openAbout) {
            services_.forms.openAbout(this);
        }
    });
    connect(s->cmdExit, &PictureButton::Click, this, [this] {
        PlayClick();
        close();
    });
    connect(s->cmdSiteLink, &FlatButton::Click, this, &MainWindow::OpenSite);

    SettingsPanel* p = panel_->picSAInstallDir();
    connect(p->txtSAInstallDir, &QLineEdit::textChanged, this, [this](const QString& text) {
        // GameFolder always equals the box, typed or set.
        services_.ctx->GameFolder = std::filesystem::path(text.toStdString());
        folderHint_->SetNeeded(!IsGameFolder(services_.ctx->GameFolder));
    });
    connect(p->cmdSelectSAInstallDir, &FlatButton::Click, this, &MainWindow::SelectInstallDir);
    connect(p->cmdOK, &FlatButton::Click, this, &MainWindow::OkClicked);
    connect(p->cmdOtherModPack, &FlatButton::Click, this, &MainWindow::OtherModPack);
    connect(p->cmdUndo, &FlatButton::Click, this, &MainWindow::UndoLast);
    connect(p->cmdPreview, &FlatButton::Click, this, &MainWindow::PreviewOnDemand);
    connect(p->cmdHistory, &FlatButton::Click, this, &MainWindow::OpenHistory);
    connect(panel_->picInstallProgrress()->cmdCancel, &FlatButton::Click, this,
            &MainWindow::CancelFlow);
    connect(p->chkMusik, &QCheckBox::clicked, this, [this] {
        music_->Click();
        panel_->picSAInstallDir()->chkMusik->ShowValue(music_->Value());
    });
}

std::string MainWindow::SiteUrl() const {
    const std::string url = settings_.Get(kSiteUrlKey, "");
    return url.empty() ? DefaultSiteUrl(services_.ctx->ProgramFolder) : Cp1252ToUtf8(url);
}

void MainWindow::SoundUnavailable(const std::string& reason) {
    if (!soundNotice_.empty()) {
        return;
    }
    soundNotice_ =
        "Keine Tonausgabe (" + Utf8ToCp1252(reason) + "), das Programm l\xE4uft ohne Ton.";
    soundNoticeDue_ = true;
    WriteSoundNotice();
}

void MainWindow::SoundDriverMessage(const std::string& message) {
    constexpr std::size_t kKept = 32;
    if (driverMessages_.size() == kKept) {
        driverMessages_.erase(driverMessages_.begin());
    }
    driverMessages_.push_back(Utf8ToCp1252(message));
    WriteSoundNotice();
}

void MainWindow::WriteSoundNotice() {
    if (!log_.Enabled()) {
        return;
    }
    for (const std::string& message : driverMessages_) {
        log_.Write(message);
    }
    driverMessages_.clear();
    if (soundNoticeDue_) {
        log_.Write(soundNotice_);
        soundNoticeDue_ = false;
    }
}

void MainWindow::PlayClick() {
    music_->PlayResWave("CLICK");
}

void MainWindow::SetTitle(const std::string& cp1252Title) {
    const QString title = QString::fromStdString(Cp1252ToUtf8(cp1252Title));
    lblTitel_->setText(title);
    lblTitel_->adjustSize();
    // The shadow copy follows every change of the title.
    lblTitel2_->setText(title);
    lblTitel2_->adjustSize();
    Relayout();
}

void MainWindow::Relayout() {
    if (grip_ == nullptr) {
        return;  // the frame is still being built
    }
    LayoutInput in;
    in.width = width();
    in.height = height();
    in.htmlHeight = pack_.HTMLHeight;
    in.titleWidth = lblTitel_->width();
    if (panel_ != nullptr) {
        in.panelWidth = panel_->width();
        in.panelVisible = panel_->isVisible();
    }
    if (!CanLayOut(in)) {
        return;
    }
    layout_ = ComputeLayout(in);
    const WindowLayout& l = layout_;
    lblSiteLink_->move(ToPixels(QRectF(l.siteLink, QSizeF(0, 0))).topLeft());
    cmdMinimize_->move(l.minimize);
    cmdClose_->move(l.close);
    lblTitel_->move(ToPixels(QRectF(l.title, QSizeF(0, 0))).topLeft());
    lblTitel2_->move(lblTitel_->pos() + QPoint(1, 1));
    update();
    if (panel_ == nullptr) {
        return;  // the body follows the first paint
    }
    if (!html_->isHidden()) {
        html_->setGeometry(ToPixels(l.html));
    }
    lists_->picTypeList()->setGeometry(ToPixels(l.typeList));
    lists_->picModList()->setGeometry(ToPixels(l.modList));
    views_->cmdPicture()->setGeometry(ToPixels(l.cmdPicture));
    views_->cmdDescription()->setGeometry(ToPixels(l.cmdDescription));
    // The pane stretches its text box over itself; its kept picture (the
    // placeholder until one was pressed) is scaled again to the new size.
    pane_->setGeometry(ToPixels(l.descPic));
    pane_->SetPicture(pane_->Tag());
    strip_->setGeometry(ToPixels(l.buttons));
    panel_->move(ToPixels(QRectF(l.panel, QSizeF(0, 0))).topLeft());
    lists_->DrawModList();
    lists_->DrawTypeList();
}

void MainWindow::DisableForPanel(bool enabled) {
    lists_->picTypeList()->setEnabled(enabled);
    lists_->picModList()->setEnabled(enabled);
    views_->cmdDescription()->SetEnabled(enabled);
    views_->cmdPicture()->SetEnabled(enabled);
    pane_->setEnabled(enabled);
    strip_->cmdInstall->SetEnabled(enabled);
    strip_->cmdOptions->SetEnabled(enabled);
    strip_->cmdAbout->SetEnabled(enabled);
    strip_->cmdExit->SetEnabled(enabled);
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kWindowBackground));
    for (int x : layout_.tileX) {
        p.drawImage(x, 0, tile_);
    }
    p.drawImage(layout_.logo, logo_);
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
        // Queued: it runs once this frame is on the screen.
        QMetaObject::invokeMethod(this, &MainWindow::FinishStart, Qt::QueuedConnection);
    }
}

void MainWindow::resizeEvent(QResizeEvent*) {
    Relayout();
}

void MainWindow::showEvent(QShowEvent*) {
    if (!shown_) {
        shown_ = true;
        // A window that opens minimised, or on a screen that never exposes
        // it, gets no paint: the start then goes on without one.
        constexpr int kStartWithoutPaintMs = 1000;
        QTimer::singleShot(kStartWithoutPaintMs, this, &MainWindow::FinishStart);
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    const FrameHit hit = HitTestFrame(event->position().toPoint(), size());
    if (hit.press == FramePress::kNone) {
        return;
    }
    // Without a window manager the system refuses; the window then follows
    // the mouse itself.
    if (hit.press == FramePress::kResize) {
        StartWindowDrag(this, hit.edges, event->globalPosition(), frameDrag_);
        return;
    }
    setCursor(Qt::SizeAllCursor);
    StartWindowDrag(this, Qt::Edges(), event->globalPosition(), frameDrag_);
    unsetCursor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!started_ && watched == windowHandle() && HoldForBody(event)) {
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        PreviewKey(watched, event);
    } else if (watched == lblSiteLink_ && event->type() == QEvent::MouseButtonPress) {
        OpenSite();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::HoldForBody(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            // The frame works from the start: caption buttons, title band,
            // edges and size grip.
            if (pos.y() < kTitleBandHeight || grip_->geometry().contains(pos) ||
                HitTestFrame(pos, size()).press != FramePress::kNone) {
                return false;
            }
            heldButtons_ |= mouse->button();
            // The controls light up and take a press under a pointer that
            // moved onto them: the move came before they existed.
            held_.push_back(std::make_unique<QMouseEvent>(
                QEvent::MouseMove, mouse->position(), mouse->scenePosition(),
                mouse->globalPosition(), Qt::NoButton, Qt::NoButton, mouse->modifiers()));
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(heldButtons_ & mouse->button())) {
                return false;
            }
            heldButtons_ &= ~mouse->button();
            break;
        }
        default:
            return false;
    }
    held_.emplace_back(event->clone());
    return true;
}

void MainWindow::ReplayHeldInput() {
    std::vector<std::unique_ptr<QEvent>> held = std::move(held_);
    held_.clear();
    for (std::unique_ptr<QEvent>& event : held) {
        // Delivered like a new event of the window system, to whatever lies
        // at its place now.
        QCoreApplication::postEvent(windowHandle(), event.release());
    }
}

void MainWindow::PreviewKey(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return;
    }
    // A key event an inner widget ignores travels on to its parents; it was
    // counted at the first.
    const bool propagated = event == lastKey_ && lastKeyTarget_ != nullptr &&
                            widget != lastKeyTarget_ && widget->isAncestorOf(lastKeyTarget_);
    lastKey_ = event;
    lastKeyTarget_ = widget;
    if (propagated) {
        return;
    }
    const std::string typed = Utf8ToCp1252(static_cast<QKeyEvent*>(event)->text().toStdString());
    for (char c : typed) {
        if (logSwitch_.Feed(c)) {
            log_.SetEnabled(true);
            WriteSoundNotice();
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (starting_) {
        // Init is reading the pack (and lets events through meanwhile): the
        // window closes when it is done.
        closeAfterStart_ = true;
        event->ignore();
        return;
    }
    if (Unload()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace skav::ui
