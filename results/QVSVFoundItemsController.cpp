#include "results/QVSVFoundItemsController.h"

#include "core/ui/bridges/QVSVApplescript.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/mainthread.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/paths.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVContentReader.h"
#include "results/ResultPreferences.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace {

inline const QString kNoItemsFoundKey = QStringLiteral("noItemsFound");
inline const QString kBasketCntrlIsNilLine = QStringLiteral("basketCntrl is nil");
inline const QString kGatheringDataKey = QStringLiteral("gathering data");
inline const QString kComparingKey = QStringLiteral("comparing");
inline const QString kiTunesWordKey = QStringLiteral("iTunes");
inline const QString kiPhotoWordKey = QStringLiteral("iPhoto");
inline const QString kDoNotCloseAppKey = QStringLiteral("Do_Not_Close_App");
inline const QString kDoNotCloseAppMessKey = QStringLiteral("Do_Not_Close_App_Mess");
inline const QString kShowAppSupportMessPref = QStringLiteral("Show Application Support Mess");
inline const QString kApertureTable = QStringLiteral("Aperture");
inline const QString kAccountNameKey = QStringLiteral("accountName");
inline const QString kMailboxNameKey = QStringLiteral("mailboxName");
inline const QString kMailIdKey = QStringLiteral("mailId");
inline const QString kSortKeyKey = QStringLiteral("key");
inline const QString kSortAscendingKey = QStringLiteral("ascending");
constexpr int kProgressEveryItems = 2048;
constexpr int kFirstBasketWaitMs = 10000;
constexpr size_t kRemovalSlice = 4096;

QVSVFoundItemsController::DeadRecordsHandler& deadRecordsHandler()
{
    static QVSVFoundItemsController::DeadRecordsHandler handler;
    return handler;
}

bool boolOf(const QVariantMap& map, const QString& key)
{
    return map.value(key).toBool();
}

bool isCaseInsensitiveKey(const QString& key)
{
    static const QStringList keys = {QStringLiteral("Name"),   QStringLiteral("Parent"),    QStringLiteral("Extension"),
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

// ---- life ----

QVSVFoundItemsController::QVSVFoundItemsController(QVSVFoundItemsDelegate* delegate, QVSVBasketColumn* basketControl,
                                                   QObject* parent)
    : QObject(parent), delegate_(delegate), basketColumn(basketControl)
{
    selfHandle = pl::HandleRegistry::shared().add<QVSVFoundItemsController>(this);
}

QVSVFoundItemsController::~QVSVFoundItemsController()
{
    stopCreation = true;
    mainWaits_.close();
    joinDisplayJob();
    if (creationThread.joinable())
        creationThread.join();
    pl::HandleRegistry::shared().remove(selfHandle);
}

QString QVSVFoundItemsController::objectId() const
{
    return QString::number(selfHandle);
}

bool QVSVFoundItemsController::engineHeld() const
{
    std::lock_guard guard(lock);
    return heldEngine != nullptr;
}

// ---- list creation ----

void QVSVFoundItemsController::createListWithResult(const QVariantMap& info,
                                                    std::shared_ptr<QVSVSearchController> engine)
{
    namespace k = search_result_keys;
    strategyBasketCriteria_ = info.value(found_items_keys::strategyBasketCriteria).toMap();
    locsArray = info.value(k::locations).toList();
    {
        std::lock_guard guard(lock);
        searchedAperture_.reset();
        if (info.contains(k::apertureApplication))
            searchedAperture_ = QVSVSearchedAperture{info.value(k::apertureApplication).toString(),
                                                     info.value(k::apertureVersion).toInt()};
    }
    isSameSearch_ = boolOf(info, k::isSameSearch);
    excludeFolder_ = boolOf(info, k::excludeFolder);
    isSearchSong_ = boolOf(info, k::isSearchSong);
    isSearchExif_ = boolOf(info, k::isSearchExif);
    isPlaylist_ = boolOf(info, k::isPlaylist);
    isDeads_ = boolOf(info, k::isDeads);
    isiPhoto_ = boolOf(info, k::isiPhoto);
    isAperture_ = boolOf(info, k::isAperture);
    isMasterImages_ = boolOf(info, k::isMasterImages);
    isMail_ = boolOf(info, k::isMail);
    isiTunes_ = boolOf(info, k::isiTunes);
    isiPod_ = boolOf(info, k::isiPod);
    currSorvaneLabel_ = int16_t(info.value(k::currSorvaneLabel).toInt());
    checkedItemsCount_ = info.value(k::checkedFilesCount).toInt();
    playlistName_ = info.value(k::playlistName).toString();
    deadItems_ = info.value(k::deadItems).toList();
    groupCount_ = info.value(k::groupCount).toUInt();
    toTakeOver = int(std::min<qulonglong>(info.value(k::resultCount).toULongLong(), INT32_MAX));

    ArrayCStyle* first = QVSVSearchController::takeResultList(info);
    if (!engine)
        engine = std::shared_ptr<QVSVSearchController>(QVSVSearchController::searchControllerOfResult(info),
                                                       [](QVSVSearchController*) {});
    {
        std::lock_guard guard(lock);
        heldEngine = engine;
    }
    if (creationThread.joinable())
        creationThread.join();
    creationThread = std::thread([this, engine = std::move(engine), first]() mutable {
        doCreateList(std::move(engine), first);
    });
}

QVSVFoundItemPtr QVSVFoundItemsController::addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter)
{
    return addFoundItem(node, std::move(counter), QVSVFoundItemServices::current().showSorvaneLabel());
}

QVSVFoundItemPtr QVSVFoundItemsController::addFoundItem(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                                        bool showsLabel)
{
    std::lock_guard guard(lock);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, std::move(counter), ++lastId, showsLabel);
    allItemsToChange().push_back(item);
    return item;
}

