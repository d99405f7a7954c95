/*
 * Works on the map forms of a basket between editor, result window and the stored baskets. Before
 * saving, removeFoundItems empties the library lists; later needsLibraryRefresh recognises such
 * emptied lists, and mergeRefreshedCriteria lays the newly gathered rows over the criteria.
 * saveBasket then puts an entry under its name, taking a new id from nextBasketId when there is no
 * old entry. Only saveBasket changes the baskets map it is given; the other functions return new
 * values.
 */
#include "smart_baskets/SmartBasketSaving.h"

#include "results/QVSVColumnSessions.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QSet>
#include <QTextDocumentFragment>

#include <algorithm>

using namespace sbcriteria;

namespace sb_saving {

namespace {

// criteriaIsValid sees only the flags listed here, so a criterion missing from the list cannot
// make a basket valid by itself. The list is built once and never destroyed, which keeps the
// reference usable until the process ends.
const QStringList& criterionFlags()
{
    static const QStringList& flags = *new QStringList{
        "isAlbum",          "isArtist",          "isBitRate",          "isBitRateGroup",     "isCreated",
        "isCreator",        "isDateCreatedGroup", "isDateModifiedGroup", "isDuplicateIn",    "isDuration",
        "isExtension",      "isGenre",           "isKind",             "isLabel",            "isLocation",
        "isModified",       "isName",            "isPermissions",      "isReportGroup",      "isSize",
        "isSongName",       "isSorvaneLabel",    "isType",             "isYear",             "isSizeGroup",
        "isiTunesLib",      "isiTunesIsIn",      "isiPodLib",          "isiPhotoLib",        "isiPhotoIsIn",
        "isApertureLib",    "isApertureIsIn",    "isMailLib",          "isMailIsIn",         "isDateTaken",
        "isLatLocationTaken", "isLonLocationTaken", "isWidthPixelsSize", "isHeightPixelsSize", "isOrientation",
        "isCameraMake",     "isCameraModel"};
    return flags;
}

}  // namespace

bool criteriaIsValid(const QVariantMap& criteria)
{
    for (const QString& flag : criterionFlags())
        if (criteria.value(flag).toBool())
            return true;
    return false;
}

QVariantMap emptyCriteria()
{
    QVariantMap criteria;
    // isSizeGroup gets no entry, which criteriaIsValid reads the same way as false.
    for (const QString& flag : criterionFlags())
        if (flag != QStringLiteral("isSizeGroup"))
            criteria.insert(flag, false);
    criteria.insert(kLoadAlwaysKey, false);
    return criteria;
}

QVariantList savedBasketArray(const QList<LeftOutChoice>& chosen, QStringList* manualTitles)
{
    // This pass runs first so that the any-basket item wins wherever it stands in the selection;
    // manualTitles is then left untouched.
    for (const LeftOutChoice& choice : chosen)
        if (choice.anyBasket)
            return {kAllBasketsStoredValue};
    QVariantList ids;
    for (const LeftOutChoice& choice : chosen) {
        if (choice.isSmart)
            ids.append(choice.basketId);
        else if (manualTitles)
            manualTitles->append(choice.title);
    }
    return ids;
}

bool needsLibraryRefresh(const QVariantMap& criteria, const CoveredLibraries& covered)
{
    const std::pair<const CriterionKeys*, bool> rows[] = {
        {&kITunesIsIn, covered.iTunes}, {&kIPhotoIsIn, covered.iPhoto}, {&kApertureIsIn, covered.aperture}, {&kMailIsIn, covered.mail}};
    for (const auto& [keys, searched] : rows) {
        if (!searched || !criteria.value(keys->flag).toBool())
            continue;
        const QVariantList entries = criteria.value(keys->structKey).toMap().value(kLibArrayKey).toList();
        // A single entry with children shows that the rule was already gathered. Two entries
        // without children ask for a refresh; if one of them has children, or the list is empty,
        // this rule does not.
        const bool gathered = std::any_of(entries.cbegin(), entries.cend(), [](const QVariant& entry) {
            return !entry.toMap().value(kLibEntryChildKey).toList().isEmpty();
        });
        if (!entries.isEmpty() && !gathered)
            return true;
    }
    return false;
}

RefreshedCriteria mergeRefreshedCriteria(const QVariantMap& criteria, const QVariantMap& answer)
{
    RefreshedCriteria refreshed;
    refreshed.criteria = criteria;
    // The description and the missing containers go to their own fields, so they never end up
    // among the criteria.
    for (auto it = answer.cbegin(); it != answer.cend(); ++it) {
        if (it.key() == kRefreshDescriptionKey)
            refreshed.description = it.value().toString();
        else if (it.key() == kRefreshMissingKey)
            refreshed.missingContainers = it.value().toStringList();
        else if (it.key() != kBasketNameKey && it.key() != kLoadAlwaysKey && it.key() != kBasketArrayKey)
            refreshed.criteria.insert(it.key(), it.value());
    }
    // A chosen container that this window's library no longer holds (or holds none of its found items
    // of) leaves its rule in force with nothing in it: the basket takes nothing, never everything.
    for (const CriterionKeys& keys : {kITunesIsIn, kIPhotoIsIn, kApertureIsIn, kMailIsIn}) {
        // The merged map starts from the old criteria, so a rule that was on is off here only when
        // the answer turned it off explicitly. An answer that omits the flag leaves the rule on.
        if (!criteria.value(keys.flag).toBool() || refreshed.criteria.value(keys.flag).toBool())
            continue;
        // Starting from the old struct keeps the rule's operator and other keys; only its list is
        // emptied.
        QVariantMap s = criteria.value(keys.structKey).toMap();
        s.insert(kLibArrayKey, QVariantList());
        refreshed.criteria.insert(keys.flag, true);
        refreshed.criteria.insert(keys.structKey, s);
    }
    return refreshed;
}

QVariantMap removeFoundItems(const QVariantMap& criteria)
{
    QVariantMap saved = criteria;
    for (const CriterionKeys& keys : {kITunesIsIn, kIPhotoIsIn, kApertureIsIn, kMailIsIn}) {
        if (!saved.value(keys.flag).toBool())
            continue;
        QVariantMap s = saved.value(keys.structKey).toMap();
        QVariantList entries = s.value(kLibArrayKey).toList();
        // Maps and lists come out of a QVariant as copies, so each level has to be written back:
        // entry, list, struct, then criteria.
        for (QVariant& value : entries) {
            QVariantMap e = value.toMap();
            // The name is parsed as HTML, so "A &amp; B" is stored as "A & B".
            e.insert(kLibEntryNameKey, QTextDocumentFragment::fromHtml(e.value(kLibEntryNameKey).toString()).toPlainText());
            // The entry stays while its children go; needsLibraryRefresh relies on this to tell a
            // chosen but ungathered container from an empty list.
            e.insert(kLibEntryChildKey, QVariantList());
            value = e;
        }
        s.insert(kLibArrayKey, entries);
        saved.insert(keys.structKey, s);
    }
    return saved;
}

QString columnSessionKey(bool isSongTags, bool isPhotoTag, bool isSameSearch, bool isSearchSong, bool isSearchExif)
{
    // Songs take precedence: when both kinds apply, the photo argument is passed as false.
    const bool songs = isSongTags || isSearchSong;
    return QVSVColumnSessions::sessionKey(isSameSearch, songs, !songs && (isPhotoTag || isSearchExif));
}

QVariantList columnsForSession(const QVariantMap& listViewSessions, const QString& sessionKey)
{
    const QVariant columns = listViewSessions.value(sessionKey);
    // Tests for presence, not content: a session stored with an empty list returns that list,
    // without falling back to the general one.
    if (columns.isValid())
        return columns.toList();
    return listViewSessions.value(QString::number(QVSVColumnSessions::kGeneralSession)).toList();
}

int nextBasketId(const QVariantMap& baskets)
{
    // The counter and values that are not maps are skipped, since they hold no basket id.
    QSet<int> taken;
    for (auto it = baskets.cbegin(); it != baskets.cend(); ++it)
        if (it.key() != kLastBasketIdKey && it.value().typeId() == QMetaType::QVariantMap)
            taken.insert(it.value().toMap().value(kBasketIdKey).toInt());
    // Ids 1 and 2 belong to the default baskets even while the counter is missing.
    int basketId = std::max(baskets.value(kLastBasketIdKey).toInt(), kLastDefaultBasketId) + 1;
    // With a counter of 5 and entries holding 6 and 7, the result is 8. With no counter and no
    // entries it is 3.
    while (taken.contains(basketId))
        ++basketId;
    return basketId;
}

Saved saveBasket(QVariantMap& baskets, const QString& name, const QVariantMap& savedCriteria,
                 const QString& descriptionHtml, const QVariantMap& oldEntry, const QVariantList& newColumns)
{
    QVariantMap entry{{kDescriptionDataKey, descriptionHtml.toUtf8()}, {kCriteriaKey, savedCriteria}};
    Saved saved;
    // A non-empty old entry means modifying; newColumns is then ignored and the counter stays as
    // it is.
    if (!oldEntry.isEmpty()) {
        saved.basketId = oldEntry.value(kBasketIdKey).toInt();
        entry.insert(kBasketIdKey, saved.basketId);
        if (oldEntry.contains(kColumnsKey))
            entry.insert(kColumnsKey, oldEntry.value(kColumnsKey));
        // Found again by id: another window may have renamed it meanwhile.
        for (auto it = baskets.begin(); it != baskets.end(); ++it) {
            // The old entry must go before the new one is inserted below, because both carry the
            // same id and this search could otherwise remove the new one. The loop stops at once,
            // as erasing invalidates the iterator.
            if (it.key() != kLastBasketIdKey && it.value().toMap().value(kBasketIdKey).toInt() == saved.basketId) {
                baskets.erase(it);
                break;
            }
        }
    } else {
        saved.basketId = nextBasketId(baskets);
        entry.insert(kBasketIdKey, saved.basketId);
        entry.insert(kColumnsKey, newColumns);
        // Moving the counter along makes the next new basket start after this id.
        baskets.insert(kLastBasketIdKey, saved.basketId);
    }
    // An entry already stored under this name is replaced.
    baskets.insert(name, entry);
    saved.entry = entry;
    return saved;
}

}  // namespace sb_saving
