/*
 * Turns saved search results into an XML property list and reads them back from either an XML or a
 * binary one. Writing has two routes to the same document: a tree of values given to the
 * property-list writer, or XML text appended entry by entry with only the settings going through
 * that writer. Reading picks a format from the first bytes, then passes found items singly through
 * a shared counter to the caller's taker, and builds the settings structs last. The two writing
 * routes and the map readers must agree on key names and on which keys may be absent. Values of
 * the wrong type fall back to defaults, while a broken structure ends the reading with a message.
 */
#include "app/documents/SavedResultFile.h"

#include "platform/checkedfilewriter.h"
#include "platform/outsidefile.h"
#include "platform/plist_binary_reader.h"
#include "platform/plist.h"
#include "platform/plist_xml_reader.h"
#include "platform/variants.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace saved_result {

using pl::integerValue;
using pl::isInteger;

namespace {

// Compares the stored type exactly. QVariant's own conversions would let a text such as "1" pass
// as a bool or a number, so the typed reads below ask this first.
bool isType(const QVariant& value, QMetaType::Type type)
{
    return value.isValid() && value.metaType().id() == type;
}

// Brings a 64-bit number from a document into a narrower field by saturating, not by cutting off
// high bits. For uint16_t, 65537 becomes 65535 where a plain cast would give 1, and -1 becomes 0.
template <class T>
T clamped(qint64 value)
{
    return T(std::clamp<qint64>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The fallback stands in both for an absent key and for a value that is not a bool; callers cannot
// tell the two apart.
bool flag(const QVariantMap& map, const QString& key, bool fallback = false)
{
    return boolValue(map, key).value_or(fallback);
}

// A library identifier is a number, a text or a dictionary of such values; anything else is dropped.
QVariant checkedTrackID(const QVariant& value)
{
    if (isInteger(value) || isType(value, QMetaType::QString))
        return value;
    if (isType(value, QMetaType::QVariantMap))
        return value;
    return {};
}

}  // namespace

std::optional<bool> boolValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isType(value, QMetaType::Bool))
        return std::nullopt;
    return value.toBool();
}

std::optional<QString> stringValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isType(value, QMetaType::QString))
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> dataValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isType(value, QMetaType::QByteArray))
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QVariantMap> mapValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isType(value, QMetaType::QVariantMap))
        return std::nullopt;
    return value.toMap();
}

std::optional<QVariantList> listValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // A list made only of texts may be held as a QStringList, which has a type of its own and
    // would fail the check below, so it is rebuilt as a list of variants.
    if (isType(value, QMetaType::QStringList)) {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return list;
    }
    if (!isType(value, QMetaType::QVariantList))
        return std::nullopt;
    return value.toList();
}

// ---- writing ----

QVariantMap entryToMap(const FoundItemEntry& entry)
{
    // The narrow integers are widened to qint64 so that the variants all hold one integer type.
    // The XML route in appendEntryXml writes the same keys under the same conditions, so a change
    // here needs its twin there.
    QVariantMap map{
        {keys::alias, entry.alias},
        {keys::groupCount, qint64(entry.groupCount)},
        {keys::itemsInGroup, qint64(entry.itemsInGroup)},
        {keys::sorvaneLabel, qint64(entry.sorvaneLabel)},
        {keys::userFlag, entry.userFlag},
        {keys::isMailItem, entry.isMailItem},
        {keys::isApertureItem, entry.isApertureItem},
        {keys::isPhotoItem, entry.isPhotoItem},
        {keys::isiTunesItem, entry.isiTunesItem},
        {keys::isSyncSong, entry.isSyncSong},
    };
    // A Mail message's identifier is a handle of this run: it names nothing in another one.
    if (!entry.isMailItem) {
        if (const QVariant track = checkedTrackID(entry.trackID); track.isValid())
            map.insert(keys::trackID, track);
    }
    if (entry.identity) {
        const FileIdentity& id = *entry.identity;
        // Device and inode are unsigned but stored as signed numbers: an inode of
        // 18446744073709551615 is stored as -1, and the cast back in entryFromMap restores the
        // same bits.
        QVariantMap identity{
            {keys::device, qint64(id.device)},
            {keys::inode, qint64(id.inode)},
            {keys::size, qint64(id.size)},
            {keys::modSeconds, id.modSeconds},
            {keys::modNanoseconds, qint64(id.modNanoseconds)},
        };
        // Left out when unknown, not written as zero: on reading, the presence of both keys is
        // what sets changeKnown, and a stored zero would pass for a real change time.
        if (id.changeKnown) {
            identity.insert(keys::changeSeconds, id.changeSeconds);
            identity.insert(keys::changeNanoseconds, qint64(id.changeNanoseconds));
        }
        if (id.kindKnown)
            identity.insert(keys::isFolder, id.isDirectory);
        map.insert(keys::identity, identity);
    }
    // An empty record must not be written: entryFromMap accepts only kHeldContentLength bytes
    // under this key and would mark the entry as damaged.
    if (!entry.heldContent.isEmpty())
        map.insert(keys::heldContent, entry.heldContent);
    return map;
}