QVSVFoundItemList& QVSVFoundItemsController::allItemsToChange()
{
    if (allItems_.use_count() > 1)
        allItems_ = std::make_shared<QVSVFoundItemList>(*allItems_);
    return *allItems_;
}

void QVSVFoundItemsController::releaseRemainingNodes(QVSVSearchController* engine, ArrayCStyle* cell)
{
    while (cell) {
        ArrayCStyle* next = cell->next;
        if (TreeToCheck* node = cell->node) {
            leaveGroupCount(*node);
            if (engine)
                engine->releaseSingleNode(node);
        }
        delete cell;
        cell = next;
    }
}

void QVSVFoundItemsController::doCreateList(std::shared_ptr<QVSVSearchController> engine, ArrayCStyle* cell)
{
    if (basketColumn) {
        basketColumn->setIsSameSearch(isSameSearch_);
        basketColumn->setIsSearchSong(isSearchSong_);
        basketColumn->setIsSearchExif(isSearchExif_);
        basketColumn->setIsiTunes(isiTunes_);
        basketColumn->setIsiPod(isiPod_);
        basketColumn->setIsiPhoto(isiPhoto_);
        basketColumn->setIsMail(isMail_);
        basketColumn->setIsAperture(isAperture_);
        basketColumn->setIsMulipleLocations(locsArray.size() > 1);
        basketColumn->setItemsCheckedCount(checkedItemsCount_);
    } else {
        pl::systemLog(kBasketCntrlIsNilLine);
    }

    // The engine's group counters become shared counters of the items; the engine's own are freed when
    // this ends, after the list is handed on (freeing one during the walk could let a new one take its
    // address).
    struct EngineCounters {
        std::unordered_map<GroupCounter*, std::shared_ptr<QVSVGroupCounter>> shared;
        ~EngineCounters()
        {
            for (auto& [raw, counter] : shared)
                delete raw;
        }
    } engineCounters;
    auto& counters = engineCounters.shared;
    counters.reserve(std::min<size_t>(groupCount_, size_t(std::max(0, toTakeOver.load()))));
    // The search puts each item it finds at the head of its list: read from the other end, the items come in
    // the order they were found, mostly that of their groups (the list's first order, and the one the group
    // rules read in), so that neither has much to sort.
    ArrayCStyle* reversed = nullptr;
    while (cell) {
        ArrayCStyle* next = cell->next;
        cell->next = reversed;
        reversed = cell;
        cell = next;
    }
    cell = reversed;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int done = 0;
    {
        std::lock_guard guard(lock);
        QVSVFoundItemList& all = allItemsToChange();
        all.reserve(all.size() + size_t(std::max(0, toTakeOver.load())));
    }
    const bool showsLabels = QVSVFoundItemServices::current().showSorvaneLabel();  // read once for the list
    const GroupCounter* lastEngineCounter = nullptr;
    std::shared_ptr<QVSVGroupCounter> lastCounter;
    while (cell && !stopCreation.load()) {
        ArrayCStyle* next = cell->next;
        TreeToCheck* node = cell->node;
        if (node) {
            std::shared_ptr<QVSVGroupCounter> counter;
            if (node->groupCount && node->groupCount == lastEngineCounter) {
                counter = lastCounter;  // members found one after the other share the one last looked up
            } else if (node->groupCount) {
                auto& shared = counters[node->groupCount];
                if (!shared) {
                    shared = std::make_shared<QVSVGroupCounter>();
                    shared->members = int64_t(node->groupCount->members);
                }
                counter = shared;
                lastEngineCounter = node->groupCount;
                lastCounter = shared;
            }
            addFoundItem(*node, std::move(counter), showsLabels);
            node->groupCount = nullptr;
            // A result whose engine is gone still lists its items; its nodes are not given back then.
            if (engine)
                engine->releaseSingleNode(node);
        }
        delete cell;
        cell = next;
        takenOver = ++done;
        if (done % kProgressEveryItems == 0 && sinceProgress.elapsed() >= 100) {
            sinceProgress.restart();
            emit takeOverProgress(done, toTakeOver.load());
        }
    }
    // A window closed while it loads still gives every node back.
    releaseRemainingNodes(engine.get(), cell);
    emit takeOverProgress(done, std::max(done, toTakeOver.load()));

    const QString engineWindow = engine ? engine->windowObjectId() : QString();
    pl::NotificationCenter::defaultCenter().post(kDisplayingFoundItemsDidTerminateNotification, engineWindow);
    {
        std::lock_guard guard(lock);
        heldEngine.reset();
    }
    engine.reset();
    if (stopCreation.load())
        return;

    displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
    if (basketColumn) {
        QElapsedTimer waited;
        waited.start();
        while (basketColumn->basketsCount() <= 0 && !stopCreation.load() && waited.elapsed() < kFirstBasketWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopCreation.load())
        return;
    learnSearchedAperture();
    if (stopCreation.load())
        return;
    listComplete = true;
    pl::NotificationCenter::defaultCenter().post(kLoadFoundItemsDidTerminateNotification, objectId(),
                                                 {{found_items_keys::object, objectId()}});
    emit listReadyForBaskets();
    emit listCreated();
}

QVSVSearchedAperture QVSVFoundItemsController::searchedAperture() const
{
    std::lock_guard guard(lock);
    return searchedAperture_.value_or(QVSVSearchedAperture{});
}

void QVSVFoundItemsController::learnSearchedAperture()
{
    {
        std::lock_guard guard(lock);
        if (searchedAperture_)
            return;
    }
    const bool aperture = std::any_of(locsArray.cbegin(), locsArray.cend(), [](const QVariant& location) {
        return location.toMap().value(location_keys::isAperture).toBool();
    });
    if (!aperture)
        return;
    // The application folders and the library's files are read on a thread of their own, never the
    // window's: this thread waits for it while the list stands, and one stuck on its volume is let go
    // with the list, never joined.
    struct Reading {
        std::mutex lock;
        std::condition_variable done;
        std::optional<QVSVSearchedAperture> read;
    };
    auto reading = std::make_shared<Reading>();
    std::thread([reading] {
        const QVApertureSupport& support = QVApertureSupport::sharedControl();
        QVSVSearchedAperture read{support.apertureAppPath(), int(support.apertureVersionWithPath(QString()))};
        std::lock_guard guard(reading->lock);
        reading->read = std::move(read);
        reading->done.notify_all();
    }).detach();
    std::unique_lock wait(reading->lock);
    while (!reading->read && !stopCreation.load())
        reading->done.wait_for(wait, std::chrono::milliseconds(50));
    if (!reading->read)
        return;
    std::lock_guard guard(lock);
    searchedAperture_ = std::move(reading->read);
}

// ---- lists ----

static QVSVCurrentListPtr makeCurrentList(QVSVFoundItemList items)
{
    auto made = std::make_shared<QVSVCurrentList>();
    made->shades.reserve(items.size());
    uint8_t shade = 2;
    int32_t previous = 0;
    for (const QVSVFoundItemPtr& item : items) {
        const int32_t group = item->groupCount();
        if (group != previous) {
            shade = shade == 2 ? 1 : 2;
            previous = group;
        }
        made->shades.push_back(shade);
    }
    made->items = std::move(items);
    return made;
}

void QVSVFoundItemsController::setCurrentList(QVSVFoundItemList list)
{
    QVSVCurrentListPtr made = makeCurrentList(std::move(list));
    {
        std::lock_guard guard(lock);
        current_.swap(made);
        ++listGeneration;
    }
    made.reset();  // the list it replaced, outside the lock
    emit currentListChanged();
}

bool QVSVFoundItemsController::replaceCurrentListIfUnchanged(QVSVFoundItemList list, uint64_t generation)
{
    QVSVCurrentListPtr made = makeCurrentList(std::move(list));
    {
        std::lock_guard guard(lock);
        if (listGeneration != generation)
            return false;
        current_.swap(made);
        ++listGeneration;
    }
    made.reset();
    emit currentListChanged();
    return true;
}

void QVSVFoundItemsController::checkChanged()
{
    if (!isChanged.load())
        return;
    int count = 0;
    {
        std::lock_guard guard(lock);
        auto kept = std::make_shared<QVSVFoundItemList>();
        kept->reserve(allItems_->size());
        for (const QVSVFoundItemPtr& item : *allItems_) {
            if (!item->isRemoved())
                kept->push_back(item);
        }
        allItems_ = std::move(kept);
        isChanged = false;
        count = int(allItems_->size());
    }
    if (basketColumn)
        basketColumn->changeAllBasketIcon(count);
}

void QVSVFoundItemsController::displayCurrentList(int basketIndex)
{
    checkChanged();
    if (basketIndex == 0 || !basketColumn) {
        setCurrentList(allItems());
    } else if (basketColumn->isBasketLabelAtIndex(basketIndex)) {
        setCurrentList(itemsForLabel(int16_t(basketColumn->labelIDAtIndex(basketIndex))));
    } else if (basketColumn->isBasketManualAtIndex(basketIndex)) {
        setCurrentList(basketColumn->manualItemsAtIndex(basketIndex));
    } else if (basketColumn->isBasketSmartAtIndex(basketIndex)) {
        setCurrentList(basketColumn->smartItemsAtIndex(basketIndex));
    }
    isChanged = false;
}

void QVSVFoundItemsController::basketDidChange(std::function<void(const QVSVFoundItemList&)> shown)
{
    {
        // A change asked for while one is shown is taken by that job before it ends. What is to run
        // after a change is kept until a job takes it.
        std::lock_guard guard(displayLock);
        if (shown)
            afterShown = std::move(shown);
        if (displayRunning) {
            displayAgain = true;
            return;
        }
        displayRunning = true;
        displayAgain = false;
    }
    if (displayThread.joinable())
        displayThread.join();  // it has ended: it let go of displayRunning last
    if (delegate_) {
        delegate_->setCanSelect(false);
        delegate_->setJobDidTerminated(false);
    }
    setCurrentList({});
    if (basketColumn)
        basketColumn->jobForDisplayingDidStart();
    // The list of a basket is made and sorted on the list's worker: a million items take most of a second.
    displayThread = std::thread([this] { showNewBasketContent(); });
}

void QVSVFoundItemsController::showNewBasketContent()
{
    for (;;) {
        std::function<void(const QVSVFoundItemList&)> shown;
        {
            std::lock_guard guard(displayLock);
            shown = std::exchange(afterShown, {});
            displayAgain = false;
        }
        if (delegate_)
            delegate_->startToDisplayData();
        displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
        if (delegate_)
            delegate_->updateList();
        if (shown)
            shown(items());
        std::lock_guard guard(displayLock);
        if (!displayAgain || mainWaits_.isClosed())
            break;
    }
    if (delegate_) {
        delegate_->restoreHeaderListIfNeeded();
        delegate_->setJobDidTerminated(true);
        delegate_->setCanSelect(true);
        delegate_->endToDisplayData();
    }
    bool again = false;
    {
        std::lock_guard guard(displayLock);
        displayRunning = false;
        again = displayAgain && !mainWaits_.isClosed();
    }
    // A change asked for while the list was given back is shown by a job of its own.
    if (again)
        QMetaObject::invokeMethod(this, [this] { basketDidChange(); }, Qt::QueuedConnection);
    // Last: the column shows a basket chosen meanwhile once this ends.
    if (basketColumn)
        basketColumn->jobForDisplayingDidEnd();
}

void QVSVFoundItemsController::joinDisplayJob()
{
    if (displayThread.joinable())
        displayThread.join();
}

bool QVSVFoundItemsController::isDisplaying() const
{
    std::lock_guard guard(displayLock);
    return displayRunning;
}

int QVSVFoundItemsController::numberOfItems() const
{
    std::lock_guard guard(lock);
    return int(current_->items.size());
}

QVSVFoundItemPtr QVSVFoundItemsController::childAtIndex(int row) const
{
    {
        std::lock_guard guard(lock);
        if (row >= 0 && size_t(row) < current_->items.size())
            return current_->items[size_t(row)];
    }
    return std::make_shared<QVSVFoundItem>();
}

int QVSVFoundItemsController::foldersCount() const
{
    std::lock_guard guard(lock);
    return int(std::count_if(allItems_->begin(), allItems_->end(), [](const QVSVFoundItemPtr& item) {
        return item->isPlainFolder() && !item->isRemoved();
    }));
}

int QVSVFoundItemsController::numberOfAllItems() const
{
    std::lock_guard guard(lock);
    return int(allItems_->size());
}

QVSVFoundItemList QVSVFoundItemsController::allItems() const
{
    std::lock_guard guard(lock);
    return *allItems_;
}

std::shared_ptr<const QVSVFoundItemList> QVSVFoundItemsController::sharedAllItems() const
{
    std::lock_guard guard(lock);
    return allItems_;
}

QVSVFoundItemList QVSVFoundItemsController::items() const
{
    std::lock_guard guard(lock);
    return current_->items;
}

QVSVCurrentListPtr QVSVFoundItemsController::currentList() const
{
    std::lock_guard guard(lock);
    return current_;
}

QVSVFoundItemPtr QVSVFoundItemsController::itemWithId(QVSVFoundItemId id) const
{
    std::lock_guard guard(lock);
    // Ids grow with the creation order and purges keep that order: a binary search finds the item.
    auto found = std::lower_bound(allItems_->begin(), allItems_->end(), id,
                                  [](const QVSVFoundItemPtr& item, QVSVFoundItemId wanted) { return item->id() < wanted; });
    if (found != allItems_->end() && (*found)->id() == id)
        return *found;
    return nullptr;
}

QVSVFoundItemList QVSVFoundItemsController::itemsForLabel(int16_t label) const
{
    QVSVFoundItemList result;
    for (const QVSVFoundItemPtr& item : allItems()) {
        if (item->sorvaneLabel() == label)
            result.push_back(item);
    }
    return result;
}

int QVSVFoundItemsController::groupCountWithArray(const QVSVFoundItemList& items)
{
    std::vector<int32_t> groups;
    groups.reserve(items.size());
    for (const QVSVFoundItemPtr& item : items)
        groups.push_back(item->groupCount());
    std::sort(groups.begin(), groups.end());
    int count = 0;
    int32_t highest = 0;
    for (int32_t group : groups) {
        if (group > highest) {
            highest = group;
            ++count;
        }
    }
    return count;
}

std::vector<uint8_t> QVSVFoundItemsController::groupShades() const
{
    return currentList()->shades;
}

QVariantList QVSVFoundItemsController::updateGroupInfoArrayWithObject(const QVariant& object)
{
    QVariantList shades;
    for (uint8_t shade : groupShades())
        shades.append(QVariant::fromValue<short>(shade));
    pl::NotificationCenter::defaultCenter().post(kUpdateGroupInfoArrayNotification, object,
                                                 {{found_items_keys::groupInfoArray, shades}});
    return shades;
}

// ---- removal ----

int QVSVFoundItemsController::addRemovalHook(RemovalHook hook)
{
    std::lock_guard guard(lock);
    removalHooks.emplace_back(++lastHookId, std::move(hook));
    return lastHookId;
}

void QVSVFoundItemsController::removeRemovalHook(int hookId)
{
    std::lock_guard guard(lock);
    removalHooks.erase(std::remove_if(removalHooks.begin(), removalHooks.end(),
                                      [hookId](const auto& entry) { return entry.first == hookId; }),
                       removalHooks.end());
}

static void addMail(const QVariantMap& record, QVariantMap& mails)
{
    const QString account = record.value(kAccountNameKey).toString();
    const QString mailbox = record.value(kMailboxNameKey).toString();
    const QString mailId = record.value(kMailIdKey).toString();
    QVariantMap boxes = mails.value(account).toMap();
    QVariantMap box = boxes.value(mailbox).toMap();
    const QString ids = box.value(QVSVApplescript::kMailsKey).toString();
    box.insert(QVSVApplescript::kMailsKey, ids.isEmpty() && !box.contains(QVSVApplescript::kMailsKey)
                                               ? mailId
                                               : ids + QLatin1Char('\n') + mailId);
    boxes.insert(mailbox, box);
    mails.insert(account, boxes);
}

bool QVSVFoundItemsController::removeFromList(const QVSVFoundItemList& items, bool isTrashed)
{
    toRemoveCount_ = int(items.size());
    alreadyRemoved_ = 0;
    jobIsAborted_ = false;
    QVariantMap mails;
    bool hasMails = false;
    QString iPhotoIds, iTunesIds, iPodIds;
    bool hasiPhoto = false, hasiTunes = false, hasiPod = false;
    QVSVFoundItemList removed;
    removed.reserve(items.size());
    // The baskets are told in slices: each basket takes a slice's items out of its list in one pass.
    std::unordered_map<QVSVItemBasket*, std::vector<QVSVFoundItem*>> leavingBaskets;
    size_t toldUpTo = 0;
    auto tellBaskets = [&] {
        for (auto& [basket, leaving] : leavingBaskets)
            basket->removeFoundItems(leaving, isTrashed);
        leavingBaskets.clear();
        if (basketColumn && toldUpTo < removed.size())
            basketColumn->itemsWillRemove(QVSVFoundItemList(removed.begin() + ptrdiff_t(toldUpTo), removed.end()),
                                          isTrashed);
        toldUpTo = removed.size();
    };
    for (const QVSVFoundItemPtr& item : items) {
        if (!item)
            continue;
        for (QVSVItemBasket* basket : item->baskets())
            leavingBaskets[basket].push_back(item.get());
        item->itemWillRemoveWithFlag();
        isChanged = true;
        ++alreadyRemoved_;
        removed.push_back(item);
        if (isTrashed) {
            const QString line = item->trackID().toString() + QLatin1Char('\n');
            if (item->isMailItem()) {
                addMail(item->mailDict(), mails);
                hasMails = true;
            } else if (item->isPhotoItem()) {
                iPhotoIds += line;
                hasiPhoto = true;
            } else if (item->isSyncSong()) {
                if (item->isiTunesTrackID()) {
                    iTunesIds += line;
                    hasiTunes = true;
                } else {
                    iPodIds += line;
                    hasiPod = true;
                }
            }
        }
        if (removed.size() - toldUpTo >= kRemovalSlice)
            tellBaskets();
        if (jobIsAborted_.load())
            break;
    }
    tellBaskets();
    std::vector<RemovalHook> hooks;
    {
        std::lock_guard guard(lock);
        for (const auto& entry : removalHooks)
            hooks.push_back(entry.second);
    }
    for (const RemovalHook& hook : hooks)
        hook(removed, isTrashed);
    if (windowWillClose_ || mainWaits_.isClosed())
        return false;
    if (basketColumn)
        basketColumn->evaluateSmartBasketsAgain();

    if (delegate_)
        runOnMainAndWait([this] { delegate_->deselectAll(); });
    displayCurrentList(basketColumn ? basketColumn->currSelected() : 0);
    // The list sorts on this thread and shows the result on the main thread, waiting for it.
    if (delegate_)
        delegate_->updateList();
    if (mainWaits_.isClosed())
        return false;  // the list goes

    if (hasiTunes || hasiPod || hasiPhoto) {
        const QString word = pl::localizedString(hasiTunes || hasiPod ? kiTunesWordKey : kiPhotoWordKey);
        pl::performOnMainThread([word] {
            QVSVErrorDelegate::sharedControl().showInformationalPanelWithView(
                kDoNotCloseAppKey, kDoNotCloseAppMessKey, {word, word, word}, kShowAppSupportMessPref);
        });
    }
    QVSVApplescript scripts;
    if (hasMails)
        scripts.notifyMailDeletion(mails);
    if (hasiPhoto)
        scripts.notifyiPhotoDeletion(iPhotoIds);
    if (hasiTunes)
        scripts.notifyDeletion(iTunesIds, true);
    if (hasiPod)
        scripts.notifyDeletion(iPodIds, false);
    // Queued on the controller: dropped when the list has gone meanwhile.
    if (basketColumn)
        QMetaObject::invokeMethod(this, [column = basketColumn] { column->updateAllNeededBaskets(); }, Qt::QueuedConnection);
    return hasiPhoto;
}

void QVSVFoundItemsController::windowWillClose()
{
    jobIsAborted_ = true;
    stopCreation = true;
    windowWillClose_ = ApplicationTerminatedNow();
    if (!windowWillClose_) {
        for (const QVSVFoundItemPtr& item : allItems())
            item->itemWillRemoveWithFlag();
    }
}

void QVSVFoundItemsController::setSearchCriteriaString(const QString& text)
{
    if (basketColumn)
        basketColumn->setCriteriaDescription(text, 0);
}

void QVSVFoundItemsController::setSearchCriteriaStringInfos(const QVariant& infos)
{
    if (basketColumn)
        basketColumn->setCriteriaDescriptionInfos(infos);
}

// ---- sorting ----

void QVSVFoundItemsController::sortDataUsingDescriptors(const QVSVSortDescriptors& descriptors)
{
    if (descriptors.empty())
        return;
    QVariantMap flags;
    for (const QVSVSortDescriptor& descriptor : descriptors)
        flags.insert(descriptor.key, descriptor.ascending);
    SetAscendingDict(flags);
    const QString firstKey = descriptors.front().key;
    if (firstKey == QLatin1String("Duration") || firstKey == QLatin1String("Bit_Rate"))
        songHeadersInfoWithArray();
    if (firstKey == QLatin1String("SorvaneLabel") && !result_prefs::boolValue(result_prefs::showSorvaneLabel, true))
        return;

    sortIsTerminated_ = false;
    QVSVCurrentListPtr current;
    uint64_t generation = 0;
    {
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
    if (byGroupAlone || (descriptors.size() == 1 && columns.front().wholeNumberKeys(keys))) {
        // Equal keys keep their order, as in the stable sort below: the place breaks the tie.
        std::vector<std::pair<int64_t, uint32_t>> keyed(count);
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

int QVSVFoundItemsController::searchItemFromSearchFieldWithString(const QString& string, const QString& baskteTitle)
{
    const QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, QVariant()).toMap();
    const bool makeBasket = option.value(result_prefs::createSearchBasket, false).toBool();
    const int choice = option.value(result_prefs::searchFoundItemsChoice, 1).toInt();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto matches = [&](const QString& name) {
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
    {
        std::lock_guard guard(lock);
        const QVSVFoundItemList& items = current_->items;
        for (size_t row = 0; row < items.size(); ++row) {
            if (!matches(items[row]->name()))
                continue;
            if (!makeBasket)
                return int(row);
            found.push_back(items[row]);
        }
    }
    if (found.empty()) {
        pl::beep();
        if (delegate_)
            delegate_->installInfoTimer(kNoItemsFoundKey);
        return -1;
    }
    if (basketColumn)
        basketColumn->newSearchBasketWithDict(baskteTitle, found);
    return -1;
}

// ---- library items ----

static QVSVFoundItemList libraryItems(const QVSVFoundItemList& all, const std::function<bool(const QVSVFoundItem&)>& keep)
{
    QVSVFoundItemList kept;
    for (const QVSVFoundItemPtr& item : all) {
        if (keep(*item))
            kept.push_back(item);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) {
        return a->name().compare(b->name()) < 0;
    });
    return kept;
}

void QVSVFoundItemsController::beginAppSuppRefresh()
{
    std::lock_guard guard(appSuppLock);
    appSuppAnswer.reset();
}

std::optional<QVariantMap> QVSVFoundItemsController::waitForAppSuppDictCriteria(const std::function<bool()>& cancelled)
{
    std::unique_lock guard(appSuppLock);
    while (!appSuppAnswer) {
        if (cancelled && cancelled())
            return std::nullopt;
        appSuppAnswered.wait_for(guard, std::chrono::milliseconds(50));
    }
    std::optional<QVariantMap> answer = std::move(appSuppAnswer);
    appSuppAnswer.reset();
    return answer;
}

void QVSVFoundItemsController::updateAppSuppDictCriteria(const QVariantMap& criteria)
{
    {
        std::lock_guard guard(appSuppLock);
        appSuppAnswer = criteria;
    }
    appSuppAnswered.notify_all();
}

QVSVFoundItemList QVSVFoundItemsController::iTunesItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isSyncSong() && item.isiTunesTrackID(); });
}

