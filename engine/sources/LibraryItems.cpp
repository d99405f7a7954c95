// What the library sources share: the road from a record to an item, the missing files and dead records,
// the identifier trees, and the wait of a source for its workers.
#include "engine/search/QVSVSearchController.h"

#include "core/ui_text/UserQuestions.h"
#include "engine/tests/QVSVComparisonName.h"
#include "platform/mainthread.h"
#include "platform/strings.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kMemFullErr = -48;
constexpr quint32 kItemFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoVolume
                                | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;
const QString kYesTextKey = QStringLiteral("yes");
const QString kNoTextKey = QStringLiteral("no");
const QString kYesButtonKey = QStringLiteral("Yes");
const QString kNoButtonKey = QStringLiteral("No");

void fillFirstPlaceholder(QString& text, const QString& value)
{
    const qsizetype at = text.indexOf(QStringLiteral("%@"));
    if (at >= 0)
        text.replace(at, 2, value);  // once: the inserted text is never scanned again
}

}  // namespace

void QVSVSearchController::askToContinueWithDictionary(const QVariantMap& question)
{
    namespace k = library_question_keys;
    UserQuestions& alerts = UserQuestions::shared();
    const QString title = question.value(k::string).toString();
    if (question.value(k::isAskWithView).toBool()) {
        QString message = pl::localizedString(question.value(k::message).toString(), kErrorsStringsTable);
        message = ReplaceSorvaneName(message);
        fillFirstPlaceholder(message, question.value(k::app).toString());
        const int answer = alerts.askToTheUserWithView(title, message, {}, pl::localizedString(kYesTextKey),
                                                       pl::localizedString(kNoTextKey), QString(),
                                                       kAskReportMissingFilesPreference);
        if (answer == 1) {
            std::lock_guard<std::recursive_mutex> lock(deadItemsLock);  // workers read it under this lock
            criteria.setIsDead(true);
        }
        return;
    }
    const int answer = alerts.askToTheUser(title, question.value(k::message).toString(), {}, kYesButtonKey,
                                           kNoButtonKey, QString());
    if (answer == 0 && delegate)
        delegate->stopAction();
}

void QVSVSearchController::updatecountsForOnlyDeads()
{
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        ++itemsToCheck;
        setItemsToCheckProgress(itemsToCheck);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        ++checkedFilesCount;
        setItemsCheckedProgress(checkedFilesCount);
    }
    setItemsFoundProgress(itemsFoundCount);
}

// ---- the identifier trees ----

namespace {

// Inserting the middle of each range before its halves makes the insertion tree balanced, whatever
// order the identifiers came in.
void insertMiddlesFirst(const std::vector<IdsTree*>& sorted, size_t first, size_t last, IdsTree** root)
{
    if (first >= last)
        return;
    const size_t middle = first + (last - first) / 2;
    QVSVSearchController::addNodeIdToTree(sorted[middle], root);
    insertMiddlesFirst(sorted, first, middle, root);
    insertMiddlesFirst(sorted, middle + 1, last, root);
}

}  // namespace

IdsTree* QVSVSearchController::idListTreeWithArray(const QVariantList& containers, int16_t* sorvaneLabel)
{
    // Playlists list their tracks in identifier order more often than not, which made a tree built by
    // insertion a list and every lookup a walk of it: the tree is built balanced from the sorted nodes.
    std::vector<IdsTree*> nodes;
    const bool several = containers.size() > 1;
    for (const QVariant& container : containers) {
        const QVariantList children = container.toMap().value(kContainerChildKey).toList();
        if (several && *sorvaneLabel == -1)
            *sorvaneLabel = 0;
        for (const QVariant& child : children) {
            auto* node = new (std::nothrow) IdsTree;
            if (!node)
                continue;
            node->identifier = child.toInt();
            node->label = *sorvaneLabel;
            nodes.push_back(node);
        }
        if (several)
            *sorvaneLabel = int16_t(*sorvaneLabel + 1);
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const IdsTree* a, const IdsTree* b) { return a->identifier < b->identifier; });
    // Of one identifier in several containers, the first listed gives the label.
    std::vector<IdsTree*> unique;
    unique.reserve(nodes.size());
    for (IdsTree* node : nodes) {
        if (!unique.empty() && unique.back()->identifier == node->identifier)
            delete node;
        else
            unique.push_back(node);
    }
    IdsTree* root = nullptr;
    insertMiddlesFirst(unique, 0, unique.size(), &root);
    return root;
}