QVariantMap windowSettingsToMap(const WindowSettings& s)
{
    QVariantMap map{
        {keys::windowName, s.windowName},
        {keys::searchedLocations, s.searchedLocations},
        {keys::isSameSearch, s.isSameSearch},
        {keys::isSizeCompared, s.isSizeCompared},
        {keys::comparedContent, qint64(s.comparedContent)},
        {keys::isLookAlike, s.isLookAlike},
        {keys::excludeFolder, s.excludeFolder},
        {keys::isSearchSong, s.isSearchSong},
        {keys::isSearchExif, s.isSearchExif},
        {keys::currSorvaneLabel, qint64(s.currSorvaneLabel)},
        {keys::isiPhoto, s.isiPhoto},
        {keys::isAperture, s.isAperture},
        {keys::isMasterImages, s.isMasterImages},
        {keys::isMail, s.isMail},
        {keys::isiTunes, s.isiTunes},
        {keys::isiPod, s.isiPod},
    };
    // The key's presence carries meaning: absent reads back as no criteria at all, while an empty
    // dictionary still counts as criteria.
    if (s.strategyBasketCriteria)
        map.insert(keys::strategyBasketCriteria, *s.strategyBasketCriteria);
    return map;
}

QVariantMap basketsSettingsToMap(const BasketsSettings& s)
{
    // The text is stored as UTF-8 bytes, not as a string value, because basketsSettingsFromMap
    // reads it with dataValue, which turns a string away.
    QVariantMap description{{keys::descr, s.descr.toUtf8()}};
    // A property list has no null value, so an unset descrInfo is expressed by leaving its key
    // out.
    if (s.descrInfo.isValid() && !s.descrInfo.isNull())
        description.insert(keys::info, s.descrInfo);
    return {
        {keys::itemsCheckedCount, qint64(s.itemsCheckedCount)},
        {keys::descrStruct, description},
        {keys::basketsInfo, s.basketsInfo},
        {keys::theAreManualBaskets, s.theAreManualBaskets},
    };
}

QVariantMap rootDictionary(QVariantList foundItems, const QVariantMap& basketsSettings, const QVariantMap& windowSettings)
{
    return {{keys::foundItems, std::move(foundItems)},
            {keys::basketsSettings, basketsSettings},
            {keys::windowSettings, windowSettings}};
}

QByteArray documentData(const QVariantMap& root, QString* error)
{
    return pl::writePlist(root, pl::PlistFormat::Xml, error);
}

