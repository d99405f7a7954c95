#pragma once
#include <QByteArray>
#include <QString>

namespace pl {

// The native path an alias record (makeAliasRecord) was made for, without looking at the disk; empty
// for data that is no record of ours. For callers that look an item up by its path only and check its
// identity themselves.
QString aliasRecordPath(const QByteArray& record);

}  // namespace pl