void QVSVSearchController::addNodeIdToTree(IdsTree* node, IdsTree** tree)
{
    // A loop, not a recursion: a tree built by insertion may be as deep as it is large.
    IdsTree** place = tree;
    while (*place)
        place = node->identifier < (*place)->identifier ? &(*place)->left : &(*place)->right;
    *place = node;
}

void QVSVSearchController::freeIDsTreeNodes(IdsTree* root)
{
    deleteBinaryTree(root);
}

int itemId(IdsTree* root, int32_t identifier, int16_t* label)
{
    for (IdsTree* node = root; node;) {
        if (identifier == node->identifier) {
            *label = node->label;
            return 1;
        }
        node = identifier < node->identifier ? node->left : node->right;
    }
    return 0;
}

int32_t QVSVSearchController::idAlreadyExist(uint64_t identifier, uint64_t volume)
{
    std::lock_guard<std::recursive_mutex> lock(nodeIdLock);
    try {
        return foundFileIDs.emplace(volume, identifier).second ? 0 : kMemFullErr;
    } catch (const std::bad_alloc&) {
        return kMemFullErr;
    }
}

// ---- from a record to an item ----

bool QVSVSearchController::processLibraryRecordRef(const pl::FSRef& ref, int16_t sourceLabel, int16_t recordLabel,
                                                   bool excluding, std::recursive_mutex* exclusionLock,
                                                   SongInfo* songInfo, AppSuppInfo* appSuppInfo)
{
    auto dropLibraryData = [&] {
        delete songInfo;
        delete appSuppInfo;
    };
    if (searchIsStopped()) {
        dropLibraryData();
        return false;
    }
    pl::CatalogInfo info;
    if (!ref.valid || pl::getCatalogInfo(ref, kItemFields, &info) != pl::kNoErr) {
        dropLibraryData();
        return true;
    }
    const QString name = QFileInfo(ref.path()).fileName();
    if (excluding) {
        dropLibraryData();
        auto* node = new (std::nothrow) FSRefTree;
        if (!node)
            return true;
        node->ref = ref;
        node->name = name;
        if (exclusionLock) {
            std::lock_guard<std::recursive_mutex> lock(*exclusionLock);
            addNodeAppRefToTree(node, &appRefsTree);
        } else {
            addNodeAppRefToTree(node, &appRefsTree);
        }
        return true;
    }
    const int16_t label = recordLabel != -2 ? recordLabel : sourceLabel;
    SearchItemInfo item;
    item.ref = ref;
    if (!setCurrVariables(&item, info, label)) {
        dropLibraryData();
        return true;
    }
    item.originalName = name;
    item.setSongInfo(songInfo);
    item.setAppSuppInfo(appSuppInfo);
    processFileItem(std::move(item));
    return true;
}

void QVSVSearchController::addMissingRecord(const QVariantMap& deadRecord, const QString& app)
{
    namespace k = library_question_keys;
    bool ask = false;
    {
        std::lock_guard<std::recursive_mutex> lock(deadItemsLock);
        if (!criteria.isDeads && !alreadyAskedForDead.exchange(true))
            ask = true;  // set before asking, so that a second worker does not ask again
    }
    if (ask) {
        const QVariantMap question{{k::string, kMissingFilesDetectedKey},
                                   {k::message, kMissingFilesDetectedMessageKey},
                                   {k::isAskWithView, true},
                                   {k::app, app}};
        pl::performOnMainThreadAndWait([this, question] { askToContinueWithDictionary(question); });
    }
    {
        std::lock_guard<std::recursive_mutex> lock(deadItemsLock);
        if (criteria.isDeads)
            deadItems.append(deadRecord);
    }
    if (criteria.isOnlyDead) {
        {
            std::lock_guard<std::recursive_mutex> lock(progressLock);
            ++itemsFoundCount;
        }
        updatecountsForOnlyDeads();
    }
}

QVariantList QVSVSearchController::deadRecords() const
{
    std::lock_guard<std::recursive_mutex> lock(deadItemsLock);
    return deadItems;
}

void QVSVSearchController::waitForWorkers(const std::function<bool()>& working, bool excluding)
{
    // The workers queue items for the second pass; the search thread takes them in meanwhile. Between
    // turns it sleeps briefly instead of spinning, so the workers get the processor.
    while (working()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
            dispatcher->processEvents(QEventLoop::AllEvents);
        if (!excluding)
            secondTestProcess();
        if (!working())
            break;
        std::unique_lock lock(notificationLock);
        wakeCondition.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (!excluding)
        secondTestProcess();
}
