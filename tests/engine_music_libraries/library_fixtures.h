#pragma once
#include "engine/readers/IPodDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <ostream>

// Library files made by the tests: iPod databases, XML property lists, the media applications'
// shared preference file. Every name in them is made up.
namespace library_fixtures {

QByteArray le32(uint32_t value);
// A record: tag, header length, then (when withTotal) the total length, then fields from offset 12 on,
// the header padded with zeros, then body.
QByteArray record(const char* tag, uint32_t headerLength, bool withTotal, const QList<uint32_t>& fields,
                  const QByteArray& body = {});
QByteArray stringObject(uint32_t type, const QString& text);
QByteArray trackRecord(const IPodTrack& track);
QByteArray dataSet(uint32_t type, const QByteArray& content);
QByteArray trackList(const QList<IPodTrack>& tracks);
QByteArray database(const QList<QByteArray>& dataSets);
// A whole database: an empty playlist set, then the track set.
QByteArray iPodDatabase(const QList<IPodTrack>& tracks);

// XML property list text of a dictionary.
QByteArray plistXml(const QVariantMap& root);
// "file://localhost" and the path with its spaces and other reserved characters percent-escaped.
QString fileURL(const QString& path);
// A location of the search list: the iTunes library whose file is at that path, with the chosen
// playlists, or every song when none is chosen.
QVariantMap iTunesLocation(const QString& library, const QVariantList& playlists = {});
// Writes <mac home>/Library/Preferences/com.apple.iApps.plist.
bool writeIAppsPreferences(const QVariantMap& contents);

}  // namespace library_fixtures

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
