#pragma once
#include "actions/QVSVMoveQuestions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMessageBox;

// The move engine's questions and alerts as message boxes on a window. A question never holds the main
// thread. It is shown on the job's progress sheet, which comes up with it: in front of the sheet, beside
// its Stop button and with the keyboard, and not modal to the sheet, so that the question and Stop can
// both be reached while the sheet keeps the window itself blocked.
class QVSVMoveAlerts : public QVSVMoveQuestions {
public:
    explicit QVSVMoveAlerts(QWidget* window) : window_(window) {}
    ~QVSVMoveAlerts() override;
    void setWindow(QWidget* window) { window_ = window; }
    // The progress sheet of the window's jobs, and how to bring it up now (a question comes).
    void setProgressSheet(QWidget* sheet, std::function<void()> showSheet)
    {
        sheet_ = sheet;
        showSheet_ = std::move(showSheet);
    }

    void askNoLog(Answer reply) override;
    void askShared(Answer reply) override;
    void askSecurity(const QString& itemName, int groupNumber, SecurityReply reply) override;
    void askLinkTarget(const QString& itemName, int linkCount, Answer reply) override;
    void askSecurityForPath(const QString& itemName, const QString& itemPath, int groupNumber, SecurityReply reply) override;
    void withdrawQuestions() override;
    void showStopExecutionError(const QString& description) override;
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override;

    // The question on the screen, or none.
    QMessageBox* openQuestion() const;
    // Puts the open question beside the progress sheet, in front, with the keyboard (the sheet has
    // just been shown).
    void bringQuestionForward();

    static QString errorsText(const QString& key);
    // The boxes, made but not shown: Continue has the accept role, Cancel the reject role.
    static std::unique_ptr<QMessageBox> sharedQuestionBox(QWidget* window);
    static std::unique_ptr<QMessageBox> securityQuestionBox(const QString& itemName, int groupNumber, QWidget* window);
    // Continue has the accept role; Keep, the default, the reject role.
    static std::unique_ptr<QMessageBox> linkTargetQuestionBox(const QString& itemName, int linkCount, QWidget* window);
    // With a path, the box names the item's folder too.
    static std::unique_ptr<QMessageBox> securityQuestionBox(const QString& itemName, int groupNumber, QWidget* window,
                                                            const QString& itemPath = QString());
    static std::unique_ptr<QMessageBox> reportBox(const QVSVErrorReportLine& line, QWidget* window);

private:
    // Brings the sheet up and answers the parent of a question: the sheet, else the window.
    QWidget* questionParent();
    // Shows the box and returns; answered runs with the box once the user has closed it.
    void openQuestionBox(std::unique_ptr<QMessageBox> box, std::function<void(QMessageBox* box)> answered);

    QPointer<QWidget> window_;
    QPointer<QWidget> sheet_;
    std::function<void()> showSheet_;
    QPointer<QMessageBox> question_;
};
