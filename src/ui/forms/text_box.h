#pragma once
// TextBox: a borderless multi-line text box with the text rules of the
// windows' own boxes. Its Text uses CR LF between lines (the widget keeps
// plain line breaks); Tag is a free text a window uses to remember a state of
// the box. KeyDown and MouseDown arrive before the box acts on the key or the
// press; a KeyDown handler that sets KeyCode to 0 consumes the key. Tab stops
// are every eight average characters, as in the system's edit boxes.

#include <QPlainTextEdit>
#include <QString>

#include "ui/controls/ui_theme.h"

namespace skav::ui {

class TextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // Appends at the end of the text as it stands, then puts the caret there
    // and scrolls to it.
    void AppendText(const QString& text);

    QString Tag() const { return tag_; }
    void SetTag(const QString& tag) { tag_ = tag; }

    void SetColours(OleColor back, OleColor fore);
    void SetVerticalScrollBar(bool on);

signals:
    // Key codes are Windows virtual-key codes; see win_input.h.
    void KeyDown(int& KeyCode, int Shift);
    void MouseDown(int Button, int Shift, float X, float Y);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString tag_;
};

}  // namespace skav::ui
