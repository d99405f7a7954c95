// Saving and restoring a large result: 200,000 found items (real files, made once under the given
// folder) in 100,000 groups. Saves the result window's result as a saved-result document, then opens
// it again in a search window until its result window shows the list. Prints one line of key=value
// pairs: the save time, the restore time, the document's size and its bytes per item, and the peak
// resident memory while the document was opened (and what stays resident after).
// With --missing it writes a document of that many items (default 1,000,000) that are all gone from
// their folders and opens it: nothing is found again, and the peak and the memory kept after are what the reading costs.
// With --keep the document stays (FOLDER/missing.svli); with --document PATH that document of missing items is
// opened as it is instead (a binary property list made of the kept one, by bench/saved_result/both_forms.sh).
#include "app/documents/SavedResultFile.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalog.h"
#include "platform/handles.h"
#include "platform/plist.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kFilesPerFolder = 1000;

QString pathOf(const QString& root, int i)
{
    return QStringLiteral("%1/dir_%2/file_%3.dat").arg(root).arg(i / kFilesPerFolder).arg(i, 6, 10, QLatin1Char('0'));
}

// Makes the files that are not there yet (one byte each).
bool makeTree(const QString& root, int items)
{
    for (int i = 0; i < items; ++i) {
        const QString path = pathOf(root, i);
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(QFileInfo(path).path()))
            return false;
        if (QFileInfo::exists(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            return false;
    }
    return true;
}

// The result of a search over the tree: items in groups of two, as the engine would hand them over.
QVariantMap makeResult(const QString& root, int items, QVSVSearchController& engine)
{
    ArrayCStyle* head = nullptr;
    GroupCounter* counter = nullptr;
    for (int i = 0; i < items; ++i) {
        auto* node = new TreeToCheck;
        node->info.ref = pl::makeFSRef(pathOf(root, i));
        pl::CatalogInfo catalog;
        pl::getCatalogInfo(node->info.ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoContentMod | pl::kFSCatInfoDataSizes, &catalog);
        engine.setCurrVariables(&node->info, catalog, 0);
        node->info.originalName = QFileInfo(pathOf(root, i)).fileName();
        node->groupId = uint32_t(i / 2 + 1);
        if (i % 2 == 0)
            counter = new GroupCounter{2};
        node->groupCount = counter;
        head = new ArrayCStyle{node, head};
    }
    QVariantMap info;
    info.insert(search_result_keys::result,
                QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head)));
    info.insert(search_result_keys::resultCount, items);
    info.insert(search_result_keys::isSameSearch, true);
    info.insert(search_result_keys::groupCount, items / 2);
    info.insert(search_result_keys::locations, QVariantList{QVariantMap{{"path", root}}});
    info.insert(search_result_keys::searchDelegate,
                QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<QVSVSearchController>(&engine)));
    return info;
}

// The resident and peak resident sizes of this process, in MiB (VmRSS, VmHWM).
std::pair<double, double> residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0;
    double peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stod(line.substr(6)) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stod(line.substr(6)) / 1024;
    }
    return {rss, peak};
}

// Starts the peak resident size again from the resident size of now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Alerts are counted, never shown: the bench has nobody to answer them.
class CountingAlerts final : public AlertPresenter {
public:
    int runModal(AlertRequest&) override { return ++shown, 1; }
    void beginSheet(AlertRequest, QWidget*) override { ++shown; }
    int shown = 0;
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return done();
}

// A document of `items` entries naming files that are not there (their folders are, empty), with the
// identities a save records.
bool writeMissingDocument(const QString& path, const QString& root, int items)
{
    for (int i = 0; i < items; i += kFilesPerFolder) {
        if (!QDir().mkpath(QFileInfo(pathOf(root, i)).path()))
            return false;
    }
    // The items were on the folder's own volume, so that their search near their old place is made.
    const pl::FSRef folder = pl::makeFSRef(root);
    std::vector<saved_result::FoundItemEntry> entries;
    entries.reserve(size_t(items));
    for (int i = 0; i < items; ++i) {
        pl::FSRef ref;
        ref.setPath(pathOf(root, i));
        ref.valid = true;
        saved_result::FoundItemEntry entry;
        entry.alias = pl::makeAliasRecord(ref);
        entry.identity = saved_result::FileIdentity{quint64(folder.device), quint64(4000000000u) + quint64(i), 1, 1700000000, 0, false};
        entry.groupCount = i / 2 + 1;
        entry.itemsInGroup = 2;
        entries.push_back(std::move(entry));
    }
    saved_result::WindowSettings window;
    window.windowName = QStringLiteral("Missing");
    const QByteArray data = saved_result::documentData(entries, saved_result::basketsSettingsToMap({}),
                                                       saved_result::windowSettingsToMap(window), nullptr);
    entries = {};
    QFile file(path);
    const bool written = !data.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    return written;
}

