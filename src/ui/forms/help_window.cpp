#include "ui/forms/help_window.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/controls/flat_button.h"
#include "ui/forms/form_look.h"
#include "ui/forms/forms_artwork.h"
#include "ui/forms/text_box.h"

namespace skav::ui {

namespace {

constexpr OleColor kWindowBack = Rgb(0x88, 0x8F, 0xA4);
constexpr OleColor kBoxBack = Rgb(0xB3, 0xB8, 0xC5);
constexpr OleColor kBoxText = Rgb(0x48, 0x52, 0x5C);
constexpr int kEnterKey = 13;

// Client twips: left, top, width, height.
struct Place {
    int left, top, width, height;
    QRect Pixels(QPoint origin) const {
        return QRect(origin + QPoint(TwipsToPixels(left), TwipsToPixels(top)),
                     QSize(TwipsToPixels(width), TwipsToPixels(height)));
    }
};
constexpr Place kMessages{120, 930, 7305, 4155};
constexpr Place kInput{120, 5190, 5535, 255};
constexpr Place kSend{5760, 5190, 705, 255};
constexpr Place kClose{6570, 5190, 855, 255};

void StyleBox(TextBox& box) {
    box.setFont(ThemeFont(QStringLiteral("Tahoma"), 9.75));
    box.SetColours(kBoxBack, kBoxText);
}

}  // namespace

HelpWindow::HelpWindow(const chat::ChatServerAddress& server, QWidget* owner)
    : QWidget(owner, kToolFlags) {
    setObjectName(QStringLiteral("frmHelp"));
    const QString title = QStringLiteral("Trelvo // mod-pack Hilfe");
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    const QPoint origin = ClientRect().topLeft();
    background_ = HelpBackground(ClientRect().size(), title);

    txtMessages_ = new TextBox(this);
    txtMessages_->setObjectName(QStringLiteral("txtMessages"));
    txtMessages_->setGeometry(kMessages.Pixels(origin));
    txtMessages_->SetVerticalScrollBar(true);
    StyleBox(*txtMessages_);
    txtMessages_->SetText(QStringLiteral("VEXA Chat\r\n"));

    txtNachricht_ = new TextBox(this);
    txtNachricht_->setObjectName(QStringLiteral("txtNachricht"));
    txtNachricht_->setGeometry(kInput.Pixels(origin));
    StyleBox(*txtNachricht_);
    txtNachricht_->SetText(PlaceholderText());
    txtNachricht_->SetTag(PlaceholderTag());
    connect(txtNachricht_, &TextBox::KeyDown, this, [this](int& key, int) {
        ClearPlaceholder();
        if (key == kEnterKey) {
            Send();
            key = 0;
        }
    });
    connect(txtNachricht_, &TextBox::MouseDown, this, [this] { ClearPlaceholder(); });

    const auto button = [this, origin](const Place& place, const QString& caption,
                                       const char* name) {
        auto* b = new FlatButton(this);
        b->setObjectName(QString::fromLatin1(name));
        ApplyFormButtonLook(*b);
        b->SetCaption(caption);
        b->setGeometry(place.Pixels(origin));
        return b;
    };
    cmdSend_ = button(kSend, QStringLiteral("Senden"), "cmdSend");
    cmdClose_ = button(kClose, QStringLiteral("Schließen"), "cmdClose");
    connect(cmdSend_, &FlatButton::Click, this, &HelpWindow::Send);
    connect(cmdClose_, &FlatButton::Click, this, &HelpWindow::CloseChat);

    connect(&chat_, &chat::HelpChat::MessageAdded, this,
            [this](const QString& name, const QString& text) { AddMessage(text, name); });
    CentreOnScreen(*this);
    // A failed or lost connection is tried again every 30 s while the window
    // is open; the log says so.
    Irc().SetReconnectAfterDisconnect(1);
    chat_.Start(server.host, server.port);
}

HelpWindow::~HelpWindow() {
    // However the window goes, it leaves the chat: what is queued (PART and
    // QUIT) still goes out, then the connection is shut.
    disconnect(&chat_, nullptr, this, nullptr);
    chat_.Leave();
    Irc().DoClose();
}

HelpWindow* HelpWindow::ShowOrRaise(QPointer<HelpWindow>& loaded,
                                    const chat::ChatServerAddress& server, QWidget* owner) {
    if (loaded.isNull()) {
        loaded = new HelpWindow(server, owner);
    }
    loaded->show();
    loaded->raise();
    loaded->activateWindow();
    return loaded.data();
}

QRect HelpWindow::ClientRect() const {
    return rect().adjusted(kDialogFrame, kDialogFrame, -kDialogFrame, -kDialogFrame);
}

void HelpWindow::AddMessage(const QString& Message, const QString& Nick) {
    txtMessages_->AppendText(QStringLiteral("\r\n") + chat::FormatChatLine(Nick, Message));
}

void HelpWindow::ClearPlaceholder() {
    if (txtNachricht_->Tag() == PlaceholderTag()) {
        txtNachricht_->SetText(QString());
        txtNachricht_->SetTag(QString());
    }
}

void HelpWindow::Send() {
    // The box's line breaks are CR LF in its Text; a bare LF cannot be typed,
    // but is removed as well so that a question always goes out as one line.
    QString text = txtNachricht_->Text();
    text.remove(QStringLiteral("\r\n"));
    text.remove(QLatin1Char('\n'));
    if (txtNachricht_->Tag() == PlaceholderTag() || text.trimmed().isEmpty()) {
        return;
    }
    // Ask says the line in the channel and logs it under the empty name; out
    // of the channel it logs that it could not, and the box keeps the text.
    if (chat_.Ask(text)) {
        txtNachricht_->SetText(QString());
    }
}

void HelpWindow::CloseChat() {
    chat_.Leave();
    close();
}

void HelpWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kWindowBack));
    DrawDialogFrame(p, rect());
    p.drawImage(ClientRect().topLeft(), background_);
}

void HelpWindow::mousePressEvent(QMouseEvent* event) {
    const int clientY = event->position().toPoint().y() - ClientRect().top();
    if (clientY > kDragHeight) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCursor(Qt::SizeAllCursor);
    if (!StartSystemMove()) {
        drag_.Begin(this, Qt::Edges(), event->globalPosition());  // no window manager
    }
    unsetCursor();
    event->accept();
}

bool HelpWindow::StartSystemMove() {
    QWindow* window = windowHandle();
    return window != nullptr && window->startSystemMove();
}

void HelpWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        txtNachricht_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

}  // namespace skav::ui
