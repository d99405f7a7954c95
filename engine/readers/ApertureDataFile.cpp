#include "engine/readers/ApertureDataFile.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <functional>

namespace {

// Deeper nesting than any library holds is taken for a malformed (or hostile) file.
constexpr int kMaximumDepth = 64;

std::optional<QVariant> readValueAt(QXmlStreamReader& xml, int depth);

std::optional<QVariant> readDict(QXmlStreamReader& xml, int depth)
{
    QVariantMap map;
    QString key;
    bool haveKey = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
            haveKey = true;
            continue;
        }
        if (!haveKey)
            return std::nullopt;
        auto value = readValueAt(xml, depth + 1);
        if (!value)
            return std::nullopt;
        map.insert(key, *value);
        haveKey = false;
    }
    if (xml.hasError())
        return std::nullopt;
    return QVariant(map);
}

std::optional<QVariant> readArray(QXmlStreamReader& xml, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        auto value = readValueAt(xml, depth + 1);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError())
        return std::nullopt;
    return QVariant(list);
}

std::optional<QVariant> readValueAt(QXmlStreamReader& xml, int depth)
{
    if (depth > kMaximumDepth) {
        xml.raiseError(QStringLiteral("nested too deeply"));
        return std::nullopt;
    }
    const QStringView name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml, depth);
    if (name == QLatin1String("array"))
        return readArray(xml, depth);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return QVariant(value);
    }
    const QString element = name.toString();
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    if (element == QLatin1String("string"))
        return QVariant(text);
    if (element == QLatin1String("integer")) {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (element == QLatin1String("real")) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (element == QLatin1String("date")) {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    if (element == QLatin1String("data")) {
        QString compact = text;
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(QVariant(*decoded)) : std::nullopt;
    }
    return std::nullopt;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Walks the top dictionary of the file and hands the element of `wantedKey` to `read`, which must
// consume it. Answers false (and *error) when the file is not a readable property list.
bool visitTopLevelKey(const QString& path, const QString& wantedKey,
                      const std::function<bool(QXmlStreamReader&)>& read, bool* found, QString* error)
{
    *found = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    QXmlStreamReader xml(&file);
    auto fail = [&](const QString& why) {
        setError(error, QStringLiteral("%1 is not a readable data file: %2").arg(path, why));
        return false;
    };
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return fail(xml.hasError() ? xml.errorString() : QStringLiteral("no plist element"));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return fail(xml.hasError() ? xml.errorString() : QStringLiteral("no top dictionary"));
    bool nextIsWanted = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            nextIsWanted = xml.readElementText() == wantedKey;
            continue;
        }
        if (nextIsWanted) {
            *found = true;
            if (!read(xml))
                return fail(xml.hasError() ? xml.errorString() : QStringLiteral("malformed %1").arg(wantedKey));
            return true;
        }
        xml.skipCurrentElement();
    }
    if (xml.hasError())
        return fail(xml.errorString());
    return true;
}

}  // namespace

std::optional<QVariant> ApertureDataFile::readValue(QXmlStreamReader& xml)
{
    return readValueAt(xml, 0);
}

std::optional<QVariantList> ApertureDataFile::readImages(const QString& path, QString* error)
{
    setError(error, QString());
    QVariantList records;
    // Each image dictionary is read for its two strings only; everything else is skipped unread.
    auto readImageList = [&records](QXmlStreamReader& xml) {
        if (xml.name() != QLatin1String("dict"))
            return false;
        QString identifier;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key")) {
                identifier = xml.readElementText();
                continue;
            }
            if (xml.name() != QLatin1String("dict")) {
                xml.skipCurrentElement();
                continue;
            }
            QString mediaType;
            QString imagePath;
            QString key;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("key")) {
                    key = xml.readElementText();
                    continue;
                }
                if (xml.name() == QLatin1String("string") && key == kMediaTypeKey) {
                    mediaType = xml.readElementText();
                } else if (xml.name() == QLatin1String("string") && key == kImagePathKey) {
                    imagePath = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
                key.clear();
            }
            if (xml.hasError())
                return false;
            if (mediaType == kImageMediaType || mediaType == kMovieMediaType)
                records.append(QVariantMap{{kImagePathKey, imagePath}, {kTrackIdKey, identifier}});
        }
        return !xml.hasError();
    };
    bool found = false;
    if (!visitTopLevelKey(path, kMasterImageListKey, readImageList, &found, error))
        return std::nullopt;
    return records;
}

std::optional<QVariantList> ApertureDataFile::readAlbums(const QString& path, QString* error)
{
    setError(error, QString());
    QVariantList albums;
    auto readAlbumList = [&albums](QXmlStreamReader& xml) {
        if (xml.name() != QLatin1String("array"))
            return false;
        const auto value = readValue(xml);
        if (!value)
            return false;
        albums = value->toList();
        return true;
    };
    bool found = false;
    if (!visitTopLevelKey(path, kListOfAlbumsKey, readAlbumList, &found, error) || !found)
        return std::nullopt;
    return albums;
}
