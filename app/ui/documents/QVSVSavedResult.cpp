#include "app/ui/documents/QVSVSavedResult.h"

#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketColumnRecords.h"
#include "core/state/BoundedWait.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalogpool.h"
#include "platform/fileref.h"
#include "platform/handles.h"
#include "platform/notify.h"
#include "platform/outsidefile.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/checkedfilewriter.h"
#include "platform/system.h"
#include "results/QVSVFoundItemEntry.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>

namespace {

const QString kSavePromptKey = QStringLiteral("save_result_prompt");
const QString kSavingResultKey = QStringLiteral("saving_result");
const QString kReadingResultKey = QStringLiteral("reading_result");
const QString kSavingBasketsKey = QStringLiteral("saving_baskets");
const QString kSavingWindowKey = QStringLiteral("saving_window");
const QString kSavingFileKey = QStringLiteral("saving_file");
const QString kRestoringBasketsKey = QStringLiteral("restoring_baskets");
const QString kIncompleteKey = QStringLiteral("Incomplete");
const QString kNotFoundSingularKey = QStringLiteral("savedItemsNotFoundSing");
const QString kNotFoundPluralKey = QStringLiteral("savedItemsNotFoundPlur");
const QString kNotFoundMessageKey = QStringLiteral("savedItemsNotFoundMess");
const QString kRestoredInfoKey = QStringLiteral("restoredSavedItemsInfo");
const QString kFoldersNotHeldSingularKey = QStringLiteral("savedFolderNotAsFoundSing");
const QString kFoldersNotHeldPluralKey = QStringLiteral("savedFoldersNotAsFoundPlur");
const QString kFoldersNotHeldSingularMessageKey = QStringLiteral("savedFolderNotAsFoundSingMess");
const QString kFoldersNotHeldPluralMessageKey = QStringLiteral("savedFoldersNotAsFoundPlurMess");
const QString kShowSavedInfoPreference = QStringLiteral("Show Saved Info");
const QString kNotWrittenKey = QStringLiteral("savedResultNotWritten");
const QString kNotWrittenMessageKey = QStringLiteral("savedResultNotWrittenMess");
const QString kNotWrittenFullMessageKey = QStringLiteral("savedResultNotWrittenFullMess");
const QString kNothingToSaveKey = QStringLiteral("savedResultNothingToSave");
const QString kNothingToSaveMessageKey = QStringLiteral("savedResultNothingToSaveMess");
const QString kLeftOutKey = QStringLiteral("savedResultItemsLeftOut");
const QString kLeftOutMessageKey = QStringLiteral("savedResultItemsLeftOutMess");
const QString kDamagedKey = QStringLiteral("savedResultDamaged");
const QString kDamagedMessageKey = QStringLiteral("savedResultDamagedMess");
const QString kNothingFoundKey = QStringLiteral("savedResultNothingFound");
const QString kNothingFoundMessageKey = QStringLiteral("savedResultNothingFoundMess");
const QString kDoNotBringToFrontKey = QStringLiteral("doNotBringToFront");
const QString kWindowNameKey = QStringLiteral("windowName");
const QString kStrategyBasketCriteriaKey = QStringLiteral("strategyBasketCriteria");

// Larger documents are refused before they are read: no saved result comes near it.
constexpr qint64 kLargestDocument = pl::kOutsideDocumentLimit;
constexpr int kBasketWaitMs = 50;

enum Step { kItems = 0, kBaskets = 1, kWindow = 2, kFile = 3, kRestoringBaskets = 4 };

QString countText(uint64_t count)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(double(count));
}

QString displayName(const QString& path)
{
    return pl::displayPath(QFileInfo(path).fileName());
}

}  // namespace

// What a worker shares with its object. The worker holds it and touches nothing else, so that one let go
// (stuck in the kernel on a volume that does not answer) may come back at any time, or never.
struct QVSVSavedResult::WorkerState {
    virtual ~WorkerState() = default;
    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    std::atomic<int> step{kItems};  // what the worker does now
    std::atomic<bool> done{false};  // the worker touches the state no more
};

