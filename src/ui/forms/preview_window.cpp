/*
 * Paints a plan's rows in a scrolling list and puts that list into a modal dialog that ends in
 * accept or reject. SetRows hands the rows to Relayout, which prepares the shortened paths and a
 * scroll range counted in rows, not pixels. Painting and tooltips both turn that scroll value and
 * the fixed row height into a row index, so they have to keep the same arithmetic. The dialog
 * fills the list first, since its size comes from the list's row count and natural width.
 */
#include "ui/forms/preview_window.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls/flat_button.h"
#include "ui/forms/form_look.h"

namespace skav::ui {

namespace {

constexpr OleColor kBackColour = 0x00A48F88;  // the About window's
constexpr OleColor kBandColour = 0x005C5248;  // the selected list row's
constexpr OleColor kBandTextColour = 0x00E4DFDC;
constexpr int kIndent = 18;
constexpr int kMargin = 6;
constexpr int kPreferredWidth = 820;

QColor ToneColour(PreviewRow::Tone tone) {
    using Tone = PreviewRow::Tone;
    switch (tone) {
        case Tone::kHeading:
            return Qt::white;
        case Tone::kStep:
            // OLE colours keep red in the lowest byte, so 0x0037CCFF is red 255, green 204, blue
            // 55.
            return ToQColor(0x0037CCFF);  // the skin's yellow
        case Tone::kWarning:
            return QColor(0xFF, 0xB8, 0x8C);
        case Tone::kAdded:
            return QColor(0xA6, 0xE3, 0xA1);
        case Tone::kRemoved:
            return QColor(0xF5, 0xA3, 0xA3);
        case Tone::kHunk:
            return QColor(0x9C, 0xC8, 0xF0);
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        case Tone::kNormal:
            break;
    }
    return ToQColor(kBandTextColour);
}

// Both event types arrive as QKeyEvent, so the type test has to come before the cast.
bool IsEnterOrEscape(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QString Heading(const PlanReport& r) {
    return QString::fromUtf8("Vorschau: ") + QString::fromStdString(r.Pack);
}

}  // namespace

// ---- the list ---------------------------------------------------------------

PreviewList::PreviewList(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("lstPreview"));
    font_ = ThemeFont(QStringLiteral("Tahoma"), 8.25);
    bold_ = ThemeFont(QStringLiteral("Tahoma"), 8.25, true);
    mono_ = ThemeFont(QStringLiteral("Lucida Console"), 8.25);
    // The tallest of the three fonts sets one height for all rows, which lets a row be found by
    // plain division. The 2 extra pixels leave a gap; paintEvent puts one of them above the text.
    rowHeight_ = std::max({QFontMetrics(font_).height(), QFontMetrics(bold_).height(),
                           QFontMetrics(mono_).height()}) +
                 2;
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, ToQColor(kBandColour));
    pal.setColor(QPalette::Window, ToQColor(kBandColour));
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setMouseTracking(true);
}

void PreviewList::SetRows(std::vector<PreviewRow> rows) {
    rows_ = std::move(rows);
    // shownPaths_ has to match rows_ index by index, so new rows need a new layout before the next
    // paint.
    Relayout();
}

// The mono flag wins over the tone: a mono row marked as a heading is not drawn bold. Measuring
// and painting both ask here, so their widths agree.
const QFont& PreviewList::FontOf(const PreviewRow& row) const {
    if (row.mono) {
        return mono_;
    }
    using Tone = PreviewRow::Tone;
    return row.tone == Tone::kHeading || row.tone == Tone::kStep ? bold_ : font_;
}

int PreviewList::TextLeft(const PreviewRow& row) const {
    return kMargin + row.indent * kIndent;
}

// Measures the full path rather than the elided one, so the result does not depend on the present
// width and can be used to choose it. An empty list gives just the margin, 6.
int PreviewList::NaturalWidth() const {
    int widest = 0;
    for (const PreviewRow& row : rows_) {
        const QFontMetrics fm(FontOf(row));
        widest =
            std::max(widest, TextLeft(row) + fm.horizontalAdvance(row.text + row.path + row.tail));
    }
    return widest + kMargin;
}