namespace {

// Opens the document that documentData puts together by hand; the closing plist tag is appended
// there at the end.
const QByteArray kXmlHeader = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n");
// These two markers are searched for in the property-list writer's output, so they must match its
// tags to the byte, or valueXml finds nothing and the save fails.
const QByteArray kPlistOpen = QByteArrayLiteral("<plist version=\"1.0\">");
const QByteArray kPlistClose = QByteArrayLiteral("</plist>");

// The XML of one value, as the property-list writer makes it; empty when it cannot be written.
QByteArray valueXml(const QVariant& value, QString* error)
{
    // Writes the value as a document of its own, then keeps what lies between the plist tags. A
    // failed write gives no opening tag, so the search answers -1 and the result is empty.
    const QByteArray whole = pl::writePlist(value, pl::PlistFormat::Xml, error);
    const qsizetype start = whole.indexOf(kPlistOpen);
    const qsizetype end = whole.lastIndexOf(kPlistClose);
    if (start < 0 || end < start)
        return {};
    return whole.mid(start + kPlistOpen.size(), end - start - kPlistOpen.size());
}

// The key goes in without XML escaping, so it must be a plain name free of markup characters. It
// must also equal the matching text in keys, which is what the reader looks up.
void appendKey(QByteArray& out, const char* key)
{
    out += "<key>";
    out += key;
    out += "</key>";
}

void appendInteger(QByteArray& out, const char* key, qint64 value)
{
    appendKey(out, key);
    out += "<integer>";
    out += QByteArray::number(value);
    out += "</integer>";
}

void appendBool(QByteArray& out, const char* key, bool value)
{
    appendKey(out, key);
    out += value ? "<true/>" : "<false/>";
}

// Appends one entry straight to the text, so no map is built for it. It answers false only when
// the trackID cannot be written; out then ends in an unclosed dictionary, and the caller has to
// throw it away.
bool appendEntryXml(QByteArray& out, const FoundItemEntry& entry, QString* error)
{
    out += "<dict>";
    appendKey(out, "alias");
    out += "<data>";
    // Base64 uses only letters, digits and the signs +, / and =, so the bytes need no escaping
    // inside the element.
    out += entry.alias.toBase64();
    out += "</data>";
    appendInteger(out, "groupCount", entry.groupCount);
    appendInteger(out, "itemsInGroup", entry.itemsInGroup);
    appendInteger(out, "sorvaneLabel", entry.sorvaneLabel);
    appendBool(out, "userFlag", entry.userFlag);
    appendBool(out, "isMailItem", entry.isMailItem);
    appendBool(out, "isApertureItem", entry.isApertureItem);
    appendBool(out, "isPhotoItem", entry.isPhotoItem);
    appendBool(out, "isiTunesItem", entry.isiTunesItem);
    appendBool(out, "isSyncSong", entry.isSyncSong);
    if (!entry.isMailItem) {
        const QVariant track = checkedTrackID(entry.trackID);
        // A number is written directly, which spares a run of the whole property-list writer for
        // that entry. Texts and dictionaries go through valueXml, since they can hold characters
        // that need escaping.
        if (isInteger(track)) {
            appendInteger(out, "trackID", track.toLongLong());
        } else if (track.isValid()) {
            const QByteArray xml = valueXml(track, error);
            if (xml.isEmpty())
                return false;
            appendKey(out, "trackID");
            out += xml;
        }
    }
    if (entry.identity) {
        const FileIdentity& id = *entry.identity;
        appendKey(out, "identity");
        out += "<dict>";
        appendInteger(out, "device", qint64(id.device));
        appendInteger(out, "inode", qint64(id.inode));
        appendInteger(out, "size", qint64(id.size));
        appendInteger(out, "modSeconds", id.modSeconds);
        appendInteger(out, "modNanoseconds", qint64(id.modNanoseconds));
        if (id.changeKnown) {
            appendInteger(out, "changeSeconds", id.changeSeconds);
            appendInteger(out, "changeNanoseconds", qint64(id.changeNanoseconds));
        }
        if (id.kindKnown)
            appendBool(out, "isFolder", id.isDirectory);
        out += "</dict>";
    }
    if (!entry.heldContent.isEmpty()) {
        appendKey(out, "heldContent");
        out += "<data>";
        out += entry.heldContent.toBase64();
        out += "</data>";
    }
    out += "</dict>\n";
    return true;
}

}  // namespace

