/*
 * Keeps the two logs of a job: each handled item is written to the success log at once, while
 * failures are gathered in memory by kind and reach the errors log only when the logs are closed.
 * A session runs from openLogFiles through the success and error calls to writeEndSession and then
 * closeLogsFiles, which must come last because it gives up both descriptors. A descriptor of -1
 * means closed, and writing to it does nothing, so callers need not test for it. Paths pass
 * through escapedPath before they enter a line.
 */
#include "actions/QVSVLogController.h"

#include "actions/QVSVFileOps.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/checkedfilewriter.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRestoredLog = QStringLiteral("restored_log");
const QString kMovedLog = QStringLiteral("moved_log");
const QString kDeletedLog = QStringLiteral("deleted_log");
const QString kTrashedLog = QStringLiteral("trashed_log");
const QString kHardLinkedLog = QStringLiteral("hard_linked_log");
const QString kSharedLog = QStringLiteral("shared_log");
const QString kStartMovedLog = QStringLiteral("Start_Moved_Log");
const QString kEndMovedLog = QStringLiteral("End_Moved_Log");
const QString kStartErrorLog = QStringLiteral("Start_Error_Log");
const QString kEndErrorLog = QStringLiteral("End_Error_Log");

QString dateText()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is taken beforehand, so the division works on a positive number: an offset of
    // -12600 seconds gives 210 minutes and is written as -0330.
    const int minutes = qAbs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + sign
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString filled(const QString& key, const QString& value)
{
    return FillPlaceholders(pl::localizedString(key), {value});
}

// A log is only ever appended to, and only as a regular file of its own: never through a link, never a
// special file in its place.
int openForAppending(const QString& path, int flags = 0)
{
    QString why;
    // The mode 0600 counts only when flags brings O_CREAT, as pathWithFileName does; openLogFiles
    // passes none and expects the file to exist.
    const int fd = pl::openRegularFile(pl::encodeNativePath(path), O_WRONLY | O_APPEND | flags, 0600, &why);
    if (fd < 0)
        qWarning("The log %s cannot be opened: %s", qUtf8Printable(path), qUtf8Printable(why));
    return fd;
}

}  // namespace

QVSVLogController::QVSVLogController(int option)
    : isTrash_(option == Trash), isRestore_(option == Restore), isHardLink_(option == HardLink),
      isShare_(option == Share)
{
}

QVSVLogController::~QVSVLogController()
{
    closeLogsFiles();
}

QString QVSVLogController::pathWithFileName(const QString& fileName)
{
    const QString folder = pl::logsFolder();
    const QByteArray nativeFolder = pl::encodeNativePath(folder);
    struct stat st {};
    if (::stat(nativeFolder.constData(), &st) != 0) {
        // Only the logs folder itself is made; its parents are the system's.
        QDir().mkpath(actions::parentOf(folder));
        // EEXIST is no failure: another job may have made the folder since the stat above.
        if (::mkdir(nativeFolder.constData(), 0700) != 0 && errno != EEXIST)
            return QString();
    }
    const QString path = folder + QLatin1Char('/') + fileName;
    // Opened only to make the file and prove it can be written; the caller gets the path and opens
    // it again.
    const int fd = openForAppending(path, O_CREAT);
    if (fd < 0)
        return QString();
    ::close(fd);
    return path;
}

bool QVSVLogController::openLogFiles()
{
    // A session still open is ended first, which writes out its retained errors and keeps its
    // descriptors from leaking.
    closeLogsFiles();
    if (actions::FileOps::fault(actions::FileOp::WriteRecord, pl::logsFolder()) != 0)
        return false;
    const QString success = pathWithFileName(kSuccessLogName);
    const QString errors = pathWithFileName(kErrorsLogName);
    if (success.isEmpty() || errors.isEmpty())
        return false;
    successLog_ = openForAppending(success);
    errorsLog_ = openForAppending(errors);
    successHAlreadyWrote_ = false;
    if (successLog_ < 0 || errorsLog_ < 0) {
        // One log alone is not enough: the one that did open is closed and set back to -1.
        closeLogsFiles();
        return false;
    }
    return true;
}