void PreviewList::Relayout() {
    // Elided once per width, so painting only draws.
    const int width = viewport()->width() - kMargin;
    // Starts again from empty strings, so rows without a path keep an empty entry and the indexes
    // stay in step.
    shownPaths_.assign(rows_.size(), QString());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const PreviewRow& row = rows_[i];
        if (row.path.isEmpty()) {
            continue;
        }
        const QFontMetrics fm(FontOf(row));
        // The path gets what the indent, text and tail leave over. With a viewport of 400, indent
        // 1, a text of 50 and a tail of 20, that is 394 - 24 - 50 - 20 = 300 pixels. Below 40 the
        // path still gets 40, and the tail may then run past the right edge.
        const int room =
            width - TextLeft(row) - fm.horizontalAdvance(row.text) - fm.horizontalAdvance(row.tail);
        shownPaths_[i] = fm.elidedText(row.path, Qt::ElideMiddle, std::max(room, 40));
    }
    // Whole rows that fit, but at least one, so that a very low viewport still has a page step.
    const int page = std::max(1, viewport()->height() / rowHeight_);
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // The range ends where the last row reaches the bottom: 50 rows with a page of 12 give a
    // maximum of 38. A list that fits gets 0 and does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(rows_.size()) - page));
    viewport()->update();
}

QString PreviewList::ShownPath(std::size_t row) const {
    return row < shownPaths_.size() ? shownPaths_[row] : QString();
}

QString PreviewList::ToolTipAt(QPoint pos) const {
    // Scrolled to row 10, a point at y 35 with rows 16 high is on row 10 + 2 = 12.
    const std::size_t row =
        static_cast<std::size_t>(verticalScrollBar()->value() + pos.y() / rowHeight_);
    // The test on y is needed because division rounds towards zero: -5 / 16 is 0 and would name
    // the first visible row.
    if (pos.y() < 0 || row >= rows_.size()) {
        return {};
    }
    return rows_[row].tooltip;
}

void PreviewList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The elision depends on the width and the scroll range on the height, so both are worked out
    // again.
    Relayout();
}

