/*
 * Finds the newest crash report written since the last look. The time of that look is kept in a
 * small file beside the reports, read before the folder is scanned and moved forward afterwards,
 * so the next call passes over what this one saw.
 */
#include "app/crash/QVSVCrashReports.h"

#include "platform/checkedfilewriter.h"
#include "platform/crashsignals.h"
#include "platform/outsidefile.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QVSVCrashReports::QVSVCrashReports(QString folder) : folder_(std::move(folder)) {}

qint64 QVSVCrashReports::lastLookMs() const
{
    const std::optional<QByteArray> text = pl::readOutsideFile(QDir(folder_).filePath(kLastLookFile), 32);
    if (!text)
        return 0;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    // A damaged file counts as no look yet: a report is then offered once more rather than never.
    return ok && value > 0 ? value : 0;
}

void QVSVCrashReports::setLastLookMs(qint64 milliseconds) const
{
    // Sorvane's own note: never written through a link.
    QString cause;
    if (!pl::writeFileWhole(QDir(folder_).filePath(kLastLookFile), QByteArray::number(milliseconds) + '\n', &cause,
                            pl::LinkRule::SetAside))
        pl::systemLog(QStringLiteral("The crash reports looked at cannot be noted in %1: %2").arg(folder_, cause));
}

std::optional<QVSVCrashReports::Report> QVSVCrashReports::lookForNewReports()
{
    const QDir folder(folder_);
    if (!folder.exists())
        return std::nullopt;
    const qint64 lastLook = lastLookMs();
    qint64 newestSeen = lastLook;
    std::optional<Report> newest;
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*") + pl::kCrashReportSuffix}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    for (const QFileInfo& entry : entries) {
        const qint64 written = entry.lastModified().toMSecsSinceEpoch();
        // A report with exactly the noted time is the one already seen, so equal times are skipped
        // too.
        if (written <= lastLook)
            continue;
        // Raised before the file is opened, so a report that cannot be read is logged once and not
        // tried again; the loop then goes on to the next older new one.
        newestSeen = qMax(newestSeen, written);
        if (newest)
            continue;  // the list is newest first: the rest are older ones, only noted as seen
        pl::OutsideFile file(pl::kOutsideDocumentLimit);
        QString error;
        if (!file.openForReading(entry.filePath(), &error)) {
            pl::systemLog(QStringLiteral("The crash report %1 cannot be read: %2").arg(entry.filePath(), error));
            continue;
        }
        newest = Report{entry.filePath(), entry.lastModified().toUTC(), QString::fromUtf8(file.read(kMaxReportBytes))};
    }
    // The note only moves forward and is not rewritten when nothing new was found.
    if (newestSeen > lastLook)
        setLastLookMs(newestSeen);
    return newest;
}
