#pragma once
#include "actions/QVSVMoveQuestions.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QMessageBox;

// The move engine's questions and alerts as message boxes on a window.
class QVSVMoveAlerts : public QVSVMoveQuestions {
public:
    explicit QVSVMoveAlerts(QWidget* window) : window_(window) {}
    void setWindow(QWidget* window) { window_ = window; }

    bool askNoLog() override;
    bool askShared() override;
    SecurityAnswer askSecurity(const QString& itemName, int groupNumber) override;
    void showStopExecutionError(const QString& description) override;
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override;

    static QString errorsText(const QString& key);
    // The boxes, made but not shown: Continue has the accept role, Cancel the reject role.
    static std::unique_ptr<QMessageBox> sharedQuestionBox(QWidget* window);
    static std::unique_ptr<QMessageBox> reportBox(const QVSVErrorReportLine& line, QWidget* window);

private:
    QPointer<QWidget> window_;
};