QVSVFoundItemList QVSVFoundItemsController::iPodItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isSyncSong() && !item.isiTunesTrackID(); });
}

QVSVFoundItemList QVSVFoundItemsController::iPhotoItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isPhotoItem(); });
}

QVSVFoundItemList QVSVFoundItemsController::apertureItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isApertureItem(); });
}

QVSVFoundItemList QVSVFoundItemsController::mailItems() const
{
    return libraryItems(allItems(), [](const QVSVFoundItem& item) { return item.isMailItem(); });
}

void QVSVFoundItemsController::createPlaylistWithName(const QString& name)
{
    QVSVApplescript scripts;
    const QVSVFoundItemList all = allItems();
    if (isiPhoto_) {
        QString ids;
        for (const QVSVFoundItemPtr& item : all) {
            if (item->isPhotoItem())
                ids += item->trackID().toString() + QLatin1Char('\n');
        }
        if (!ids.isEmpty())
            scripts.createiPhotoAlbum(ids, name);
        return;
    }
    QString iTunesIds, iPodIds;
    for (const QVSVFoundItemPtr& item : all) {
        if (!item->isSyncSong())
            continue;
        (item->isiTunesTrackID() ? iTunesIds : iPodIds) += item->trackID().toString() + QLatin1Char('\n');
    }
    if (!iTunesIds.isEmpty())
        scripts.createPlaylist(iTunesIds, true, name);
    if (!iPodIds.isEmpty())
        scripts.createPlaylist(iPodIds, false, name);
}