QString QVSVLogController::escapedPath(const QString& path)
{
    QString text;
    text.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // A whole surrogate pair is one character and is copied as it is; the ++i below steps over
        // its second half.
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            text += c;
            text += path.at(++i);
        } else if (c.isSurrogate()) {
            text += pl::displayPath(QString(c));  // a byte that is not UTF-8, as every view shows it
        } else if (c == QLatin1Char('\\')) {
            // Doubled so that a backslash followed by n in a name reads differently from an
            // escaped newline.
            text += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            text += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            text += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            text += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Comes after the named escapes, which would otherwise end up here too; code 7 becomes
            // \x07.
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text;
}

QString QVSVLogController::verb(bool deleted) const
{
    if (isRestore_)
        return pl::localizedString(kRestoredLog);
    if (isHardLink_)
        return pl::localizedString(kHardLinkedLog);
    if (isShare_)
        return pl::localizedString(kSharedLog);
    // From here on only Trash is left, the one option for which deleted matters.
    if (!isTrash_)
        return pl::localizedString(kMovedLog);
    return pl::localizedString(deleted ? kDeletedLog : kTrashedLog);
}

void QVSVLogController::writeLine(int fd, const QString& text)
{
    if (fd < 0)
        return;
    // One write per line: lines of two jobs interleave but never cut into each other.
    const int error = actions::FileOps::appendBytes(fd, text.toUtf8(), QString());
    // Said once per cause, not once per line of a job on a full disk.
    if (error != 0 && error != lastWriteError_)
        qWarning("A line of the log could not be written: %s", std::strerror(error));
    // A line that succeeds sets this back to 0, so the same cause is reported again if it returns
    // later.
    lastWriteError_ = error;
}

void QVSVLogController::writeSuccessActionFromPath(const QString& path, const QString& destination, int itemCount,
                                                   bool deleted)
{
    if (successLog_ < 0)
        return;
    // The start line waits for the first item, so a job that handles nothing leaves no heading;
    // its verb follows that item's deleted flag.
    if (!successHAlreadyWrote_) {
        writeLine(successLog_, dateText() + filled(kStartMovedLog, verb(deleted)) + QLatin1Char('\n'));
        successHAlreadyWrote_ = true;
    }
    const QString number = QVNumberUtilities().numberToFormatString(itemCount);
    if (destination.isEmpty())
        writeLine(successLog_, number + QLatin1Char(' ') + escapedPath(path) + QLatin1Char('\n'));
    else
        writeLine(successLog_, number + QStringLiteral(" From ") + escapedPath(path) + QStringLiteral(" to ")
                                   + escapedPath(destination) + QLatin1Char('\n'));
}

void QVSVLogController::retainError(const QString& kind, const QString& path)
{
    // Must be tested before the operator[] below, which inserts the kind. The separate list is
    // needed because a QHash keeps no order.
    if (!errorsDict_.contains(kind))
        errorKinds_.append(kind);
    errorsDict_[kind].append(path);
}

void QVSVLogController::writeEndSession(bool deleted)
{
    if (successLog_ < 0)
        return;
    // Does not look whether a start line was written: the engine's complete() calls it only when
    // items were handled or restored.
    writeLine(successLog_, dateText() + filled(kEndMovedLog, verb(deleted)) + QStringLiteral("\n\n"));
}

void QVSVLogController::writeErrors()
{
    for (const QString& kind : std::as_const(errorKinds_)) {
        const QString kindText = pl::localizedString(kind);
        QString block = dateText() + filled(kStartErrorLog, kindText) + QLatin1Char('\n');
        // Numbers the paths within one kind, starting at 0.
        int number = 0;
        for (const QString& path : errorsDict_.value(kind))
            block += QVNumberUtilities().numberToFormatString(number++) + QLatin1Char(' ') + escapedPath(path)
                + QLatin1Char('\n');
        block += dateText() + filled(kEndErrorLog, kindText) + QLatin1Char('\n');
        // The block is handed over as one text, so that its paths stay together between their
        // start and end lines.
        writeLine(errorsLog_, block);
    }
}

void QVSVLogController::closeLogsFiles()
{
    if (successLog_ >= 0)
        ::close(successLog_);
    successLog_ = -1;
    if (errorsLog_ >= 0) {
        // The retained errors need the descriptor, so they are written before it is closed.
        if (!errorsDict_.isEmpty())
            writeErrors();
        ::close(errorsLog_);
    }
    errorsLog_ = -1;
    // Cleared even when no errors log was open, so that old failures never show up in the next
    // session; a second close then finds nothing to do.
    errorsDict_.clear();
    errorKinds_.clear();
}