int openMissing(const QString& folder, int items, const QString& given, bool keep)
{
    const QString document = given.isEmpty() ? QDir(folder).absoluteFilePath(QStringLiteral("missing.svli")) : given;
    if (given.isEmpty() && !writeMissingDocument(document, QDir(folder).absoluteFilePath(QStringLiteral("gone")), items)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(document));
        return 1;
    }
    const qint64 bytes = QFileInfo(document).size();
    QFile head(document);
    const bool binaryForm = head.open(QIODevice::ReadOnly) && head.read(6) == "bplist";
    head.close();
    ::malloc_trim(0);  // what writing the document took is not counted with the reading
    auto* alerts = new CountingAlerts;
    QVSVErrorDelegate::sharedControl().setPresenter(std::unique_ptr<AlertPresenter>(alerts));
    IncrementWindowCount();
    IncrementAllCreatedCount();
    QVSVSearchPanel search;
    search.window();
    waitUntil([&] { return search.searchRoad() != nullptr; }, 60000);
    QCoreApplication::processEvents();
    const double before = residentMiB().first;
    resetPeak();
    QVSVSavedResult restore;
    bool ended = false;
    QObject::connect(&restore, &QVSVSavedResult::jobDidEnd, [&] { ended = true; });
    QElapsedTimer timer;
    timer.start();
    restore.openWithULR(document, search);
    waitUntil([&] { return ended; }, 1200000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    waitUntil([] { return false; }, 500);
    const auto [after, peak] = residentMiB();
    std::printf("missing=%d form=%s file_mb=%.1f open_s=%.2f rss_before_mb=%.0f peak_rss_mb=%.0f peak_over_file=%.2f "
                "rss_after_mb=%.0f alerts=%d opened=%d\n",
                items, binaryForm ? "binary" : "xml", double(bytes) / 1048576, seconds, before, peak, (peak - before) / (double(bytes) / 1048576),
                after, alerts->shown, int(restore.outcome().opened));
    if (given.isEmpty() && !keep)
        QFile::remove(document);
    return restore.outcome().opened ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool missing = args.removeAll(QStringLiteral("--missing")) > 0;
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    QString given;
    if (const qsizetype at = args.indexOf(QStringLiteral("--document")); at > 0 && at + 1 < args.size()) {
        given = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [items] [--missing [--keep | --document PATH]]\n", argv[0]);
        return 2;
    }
    if (missing)
        return openMissing(args.at(1), args.size() > 2 ? args.at(2).toInt() : 1000000, given, keep);
    const QString root = QDir(args.at(1)).absoluteFilePath(QStringLiteral("tree"));
    const int items = args.size() > 2 ? args.at(2).toInt() : 200000;
    if (items < 2 || !makeTree(root, items)) {
        std::fprintf(stderr, "cannot make the tree under %s\n", qPrintable(root));
        return 1;
    }
    const QString document = QDir(args.at(1)).absoluteFilePath(QStringLiteral("bench.svli"));
    QFile::remove(document);

    auto engine = std::make_shared<QVSVSearchController>();
    QVSVResultPanel saved;
    saved.showResult(makeResult(root, items, *engine), engine);
    auto* column = dynamic_cast<QVSVBasketCntrl*>(saved.basketCntrl());
    if (!waitUntil([&] { return saved.resultList()->foundItemsCntrl()->listIsComplete() && !column->isWorking(); }, 600000))
        return 1;
    saved.setShowWindowTerminated(true);

    QVSVSavedResult saver;
    QElapsedTimer timer;
    bool ended = false;
    QObject::connect(&saver, &QVSVSavedResult::jobDidEnd, [&] { ended = true; });
    timer.start();
    saver.savePanelDidEnd(saved, document);
    waitUntil([&] { return ended; }, 600000);
    const double saveSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!saver.outcome().written) {
        std::fprintf(stderr, "the save failed: %s\n", qPrintable(saver.outcome().error));
        return 1;
    }
    const qint64 bytes = QFileInfo(document).size();

    IncrementWindowCount();
    IncrementAllCreatedCount();
    QVSVSearchPanel search;
    search.window();
    waitUntil([&] { return search.searchRoad() != nullptr; }, 60000);
    QCoreApplication::processEvents();
    const double rssBefore = residentMiB().first;
    resetPeak();
    QVSVSavedResult restore;
    ended = false;
    QObject::connect(&restore, &QVSVSavedResult::jobDidEnd, [&] { ended = true; });
    timer.restart();
    restore.openWithULR(document, search);
    waitUntil([&] { return ended; }, 1200000);
    const double restoreSeconds = double(timer.nsecsElapsed()) / 1e9;
    QVSVResultPanel* restored = restore.resultWindow();
    const int restoredItems = restored ? int(restored->resultList()->foundItemsCntrl()->allItems().size()) : 0;
    const auto [rssAfter, peak] = residentMiB();

    std::printf("items=%d groups=%d save_s=%.2f restore_s=%.2f file_bytes=%lld bytes_per_item=%.0f restored=%d not_found=%u "
                "rss_before_restore_mb=%.0f peak_rss_mb=%.0f peak_growth_over_file=%.2f rss_after_mb=%.0f\n",
                items, items / 2, saveSeconds, restoreSeconds, static_cast<long long>(bytes), double(bytes) / items,
                restoredItems, restore.outcome().notFound, rssBefore, peak,
                (peak - rssBefore) / (double(bytes) / 1048576), rssAfter);
    if (restored)
        restored->windowWillClose();
    saved.windowWillClose();
    return restoredItems == items ? 0 : 1;
}