QByteArray documentData(const std::vector<FoundItemEntry>& entries, const QVariantMap& basketsSettings,
                        const QVariantMap& windowSettings, const std::atomic<bool>* stop, QString* error)
{
    // The settings are converted before the entries, so a failure here costs no work on a long
    // list. Even an empty map yields a dictionary element, so empty bytes mean failure and not
    // empty settings.
    const QByteArray baskets = valueXml(basketsSettings, error);
    const QByteArray window = valueXml(windowSettings, error);
    if (baskets.isEmpty() || window.isEmpty())
        return {};
    QByteArray out;
    // 600 bytes an entry is only an estimate that keeps the buffer from being moved again and
    // again while it grows: 1000 entries reserve 600000 bytes plus the settings and 512. Longer
    // entries still fit, as the array grows when needed.
    out.reserve(qsizetype(entries.size()) * 600 + baskets.size() + window.size() + 512);
    out += kXmlHeader;
    out += "<dict>\n<key>foundItems</key>\n<array>\n";
    for (const FoundItemEntry& entry : entries) {
        // A null stop means the writing cannot be interrupted. Stopping sets no message, so a
        // caller tells it from a failure by its own flag.
        if (stop && stop->load())
            return {};
        if (!appendEntryXml(out, entry, error))
            return {};
    }
    out += "</array>\n<key>basketsSettings</key>";
    out += baskets;
    out += "<key>windowSettings</key>";
    out += window;
    out += "</dict>\n</plist>\n";
    return out;
}

// ---- reading ----

std::optional<FoundItemEntry> entryFromMap(const QVariantMap& map)
{
    // The alias is the one value an entry cannot do without: when it is missing, empty or of
    // another type the whole entry is rejected. The other values fall back to defaults and never
    // cost the entry.
    const std::optional<QByteArray> alias = dataValue(map, keys::alias);
    if (!alias || alias->isEmpty())
        return std::nullopt;
    FoundItemEntry entry;
    entry.alias = *alias;
    entry.groupCount = clamped<int32_t>(integerValue(map, keys::groupCount).value_or(0));
    entry.itemsInGroup = clamped<uint16_t>(integerValue(map, keys::itemsInGroup).value_or(0));
    entry.sorvaneLabel = clamped<int16_t>(integerValue(map, keys::sorvaneLabel).value_or(0));
    entry.userFlag = flag(map, keys::userFlag);
    // Must be read before trackID below, which is taken only for entries that are not Mail items.
    entry.isMailItem = flag(map, keys::isMailItem);
    entry.isApertureItem = flag(map, keys::isApertureItem);
    entry.isPhotoItem = flag(map, keys::isPhotoItem);
    entry.isiTunesItem = flag(map, keys::isiTunesItem);
    entry.isSyncSong = flag(map, keys::isSyncSong);
    // A stored Mail identifier was a handle of the saving run: never taken.
    if (!entry.isMailItem)
        entry.trackID = checkedTrackID(map.value(keys::trackID));
    if (const std::optional<QVariantMap> id = mapValue(map, keys::identity)) {
        const std::optional<qint64> device = integerValue(*id, keys::device);
        const std::optional<qint64> inode = integerValue(*id, keys::inode);
        const std::optional<qint64> size = integerValue(*id, keys::size);
        const std::optional<qint64> seconds = integerValue(*id, keys::modSeconds);
        const std::optional<qint64> nanoseconds = integerValue(*id, keys::modNanoseconds);
        // An identity is taken whole or not at all, as a partial one would compare against made-up
        // zeros. The size must not be negative because the cast would turn -1 into
        // 18446744073709551615; device and inode may be, since large unsigned values are saved
        // that way.
        if (device && inode && size && seconds && nanoseconds && *size >= 0) {
            // The last value only fills isDirectory for now; it means nothing until kindKnown is
            // set below.
            entry.identity = FileIdentity{quint64(*device), quint64(*inode), quint64(*size), *seconds,
                                          clamped<uint32_t>(*nanoseconds), false};
            const std::optional<qint64> changeSeconds = integerValue(*id, keys::changeSeconds);
            const std::optional<qint64> changeNanoseconds = integerValue(*id, keys::changeNanoseconds);
            // Seconds without nanoseconds, or the reverse, leave changeKnown false, so half a time
            // is never compared.
            if (changeSeconds && changeNanoseconds) {
                entry.identity->changeKnown = true;
                entry.identity->changeSeconds = *changeSeconds;
                entry.identity->changeNanoseconds = clamped<uint32_t>(*changeNanoseconds);
            }
            if (const std::optional<bool> folder = boolValue(*id, keys::isFolder)) {
                entry.identity->kindKnown = true;
                entry.identity->isDirectory = *folder;
            }
        }
    }
    // A record of another type or length is kept as damaged, never as no record: its folder was a copy.
    if (map.contains(keys::heldContent)) {
        // A record of 32 bytes is kept. One of 31 bytes, an empty one or a text leaves heldContent
        // empty and sets heldContentDamaged, which tells it apart from an entry that has no such
        // key.
        const std::optional<QByteArray> held = dataValue(map, keys::heldContent);
        if (held && held->size() == kHeldContentLength)
            entry.heldContent = *held;
        else
            entry.heldContentDamaged = true;
    }
    return entry;
}

