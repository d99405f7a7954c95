#pragma once
#include "platform/handles.h"
#include "results/QVSVFoundItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;

// The found-items drag type: a random token made once per process, the window the items come from and
// their ids. Only this process can make the token, so a drop of data from anywhere else is refused.
class QVSVFoundItemsPasteboard {
public:
    static inline const QString kFoundItemsPboardType = QStringLiteral("application/x-sorvane-found-items");

    static QByteArray processToken();
    // The found-items data plus the items' file URLs (text/uri-list) for other programs.
    static QMimeData* mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items);
    static QByteArray encode(pl::HandleId windowId, const QList<quint64>& ids);
    // The ids, when the data carries this process's token and comes from that window; else false.
    static bool decode(const QMimeData* data, pl::HandleId windowId, QList<quint64>* ids);
};
