/*
 * Chooses the key under which a kind of result list keeps its columns and builds the default
 * column set for each key. sessionKey() and defaultListViewSessions() must agree on the spelling
 * of the keys, so both use the same constants and the same suffix helper. columnArray() turns
 * ordered pairs into the records that are stored.
 */
#include "results/QVSVColumnSessions.h"

namespace {
QString noDuplicate(int session)
{
    return QStringLiteral("%1 no duplicate").arg(session);
}
}  // namespace

// A song search wins when both the song and the exif flag are set. Music and photo lists mark the
// variant without duplicates by a suffix, as in "1002 no duplicate", whereas general lists use a
// number of their own, 1001.
QString QVSVColumnSessions::sessionKey(bool isSameSearch, bool isSearchSong, bool isSearchExif)
{
    if (isSearchSong)
        return isSameSearch ? QString::number(kMusicSession) : noDuplicate(kMusicSession);
    if (isSearchExif)
        return isSameSearch ? QString::number(kPhotoSession) : noDuplicate(kPhotoSession);
    return QString::number(isSameSearch ? kGeneralSession : kGeneralNoDuplicateSession);
}

QVariantList QVSVColumnSessions::columnArray(const QList<std::pair<QString, double>>& columns)
{
    QVariantList array;
    int position = 0;
    for (const auto& [identifier, width] : columns) {
        // The position comes from the order of the pairs alone, so moving a pair in a default list
        // moves its column.
        array.append(QVariantMap{{column_record_keys::identifier, identifier},
                                 {column_record_keys::width, width},
                                 {column_record_keys::position, position++}});
    }
    return array;
}

QVariantMap QVSVColumnSessions::defaultListViewSessions()
{
    using Columns = QList<std::pair<QString, double>>;
    const Columns marks = {{QStringLiteral("Check"), 20}, {QStringLiteral("SystemLabel"), 20},
                           {QStringLiteral("SorvaneLabel"), 20}, {QStringLiteral("Name"), 200}};
    // No Type column by default: it is empty for every Linux file (see the application's defaults).
    const Columns general = marks + Columns{{QStringLiteral("Date_Modified"), 150}, {QStringLiteral("Size"), 80},
                                            {QStringLiteral("Kind"), 150}};
    const Columns music = marks + Columns{{QStringLiteral("Size"), 80},     {QStringLiteral("Song_Name"), 150},
                                          {QStringLiteral("Artist"), 150},  {QStringLiteral("Duration"), 80},
                                          {QStringLiteral("Bit_Rate"), 60}, {QStringLiteral("Album"), 150},
                                          {QStringLiteral("Genre"), 150},   {QStringLiteral("Year"), 150}};
    const Columns photo = marks + Columns{{QStringLiteral("Size"), 80},          {QStringLiteral("Date_Taken"), 150},
                                          {QStringLiteral("Pixels_Width"), 150}, {QStringLiteral("Pixels_Height"), 150},
                                          {QStringLiteral("Camera"), 200},       {QStringLiteral("Orientation"), 200},
                                          {QStringLiteral("Latitude"), 200},     {QStringLiteral("Longitude"), 200}};
    // Goes in front of the sets for same-item searches only and shifts the rest by one: Name is at
    // position 3 without it and at 4 with it.
    const Columns group = {{QStringLiteral("DuplicateGroup"), 90}};
    QVariantMap sessions;
    // These six keys are all that sessionKey() can return; a new kind of session needs an entry
    // here as well to have default columns.
    sessions.insert(QString::number(kGeneralSession), columnArray(group + general));
    sessions.insert(QString::number(kGeneralNoDuplicateSession), columnArray(general));
    sessions.insert(QString::number(kMusicSession), columnArray(group + music));
    sessions.insert(noDuplicate(kMusicSession), columnArray(music));
    sessions.insert(QString::number(kPhotoSession), columnArray(group + photo));
    sessions.insert(noDuplicate(kPhotoSession), columnArray(photo));
    return sessions;
}
