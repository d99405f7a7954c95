#pragma once
#include <QPointer>
#include <QTextBrowser>

#include <memory>

class QDialog;
class QTimer;

namespace Ui {
class About;
}

// The credits text of the About panel: no background of its own, and a click closes the panel.
class QVAboutTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit QVAboutTextView(QWidget* parent = nullptr);

signals:
    void closeAction();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The About panel: the application's image and the credits, scrolling slowly and endlessly, with the
// version filled in.
class QVAbout : public QObject {
    Q_OBJECT
public:
    static constexpr int kScrollIntervalMs = 90;
    static inline const QString kCreditsResource = QStringLiteral(":/strings/Credits.html");
    static inline const QString kVersionMarker = QStringLiteral("[version]");

    QVAbout();
    ~QVAbout() override;

    void openAboutPanel(QObject* delegate, bool runModal);
    void closeAction();
    // The credits with the version text in place of the first two "[version]".
    static QString setupText(const QString& credits, const QString& versionText);
    // " <short version> (<build version>)".
    static QString versionText();
    void scrollAboutText();
    void terminateTimer();

    QDialog* panel() const { return panel_.get(); }
    Ui::About& outlets() { return *ui_; }
    float scrollPosition() const { return scrollPosition_; }
    bool isScrolling() const { return scrollTimer_ != nullptr; }

private:
    void windowWillClose();

    std::unique_ptr<Ui::About> ui_;
    std::unique_ptr<QDialog> panel_;
    QPointer<QObject> delegate_;
    QTimer* scrollTimer_ = nullptr;
    float scrollPosition_ = 0;
};