struct QVSVSavedResult::SaveJob : WorkerState {
    QString path;
    QVSVFoundItemList items;
    saved_result::BasketsSettings basketsSettings;  // made whole on the worker: see manualBasketItems
    std::vector<QVSVFoundItemList> manualBasketItems;
    QVariantMap windowSettings;
    std::function<void()> beforeWrite;
    // Who decides the file's fate: the worker before it puts the file in place, or the window when it
    // lets the worker go. Whichever comes first wins, so a save let go never replaces the old file later.
    enum Commit { kUndecided, kCommitting, kLetGo };
    std::atomic<int> commit{kUndecided};
    // What it did.
    bool written = false;
    bool stopped = false;
    int saved = 0;
    int leftOut = 0;
    QString error;
    int errorNumber = 0;  // the errno behind error, 0 when none

    bool mayCommit()
    {
        int undecided = kUndecided;
        return commit.compare_exchange_strong(undecided, kCommitting) && !stop.load();
    }
};

struct QVSVSavedResult::RestoreRead : WorkerState {
    QString path;
    std::shared_ptr<QVSVSearchController> engine;
    std::optional<saved_result::SavedResult> file;
    std::optional<saved_result::ConvertedItems> items;
    bool stopped = false;
    QString error;

    ~RestoreRead() override
    {
        // A list nobody took over goes back to its engine.
        if (items && items->list && engine)
            saved_result::releaseResultList(items->list, *engine);
    }
};

// The manual baskets of a restored window: each saved alias is looked up, which looks at its file.
struct QVSVSavedResult::BasketsRestore : WorkerState {
    std::vector<basket_records::BasketContentRecord> records;
    QVSVFoundItemList items;
    std::vector<QVSVFoundItemList> found;
};

namespace {

QList<QVSVSavedResult*>& liveRestores()
{
    static QList<QVSVSavedResult*>& restores = *new QList<QVSVSavedResult*>;
    return restores;
}

}  // namespace

QVSVSavedResult::QVSVSavedResult(QObject* parent) : QObject(parent)
{
    liveRestores().append(this);
}

QVSVSavedResult::~QVSVSavedResult()
{
    liveRestores().removeOne(this);
    if (workerRuns()) {
        // Stuck on a volume that does not answer: it holds its own state and reports to nobody.
        stopWorker();
        worker.detach();
    }
    joinWorker();
    if (engineHandle != pl::kNoHandle)
        pl::HandleRegistry::shared().remove(engineHandle);
}

QVProgress& QVSVSavedResult::progress()
{
    if (!progress_)
        progress_ = std::make_unique<QVProgress>();
    return *progress_;
}

QVSVResultPanel* QVSVSavedResult::resultWindow() const
{
    return resultWindow_.data();
}

void QVSVSavedResult::joinWorker()
{
    // Only a worker that is done is ever joined: the rest of its run is its report.
    if (worker.joinable())
        worker.join();
}

void QVSVSavedResult::startWorker(std::shared_ptr<WorkerState> state, std::function<void()> work,
                                  std::function<void(QVSVSavedResult&)> done)
{
    joinWorker();
    running_ = state;
    const QPointer<QVSVSavedResult> self(this);
    worker = std::thread([self, state, work = std::move(work), done = std::move(done)] {
        work();
        state->done = true;
        // Told through the application: this object may be gone, or may have let this worker go.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, state, done] {
                if (self && self->running_ == state) {
                    self->running_.reset();
                    self->joinWorker();
                    if (self->stopGrace)
                        self->stopGrace->stop();
                    done(*self);
                }
            }, Qt::QueuedConnection);
    });
}

bool QVSVSavedResult::stopWasRequested() const
{
    return stopRequested || (progress_ && progress_->wasStopped());
}

void QVSVSavedResult::stopWorker()
{
    stopRequested = true;
    if (!running_)
        return;
    running_->stop = true;
    if (auto* save = dynamic_cast<SaveJob*>(running_.get())) {
        int undecided = SaveJob::kUndecided;
        save->commit.compare_exchange_strong(undecided, SaveJob::kLetGo);
    }
}