WindowSettings windowSettingsFromMap(const QVariantMap& map)
{
    WindowSettings s;
    s.windowName = stringValue(map, keys::windowName).value_or(QString());
    // Locations that are not dictionaries are dropped without being counted, unlike found items of
    // the wrong form.
    for (const QVariant& location : listValue(map, keys::searchedLocations).value_or(QVariantList())) {
        if (isType(location, QMetaType::QVariantMap))
            s.searchedLocations.append(location);
    }
    s.strategyBasketCriteria = mapValue(map, keys::strategyBasketCriteria);
    // These two read as true when absent, unlike the flags after them; the fallbacks repeat the
    // defaults in WindowSettings and have to change together with them.
    s.isSameSearch = flag(map, keys::isSameSearch, true);
    s.isSizeCompared = flag(map, keys::isSizeCompared, true);
    // Only the two lowest bits carry meaning, so the rest are masked away: 7 becomes 3, 4 becomes
    // 0, and an absent value counts as 3.
    s.comparedContent = int(integerValue(map, keys::comparedContent).value_or(3) & 3);
    s.isLookAlike = flag(map, keys::isLookAlike);
    s.excludeFolder = flag(map, keys::excludeFolder);
    s.isSearchSong = flag(map, keys::isSearchSong);
    s.isSearchExif = flag(map, keys::isSearchExif);
    s.currSorvaneLabel = clamped<int16_t>(integerValue(map, keys::currSorvaneLabel).value_or(0));
    s.isiPhoto = flag(map, keys::isiPhoto);
    s.isAperture = flag(map, keys::isAperture);
    s.isMasterImages = flag(map, keys::isMasterImages);
    s.isMail = flag(map, keys::isMail);
    s.isiTunes = flag(map, keys::isiTunes);
    s.isiPod = flag(map, keys::isiPod);
    return s;
}

BasketsSettings basketsSettingsFromMap(const QVariantMap& map)
{
    BasketsSettings s;
    s.itemsCheckedCount = clamped<uint32_t>(integerValue(map, keys::itemsCheckedCount).value_or(0));
    if (const std::optional<QVariantMap> description = mapValue(map, keys::descrStruct)) {
        // Bytes that are not valid UTF-8 turn into replacement characters instead of failing, so a
        // damaged text does not cost the rest of the settings.
        s.descr = QString::fromUtf8(dataValue(*description, keys::descr).value_or(QByteArray()));
        // When there is no list descrInfo stays an invalid variant, which basketsSettingsToMap
        // then leaves out on the next save.
        if (const std::optional<QVariantList> info = listValue(*description, keys::info))
            s.descrInfo = *info;
    }
    for (const QVariant& record : listValue(map, keys::basketsInfo).value_or(QVariantList())) {
        if (isType(record, QMetaType::QVariantMap))
            s.basketsInfo.append(record);
    }
    s.theAreManualBaskets = flag(map, keys::theAreManualBaskets);
    return s;
}

