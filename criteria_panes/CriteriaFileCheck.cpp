/*
 * Turns criteria from outside into a dictionary that holds only known keys, each with a value of
 * the expected type. acceptedCriteriaFileDrop narrows a drag to one path;
 * readCriteriaSetFileForPanes reads a file, takes out its criteria entry and hands it to
 * checkedCriteriaDictionary. That check finds flags and structs through the row table and nested
 * values through structValueTypes. An unknown key is left out, while a wrong type rejects the
 * whole dictionary, with the reason given as text.
 */
#include "criteria_panes/CriteriaFileCheck.h"

#include "criteria_panes/CriteriaTable.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaSetFile.h"
#include "platform/plist.h"
#include "platform/plistfile.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

using namespace criteria_keys;

namespace {

enum class ValueType { Bool, Integer, Bytes, Number, Text, DateText };

// One type per key name, whichever struct holds it: a nested key listed here is accepted in every
// struct. The keys of RowKindEntry are not consulted, so a new struct key has to be added here as
// well as in the row table, or files lose it on reading.
const QHash<QString, ValueType>& structValueTypes()
{
    static const QHash<QString, ValueType>& types = *new QHash<QString, ValueType>([] {
        QHash<QString, ValueType> t;
        for (const QString& key :
             {isSame, isUnique, extensionIsExcluded, isExcludeExpression, isSameData, isSameResource, isCustomTotal,
              isCustomData, isCustomRes, isData, isRes, skipData, skipRes, excludeCustomIcon, neastedEmptied, isMp3,
              isAAC, isReportDeads, isPlaylist, isTolerance, isLatitude, isLongitude, isSameWidth, isSameHeight, isWidth,
              isHeight, isCreateAlbum, treatPack, compareContent})
            t.insert(key, ValueType::Bool);
        for (const QString& key :
             {whichItem, whichItem2, whichTotalItem, whichDataItem, whichResItem, sizeTScale, sizeDScale, sizeRScale,
              duration, tolerance, year, toleranceDegressValue, toleranceMinutesValue, width, widthBetween, height,
              heightBetween, cameraWhichItem, QStringLiteral("latitudeWhichItem"), QStringLiteral("latitudeDegressValue"),
              QStringLiteral("latitudeMinutesValue"), QStringLiteral("latitudeBetDegressValue"),
              QStringLiteral("latitudeBetMinutesValue"), QStringLiteral("longitudeWhichItem"),
              QStringLiteral("longitudeDegressValue"), QStringLiteral("longitudeMinutesValue"),
              QStringLiteral("longitudeBetDegressValue"), QStringLiteral("longitudeBetMinutesValue")})
            t.insert(key, ValueType::Integer);
        for (const QString& key :
             {totalSize, totalBSize, dataSize, dataBSize, resSize, resBSize, skipDataAmount, skipResAmount})
            t.insert(key, ValueType::Bytes);
        for (const QString& key :
             {toleranceSecondValue, QStringLiteral("latitudeSecondValue"), QStringLiteral("latitudeBetSecondValue"),
              QStringLiteral("longitudeSecondValue"), QStringLiteral("longitudeBetSecondValue")})
            t.insert(key, ValueType::Number);
        for (const QString& key : {string, separators, differences, QStringLiteral("latitudeRef"),
                                   QStringLiteral("longitudeRef"), playlistName, albumName, operation})
            t.insert(key, ValueType::Text);
        t.insert(date, ValueType::DateText);
        t.insert(betweenDate, ValueType::DateText);
        return t;
    }());
    return types;
}

// Goes by the stored type rather than by whether the value converts, since a QVariant holding the
// text "12" would convert to a number too.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

bool isNumber(const QVariant& value) { return isInteger(value) || value.typeId() == QMetaType::Double; }

bool hasType(const QVariant& value, ValueType type)
{
    // Every unfilled value of a struct is false.
    if (value.typeId() == QMetaType::Bool && !value.toBool())
        return true;
    // A Bool that gets this far is true, so it fits only a key of type Bool: false for width has
    // passed as unfilled, true is refused.
    switch (type) {
    case ValueType::Bool: return value.typeId() == QMetaType::Bool;
    case ValueType::Integer: return isInteger(value);
    case ValueType::Bytes:
        // An unsigned 64-bit value cannot be negative, and toLongLong would turn one above 2^63 -
        // 1 into a negative number, so it skips the sign test.
        return isInteger(value) && (value.typeId() == QMetaType::ULongLong || value.toLongLong() >= 0);
    case ValueType::Number: return isNumber(value);
    case ValueType::Text: return value.typeId() == QMetaType::QString;
    // A date may be stored as text or as a whole number; a double is refused.
    case ValueType::DateText: return value.typeId() == QMetaType::QString || isInteger(value);
    }
    return false;
}

}  // namespace