bool QVSVFoundItemsController::markApertureItems(const QVSVFoundItemList& items, bool trash, bool* masterImage)
{
    const QString key = trash ? (isMasterImages_ ? QStringLiteral("Duplicate_Master_to_trash")
                                                 : QStringLiteral("Duplicate_Version_to_trash"))
                              : (isMasterImages_ ? QStringLiteral("Duplicate_Master_to_move")
                                                 : QStringLiteral("Duplicate_Version_to_move"));
    jobIsAborted_ = false;
    QString ids;
    for (const QVSVFoundItemPtr& item : items) {
        if (jobIsAborted_.load())
            break;
        ids += item->trackID().toString() + QLatin1Char('\n');
    }
    if (masterImage)
        *masterImage = isMasterImages_;
    if (jobIsAborted_.load())
        return false;
    const bool done = QVSVApplescript().markApertureItems(ids, pl::localizedString(key, kApertureTable));
    if (done)
        removeFromList(items, false);
    return done;
}

void QVSVFoundItemsController::showDeads(const QVariantList& deadRecords)
{
    showDeadRecordsPanel(deadRecords, isiPhoto_);
}

void QVSVFoundItemsController::showDeadRecordsPanel(const QVariantList& deadRecords, bool isiPhoto)
{
    if (deadRecordsHandler())
        deadRecordsHandler()(deadRecords, isiPhoto);
    else
        pl::systemLog(QStringLiteral("%1 dead library records found; no panel to show them").arg(deadRecords.size()));
}

