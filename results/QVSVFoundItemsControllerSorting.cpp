/*
 * Sorts the shown list, keeps sort orders and column sets for the selected basket, and searches
 * the list by name. A sort takes the current list and its generation under the lock, works on that
 * snapshot unlocked, orders row indexes instead of items, and hands the new list over together
 * with the generation it started from. Sort orders live in basketColumn when there is one,
 * otherwise in the controller; the columns of lists that are not user baskets come from the
 * preferences. The name search answers a row or fills a search basket.
 */
#include "results/QVSVFoundItemsController.h"
#include "core/files/QVFilesUtilities.h"

#include "platform/mainthread.h"
#include "platform/system.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVContentReader.h"
#include "results/ResultPreferences.h"

#include <algorithm>
#include <numeric>

// The found items in the orders the list asks for, the column sets of the shown basket and the search by name.

namespace {

inline const QString kNoItemsFoundKey = QStringLiteral("noItemsFound");
inline const QString kSortKeyKey = QStringLiteral("key");
inline const QString kSortAscendingKey = QStringLiteral("ascending");

// Keys are matched exactly, and one missing here is compared with case. For a listed key even
// values that are not text are compared as text.
bool isCaseInsensitiveKey(const QString& key)
{
    static const QStringList& keys = *new QStringList{QStringLiteral("Name"),   QStringLiteral("Parent"),    QStringLiteral("Extension"),
                                     QStringLiteral("Kind"),   QStringLiteral("Path"),      QStringLiteral("Song_Name"),
                                     QStringLiteral("Artist"), QStringLiteral("Album"),     QStringLiteral("Genre"),
                                     QStringLiteral("Camera")};
    return keys.contains(key);
}

int compareValues(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    if (caseInsensitive || (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)) {
        return QString::compare(a.toString(), b.toString(),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// The values of one sort key for every item, kept in the form they compare fastest in: texts
// (case-folded once when the key ignores case), unsigned, signed or real numbers, or, when one key gives
// values of several types, the values themselves.
class SortColumn {
public:
    SortColumn(std::vector<QVariant> values, bool caseInsensitive)
    {
        const int type = values.empty() ? QMetaType::UnknownType : values.front().typeId();
        // One value of another type sends the whole column to Mixed, because each of the other
        // stores holds a single type. An empty set of values counts as uniform.
        const bool uniform = std::all_of(values.begin(), values.end(),
                                         [type](const QVariant& value) { return value.typeId() == type; });
        if (uniform && (caseInsensitive || type == QMetaType::QString)) {
            kind = Kind::Text;
            texts.reserve(values.size());
            for (const QVariant& value : values)
                texts.push_back(caseInsensitive ? value.toString().toCaseFolded() : value.toString());
        } else if (uniform && (type == QMetaType::ULongLong || type == QMetaType::UInt || type == QMetaType::Bool)) {
            kind = Kind::Unsigned;
            unsignedValues.reserve(values.size());
            for (const QVariant& value : values)
                unsignedValues.push_back(value.toULongLong());
        } else if (uniform && (type == QMetaType::LongLong || type == QMetaType::Int)) {
            kind = Kind::Signed;
            signedValues.reserve(values.size());
            for (const QVariant& value : values)
                signedValues.push_back(value.toLongLong());
        } else if (uniform && type == QMetaType::Double) {
            kind = Kind::Real;
            realValues.reserve(values.size());
            for (const QVariant& value : values)
                realValues.push_back(value.toDouble());
        } else {
            kind = Kind::Mixed;
            mixed = std::move(values);
            ignoresCase = caseInsensitive;
        }
    }

    // a and b are places in the list the column was built from, not in the order being made. Texts
    // need no case flag here, since the constructor has folded them.
    int compare(uint32_t a, uint32_t b) const
    {
        switch (kind) {
        case Kind::Text:
            return texts[a].compare(texts[b]);
        case Kind::Unsigned:
            return threeWay(unsignedValues[a], unsignedValues[b]);
        case Kind::Signed:
            return threeWay(signedValues[a], signedValues[b]);
        case Kind::Real:
            return threeWay(realValues[a], realValues[b]);
        case Kind::Mixed:
            break;
        }
        return compareValues(mixed[a], mixed[b], ignoresCase);
    }

    // Whole numbers as keys in the same order (an unsigned value with its top bit turned over), so that a
    // sort by this column alone moves the keys themselves instead of looking them up.
    bool wholeNumberKeys(std::vector<int64_t>& keys) const
    {
        // Signed values are keys already. Turning over bit 63 of an unsigned value maps 0 to the
        // lowest int64_t and 2^63 to 0, so signed comparison gives the unsigned order. Text, real
        // and mixed columns return false, leave keys untouched and are sorted through compare().
        if (kind == Kind::Signed) {
            keys.assign(signedValues.begin(), signedValues.end());
            return true;
        }
        if (kind != Kind::Unsigned)
            return false;
        keys.resize(unsignedValues.size());
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = int64_t(unsignedValues[i] ^ (quint64(1) << 63));
        return true;
    }

private:
    enum class Kind { Text, Unsigned, Signed, Real, Mixed };
    template <typename T>
    static int threeWay(T a, T b)
    {
        // Compares instead of subtracting, because a difference of two 64-bit values can wrap and
        // need not fit an int.
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    Kind kind = Kind::Mixed;
    bool ignoresCase = false;
    std::vector<QString> texts;
    std::vector<quint64> unsignedValues;
    std::vector<qint64> signedValues;
    std::vector<double> realValues;
    std::vector<QVariant> mixed;
};

}  // namespace

// ---- sort descriptors ----

QVariantList sortDescriptorsToVariant(const QVSVSortDescriptors& descriptors)
{
    QVariantList list;
    for (const QVSVSortDescriptor& descriptor : descriptors)
        list.append(QVariantMap{{kSortKeyKey, descriptor.key}, {kSortAscendingKey, descriptor.ascending}});
    return list;
}

// Undoes sortDescriptorsToVariant. An entry without a key is dropped, and one without a direction
// counts as ascending.
QVSVSortDescriptors sortDescriptorsFromVariant(const QVariantList& list)
{
    QVSVSortDescriptors descriptors;
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        if (!map.value(kSortKeyKey).toString().isEmpty())
            descriptors.push_back({map.value(kSortKeyKey).toString(), map.value(kSortAscendingKey, true).toBool()});
    }
    return descriptors;
}

// ---- sorting ----

void QVSVFoundItemsController::sortDataUsingDescriptors(const QVSVSortDescriptors& descriptors)
{
    if (descriptors.empty())
        return;
    QVariantMap flags;
    for (const QVSVSortDescriptor& descriptor : descriptors)
        flags.insert(descriptor.key, descriptor.ascending);
    // Done before the label test below, so the directions are passed on even when no sort follows.
    // A key given twice has its last direction in the map.
    SetAscendingDict(flags);
    const QString firstKey = descriptors.front().key;
    // Song data is fetched before the items are asked for their values: the columns below are
    // filled once and would keep the answers from before the fetch.
    if (firstKey == QLatin1String("Duration") || firstKey == QLatin1String("Bit_Rate"))
        songHeadersInfoWithArray();
    if (firstKey == QLatin1String("SorvaneLabel") && !result_prefs::boolValue(result_prefs::showSorvaneLabel, true))
        return;

    // Stays false while the order is worked out. Both ways out below set it back, and a return
    // added after this line has to do the same.
    sortIsTerminated_ = false;
    QVSVCurrentListPtr current;
    uint64_t generation = 0;
    {
        // List and generation are read under one lock so that they belong together. current then
        // keeps the snapshot alive while another thread may replace current_.
        std::lock_guard guard(lock);
        current = current_;
        generation = listGeneration;
    }
    const QVSVFoundItemList& list = current->items;
    // Kinds come from the files' content, read on workers within a budget; the window's thread never
    // waits for them (it sorts by what is read, else by the names' kinds).
    const bool byKind = std::any_of(descriptors.begin(), descriptors.end(),
                                    [](const QVSVSortDescriptor& d) { return d.key == QLatin1String("Kind"); });
    if (byKind && !pl::isMainThread())
        QVSVContentReader::readKinds(list, [this] { return mainWaits_.isClosed(); });
    // Each item answers each key once; the sort then compares the answers.
    const size_t count = list.size();
    std::vector<int64_t> keys;
    // columns[d] answers for descriptors[d]; the comparison in the stable sort relies on the two
    // having the same order.
    std::vector<SortColumn> columns;
    // The group alone (the first order of every new result) is a whole number of each item, read as is.
    const bool byGroupAlone = descriptors.size() == 1 && firstKey == QLatin1String("DuplicateGroup");
    if (byGroupAlone) {
        keys.reserve(count);
        for (const QVSVFoundItemPtr& item : list)
            keys.push_back(item->groupCount());
    } else {
        columns.reserve(descriptors.size());
        for (const QVSVSortDescriptor& descriptor : descriptors) {
            std::vector<QVariant> values;
            values.reserve(count);
            const bool ascending = flags.value(descriptor.key).toBool();
            for (const QVSVFoundItemPtr& item : list)
                values.push_back(item->valueForUndefinedKey(descriptor.key, ascending));
            columns.emplace_back(std::move(values), isCaseInsensitiveKey(descriptor.key));
        }
    }
    std::vector<uint32_t> order(count);
    // The order of this test matters: for the group alone columns is empty, and front() must not
    // be reached. A single text, real or mixed column has no whole-number keys and goes to the
    // stable sort.
    if (byGroupAlone || (descriptors.size() == 1 && columns.front().wholeNumberKeys(keys))) {
        // Equal keys keep their order, as in the stable sort below: the place breaks the tie.
        std::vector<std::pair<int64_t, uint32_t>> keyed(count);
        // A descending sort uses ~k, which is -k - 1: it reverses the order and, unlike negation,
        // cannot overflow at the lowest value. Descending keys 3, 1, 3 become the pairs (-4, 0),
        // (-2, 1), (-4, 2), and sorting them gives the order 0, 2, 1, with the two equal keys
        // still in list order.
        const bool ascending = descriptors.front().ascending;
        for (size_t i = 0; i < count; ++i)
            keyed[i] = {ascending ? keys[i] : ~keys[i], uint32_t(i)};
        keys = {};
        // A list that already comes in this order (the first sort by group of a new result) is kept.
        if (!std::is_sorted(keyed.begin(), keyed.end()))
            std::sort(keyed.begin(), keyed.end());
        for (size_t i = 0; i < count; ++i)
            order[i] = keyed[i].second;
    } else {
        std::iota(order.begin(), order.end(), 0u);
        // The first descriptor that tells two rows apart decides. Rows equal in all of them answer
        // false both ways, and the stable sort leaves them in list order.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            for (size_t d = 0; d < descriptors.size(); ++d) {
                const int result = columns[d].compare(a, b);
                if (result != 0)
                    return descriptors[d].ascending ? result < 0 : result > 0;
            }
            return false;
        });
    }
    // A list already in this order stays as it is.
    bool unchanged = true;
    // order[i] names the old row that goes to place i, so an untouched list has order[i] == i
    // throughout; an empty one counts as unchanged.
    for (size_t i = 0; i < count && unchanged; ++i)
        unchanged = order[i] == i;
    if (unchanged) {
        sortIsTerminated_ = true;
        return;
    }
    QVSVFoundItemList sorted;
    sorted.reserve(count);
    for (uint32_t index : order)
        sorted.push_back(list[index]);
    // Another basket shown meanwhile keeps its own list: this order was of the list it replaced.
    replaceCurrentListIfUnchanged(std::move(sorted), generation);
    sortIsTerminated_ = true;
}

