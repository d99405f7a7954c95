#pragma once
#include "engine/records/SearchItemInfo.h"

#include <QStringView>

// A queued item or a node waiting in the duplicate tree needs its path but not its original name, which
// for an item found by walking is the path's last component anyway: the name is kept as a part of the
// path's own buffer rather than as a copy, dropped while the item waits and given back without copying.
// A name that differs from the path (a library item) stays as it is.
namespace item_name {

inline qsizetype lastComponentStart(const QString& path)
{
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

inline QStringView lastPathComponent(const QString& path)
{
    return QStringView(path).sliced(lastComponentStart(path));
}

// The characters of `path` from `start` to its end as a string that shares the path's buffer: one more
// reference instead of an allocation. Its end is the path's end, so it keeps the path's terminating
// null; a change to either string copies first, as with any shared string.
inline QString sharedTail(const QString& path, qsizetype start)
{
    if (start <= 0)
        return path;
    if (start >= path.size())
        return QStringLiteral("");
    QString::DataPointer whole = path.data_ptr();  // one reference, given back when `whole` goes
    if (!whole.d_ptr())
        return path.sliced(start);  // static text: nothing to share
    whole.d_ptr()->ref();           // the reference the tail keeps
    return QString(QString::DataPointer(whole.d_ptr(), whole.data() + start, path.size() - start));
}

// The path's last component as a name that shares the path's buffer; empty (not null) for a path that
// ends with a separator.
inline QString sharedLastPathComponent(const QString& path)
{
    return sharedTail(path, lastComponentStart(path));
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
    const qsizetype start = lastComponentStart(item.ref.path);
    if (start < item.ref.path.size())
        item.originalName = sharedTail(item.ref.path, start);
}

}  // namespace item_name
