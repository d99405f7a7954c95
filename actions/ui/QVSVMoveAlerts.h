#pragma once
#include "actions/QVSVMoveQuestions.h"

#include <QPointer>
#include <QWidget>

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

private:
    QPointer<QWidget> window_;
};
