#pragma once
#include "platform/folders.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The reports the crash handler leaves in the reports folder, and which of them were already offered:
// a small "last-look" file there keeps the time of the newest report looked at.
class QVSVCrashReports {
public:
    static inline const QString kLastLookFile = QStringLiteral("last-look");
    // A report is a few kilobytes; a larger file is shown cut.
    static constexpr qint64 kMaxReportBytes = 256 * 1024;

    struct Report {
        QString path;
        QDateTime written;  // UTC
        QString text;
    };

    explicit QVSVCrashReports(QString folder = pl::crashReportsFolder());

    // The newest report written after the last look, or nullopt when there is none. Every report seen
    // now counts as looked at, so a report is offered once.
    std::optional<Report> lookForNewReports();

private:
    qint64 lastLookMs() const;
    void setLastLookMs(qint64 milliseconds) const;

    QString folder_;
};