void QVSVSavedResult::basketsDidTerminated()
{
    if (QThread::currentThread() != thread()) {
        // Stop said from elsewhere (a test's hook on the worker): it is the window's to handle.
        QMetaObject::invokeMethod(this, &QVSVSavedResult::basketsDidTerminated, Qt::BlockingQueuedConnection);
        return;
    }
    // Stop: the step that runs ends at its next check; the end is reached once, from there.
    stopRequested = true;
    if (!workerRuns())
        return;
    stopWorker();
    if (!stopGrace) {
        stopGrace = new QTimer(this);
        stopGrace->setSingleShot(true);
        stopGrace->setInterval(kStopGraceMs);
        connect(stopGrace, &QTimer::timeout, this, &QVSVSavedResult::letGoOfStuckWorker);
    }
    if (!stopGrace->isActive())
        stopGrace->start();
}

bool QVSVSavedResult::workerRuns() const
{
    return running_ && !running_->done.load() && worker.joinable();
}

void QVSVSavedResult::letGoOfStuckWorker()
{
    if (!workerRuns())
        return;  // it ended meanwhile: its own end follows
    const bool restoringBaskets = dynamic_cast<BasketsRestore*>(running_.get()) != nullptr;
    stopWorker();
    if (auto* save = dynamic_cast<SaveJob*>(running_.get()); save && save->commit.load() == SaveJob::kCommitting)
        qWarning("A save of a result did not end after Stop while its file was put in place (a volume does not answer): it is left to the end of the process, and the file is either the old one or the new one whole");
    else
        qWarning("A save or reading of a saved result did not end after Stop (a volume does not answer): it is left to the end of the process");
    worker.detach();
    running_.reset();
    outcome_.stopped = true;
    if (restoringBaskets)
        restoreBasketsDidEnd({});  // the window keeps its saved baskets, the manual ones empty, as after a stop
    else
        finish();
}

void QVSVSavedResult::stopEveryJob()
{
    QList<QPointer<QVSVSavedResult>> running;
    for (QVSVSavedResult* job : std::as_const(liveRestores())) {
        if (job->workerRuns()) {
            job->stopWorker();
            running.append(job);
        }
    }
    if (running.isEmpty())
        return;
    const auto anyRuns = [&running] {
        for (const QPointer<QVSVSavedResult>& job : std::as_const(running))
            if (job && job->workerRuns())
                return true;
        return false;
    };
    turnEventLoopWhile(anyRuns, std::chrono::milliseconds(kStopGraceMs));
    for (const QPointer<QVSVSavedResult>& job : std::as_const(running))
        if (job)
            job->letGoOfStuckWorker();
}

// ---- progress ----

void QVSVSavedResult::intializeProgressView(bool isReading)
{
    working = true;
    finished = false;
    isReadingFile = isReading;
    panelAlreadyShown = false;
    showInfomationPanel = false;
    stepShown = kItems;
    jobIsTerminated = false;
    stopRequested = false;
    outcome_ = Outcome();
    progress().setWasStopped(false);
    startTime = QDateTime::currentMSecsSinceEpoch();
    if (!progressTimer) {
        progressTimer = new QTimer(this);
        progressTimer->setInterval(kProgressTickMs);
        connect(progressTimer, &QTimer::timeout, this, &QVSVSavedResult::updateProgressStatus);
    }
    progressTimer->start();
}

void QVSVSavedResult::updateProgressStatus()
{
    if (jobIsTerminated)
        return;
    if (!panelAlreadyShown && QDateTime::currentMSecsSinceEpoch() - startTime >= kPanelDelayMs) {
        // Marked first: the panel turns the event loop as it is shown, and a job that ends meanwhile must
        // take it down, or it would stay up, modal, after the job.
        panelAlreadyShown = true;
        progress().showPanel({this, isReadingFile ? kReadingResultKey : kSavingResultKey, nullptr});
        if (jobIsTerminated)
            return;
    }
    if (!panelAlreadyShown)
        return;
    if (!running_)
        return;  // between two workers: what was shown stays
    progress().setProcessedCount(running_->processed.load());
    const int now = running_->step.load();
    if (now != stepShown) {
        stepShown = now;
        static const QString texts[] = {kSavingResultKey, kSavingBasketsKey, kSavingWindowKey, kSavingFileKey,
                                        kRestoringBasketsKey};
        progress().setInfoField(pl::localizedString(texts[std::clamp(now, 0, 4)]));
    }
}