bool PreviewList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            // Takes away a tip still showing from another row when the pointer rests where there
            // is none.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PreviewList::paintEvent(QPaintEvent*) {
    // A scroll area's paint event is for its viewport, so the painter has to open on that and not
    // on the list itself.
    QPainter p(viewport());
    const int first = verticalScrollBar()->value();
    // The loop runs past the last whole row so that one cut off by the bottom edge is drawn too;
    // the viewport clips the rest.
    const int count = viewport()->height() / rowHeight_ + 1;
    for (int k = 0; k <= count; ++k) {
        const std::size_t i = static_cast<std::size_t>(first + k);
        if (i >= rows_.size()) {
            break;
        }
        const PreviewRow& row = rows_[i];
        const QFont& font = FontOf(row);
        const QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(ToneColour(row.tone));
        // Each font brings its own ascent, so the text of every row starts one pixel below the
        // row's top.
        const int baseline = k * rowHeight_ + 1 + fm.ascent();
        int x = TextLeft(row);
        p.drawText(x, baseline, row.text);
        x += fm.horizontalAdvance(row.text);
        if (!row.path.isEmpty()) {
            p.setPen(Qt::white);
            p.drawText(x, baseline, shownPaths_[i]);
            x += fm.horizontalAdvance(shownPaths_[i]);
            p.setPen(ToneColour(row.tone));
        }
        p.drawText(x, baseline, row.tail);
    }
    if (hasFocus()) {
        DrawDottedFocusRect(p, viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

// ---- the window -------------------------------------------------------------

PreviewWindow::PreviewWindow(const PlanReport& report, const PathMapper& paths, Use use,
                             QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QString::fromUtf8("SKAV \u2013 Vorschau"));
    setModal(true);

    auto* heading = new QLabel(Heading(report), this);
    heading->setObjectName(QStringLiteral("lblPreviewTitle"));
    heading->setFont(ThemeFont(QStringLiteral("Tahoma"), 9.75, true));
    auto* folder = new QLabel(
        QString::fromUtf8("Spielordner: ") + QString::fromStdString(report.GameFolder), this);
    folder->setFont(ThemeFont(QStringLiteral("Tahoma"), 8.25));
    for (QLabel* label : {heading, folder}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
    }

    list_ = new PreviewList(this);
    list_->SetRows(PreviewRows(report, paths));

    // The use changes only the two labels; the buttons lead to accept and reject either way.
    const bool before = use == Use::kBeforeInstall;
    install_ = MakeFormButton(
        this, QString::fromUtf8(before ? "Trotzdem installieren" : "Installieren"), "cmdInstall");
    cancel_ =
        MakeFormButton(this, QString::fromUtf8(before ? "Abbrechen" : "Schließen"), "cmdCancel");
    connect(install_, &FlatButton::Click, this, &QDialog::accept);
    connect(cancel_, &FlatButton::Click, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(install_);
    buttons->addSpacing(8);
    buttons->addWidget(cancel_);
    auto* layout = MakeDialogColumn(this);
    layout->addWidget(heading);
    layout->addWidget(folder);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    setTabOrder(list_, install_);
    setTabOrder(install_, cancel_);
    // A key goes to the focused widget first and reaches the dialog only if that widget ignores
    // it, so the filter has to sit on the children themselves.
    for (QWidget* w : {static_cast<QWidget*>(list_), static_cast<QWidget*>(install_),
                       static_cast<QWidget*>(cancel_), list_->viewport()}) {
        w->installEventFilter(this);
    }
    // Cancelling is the default: the focus starts on it.
    cancel_->setFocus();
    // Comes last because it needs the filled list and the finished layout for its size hints.
    FitToScreen(owner);
}

void PreviewWindow::FitToScreen(const QWidget* owner) {
    const QRect area = DialogArea(owner);
    // The height of everything except the list: a dialog hint of 300 with a list hint of 192
    // leaves 108. Twenty rows of 16 plus 4 then ask for 108 + 324 = 432.
    const int chrome = sizeHint().height() - list_->sizeHint().height();
    const int rowsHeight = static_cast<int>(list_->Rows().size()) * list_->RowHeight() + 4;
    const int wantWidth = std::max(kPreferredWidth, list_->NaturalWidth() + 40);
    const int width = std::min(wantWidth, area.width() - kFrameAllowance / 2);
    // The screen limit is applied after the lower bound of 240, so on a very low screen the limit
    // wins.
    const int height =
        std::min(std::max(chrome + rowsHeight, 240), area.height() - kFrameAllowance);
    // The minimum is held down to the chosen size; a larger one would make resize() exceed the
    // screen limit.
    setMinimumSize(std::min(360, width), std::min(200, height));
    resize(width, height);
    PlaceInArea(*this, owner, area);
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a window manager nothing else gives the new window the
    // keyboard, and Enter or Escape would go to the main window.
    raise();
    activateWindow();
    // Set again at each show, so a window shown a second time does not keep the focus on the
    // install button.
    cancel_->setFocus();
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kBackColour));
    DrawDialogFrame(p, rect());
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Escape cancel wherever the focus is (a focused install
    // button would take Enter as a click).
    if (IsEnterOrEscape(event)) {
        // Qt asks with ShortcutOverride before it tries shortcuts. Accepting it makes the key
        // arrive as an ordinary KeyPress, which comes through this filter again and cancels.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Handles keys that reach the dialog itself. It has to act before QDialog, which would turn Enter
// into a click on a default button.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (IsEnterOrEscape(event)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace skav::ui
