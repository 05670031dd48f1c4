#pragma once
// AboutWindow: the program's name line, who did what, and the notice text. It is
// shown without blocking, over its owner, and closes itself as soon as it
// loses the focus, on Escape, or when the left button is pressed anywhere in
// it but on a credit button (its bands, labels and notice text included). The credit buttons are
// captioned with the project's roles; each opens the project's page (the main window's site
// address) in the desktop's browser.
//
// Window: 620 x 435 pixels with a fixed dialog border and no caption, not in
// the task bar. Places below are client pixels.

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace skav::ui {

class FlatButton;

// The addresses the credit buttons hand to the desktop's opener: http, https
// and file URLs. A bare path or another scheme is refused, since the opener
// would start whatever program it maps them to.
bool IsPageAddress(const QString& url);

class AboutWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 435;  // 6,520 twips, rounded

    explicit AboutWindow(QString siteUrl, QWidget* owner = nullptr);

    // A new About window over `owner`, shown and activated; it deletes itself
    // when it closes.
    static AboutWindow* Open(QWidget* owner, const QString& siteUrl);

    QLabel* lblVEXA() const { return lblVEXA_; }
    QWidget* picTop() const { return picTop_; }
    QWidget* picBotom() const { return picBotom_; }
    // The credit buttons, in reading order.
    FlatButton* Credit(int index) const { return credits_[index]; }
    static constexpr int kCreditCount = 3;
    QLabel* txtNotice() const { return txtNotice_; }
    QString SiteUrl() const { return siteUrl_; }

    // Starts the desktop's opener with the page; ShellOpen unless replaced.
    std::function<bool(const std::string& url)> OpenPage;

    // The heading and the notice text of the lower band.
    static QString NoticeHeading();
    static QString NoticeText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* AddLabel(QWidget* parent, const QString& text, QPoint at, const QFont& font,
                     const QColor& colour);
    void CreditClicked();

    QString siteUrl_;
    QImage background_;
    QLabel* lblVEXA_ = nullptr;
    QWidget* picTop_ = nullptr;
    QWidget* picBotom_ = nullptr;
    FlatButton* credits_[kCreditCount] = {};
    QLabel* txtNotice_ = nullptr;
    bool wasActive_ = false;
};

}  // namespace skav::ui