void QVSVSavedResult::finish()
{
    if (finished)
        return;
    finished = true;
    jobIsTerminated = true;
    if (progressTimer)
        progressTimer->stop();
    if (progress_) {
        progress_->setDelegateWindow(resultWindow_ ? resultWindow_->panel() : nullptr);
        if (panelAlreadyShown)
            progress_->setJobIsTerminated(true);
    }
    if (isReadingFile) {
        if (resultWindow_ && resultWindow_->panel()) {
            resultWindow_->panel()->raise();
            resultWindow_->panel()->activateWindow();
        }
        if (engineHandle != pl::kNoHandle)
            pl::HandleRegistry::shared().remove(engineHandle);
        engineHandle = pl::kNoHandle;
        engine.reset();
        showMessages();
    }
    working = false;
    // Queued: an owner that lets go of this object at the end does so after the messages.
    QMetaObject::invokeMethod(this, [this] { emit jobDidEnd(); }, Qt::QueuedConnection);
}

// ---- saving ----

void QVSVSavedResult::openSavePanelWithDict(QVSVResultPanel& window)
{
    if (working || !window.panel()) {
        pl::beep();
        return;
    }
    // The panel hands over a path whose folder has answered a look on a worker, never waited for here.
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::SaveFile;
    request.window = window.panel();
    request.title = pl::localizedString(kSavePromptKey);
    request.objectName = QStringLiteral("saveResultPanel");
    request.suggestedName = window.panel()->windowTitle() + QLatin1Char('.') + saved_result::kExtension;
    request.suffixes = {saved_result::kExtension};
    QPointer<QVSVResultPanel> target(&window);
    QPointer<QVSVSavedResult> self(this);
    QVFilePanel::ask(std::move(request), [self, target](const QStringList& chosen) {
        if (self && target && !chosen.isEmpty())
            self->savePanelDidEnd(*target, chosen.constFirst());
    });
}

void QVSVSavedResult::savePanelDidEnd(QVSVResultPanel& window, const QString& path)
{
    if (working) {
        pl::beep();
        return;
    }
    auto job = std::make_shared<SaveJob>();
    job->path = path;
    QVSVFoundItemsController* controller = window.resultList() ? window.resultList()->foundItemsCntrl() : nullptr;
    if (controller)
        job->items = controller->allItems();

    // The column and the window are read here: the worker holds nothing of the window.
    saved_result::BasketsSettings baskets;
    if (auto* column = dynamic_cast<QVSVBasketCntrl*>(window.basketCntrl())) {
        baskets.itemsCheckedCount = uint32_t(std::max(0, column->itemsCheckedCount()));
        baskets.descr = column->criteriaDescriptionOfMainBasket();
        baskets.descrInfo = column->criteriaDescriptionInfosOfMainBasket();
        baskets.basketsInfo = basket_column_records::allBasketsContentInfo(*column, &baskets.theAreManualBaskets,
                                                                           &job->manualBasketItems);
    }
    job->basketsSettings = std::move(baskets);
    saved_result::WindowSettings settings;
    settings.windowName = window.panel() ? window.panel()->windowTitle() : QString();
    if (controller) {
        settings.searchedLocations = controller->searchedLocations();
        if (const QVariantMap strategy = controller->strategyBasketCriteria(); !strategy.isEmpty())
            settings.strategyBasketCriteria = strategy;
        settings.isSameSearch = controller->isSameSearch();
        settings.isSizeCompared = controller->isSizeCompared();
        settings.comparedContent = controller->comparedContent();
        settings.isLookAlike = controller->isLookAlike();
        settings.excludeFolder = controller->excludeFolder();
        settings.isSearchSong = controller->isSearchSong();
        settings.isSearchExif = controller->isSearchExif();
        settings.currSorvaneLabel = controller->currSorvaneLabel();
        settings.isiPhoto = controller->isiPhoto();
        settings.isAperture = controller->isAperture();
        settings.isMasterImages = controller->isMasterImages();
        settings.isMail = controller->isMail();
        settings.isiTunes = controller->isiTunes();
        settings.isiPod = controller->isiPod();
    }
    job->windowSettings = saved_result::windowSettingsToMap(settings);
    job->beforeWrite = beforeWrite;
    savedWindow_ = &window;
    savedDigest_ = window.contentDigest();

    intializeProgressView(false);
    startWorker(job, [job] { doSave(*job); }, [job](QVSVSavedResult& self) { self.saveDidEnd(job); });
}

