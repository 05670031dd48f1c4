/*
 * Keeps line feeds inside the widget while callers read CR LF, converting on the way in and out.
 * Key and mouse presses are announced as signals before the base class acts on them.
 */
#include "ui/forms/text_box.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/controls/win_input.h"

namespace skav::ui {

namespace {

QString ToWidgetText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    // The boxes are one text line high in places: keep the margin small.
    document()->setDocumentMargin(1);
    setTabStopDistance(QFontMetricsF(font()).averageCharWidth() * 8);
}

void TextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The tab distance is in pixels, so it has to be worked out anew from the new font.
    if (event->type() == QEvent::FontChange) {
        setTabStopDistance(QFontMetricsF(font()).averageCharWidth() * 8);
    }
}

QString TextBox::Text() const {
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TextBox::SetText(const QString& text) {
    setPlainText(ToWidgetText(text));
}

void TextBox::AppendText(const QString& text) {
    // A cursor of its own inserts the text, so a selection in the box is not overwritten.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(ToWidgetText(text));
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void TextBox::SetColours(OleColor back, OleColor fore) {
    QPalette pal = palette();
    // Without all three groups the box would change colour when its window loses the focus or it
    // is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, ToQColor(back));
        pal.setColor(group, QPalette::Window, ToQColor(back));
        pal.setColor(group, QPalette::Text, ToQColor(fore));
    }
    setPalette(pal);
}

void TextBox::SetVerticalScrollBar(bool on) {
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    int key = VirtualKey(*event);
    emit KeyDown(key, ShiftValue(event->modifiers()));
    // Asking for the code again tells a key the handler cancelled from one that had no code to
    // begin with; the latter still goes to the box. Changing the code to another non-zero value
    // has no effect, as the base class gets the original event.
    if (key == 0 && VirtualKey(*event) != 0) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBox::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit MouseDown(ButtonValue(event->button()), ShiftValue(event->modifiers()),
                   static_cast<float>(pos.x()), static_cast<float>(pos.y()));
    QPlainTextEdit::mousePressEvent(event);
}

}  // namespace skav::ui
