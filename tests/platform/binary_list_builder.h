#pragma once
// Binary property lists put together by hand from already encoded objects, for the readers' tests.
#include <QByteArray>
#include <QList>

namespace binary_list {

inline void appendBigEndian(QByteArray* out, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out->append(char((value >> shift) & 0xff));
}

// The objects, the first on top, with offsets and references of the widths given.
inline QByteArray listOf(const QList<QByteArray>& objects, int offsetSize, int refSize)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(quint64(out.size()));
        out.append(object);
    }
    const quint64 tableOffset = quint64(out.size());
    for (quint64 offset : offsets)
        appendBigEndian(&out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(&out, quint64(objects.size()), 8);
    appendBigEndian(&out, 0, 8);  // the top object
    appendBigEndian(&out, tableOffset, 8);
    return out;
}

}  // namespace binary_list