void QVSVFoundItemsController::setDeadRecordsHandler(DeadRecordsHandler handler)
{
    deadRecordsHandler() = std::move(handler);
}

// ---- grouping by location ----

namespace {
struct LocationRecord {
    std::vector<ino_t> ancestors;
    bool inside = false;
    ino_t nodeID = 0;
    dev_t volume = 0;
    bool isPlainFolder = false;
    size_t index = 0;
};

// The folders above a native path up to the root, as (inode) of each parent; false when a level
// cannot be read.
bool ancestorsOf(const QByteArray& nativePath, dev_t device, std::vector<ino_t>* ancestors)
{
    QByteArray at = nativePath;
    while (true) {
        const qsizetype slash = at.lastIndexOf('/');
        if (slash < 0)
            return true;
        at = slash == 0 ? QByteArray("/") : at.left(slash);
        struct stat info {};
        if (::lstat(at.constData(), &info) != 0) {
            pl::systemLog(QStringLiteral("groupItemsByLocation->FSGetCatalogInfo error: %1").arg(-errno));
            return false;
        }
        if (info.st_dev != device)
            return true;  // above the item's file system nothing can be a chosen folder of the same volume
        ancestors->push_back(info.st_ino);
        if (at == "/")
            return true;
    }
}
}  // namespace