namespace {

QString tooManyItemsText()
{
    return QStringLiteral("the document holds more than %1 found items").arg(kMostFoundItems);
}

// Hands out the entries of "foundItems" one at a time, counting those of the wrong form and refusing
// the document past kMostFoundItems values.
struct EntryCounter {
    // Both are references to the reading function's own objects, so a counter must not outlive
    // that call.
    const EntryTaker& take;
    SavedResult& result;
    qint64 seen = 0;
    bool tooMany = false;
    bool stopped = false;

    // False once the reading must end.
    bool add(const QVariant& value)
    {
        // Rejected values count towards the limit too, so a list of junk is bounded as well. The
        // 1000000th value is still taken and the next one ends the reading.
        if (++seen > kMostFoundItems) {
            tooMany = true;
            return false;
        }
        std::optional<FoundItemEntry> entry;
        if (isType(value, QMetaType::QVariantMap))
            entry = entryFromMap(value.toMap());
        // A value of the wrong form is noted and the reading goes on; only the limit or the taker
        // ends it.
        if (!entry) {
            ++result.rejectedEntries;
            return true;
        }
        // The entry is moved out to the taker, so nothing of it stays here afterwards.
        if (!take(std::move(*entry))) {
            stopped = true;
            return false;
        }
        return true;
    }
};

// A binary list is found through its trailer: its objects are read as they are wanted, and the found
// items handed out one at a time, as from an XML one.
std::optional<SavedResult> readBinary(pl::BinaryPlistReader& reader, const EntryTaker& takeEntry, QString* error)
{
    // Callers may pass no error pointer. An empty message is used on purpose for a reading the
    // taker stopped.
    auto fail = [error](const QString& message) -> std::optional<SavedResult> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!reader.readStart())
        return fail(reader.errorString());
    const quint64 top = reader.topObject();
    const std::optional<pl::BinaryPlistReader::Kind> kind = reader.kindOf(top);
    if (!kind)
        return fail(reader.errorString());
    if (*kind != pl::BinaryPlistReader::Kind::Dictionary)
        return fail(QStringLiteral("the document's root is not a dictionary"));
    const auto entries = reader.dictionaryEntries(top);
    if (!entries)
        return fail(reader.errorString());
    // Only the list's object number is kept while the root's keys are gone through. The items are
    // read after the loop, so unreadable settings or a second list refuse the document before the
    // taker has seen any entry.
    std::optional<quint64> itemList;
    QVariantMap baskets;
    QVariantMap window;
    for (const auto& [key, object] : *entries) {
        if (key == keys::foundItems) {
            if (itemList)
                return fail(QStringLiteral("the document holds two lists of found items"));
            const std::optional<pl::BinaryPlistReader::Kind> itemsKind = reader.kindOf(object);
            if (!itemsKind)
                return fail(reader.errorString());
            // A "foundItems" that is not an array is passed over; if no array turns up either, the
            // check after the loop refuses the document.
            if (*itemsKind == pl::BinaryPlistReader::Kind::Array)
                itemList = object;
        } else if (key == keys::basketsSettings || key == keys::windowSettings) {
            const std::optional<QVariant> value = reader.value(object);
            if (!value)
                return fail(reader.errorString());
            // Settings that are not a dictionary become an empty map, from which the settings
            // readers give their defaults. If a key occurs twice, the later value replaces the
            // earlier one.
            const QVariantMap map = isType(*value, QMetaType::QVariantMap) ? value->toMap() : QVariantMap();
            (key == keys::basketsSettings ? baskets : window) = map;
        }
    }
    if (!itemList)
        return fail(QStringLiteral("the document holds no list of found items"));
    const std::optional<quint64> count = reader.arrayCount(*itemList);
    if (!count)
        return fail(reader.errorString());
    // The list states its length up front, so one that is too long is refused before its first
    // item is read.
    if (*count > quint64(kMostFoundItems))
        return fail(tooManyItemsText());
    SavedResult result;
    EntryCounter counter{takeEntry, result};
    for (quint64 i = 0; i < *count; ++i) {
        const std::optional<quint64> item = reader.arrayItem(*itemList, i);
        // A failed item lookup and a failed read both end as an absent value, so one check reports
        // either with the reader's message.
        const std::optional<QVariant> value = item ? reader.value(*item) : std::nullopt;
        if (!value)
            return fail(reader.errorString());
        // The length was checked above, so the counter cannot reach its limit here: false means
        // that the taker stopped, hence the empty message.
        if (!counter.add(*value))
            return fail(QString());
    }
    result.baskets = basketsSettingsFromMap(baskets);
    result.window = windowSettingsFromMap(window);
    return result;
}

}  // namespace

