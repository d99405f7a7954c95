/*
 * Renders a finished search for output, as plain paths or as one JSON document, without changing
 * it. The text form writes path bytes untouched, while the JSON form has to turn them into Unicode
 * and adds sizes, dates and totals. The JSON also names the criteria in words, derived from the
 * flag keys of the criteria dictionary.
 */
#include "cli/search/GroupPrinting.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/criteria/CriteriaKeys.h"
#include "platform/paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace find_cli {
namespace {

// "isSongName" -> "song name".
QString wordsOfFlag(const QString& flag)
{
    // The leading "is" is dropped, and each capital after the first letter starts a new word.
    QString words;
    for (const QChar c : flag.mid(2)) {
        if (c.isUpper() && !words.isEmpty())
            words += u' ';
        words += c.toLower();
    }
    return words;
}

void addPath(QJsonObject* object, const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder runs when its result is turned into a QString, so hasError() can be asked only
    // after this line.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        object->insert(QStringLiteral("path"), text);
        return;
    }
    // Bytes that are no UTF-8 cannot be a JSON text: shown, and given whole in base64.
    object->insert(QStringLiteral("path"), QString::fromUtf8(bytes));
    object->insert(QStringLiteral("pathBase64"), QString::fromLatin1(bytes.toBase64()));
}

}  // namespace

// Looks only at top-level flags that are true and have the form "is" plus a capital. The nested
// map is found from the flag's own spelling: isSongName leads to songNameStruct, and its isSame
// value gives "same song name". A criterion with neither isSame nor isUnique set, such as a kind,
// appears by its name alone. The words follow the key order of the map.
QStringList criteriaInWords(const QVariantMap& criteria)
{
    QStringList words;
    for (auto at = criteria.begin(); at != criteria.end(); ++at) {
        const QString& key = at.key();
        if (!key.startsWith(QLatin1String("is")) || key.size() < 3 || !key.at(2).isUpper() || !at.value().toBool())
            continue;
        const QString name = wordsOfFlag(key);
        // The nested values of the content criterion have no isSame entry, so the general path
        // would say just "content".
        if (key == criteria_keys::isContent) {
            words.append(QStringLiteral("same content"));
            continue;
        }
        QString nested = key.mid(2);
        nested[0] = nested[0].toLower();
        const QVariantMap values = criteria.value(nested + QStringLiteral("Struct")).toMap();
        if (values.value(criteria_keys::isSame).toBool())
            words.append(QStringLiteral("same ") + name);
        else if (values.value(criteria_keys::isUnique).toBool())
            words.append(QStringLiteral("unique ") + name);
        else
            words.append(name);
    }
    return words;
}

QByteArray groupsAsText(const ListedGroups& result)
{
    QByteArray text;
    for (size_t g = 0; g < result.groups.size(); ++g) {
        if (g > 0)
            text += '\n';
        for (const ListedItem& item : result.groups[g].items) {
            text += item.path;
            text += '\n';
        }
    }
    return text;
}

QByteArray groupsAsJson(const ListedGroups& result, const QVariantMap& criteria)
{
    QJsonArray groups;
    qint64 items = 0;
    for (const ListedGroup& group : result.groups) {
        QJsonArray members;
        qint64 bytes = 0;
        for (const ListedItem& item : group.items) {
            QJsonObject member;
            addPath(&member, item.path);
            // Folders get no size and do not count towards the group's bytes: two files of 10
            // bytes and a folder give 20 bytes and 3 items.
            if (!item.isFolder) {
                member.insert(QStringLiteral("size"), qint64(item.size));
                bytes += qint64(item.size);
            }
            // A date of 0 counts as unknown and the key is left out; other dates are written in
            // UTC.
            if (item.modified != 0)
                member.insert(QStringLiteral("modified"),
                              QVDateUtilities::dateTimeFromMacTime(item.modified).toUTC().toString(Qt::ISODate));
            if (item.isFolder)
                member.insert(QStringLiteral("isFolder"), true);
            members.append(member);
        }
        items += members.size();
        groups.append(QJsonObject{{QStringLiteral("group"), group.number},
                                  {QStringLiteral("bytes"), bytes},
                                  {QStringLiteral("items"), members}});
    }
    QJsonObject root{{QStringLiteral("matchedBy"), QJsonArray::fromStringList(criteriaInWords(criteria))},
                     {QStringLiteral("sameSearch"), result.flags.isSameSearch},
                     {QStringLiteral("groupCount"), qint64(result.groups.size())},
                     {QStringLiteral("itemCount"), items},
                     {QStringLiteral("groups"), groups}};
    // Present only when some folder was not searched, so a reader must accept that the key is
    // absent.
    if (!result.flags.missing.isEmpty()) {
        QJsonArray missing;
        for (const QString& path : result.flags.missing)
            missing.append(pl::displayPath(path));
        root.insert(QStringLiteral("notSearched"), missing);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace find_cli