void QVSVFoundItemsController::songHeadersInfoWithArray()
{
    // Goes through allItems() and not just the shown list, and is skipped while the flag is set.
    // Headers are read only for songs whose duration is still 0 after the tag was taken.
    if (songsTagAleadyTaken)
        return;
    for (const QVSVFoundItemPtr& item : allItems()) {
        item->songTag();
        if (item->isSong() && item->durationValue() == 0)
            item->headerSongInfo();
    }
    songsTagAleadyTaken = true;
}

QVSVSortDescriptors QVSVFoundItemsController::currentSortDescriptors() const
{
    // Without a basket column the controller keeps one order for itself; with one, the order is
    // read and written at the selected index.
    if (!basketColumn)
        return ownSortDescriptors;
    return sortDescriptorsFromVariant(basketColumn->currentSortDescriptorsAtIndex(basketColumn->currSelected()));
}

void QVSVFoundItemsController::setCurrentSortDescriptors(const QVSVSortDescriptors& descriptors)
{
    if (!basketColumn) {
        ownSortDescriptors = descriptors;
        return;
    }
    basketColumn->setCurrentSortDescriptors(sortDescriptorsToVariant(descriptors), basketColumn->currSelected());
}

QString QVSVFoundItemsController::columnSessionKey() const
{
    return QVSVColumnSessions::sessionKey(isSameSearch_, isSearchSong_, isSearchExif_);
}