std::optional<SavedResult> readSavedResult(const QByteArray& data, QString* error)
{
    // Entries gather beside the result because the result exists only once the reading has
    // succeeded. On failure those already gathered are dropped with this vector.
    std::vector<FoundItemEntry> items;
    std::optional<SavedResult> result = readSavedResult(data, [&items](FoundItemEntry&& entry) {
        items.push_back(std::move(entry));
        return true;
    }, error);
    if (result)
        result->items = std::move(items);
    return result;
}

namespace {

// The found items are handed out as they are read: the document is never one tree of values.
std::optional<SavedResult> readXml(pl::XmlPlistReader& reader, const EntryTaker& takeEntry, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<SavedResult> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!reader.readStart())
        return fail(reader.errorString());
    // Peeking leaves the element in place for enterDictionary. A null or other name can also come
    // from broken XML, so failed() decides whether the reader's message or the one about the root
    // is given.
    if (reader.peekOpening() != QByteArrayView("dict"))
        return fail(reader.failed() ? reader.errorString() : QStringLiteral("the document's root is not a dictionary"));
    reader.enterDictionary();
    SavedResult result;
    bool hasItems = false;
    QVariantMap baskets;
    QVariantMap window;
    while (!reader.atEnd()) {
        // Without a key the loop just ends; the checks below it tell a broken document from a
        // finished one.
        const std::optional<QString> key = reader.readKey();
        if (!key)
            break;
        // Only an array is entered and read piece by piece; a "foundItems" of any other type falls
        // through and is read as one value below. Entries go out in document order, so the taker
        // may already hold some when a later part makes the whole reading fail.
        if (*key == keys::foundItems && reader.peekOpening() == QByteArrayView("array")) {
            // Entries already handed out stay with the taker: a second list would name them twice.
            if (hasItems)
                return fail(QStringLiteral("the document holds two lists of found items"));
            reader.enterArray();
            hasItems = true;
            EntryCounter counter{takeEntry, result};
            while (!reader.atEnd()) {
                const std::optional<QVariant> value = reader.readValue();
                // The failure stays with the reader and is reported by the failed() check after
                // the outer loop.
                if (!value)
                    break;
                // An XML array does not state its length beforehand, so the limit can be hit
                // midway; tooMany picks its message over the empty one for a stopped reading.
                if (!counter.add(*value))
                    return fail(counter.tooMany ? tooManyItemsText() : QString());
            }
            continue;
        }
        // Values under unknown keys are read as well and then dropped, because the next key is
        // reached only by getting past them.
        const std::optional<QVariant> value = reader.readValue();
        if (!value)
            break;
        if (*key == keys::foundItems) {
            if (hasItems)
                return fail(QStringLiteral("the document holds two lists of found items"));
        } else if (*key == keys::basketsSettings) {
            baskets = isType(*value, QMetaType::QVariantMap) ? value->toMap() : QVariantMap();
        } else if (*key == keys::windowSettings) {
            window = isType(*value, QMetaType::QVariantMap) ? value->toMap() : QVariantMap();
        }
    }
    // Finishing is tried only when nothing has failed so far, and its own failure is caught by the
    // next check. That check comes before the one on hasItems, so a document broken ahead of its
    // list is reported as broken and not as lacking a list.
    if (!reader.failed())
        reader.readFinish();
    if (reader.failed())
        return fail(reader.errorString());
    if (!hasItems)
        return fail(QStringLiteral("the document holds no list of found items"));
    result.baskets = basketsSettingsFromMap(baskets);
    result.window = windowSettingsFromMap(window);
    return result;
}

}  // namespace

