#pragma once
#include "core/ui_text/UserQuestions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QMessageBox;
class QWidget;

inline const QString kDoNotShowAgainKey = QStringLiteral("Do not show me again");
inline const QString kOKKey = QStringLiteral("OK");
inline const QString kOKButtonTitle = QStringLiteral("OK");

// One error alert as a worker thread hands it to the main thread.
struct ErrorRecord {
    static inline const QString kErrorKey = QStringLiteral("error");
    static inline const QString kMessageKey = QStringLiteral("message");
    static inline const QString kAdditionNameKey = QStringLiteral("additionName");

    QString error;             // title key of the "Errors" table (a text that is no key shows unchanged)
    QString message;           // message key; may be empty
    QStringList additionName;  // fills the "%@" places of the title

    static ErrorRecord fromDictionary(const QVariantMap& dictionary);
};

// What an alert shows, ready for the window that shows it.
struct AlertRequest {
    enum class Style { Warning, Informational };
    struct Button {
        QString title;
        int result;  // 1 default, 0 alternate, -1 other
    };

    AlertRequest();
    ~AlertRequest();
    AlertRequest(AlertRequest&&) noexcept;
    AlertRequest& operator=(AlertRequest&&) noexcept;

    Style style = Style::Warning;
    QString title;
    QString message;
    QList<Button> buttons;                // in the order default, alternate, other; the first is the default
    std::unique_ptr<QCheckBox> checkBox;  // the "Do not show me again" box, or none
};

// Shows alerts. The application's one builds a QMessageBox; tests install one that answers for the user.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert modally and answers the result of the button pressed.
    virtual int runModal(AlertRequest& request) = 0;
    // Shows the alert as a sheet on window and returns at once.
    virtual void beginSheet(AlertRequest request, QWidget* window) = 0;
};

class MessageBoxPresenter final : public AlertPresenter {
public:
    // The alert window of a request (the check box moves into it); results maps each button to its result.
    static QMessageBox* buildMessageBox(AlertRequest& request, QWidget* parent, QHash<QAbstractButton*, int>* results);
    // Lets a box show the whole of its texts: the title in bold, both texts wrapped by the box itself
    // (a long path breaks at its "/" or, past the box's widest, anywhere), never clipped.
    static void showWholeText(QMessageBox* box);
    // A name (a path) filled into an alert's text, elided in the middle only when it is longer than an
    // alert can show in a few lines; the end, with the item's own name, stays.
    static QString fittedName(const QString& name);

    int runModal(AlertRequest& request) override;
    void beginSheet(AlertRequest request, QWidget* window) override;
};

// Every alert and yes/no question of the application, by keys of the "Errors" strings table. Once made,
// it answers the questions logic asks through UserQuestions.
// Alerts are shown on the main thread only: called from another thread, a method runs there and
// the caller waits until the alert is dismissed.
class QVSVErrorDelegate final : public UserQuestions {
public:
    static QVSVErrorDelegate& sharedControl();
    ~QVSVErrorDelegate() override;

    void showError(const ErrorRecord& record);
    void showError(const QString& error, const QString& message, const QStringList& additionalNames);
    // With a window the alert is a sheet on it and the call returns at once; else it runs modally.
    void showInformationalPanelForWindow(QWidget* window, const QString& infoMessage, const QString& message,
                                         const QStringList& additionalNames);
    // 1 default button, 0 alternate, -1 other. An empty button key leaves that button out.
    int askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                     const QString& defaultButton, const QString& alternateButton, const QString& otherButton) override;
    // As askToTheUser, with a "Do not show me again" box tied to the boolean preferenceName;
    // when that preference is NO (or missing) nothing is shown and the answer is 1.
    int askToTheUserWithView(const QString& title, const QString& message, const QStringList& additionalNames,
                             const QString& defaultButton, const QString& alternateButton, const QString& otherButton,
                             const QString& preferenceName) override;
    // The open panel, on the main thread (the caller waits).
    QString chooseExistingFile(const QString& title, const QString& nameFilter) override;
    void showInformationalPanelWithView(const QString& title, const QString& message, const QStringList& additionalNames,
                                        const QString& preferenceName);

    QString replaceContentOfString(const QString& string, const QStringList& strings) const;
    // A new, unticked "Do not show me again" box (the caller owns it) whose clicks reach
    // changeUserWarningVisibility.
    QCheckBox* accessoryView();
    // Stores NO in the preference of the alert shown last when the box is ticked, YES when not, and saves.
    void changeUserWarningVisibility(QCheckBox* sender);

    QString lastPrefStringUsed() const { return lastPrefStringUsed_; }

    // The window that shows the alerts (the QMessageBox one unless a test installed its own).
    void setPresenter(std::unique_ptr<AlertPresenter> presenter);
    AlertPresenter& presenter();

private:
    QVSVErrorDelegate();

    AlertRequest makeRequest(AlertRequest::Style style, const QString& title, const QString& message,
                             const QStringList& additionalNames) const;
    void addButtonKeys(AlertRequest& request, const QString& defaultButton, const QString& alternateButton,
                       const QString& otherButton) const;
    // false when the silencing preference is NO or missing.
    static bool preferenceAllowsAsking(const QString& preferenceName);

    QString lastPrefStringUsed_;
    std::unique_ptr<AlertPresenter> presenter_;
};
