#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The two logs of the move engine's jobs, in the logs folder: one line per item handled, and the
// failures grouped by kind. Both files are opened for appending, so that the jobs of two windows may
// write at once without overwriting each other's lines. Lines are UTF-8; a control character in a path
// is written escaped, so that a file name cannot forge a line.
inline const QString kSuccessLogName = QStringLiteral("Moved and Trashed.successful.log");
inline const QString kErrorsLogName = QStringLiteral("Moved and Trashed.errors.log");

class QVSVLogController {
public:
    enum Option { Move = 0, Trash = 1, Restore = 2, HardLink = 3, Share = 4 };
    explicit QVSVLogController(int option);
    ~QVSVLogController();
    QVSVLogController(const QVSVLogController&) = delete;
    QVSVLogController& operator=(const QVSVLogController&) = delete;

    bool isTrash() const { return isTrash_; }
    bool isRestore() const { return isRestore_; }

    // Finds or makes both files and opens them; true only when both are open.
    bool openLogFiles();
    // The path of a log file in the logs folder, made (empty) when missing; empty on failure.
    static QString pathWithFileName(const QString& fileName);

    void writeSuccessActionFromPath(const QString& path, const QString& destination, int itemCount, bool deleted);
    void retainError(const QString& kind, const QString& path);
    void writeEndSession(bool deleted);
    void closeLogsFiles();

    // The text of a path as it stands in a line.
    static QString escapedPath(const QString& path);

private:
    QString verb(bool deleted) const;
    void writeLine(int fd, const QString& text);
    void writeErrors();

    int successLog_ = -1;
    int errorsLog_ = -1;
    int lastWriteError_ = 0;  // the cause of the last failed line, said once
    QHash<QString, QStringList> errorsDict_;
    QStringList errorKinds_;  // in the order first retained
    bool successHAlreadyWrote_ = false;
    bool isTrash_ = false;
    bool isRestore_ = false;
    bool isHardLink_ = false;
    bool isShare_ = false;
};