QString QVSVFoundItemsController::currentSession(bool* isUserBasket) const
{
    // A user basket is keyed by its title, other lists by the kind of search. isUserBasket may be
    // null.
    const bool user = basketColumn && basketColumn->isUserBasketAtIndex(basketColumn->currSelected());
    if (isUserBasket)
        *isUserBasket = user;
    if (user)
        return basketColumn->basketTitleAtIndex(basketColumn->currSelected());
    return columnSessionKey();
}

QVariantList QVSVFoundItemsController::currentColumns() const
{
    bool user = false;
    const QString key = currentSession(&user);
    if (user)
        return basketColumn->smartBasketColumnsAtIndex(basketColumn->currSelected());
    QVariantMap sessions = result_prefs::value(result_prefs::listViewSessions, QVariant()).toMap();
    // When the stored sessions have nothing under this key, the whole map is replaced by the
    // defaults and saved. A user basket has returned before this; there basketColumn needs no null
    // test, because user is true only when it exists.
    if (!sessions.contains(key)) {
        sessions = QVSVColumnSessions::defaultListViewSessions();
        result_prefs::setValue(result_prefs::listViewSessions, sessions);
    }
    return sessions.value(key).toList();
}

void QVSVFoundItemsController::changeSmartBasketColumns(const QVariantList& columns)
{
    if (basketColumn)
        basketColumn->setSmartBasketColumns(columns, basketColumn->currSelected());
}

