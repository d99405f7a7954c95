#pragma once
#include <QByteArray>
#include <QString>

namespace pl {

// The native path an alias record (makeAliasRecord) was made for, without looking at the disk; empty
// for data that is no record of ours. For callers that look an item up by its path only and check its
// identity themselves.
QString aliasRecordPath(const QByteArray& record);

// What an alias record knows of its item, read without looking at the disk. ok is false for data that
// is no record of ours; birth seconds and nanoseconds are both 0 when the file system gave no birth time.
struct AliasRecordFields {
    bool ok = false;
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
};
AliasRecordFields aliasRecordFields(const QByteArray& record);

}  // namespace pl
