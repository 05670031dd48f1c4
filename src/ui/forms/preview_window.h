#pragma once
// The preview ("Vorschau") of a plan: a modal window in the skin's colours
// with the plan's rows (preview_content.h) in a scrollable list and two
// buttons, "Trotzdem installieren" and "Abbrechen" before an install, or
// "Installieren" and "Schließen" on demand. Enter and Escape always cancel,
// wherever the focus is; the install button takes a click or Space. The
// window fits the available geometry of the screen it opens on.

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>
#include <vector>

#include "ui/forms/preview_content.h"

namespace skav::ui {

class FlatButton;

// The rows, painted: only the visible ones, each path part elided in the
// middle to the width left for it, its tooltip the whole path.
class PreviewList : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PreviewList(QWidget* parent = nullptr);
    void SetRows(std::vector<PreviewRow> rows);
    const std::vector<PreviewRow>& Rows() const { return rows_; }
    int RowHeight() const { return rowHeight_; }
    // The path part of `row` as drawn at the present width.
    QString ShownPath(std::size_t row) const;
    // The tooltip at a point of the viewport; empty where there is none.
    QString ToolTipAt(QPoint viewportPos) const;
    // The width the rows want without elision (the longest row).
    int NaturalWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void Relayout();
    const QFont& FontOf(const PreviewRow& row) const;
    int TextLeft(const PreviewRow& row) const;

    std::vector<PreviewRow> rows_;
    std::vector<QString> shownPaths_;  // per row, elided to the width
    QFont font_, bold_, mono_;
    int rowHeight_ = 16;
};

class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    enum class Use { kBeforeInstall, kOnDemand };
    PreviewWindow(const PlanReport& report, const PathMapper& paths, Use use,
                  QWidget* owner = nullptr);

    PreviewList* List() const { return list_; }
    FlatButton* InstallButton() const { return install_; }
    FlatButton* CancelButton() const { return cancel_; }

    // Size and place: as large as the rows want, within the available
    // geometry of `owner`'s screen (the primary one without an owner).
    void FitToScreen(const QWidget* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreviewList* list_;
    FlatButton* install_;
    FlatButton* cancel_;
};

}  // namespace skav::ui
