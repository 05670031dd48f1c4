#pragma once
// HelpWindow: the live-help window. The user's questions go to the public help
// channel, where other people read and answer them; the log shows the
// channel's messages and a few status lines ("-->"). The chat itself (events,
// German status texts, nick, ident, real name) is chat::HelpChat; this window
// draws its lines and sends the questions typed into it.
//
// Window: 503 x 375 pixels with a fixed dialog border and no caption, not in
// the task bar; the top 52 client pixels drag it. Controls are placed in
// twips (15 per pixel) of the client area, as laid out in kLayout below.
//
// The input box's Tag "1" means that it shows the placeholder "Gib hier deine
// Frage ein."; the first key or mouse press in it then empties it (and the
// Tag) before the key takes effect.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "chat/help_chat.h"
#include "ui/controls/window_drag.h"

namespace skav::ui {

class FlatButton;
class TextBox;

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 503;   // 7545 twips
    static constexpr int kHeight = 375;  // 5625 twips
    static constexpr int kDragHeight = 52;

    // Connects at once to `server`.
    explicit HelpWindow(const chat::ChatServerAddress& server, QWidget* owner = nullptr);
    ~HelpWindow() override;

    // The Help button: a new window when none is loaded, else the loaded one
    // brought to the front. Either way it ends up shown and active.
    static HelpWindow* ShowOrRaise(QPointer<HelpWindow>& loaded,
                                   const chat::ChatServerAddress& server, QWidget* owner);

    // Appends CR LF, Nick, two TABs, ":" and Message to the log, and puts its
    // caret at the end so that it shows the last line.
    void AddMessage(const QString& Message, const QString& Nick);

    // cmdSend and Enter: line breaks removed; nothing is sent while the
    // placeholder shows or when only blanks are left (the box keeps them), nor
    // while the chat is not in the channel (the box keeps the question and the
    // log says that it was not sent).
    void Send();
    // cmdClose: leaves the channel (PART, then QUIT), then closes and deletes
    // the window, which ends the connection.
    void CloseChat();

    chat::HelpChat& Chat() { return chat_; }
    chat::IRC& Irc() { return chat_.Irc(); }
    TextBox* txtMessages() const { return txtMessages_; }
    TextBox* txtNachricht() const { return txtNachricht_; }
    FlatButton* cmdSend() const { return cmdSend_; }
    FlatButton* cmdClose() const { return cmdClose_; }
    // Where client coordinates start inside the frame.
    QRect ClientRect() const;

    static QString PlaceholderText() { return QStringLiteral("Gib hier deine Frage ein."); }
    static QString PlaceholderTag() { return QStringLiteral("1"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Hands the drag to the window system's move loop; false when the system
    // cannot move the window, which then follows the mouse by itself.
    virtual bool StartSystemMove();

private:
    void ClearPlaceholder();

    chat::HelpChat chat_;
    QImage background_;
    TextBox* txtMessages_ = nullptr;
    TextBox* txtNachricht_ = nullptr;
    FlatButton* cmdSend_ = nullptr;
    FlatButton* cmdClose_ = nullptr;
    WindowDrag drag_;
};

}  // namespace skav::ui
