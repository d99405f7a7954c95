#pragma once
#include "engine/records/SearchItemInfo.h"
#include "platform/paths.h"

#include <QByteArrayView>

#include <algorithm>

// A queued item or a node waiting in the duplicate tree needs its path but not its original name, which
// for an item found by walking is the path's last component anyway: the name is dropped while the item
// waits and decoded again from the path when it is needed. A name that differs from the path (a library
// item) stays as it is.
namespace item_name {

// The path's last component as text, decoded as every native path is; empty (not null) for a path that
// ends with a separator.
inline QString lastPathComponent(const pl::NativePath& path)
{
    const QByteArrayView tail = path.lastComponent();
    if (tail.isEmpty())
        return QStringLiteral("");
    return pl::decodeNativePath(tail.data(), tail.size());
}

// Whether `name` is the text of the path's last component. A '/' byte is never part of a longer
// sequence, so the last component of the bytes decodes to the last component of the text.
inline bool isLastPathComponent(const QString& name, const pl::NativePath& path)
{
    const QByteArrayView tail = path.lastComponent();
    if (std::all_of(tail.begin(), tail.end(), [](char c) { return uchar(c) < 0x80; })) {
        // ASCII bytes are their own code units.
        if (name.size() != tail.size())
            return false;
        const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
        return std::equal(tail.begin(), tail.end(), units, [](char byte, char16_t unit) { return char16_t(uchar(byte)) == unit; });
    }
    return name == pl::decodeNativePath(tail.data(), tail.size());
}

// Drops originalName when the path gives it back exactly; true when dropped.
inline bool dropDerivableName(SearchItemInfo& item)
{
    if (item.originalName.isEmpty() || !isLastPathComponent(item.originalName, item.ref.nativePath))
        return false;
    item.originalName = QString();
    return true;
}

// Gives a name dropped by dropDerivableName back; a present name is left alone.
inline void restoreDerivableName(SearchItemInfo& item)
{
    if (!item.originalName.isNull())
        return;
    const QByteArrayView tail = item.ref.nativePath.lastComponent();
    if (!tail.isEmpty())
        item.originalName = pl::decodeNativePath(tail.data(), tail.size());
}

}  // namespace item_name