std::vector<size_t> groupCandidatesByLocation(const std::vector<QVSVLocationCandidate>& candidates,
                                              QVSVLocationGroupingDelegate* delegate)
{
    const QString firstText = delegate ? delegate->infoText() : QString();
    if (delegate)
        delegate->updateFieldInfoWithString(
            QStringLiteral("%1 %2").arg(firstText, pl::localizedString(kGatheringDataKey)));
    std::vector<LocationRecord> records;  // newest last; read back to front
    int folders = 0;
    int looked = 0;
    for (size_t index = 0; index < candidates.size(); ++index) {
        const QVSVLocationCandidate& candidate = candidates[index];
        if (delegate && delegate->wasStopped())
            break;
        if (delegate)
            delegate->setAlreadyCheckedCount(++looked);
        struct stat info {};
        if (!candidate.isKnown || ::lstat(candidate.nativePath.constData(), &info) != 0)
            continue;
        LocationRecord record;
        record.nodeID = info.st_ino;
        record.volume = info.st_dev;
        record.isPlainFolder = candidate.isPlainFolder;
        record.index = index;
        if (!ancestorsOf(candidate.nativePath, info.st_dev, &record.ancestors))
            record.ancestors.clear();
        if (record.isPlainFolder)
            ++folders;
        records.push_back(std::move(record));
    }
    if (!records.empty()) {
        if (delegate)
            delegate->updateFieldInfoWithString(QStringLiteral("%1 %2").arg(firstText, pl::localizedString(kComparingKey)));
        if (folders > 0) {
            if (delegate)
                delegate->setAlreadyCheckedCount(0);
            int counted = 0;
            for (auto a = records.rbegin(); a != records.rend(); ++a) {
                if (delegate && delegate->wasStopped())
                    break;
                if (delegate)
                    delegate->setAlreadyCheckedCount(++counted);
                if (!a->isPlainFolder)
                    continue;
                for (LocationRecord& b : records) {
                    if (&b == &*a || b.inside || b.volume != a->volume || b.nodeID == a->nodeID)
                        continue;
                    if (std::find(b.ancestors.begin(), b.ancestors.end(), a->nodeID) != b.ancestors.end())
                        b.inside = true;
                }
            }
        }
    }
    std::vector<size_t> answer;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!record->inside)
            answer.push_back(record->index);
    }
    return answer;
}

QVSVFoundItemList QVSVFoundItemsController::groupItemsByLocation(const QVSVFoundItemList& items,
                                                                QVSVLocationGroupingDelegate* delegate)
{
    if (!allPathsAreGot) {
        for (const QVSVFoundItemPtr& item : allItems())
            item->path();
        allPathsAreGot = true;
    }
    std::vector<QVSVLocationCandidate> candidates;
    candidates.reserve(items.size());
    for (const QVSVFoundItemPtr& item : items)
        candidates.push_back({item->storedRef().nativePath.toByteArray(), item->isPlainFolder(), item->ref() != nullptr});
    QVSVFoundItemList answer;
    for (const size_t index : groupCandidatesByLocation(candidates, delegate))
        answer.push_back(items[index]);
    return answer;
}