std::optional<SavedResult> readSavedResult(const QByteArray& data, const EntryTaker& takeEntry, QString* error)
{
    // Binary property lists begin with these six bytes. Everything else goes to the XML reader,
    // which refuses what it cannot parse.
    if (data.startsWith("bplist")) {
        pl::BinaryPlistReader reader{QByteArrayView(data)};
        return readBinary(reader, takeEntry, error);
    }
    pl::XmlPlistReader reader{QByteArrayView(data)};
    return readXml(reader, takeEntry, error);
}

std::optional<SavedResult> readSavedResultFile(const QString& path, qint64 maxBytes, const EntryTaker& takeEntry,
                                               QString* error)
{
    // A save of this document killed at its commit left its temporary beside it.
    pl::removeWriterLeftoversOf(path);
    pl::OutsideFile file(maxBytes);
    if (!file.openForReading(path, error))
        return std::nullopt;
    // Appends up to wanted bytes by growing the buffer, reading into the new part and trimming
    // what was not filled. With 100 bytes held, 50 wanted and 20 read, the size goes to 150 and
    // then to 120. A failed read trims back to 100, and reading nothing at the end of the file
    // counts as success.
    auto readInto = [&file](QByteArray& buffer, qsizetype wanted, QString* failure) {
        const qsizetype at = buffer.size();
        buffer.resize(at + wanted);
        const qint64 got = file.read(buffer.data() + at, wanted);
        buffer.resize(at + std::max<qint64>(got, 0));
        if (got < 0 && failure)
            *failure = file.readFailureText();
        return got >= 0;
    };
    QByteArray head;
    // The first 64 KiB serve to choose the format and are then handed on as the XML reader's first
    // piece, so they are not read twice.
    constexpr qsizetype kHead = 64 * 1024;
    QString readError;
    if (!readInto(head, kHead, &readError)) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    if (head.startsWith("bplist")) {
        // Read where each object lies; a file cut short while it is read says so.
        const int fd = file.handle();
        // The reader asks for bytes at any offset. pread neither uses nor moves the file position,
        // so having read the head does not matter. The descriptor belongs to file, which has to
        // stay open until readBinary returns.
        pl::BinaryPlistReader reader(quint64(file.size()), [fd](quint64 offset, char* into, qsizetype size, QString* why) {
            while (size > 0) {
                // One call may deliver less than asked: with 100 bytes wanted and 60 delivered,
                // the next round asks for 40 at an offset 60 further on. A call interrupted by a
                // signal is repeated unchanged.
                const ssize_t got = ::pread(fd, into, size_t(size), off_t(offset));
                if (got < 0 && errno == EINTR)
                    continue;
                // Zero means the end of the file was reached although bytes are still wanted, so
                // it is a failure here and has no errno to report.
                if (got <= 0) {
                    *why = got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("the document became shorter while it was read");
                    return false;
                }
                into += got;
                offset += quint64(got);
                size -= got;
            }
            return true;
        });
        return readBinary(reader, takeEntry, error);
    }
    bool headGiven = false;
    pl::XmlPlistReader reader([&](QByteArray& buffer, qsizetype wanted, QString* failure) {
        // The exchange answers the old value, so this branch runs on the first request only. It
        // hands over the head whatever amount was wanted, then releases it; later requests carry
        // on from where the head's reading ended.
        if (!std::exchange(headGiven, true)) {
            buffer += head;
            head = QByteArray();
            return true;
        }
        return readInto(buffer, wanted, failure);
    });
    return readXml(reader, takeEntry, error);
}

}  // namespace saved_result
