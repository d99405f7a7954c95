// Saving and restoring a large result: 200,000 found items (real files, made once under the given
// folder) in 100,000 groups. Saves the result window's result as a saved-result document, then opens
// it again in a search window until its result window shows the list. Prints one line of key=value
// pairs: the save time, the restore time, the document's size and its bytes per item.
#include "app/ui/documents/QVSVSavedResult.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalog.h"
#include "platform/handles.h"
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

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [items]\n", argv[0]);
        return 2;
    }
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
    QVSVSavedResult restore;
    ended = false;
    QObject::connect(&restore, &QVSVSavedResult::jobDidEnd, [&] { ended = true; });
    timer.restart();
    restore.openWithULR(document, search);
    waitUntil([&] { return ended; }, 600000);
    const double restoreSeconds = double(timer.nsecsElapsed()) / 1e9;
    QVSVResultPanel* restored = restore.resultWindow();
    const int restoredItems = restored ? int(restored->resultList()->foundItemsCntrl()->allItems().size()) : 0;

    std::printf("items=%d groups=%d save_s=%.2f restore_s=%.2f file_bytes=%lld bytes_per_item=%.0f restored=%d not_found=%u\n",
                items, items / 2, saveSeconds, restoreSeconds, static_cast<long long>(bytes), double(bytes) / items,
                restoredItems, restore.outcome().notFound);
    if (restored)
        restored->windowWillClose();
    saved.windowWillClose();
    return restoredItems == items ? 0 : 1;
}
