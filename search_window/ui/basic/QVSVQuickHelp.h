#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QObject>
#include <QToolButton>
#include <QWidget>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>


// The aids for a new user: the getting-started panel, shown once when a search window in basic mode has
// started; the result-tip panel, shown after each loaded result until the user asks not to see it again;
// and the help documents. One instance for the application.
class QVSVQuickHelp : public QObject {
    Q_OBJECT
public:
    static inline const QString kIsBasicSearchKey = QStringLiteral("Is basic search");
    static inline const QString kOpenGettingStartedPanelKey = QStringLiteral("Open Getting Started Panel");
    static inline const QString kOpenResultTipPanelKey = QStringLiteral("Open Result Tip Panel");
    // The section of the user manual that a panel's help button opens (a property of the button).
    static inline const QString kHelpAnchorProperty = QStringLiteral("helpAnchor");
    static constexpr int kCloseGettingStartedTag = 1;
    static constexpr int kCloseResultTipTag = 3;

    static QVSVQuickHelp& sharedControl();
    ~QVSVQuickHelp() override;

    // Shown over the search window that finished starting (centred on it).
    void showGettingStartedPanel(QWidget* searchWindow = nullptr);
    void showResultTipPanel();
    // tag 1 the quick-start guide, 2 the user manual; opened in the user's browser, at the section
    // `anchor` when one is given.
    void helpAction(int tag, const QString& anchor = {});
    // Opens a help document with opener (the desktop's by default); when nothing could open it, the
    // window (or a dialog of its own without one) says so and names the file to open by hand.
    static bool openHelpDocument(const QUrl& document, QWidget* window,
                                 const std::function<bool(const QUrl&)>& opener = {});
    void closeAction(QAbstractButton* sender);

    QWidget* getStartedPanel() const { return getStartedPanel_; }
    QWidget* resultTipPanel() const { return resultTipPanel_; }
    QCheckBox* doNotShowAgainCheck() const { return doNotShowAgainCheck_; }
    QAbstractButton* closeGetStartingWBtn() const { return closeGetStartingWBtn_; }
    QAbstractButton* closeResultWBtn() const { return closeResultWBtn_; }
    QAbstractButton* helpBtn() const { return helpBtn_; }
    QToolButton* helpPopup() const { return helpPopup_; }

    // A new window of one panel as the window file makes it (for previews of the panels).
    static std::unique_ptr<QWidget> panelCopy(bool resultTip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVSVQuickHelp();
    void storeResultTipChoice();
    bool loadWindowFile();
    static QString helpDocumentName(int tag);
    // Only the documents that are installed can be chosen.
    void updateHelpControls();

    std::unique_ptr<QWidget> windowFile_;
    QPointer<QWidget> getStartedPanel_, resultTipPanel_;
    QPointer<QCheckBox> doNotShowAgainCheck_;
    QPointer<QAbstractButton> closeGetStartingWBtn_, closeResultWBtn_, helpBtn_;
    QPointer<QToolButton> helpPopup_;
};