void QVSVSavedResult::doSave(SaveJob& job)
{
    // Each item costs a few system calls; the pool shares them out and the order stays the list's.
    struct Making {
        SaveJob* job;
        std::vector<std::optional<saved_result::FoundItemEntry>> made;
    } making{&job, std::vector<std::optional<saved_result::FoundItemEntry>>(job.items.size())};
    {
        pl::CatalogReadPool pool;
        pool.forEach(job.items.size(), [](void* context, std::size_t i) {
            auto& m = *static_cast<Making*>(context);
            if (m.job->stop.load())
                return;
            const QVSVFoundItemPtr& item = m.job->items[i];
            std::optional<pl::FSRef> ref = item ? item->presentRef() : std::nullopt;
            // A volume that fails now (rather than saying the path names nothing) keeps its items in the
            // document as recorded: they are looked for again when it is opened.
            if (!ref && item) {
                pl::FSRef recorded = item->storedRef();
                if (pl::itemAtPath(recorded) == pl::ItemAtPath::Unknown)
                    ref = std::move(recorded);
            }
            QByteArray alias = ref ? pl::makeAliasRecord(*ref) : QByteArray();
            if (alias.isEmpty())
                return;  // its file is gone: nothing can find it again
            saved_result::FoundItemEntry entry = foundItemEntryOf(*item, std::move(alias));
            entry.identity = saved_result::identityOf(*ref);
            m.made[i] = std::move(entry);
            m.job->processed.fetch_add(1, std::memory_order_relaxed);
        }, &making);
    }
    std::vector<saved_result::FoundItemEntry> entries;
    entries.reserve(job.items.size());
    for (std::optional<saved_result::FoundItemEntry>& entry : making.made) {
        if (entry)
            entries.push_back(std::move(*entry));
        else if (!job.stop.load())
            ++job.leftOut;
    }
    job.items.clear();
    job.saved = int(entries.size());
    if (!job.stop.load() && !entries.empty()) {
        job.step = kBaskets;
        // A manual basket is saved by its items' alias records, which look at each item's file.
        job.basketsSettings.basketsInfo =
            basket_records::withManualItems(job.basketsSettings.basketsInfo, job.manualBasketItems);
        job.manualBasketItems.clear();
        job.step = kWindow;
        job.step = kFile;
        if (job.beforeWrite)
            job.beforeWrite();
        QString error;
        const QByteArray data =
            saved_result::documentData(entries, saved_result::basketsSettingsToMap(job.basketsSettings),
                                       job.windowSettings, &job.stop, &error);
        pl::CheckedFileWriter file(job.path);
        if (data.isEmpty()) {
            job.error = error;
        } else if (!file.open() || !file.write(data)) {
            job.error = file.errorString();
            job.errorNumber = file.errorNumber();
        } else if (!job.mayCommit()) {
            file.discard();  // stopped or let go: the old file stays as it was, whenever this comes back
        } else if (!file.commit()) {
            job.error = file.errorString();
            job.errorNumber = file.errorNumber();
        } else {
            job.written = true;
        }
    }
    job.stopped = job.stop.load() && !job.written;
}

