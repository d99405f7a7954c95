/*
 * Packs the ids of dragged result rows into mime data and, at the drop, unpacks them for the
 * window they came from. The payload is a QDataStream holding the token, the window id, a 32-bit
 * count and then that many 64-bit ids. encode and decode must agree on this order and these
 * widths, since the stream carries no field names.
 */
#include "results/QVSVFoundItemsPasteboard.h"

#include "platform/paths.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>

namespace {
// A multiple of 4, because the token is filled as whole quint32 values: 32 bytes are 8 of them.
constexpr int kTokenBytes = 32;
constexpr quint32 kMostIds = 10'000'000;
}  // namespace

QByteArray QVSVFoundItemsPasteboard::processToken()
{
    static const QByteArray& token = *new QByteArray([] {
        QByteArray bytes(kTokenBytes, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), kTokenBytes / 4);
        return bytes;
    }());
    return token;
}

QByteArray QVSVFoundItemsPasteboard::encode(pl::HandleId windowId, const QList<quint64>& ids)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << processToken() << quint64(windowId) << quint32(ids.size());
    for (const quint64 id : ids)
        out << id;
    return payload;
}

QMimeData* QVSVFoundItemsPasteboard::mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items)
{
    QList<quint64> ids;
    QList<QUrl> urls;
    for (const QVSVFoundItemPtr& item : items) {
        // Taken before the skip below, so a library song still travels by id though it adds no
        // URL.
        ids.append(item->id());
        // A song taken from a music library is no file of its own to hand over.
        if (item->isSyncSong())
            continue;
        const QString native = item->nativePath();
        if (!native.isEmpty())
            urls.append(pl::fileUrlOfNativePath(native));
    }
    auto* data = new QMimeData;
    data->setData(kFoundItemsPboardType, encode(windowId, ids));
    data->setUrls(urls);
    return data;
}

bool QVSVFoundItemsPasteboard::decode(const QMimeData* data, pl::HandleId windowId, QList<quint64>* ids)
{
    if (!data || !data->hasFormat(kFoundItemsPboardType))
        return false;
    QDataStream in(data->data(kFoundItemsPboardType));
    QByteArray token;
    quint64 window = 0;
    quint32 count = 0;
    in >> token >> window >> count;
    if (in.status() != QDataStream::Ok || token != processToken() || window != quint64(windowId) || count > kMostIds)
        return false;
    // Gathered apart from *ids, so a stream that breaks off midway leaves the caller's list as it
    // was.
    QList<quint64> read;
    for (quint32 i = 0; i < count; ++i) {
        quint64 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok)
            return false;
        read.append(id);
    }
    if (ids)
        *ids = read;
    return true;
}
