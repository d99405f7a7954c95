/*
 * Finds a media library's path from the preferences and converts the loosely typed text of such
 * files into paths and numbers. Input that cannot be used gives an empty path, or for numbers the
 * nearest result, and no error is reported.
 */
#include "engine/readers/MediaLibraryFiles.h"

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"

#include <QDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace media_library {

namespace {
const QString kFileScheme = QStringLiteral("file");
const QString kLocalHost = QStringLiteral("localhost");
}  // namespace

QString recentDatabasePath(const QString& key)
{
    const QString file = QDir(pl::macHomeFolder()).filePath(kIAppsPreferencesFile);
    const std::optional<QVariant> plist = pl::readPlistFile(file);
    if (!plist)
        return {};
    // A missing key or a value of another type turns into an empty list here, so one test covers
    // these cases.
    const QVariantList recent = plist->toMap().value(key).toList();
    if (recent.isEmpty())
        return {};
    return pathOfURLText(recent.first().toString());
}

// Unlike localPathOfFileURLText(), accepts any scheme and host and returns the path decoded as
// text.
QString pathOfURLText(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return {};
    return url.path(QUrl::FullyDecoded);
}

QString localPathOfFileURLText(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().compare(kFileScheme, Qt::CaseInsensitive) != 0)
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(kLocalHost, Qt::CaseInsensitive) != 0)
        return {};
    // The escapes are the path's bytes: decoded as bytes, so that a name that is not UTF-8 survives.
    // A NUL stays in the answer, and the reference made of it is refused.
    return pl::decodeNativePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// Reads a leading number and ignores what follows: " -12abc" gives -12, and text without digits
// gives 0.
int32_t integerValueOfText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // The bound is 2147483648, one above the maximum, so that the lowest negative value stays
        // exact. Longer input stops here, before 64 bits can overflow, and is clamped below.
        if (value > qint64(std::numeric_limits<int32_t>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}  // namespace media_library
