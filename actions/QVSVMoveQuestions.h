#pragma once
#include <QList>
#include <QString>

// The questions and alerts of a move job. The engine asks them from its worker through the main
// thread and waits; the window answers with its sheets and alerts, a test with a script.
struct QVSVErrorReportLine {
    QString titleKey;  // key of the "Errors" table
    int count = 0;     // shown as the name of the title's "%@" when above 1
};

class QVSVMoveQuestions {
public:
    virtual ~QVSVMoveQuestions() = default;

    struct SecurityAnswer {
        bool trash = false;
        bool applyToAll = false;  // the same answer for every later last member of the job
    };

    // Logs are wanted but cannot be opened: true goes on without them.
    virtual bool askNoLog() = 0;
    // An item lies on a shared volume whose items cannot be trashed: true deletes every item of the job
    // for good.
    virtual bool askShared() = 0;
    // The item is the last member of its duplicate group still in place.
    virtual SecurityAnswer askSecurity(const QString& itemName, int groupNumber) = 0;
    // The job ended on a failure it cannot go past.
    virtual void showStopExecutionError(const QString& description) = 0;
    // One alert per kind of failure, in order.
    virtual void showErrorReport(const QList<QVSVErrorReportLine>& lines) = 0;
};
