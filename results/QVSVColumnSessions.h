#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Column sets of the result lists: which columns a kind of list shows, in which order and width
// ("List View Sessions" maps a session key to an array of {"identifier", "width", "position"}).
namespace column_record_keys {
inline const QString identifier = QStringLiteral("identifier");
inline const QString width = QStringLiteral("width");
inline const QString position = QStringLiteral("position");
}  // namespace column_record_keys

class QVSVColumnSessions {
public:
    static constexpr int kGeneralSession = 1000;
    static constexpr int kGeneralNoDuplicateSession = 1001;
    static constexpr int kMusicSession = 1002;
    static constexpr int kPhotoSession = 1003;

    // The session key of a kind of search: "1002" / "1002 no duplicate" for music, "1003" / "1003 no
    // duplicate" for photos, "1000" / "1001" otherwise.
    static QString sessionKey(bool isSameSearch, bool isSearchSong, bool isSearchExif);
    // The application's default column sets, every key above.
    static QVariantMap defaultListViewSessions();
    // {"identifier", "width", "position"} arrays from (identifier, width) pairs, positions in order.
    static QVariantList columnArray(const QList<std::pair<QString, double>>& columns);
};