// Copies accepted entries into a fresh map, so the caller never gets a partly checked result: the
// first wrong type ends the walk with nullopt. In that case dropped may already hold the names met
// before it.
std::optional<QVariantMap> checkedCriteriaDictionary(const QVariant& criteria, QString* error, QStringList* dropped)
{
    const auto fail = [&](const QString& why) -> std::optional<QVariantMap> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (criteria.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("the criteria are not a dictionary"));
    const QVariantMap input = criteria.toMap();
    QHash<QString, const RowKindEntry*> flags, structs;
    // Kinds run from 1 without a gap, so the first nullptr marks the end of the table. Empty flags
    // and struct keys stay out of the lookups, or an input entry with an empty key would match
    // them.
    for (int kind = 1; rowKindEntry(kind); ++kind) {
        const RowKindEntry* entry = rowKindEntry(kind);
        if (!entry->flag.isEmpty())
            flags.insert(entry->flag, entry);
        if (!entry->structKey.isEmpty())
            structs.insert(entry->structKey, entry);
    }
    QVariantMap checked;
    for (auto it = input.cbegin(); it != input.cend(); ++it) {
        // isClassicApp is no row's flag but is accepted beside them. The value has to be a real
        // Bool: the integer 1, which criteriaIsValid would count as on, is refused here.
        if (flags.contains(it.key()) || it.key() == isClassicApp) {
            if (it.value().typeId() != QMetaType::Bool)
                return fail(QStringLiteral("\"%1\" is not a boolean").arg(it.key()));
            checked.insert(it.key(), it.value());
        } else if (const RowKindEntry* entry = structs.value(it.key())) {
            if (it.value().typeId() != QMetaType::QVariantMap)
                return fail(QStringLiteral("\"%1\" is not a dictionary").arg(it.key()));
            QVariantMap nested;
            const QVariantMap inputNested = it.value().toMap();
            for (auto n = inputNested.cbegin(); n != inputNested.cend(); ++n) {
                const auto type = structValueTypes().constFind(n.key());
                if (type == structValueTypes().cend()) {
                    // Named as struct.key, which tells a nested key from a dropped top-level one.
                    if (dropped)
                        dropped->append(it.key() + u'.' + n.key());
                    continue;
                }
                if (!hasType(n.value(), *type))
                    return fail(QStringLiteral("\"%1\" of \"%2\" has the wrong type").arg(n.key(), it.key()));
                nested.insert(n.key(), n.value());
            }
            (void)entry;
            // Inserted even when every nested key was dropped, so a known struct alone keeps the
            // result from being empty.
            checked.insert(it.key(), nested);
        } else if (it.key() == ExcludedApps) {
            if (it.value().typeId() != QMetaType::QVariantMap)
                return fail(QStringLiteral("\"%1\" is not a dictionary").arg(it.key()));
            // The entries of this dictionary are copied as they are; structValueTypes does not
            // apply to them.
            checked.insert(it.key(), it.value());
        } else if (dropped) {
            dropped->append(it.key());
        }
    }
    return checked;
}

std::optional<QString> acceptedCriteriaFileDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    // suffix() is the part after the last dot and the comparison is case-sensitive: "a.b.svcri"
    // passes, "a.SVCRI" does not.
    if (QFileInfo(path).suffix() != kCriteriaSetExtension)
        return std::nullopt;
    return path;
}

// Failure shows as criteria without a value and a text in error. A file that cannot be read, or
// has no criteria entry, returns at once without a note; when the check rejects the criteria, the
// note is still read.
CriteriaSetFileContents readCriteriaSetFileForPanes(const QString& nativePath)
{
    CriteriaSetFileContents contents;
    QString error;
    const std::optional<QVariant> root = pl::readPlistFileWithin(nativePath, kLargestCriteriaSetFile, &error);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        contents.error = root ? QStringLiteral("not a dictionary") : error;
        return contents;
    }
    const QVariantMap map = root->toMap();
    if (!map.contains(kCriteriaSetCriteriaKey)) {
        contents.error = QStringLiteral("no criteria");
        return contents;
    }
    contents.criteria = checkedCriteriaDictionary(map.value(kCriteriaSetCriteriaKey), &contents.error);
    // Nothing the panes know would only switch every row off.
    if (contents.criteria && contents.criteria->isEmpty()) {
        contents.criteria.reset();
        contents.error = QStringLiteral("no criteria the panes know");
    }
    // The note is written as data holding its text; a text value is taken too. Bytes that are not UTF-8
    // are no note this program wrote, and are left out rather than shown garbled.
    const QVariant note = map.value(kCriteriaSetNoteKey);
    if (note.typeId() == QMetaType::QString) {
        contents.note = note.toString();
    } else if (note.typeId() == QMetaType::QByteArray) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder works only when its result is converted to a QString, so text needs its
        // explicit type and hasError has to be asked after this line.
        const QString text = utf8(note.toByteArray());
        if (!utf8.hasError())
            contents.note = text;
    }
    return contents;
}
