#pragma once
#include "engine/records/SearchItemInfo.h"

#include <QStringView>

// A queued item or a node waiting in the duplicate tree needs its path but not its original name, which
// for an item found by walking is the path's last component anyway: the copy is dropped there and given
// back when the item is tested or handed on. A name that differs from the path (a library item) stays.
namespace item_name {

inline QStringView lastPathComponent(const QString& path)
{
    return QStringView(path).sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Drops originalName when the path gives it back exactly; true when dropped.
inline bool dropDerivableName(SearchItemInfo& item)
{
    if (item.originalName.isEmpty() || item.originalName != lastPathComponent(item.ref.path))
        return false;
    item.originalName = QString();
    return true;
}

// Gives a name dropped by dropDerivableName back; a present name is left alone.
inline void restoreDerivableName(SearchItemInfo& item)
{
    if (!item.originalName.isNull())
        return;
    const QStringView name = lastPathComponent(item.ref.path);
    if (!name.isEmpty())
        item.originalName = name.toString();
}

}  // namespace item_name