void QVSVSavedResult::saveDidEnd(std::shared_ptr<SaveJob> job)
{
    outcome_.written = job->written;
    outcome_.saved = job->saved;
    outcome_.leftOut = job->leftOut;
    outcome_.stopped = job->stopped;
    outcome_.error = job->error;
    if (job->written && job->leftOut == 0 && savedWindow_)
        savedWindow_->resultWasSaved(savedDigest_);
    savedWindow_.clear();
    finish();
    if (job->stopped)
        return;
    QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
    if (!job->written && job->saved == 0) {
        pl::beep();
        alerts.showError(kNothingToSaveKey, kNothingToSaveMessageKey, {});
    } else if (!job->written) {
        pl::beep();
        const bool full = job->errorNumber == ENOSPC || job->errorNumber == EDQUOT;
        alerts.showError(kNotWrittenKey, full ? kNotWrittenFullMessageKey : kNotWrittenMessageKey,
                         {displayName(job->path), job->error});
    } else if (job->leftOut > 0) {
        alerts.showError(kLeftOutKey, kLeftOutMessageKey, {countText(uint64_t(job->leftOut))});
    }
}

// ---- restoring ----

void QVSVSavedResult::openWithULR(const QString& path, QVSVSearchPanel& searchWindow)
{
    if (working) {
        pl::beep();
        return;
    }
    joinWorker();
    documentPath = path;
    sWindowCntrl = &searchWindow;
    resultWindow_.clear();
    basketsSettings = {};
    flagged.clear();
    listTaken = false;
    intializeProgressView(true);
    auto read = std::make_shared<RestoreRead>();
    read->path = path;
    read->engine = std::make_shared<QVSVSearchController>();
    startWorker(read, [read] {
        // Read the one way: a FIFO or a device is refused at once, and no more than a document's limit
        // is ever read, a piece at a time. The entries become records as they are read.
        {
            saved_result::SavedItemsConverter converter(*read->engine, read->stop, &read->processed);
            read->file = saved_result::readSavedResultFile(read->path, kLargestDocument,
                                                           [&converter](saved_result::FoundItemEntry&& entry) {
                                                               return converter.add(std::move(entry));
                                                           }, &read->error);
            if (read->file && !read->stop.load()) {
                const saved_result::WindowSettings& window = read->file->window;
                read->items = converter.finish(window.isSameSearch, window.isSizeCompared, window.comparedContent != 0,
                                               read->file->rejectedEntries);
                read->stopped = !read->items.has_value();
            } else if (read->file || read->error.isEmpty()) {
                read->stopped = true;  // the converter was stopped
            }
        }
        // What the reading took for a while goes back to the system, not only to the heap: after a large
        // document refused or found empty the program would otherwise stay that large.
        pl::giveBackFreeMemory();
    }, [read](QVSVSavedResult& self) { self.restoreReadDidEnd(read); });
}