QString QVSVFoundItemsController::currBasketTitle() const
{
    return basketColumn ? basketColumn->basketTitleAtIndex(basketColumn->currSelected()) : QString();
}

int QVSVFoundItemsController::searchItemFromSearchFieldWithString(const QString& typed, const QString& baskteTitle)
{
    // Returns the row of the first match, or -1 both when nothing matches and when the matches
    // went to a search basket, so the result alone does not tell these two apart.
    const QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, QVariant()).toMap();
    const bool makeBasket = option.value(result_prefs::createSearchBasket, false).toBool();
    const int choice = option.value(result_prefs::searchFoundItemsChoice, 1).toInt();
    // Names stand as on disk, mostly composed: both sides are compared in the criteria's form.
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    const QString string = files.normalizeString(typed);
    auto matches = [&](const QString& onDisk) {
        const QString name = files.normalizeString(onDisk);
        // 4 asks for the whole name, 2 for its beginning and 1, the default when nothing is
        // stored, for some part of it, all without regard to case. Typing "art" finds "Start.txt"
        // with 1 but not with 2. Other numbers match nothing.
        switch (choice) {
        case 4:
            return name.compare(string, Qt::CaseInsensitive) == 0;
        case 2:
            return name.size() >= string.size() && name.startsWith(string, Qt::CaseInsensitive);
        case 1:
            return name.contains(string, Qt::CaseInsensitive);
        default:
            return false;
        }
    };
    QVSVFoundItemList found;
    int firstRow = -1;
    {
        // The lock covers only the scan, since current_ can be replaced meanwhile; the delegate
        // and the basket are called after it is released.
        std::lock_guard guard(lock);
        const QVSVFoundItemList& items = current_->items;
        for (size_t row = 0; row < items.size(); ++row) {
            if (!matches(items[row]->name()))
                continue;
            if (firstRow < 0)
                firstRow = int(row);
            if (!makeBasket)
                break;
            found.push_back(items[row]);
        }
    }
    if (firstRow < 0) {
        pl::beep();
        if (delegate_)
            delegate_->installInfoTimer(kNoItemsFoundKey);
        return -1;
    }
    // A search that finds takes back what the last one that found nothing said.
    if (delegate_)
        delegate_->withdrawInfoMessage(kNoItemsFoundKey);
    if (!makeBasket)
        return firstRow;
    if (basketColumn)
        basketColumn->newSearchBasketWithDict(baskteTitle, found);
    return -1;
}