void QVSVSavedResult::restoreReadDidEnd(std::shared_ptr<RestoreRead> read)
{
    namespace k = search_result_keys;
    if (read->stop.load())
        stopRequested = true;
    QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
    if (read->stopped || stopWasRequested()) {
        outcome_.stopped = true;
        finish();
        return;
    }
    if (!read->file) {
        outcome_.error = read->error;
        finish();
        pl::beep();
        alerts.showError(kDamagedKey, kDamagedMessageKey, {displayName(read->path), read->error});
        return;
    }
    QVSVSearchRoadWiring* wiring = sWindowCntrl ? sWindowCntrl->searchRoad() : nullptr;
    if (!read->items->list || !wiring || wiring->road().isSearching()) {
        // One message: nothing of the file was found again, or its window cannot take it now.
        finish();
        if (!read->items->list)
            alerts.showError(kNothingFoundKey, kNothingFoundMessageKey, {displayName(read->path)});
        else
            pl::beep();
        return;
    }
    outcome_.notFound = read->items->notFound;
    outcome_.foldersNotHeldAsFound = read->items->foldersNotHeldAsFound;

    const saved_result::WindowSettings& window = read->file->window;
    basketsSettings = read->file->baskets;
    flagged = std::move(read->items->flagged);
    engine = read->engine;
    const std::vector<basket_records::BasketContentRecord> records =
        basket_records::recordsFromList(basketsSettings.basketsInfo);
    const int64_t savedCount = basket_records::firstFoundCount(records);

    QVSVSearchRoad& road = wiring->road();
    const size_t windowsBefore = road.resultWindows().size();
    road.setIsSearching(true);
    road.setSearchCntrl(engine);

    QVariantMap info;
    const pl::HandleId list = pl::HandleRegistry::shared().add<ArrayCStyle>(read->items->list);
    read->items->list = nullptr;  // the result window takes it over
    info.insert(k::result, QVariant::fromValue<qulonglong>(list));
    info.insert(k::resultCount, QVariant::fromValue<qulonglong>(
                                    qulonglong(savedCount > 0 ? uint64_t(savedCount) : read->items->count)));
    info.insert(k::locations, window.searchedLocations);
    info.insert(k::isSameSearch, window.isSameSearch);
    info.insert(k::isUniqueSearch, !window.isSameSearch);
    info.insert(k::isSizeCompared, window.isSizeCompared);
    info.insert(k::comparedContent, window.comparedContent);
    info.insert(k::isLookAlike, window.isLookAlike);
    info.insert(k::isSearchSong, window.isSearchSong);
    info.insert(k::isSearchExif, window.isSearchExif);
    info.insert(k::excludeFolder, window.excludeFolder);
    info.insert(k::wasStopped, window.windowName.contains(pl::localizedString(kIncompleteKey)));
    info.insert(k::checkedFilesCount, qint64(basketsSettings.itemsCheckedCount));
    info.insert(k::currSorvaneLabel, int(window.currSorvaneLabel));
    // The engine's id for this result, given back when the restore ends.
    engineHandle = pl::HandleRegistry::shared().add<QVSVSearchController>(engine.get());
    info.insert(k::searchDelegate, QVariant::fromValue<qulonglong>(engineHandle));
    info.insert(k::groupCount, uint(read->items->groups));
    info.insert(k::isiPhoto, window.isiPhoto);
    info.insert(k::isAperture, window.isAperture);
    info.insert(k::isMasterImages, window.isMasterImages);
    info.insert(k::isMail, window.isMail);
    info.insert(k::isiTunes, window.isiTunes);
    info.insert(k::isiPod, window.isiPod);
    info.insert(k::isASearchForEmptyFoldersAfterTrashed, false);
    info.insert(k::isPlaylist, false);
    info.insert(k::playlistName, QString());
    info.insert(k::isDeads, false);
    info.insert(kDoNotBringToFrontKey, true);
    info.insert(kWindowNameKey, window.windowName);
    if (window.strategyBasketCriteria)
        info.insert(kStrategyBasketCriteriaKey, *window.strategyBasketCriteria);
    pl::NotificationCenter::defaultCenter().post(kSearchDidTerminateNotification, engine->windowObjectId(), info);

    // The window the road opened for it is the one this restore goes on with, and no other.
    const std::vector<QVSVSearchRoad::ResultWindowEntry> windows = road.resultWindows();
    if (windows.size() > windowsBefore && windows.back().window)
        resultWindow_ = dynamic_cast<QVSVResultPanel*>(windows.back().window.get());
    QVSVFoundItemsController* controller =
        resultWindow_ && resultWindow_->resultList() ? resultWindow_->resultList()->foundItemsCntrl() : nullptr;
    if (!controller) {
        outcome_.notFound = 0;
        outcome_.foldersNotHeldAsFound = 0;
        finish();
        return;
    }
    outcome_.opened = true;
    // A window closed before the restore is through ends it there.
    connect(resultWindow_.data(), &QObject::destroyed, this, [this] {
        resultWindow_.clear();
        finish();
    });
    // The list is made on a thread and may be done at any moment: listen first, then look.
    connect(controller, &QVSVFoundItemsController::listCreated, this, &QVSVSavedResult::continueSavedResult,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (controller->listIsComplete())
        continueSavedResult();
}

void QVSVSavedResult::continueSavedResult()
{
    if (finished || std::exchange(listTaken, true))
        return;
    if (!resultWindow_) {
        finish();
        return;
    }
    resultWindow_->setSearchCriteria(basketsSettings.descr, basketsSettings.descrInfo);
    if (!flagged.empty()) {
        for (const QVSVFoundItemPtr& item : resultWindow_->resultList()->foundItemsCntrl()->allItems()) {
            const pl::FSRef& ref = item->storedRef();
            if (flagged.count({quint64(ref.device), quint64(ref.inode)}))
                item->setUserFlagValue(true);
        }
        flagged.clear();
    }
    // The column hears of the list through the event queue, after this restore: its first baskets must
    // have started before the wait for them, or their counts would replace the saved ones.
    QMetaObject::invokeMethod(this, &QVSVSavedResult::waitForStartUpBaskets, Qt::QueuedConnection);
}

void QVSVSavedResult::waitForStartUpBaskets()
{
    if (!basketWait) {
        basketWait = new QTimer(this);
        basketWait->setInterval(kBasketWaitMs);
        connect(basketWait, &QTimer::timeout, this, &QVSVSavedResult::waitForStartUpBaskets);
    }
    if (finished || !resultWindow_ || stopWasRequested()) {
        basketWait->stop();
        finish();
        return;
    }
    auto* column = dynamic_cast<QVSVBasketCntrl*>(resultWindow_->basketCntrl());
    if (column && column->isWorking()) {
        if (!basketWait->isActive())
            basketWait->start();
        return;
    }
    basketWait->stop();
    continueToRestore();
}

void QVSVSavedResult::continueToRestore()
{
    auto* column = resultWindow_ ? dynamic_cast<QVSVBasketCntrl*>(resultWindow_->basketCntrl()) : nullptr;
    if (!column) {
        finish();
        return;
    }
    if (!basketsSettings.theAreManualBaskets) {
        restoreBasketsDidEnd({});
        return;
    }
    auto restore = std::make_shared<BasketsRestore>();
    restore->step = kRestoringBaskets;
    restore->records = basket_records::recordsFromList(basketsSettings.basketsInfo);
    restore->items = resultWindow_->resultList()->foundItemsCntrl()->allItems();
    if (stopWasRequested())
        restore->stop = true;
    startWorker(restore, [restore] {
        const basket_records::FoundItemsByName lookup(restore->items);
        restore->found = basket_records::manualBasketItems(restore->records, lookup, restore->stop, &restore->processed);
    }, [restore](QVSVSavedResult& self) { self.restoreBasketsDidEnd(std::move(restore->found)); });
}

void QVSVSavedResult::restoreBasketsDidEnd(std::vector<QVSVFoundItemList> manualItems)
{
    auto* column = resultWindow_ ? dynamic_cast<QVSVBasketCntrl*>(resultWindow_->basketCntrl()) : nullptr;
    if (column) {
        basket_column_records::setAllBasketsContentInfo(*column, basket_records::recordsFromList(basketsSettings.basketsInfo),
                                                        manualItems, outcome_.notFound);
        showInfomationPanel = true;
    }
    finish();
}

void QVSVSavedResult::showMessages()
{
    QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
    if (outcome_.notFound != 0)
        alerts.showError(outcome_.notFound == 1 ? kNotFoundSingularKey : kNotFoundPluralKey, kNotFoundMessageKey,
                         {countText(outcome_.notFound)});
    if (outcome_.foldersNotHeldAsFound != 0)
        alerts.showError(outcome_.foldersNotHeldAsFound == 1 ? kFoldersNotHeldSingularKey : kFoldersNotHeldPluralKey,
                         outcome_.foldersNotHeldAsFound == 1 ? kFoldersNotHeldSingularMessageKey
                                                             : kFoldersNotHeldPluralMessageKey,
                         {countText(outcome_.foldersNotHeldAsFound)});
    if (showInfomationPanel)
        alerts.showInformationalPanelWithView(kRestoredInfoKey, QString(), {}, kShowSavedInfoPreference);
}
