// The result window on a large result: 200,000 (or the count given) found items in groups of two, fed as real engine nodes
// by an engine without a search. Prints, as one line of key=value pairs: the time from the result to
// the list on screen, the sort time per column, the take-over progress reports, the main thread's
// longest stall during a basket click, header sorts and a removal of 100,000 items, and the heap bytes
// each found item keeps.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/handles.h"
#include "platform/heaparenas.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QThread>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The result list of an engine: items in groups of two, newest cell first as the engine pushes them.
QVariantMap makeResult(int items, QVSVSearchController& engine)
{
    ArrayCStyle* head = nullptr;
    GroupCounter* counter = nullptr;
    for (int i = 0; i < items; ++i) {
        auto* node = new TreeToCheck;
        const int group = i / 2 + 1;
        node->groupId = uint32_t(group);
        if (i % 2 == 0) {
            counter = new GroupCounter{2};
        }
        node->groupCount = counter;
        node->info.originalName = QStringLiteral("file_%1.%2").arg(i % 99991, 6, 10, QLatin1Char('0')).arg(i % 7 ? "dat" : "txt");
        node->info.dataSize = uint64_t(1000 + (group * 7919) % 5000000);
        node->info.dateMod = uint32_t(3'600'000'000u + (i * 37) % 100000000);
        node->info.ref.setPath(QStringLiteral("/bench/tree/dir_%1/%2").arg(i / 100).arg(node->info.originalName));
        head = new ArrayCStyle{node, head};
    }
    QVariantMap info;
    info.insert(search_result_keys::result,
                QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head)));
    info.insert(search_result_keys::resultCount, items);
    info.insert(search_result_keys::isSameSearch, true);
    info.insert(search_result_keys::groupCount, items / 2);
    info.insert(search_result_keys::searchDelegate,
                QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<QVSVSearchController>(&engine)));
    return info;
}

// Counts the rows whose cells are drawn, then draws them with the view's own delegate.
class CountingDelegate : public QAbstractItemDelegate {
public:
    explicit CountingDelegate(QAbstractItemDelegate* cells) : inner(cells) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        rows.insert(index.row());
        inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return inner->sizeHint(option, index);
    }
    QAbstractItemDelegate* inner;
    mutable std::set<int> rows;
};

// The longest time the main thread went without getting back to its events, over the waits it measures.
struct StallMeter {
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 worst = 0;
    void tick()
    {
        const qint64 now = clock.isValid() ? clock.elapsed() : 0;
        if (!clock.isValid())
            clock.start();
        if (last >= 0)
            worst = std::max(worst, now - last);
        last = now;
    }
    void reset()
    {
        clock.invalidate();
        last = -1;
        worst = 0;
    }
};

void runEvents(const std::function<bool()>& done, StallMeter* stalls = nullptr)
{
    while (!done()) {
        if (stalls)
            stalls->tick();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// The column's smart baskets (the default ones at least) show their items: each row was drawn again
// on the main thread after its basket got them.
class FilledBaskets {
public:
    explicit FilledBaskets(QVSVBasketCntrl& column) : column(column)
    {
        QObject::connect(&column, &QVSVBasketCntrl::basketDidUpdate, [this](int basketId) {
            const std::shared_ptr<QVSVBasketController> basket = this->column.basketWithId(basketId);
            if (basket && basket->kind() == QVSVBasketKind::Smart && basket->isComputed() && !basket->isFilling())
                shown.insert(basketId);
        });
    }
    bool allShown() const
    {
        if (!column.jobDidTerminate() || !column.basketsCurrJobs())
            return false;
        int smart = 0;
        for (int index = 0; index < column.basketsCount(); ++index) {
            const std::shared_ptr<QVSVBasketController> basket = column.basketAtIndex(index);
            if (!basket || basket->kind() != QVSVBasketKind::Smart)
                continue;
            if (!shown.count(basket->basketId()))
                return false;
            ++smart;
        }
        return smart > 0;
    }

private:
    QVSVBasketCntrl& column;
    std::set<int> shown;
};

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    pl::limitHeapArenas();  // as the application does
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 200000;
    auto engine = std::make_shared<QVSVSearchController>();

    // Heap of the found items alone: the nodes are made, measured, then handed over and freed.
    const size_t before = heapInUse();
    QElapsedTimer nodesTimer;
    nodesTimer.start();
    QVariantMap info = makeResult(items, *engine);
    const qint64 nodesMs = nodesTimer.elapsed();  // the reference: making the nodes themselves
    const size_t withNodes = heapInUse();

    QVSVResultPanel panel;
    panel.panel()->resize(1100, 700);
    int progressReports = 0;
    QObject::connect(panel.resultList()->foundItemsCntrl(), &QVSVFoundItemsController::takeOverProgress,
                     [&](int, int) { ++progressReports; });
    FilledBaskets filledBaskets(*dynamic_cast<QVSVBasketCntrl*>(panel.basketCntrl()));
    QElapsedTimer timer;
    timer.start();
    panel.showResult(info, engine);
    engine.reset();
    qint64 madeMs = -1;
    runEvents([&] {
        if (madeMs < 0 && panel.resultList()->foundItemsCntrl()->listIsComplete())
            madeMs = timer.elapsed();
        return panel.resultList()->jobDidTerminate();
    });
    panel.panel()->repaint();
    const qint64 shownMs = timer.elapsed();
    const size_t withItems = heapInUse();
    // The basket column fills its smart baskets on its own threads after the list shows; the sorts
    // below are timed once it is done, so that they measure the sort alone.
    StallMeter basketStalls;
    runEvents([&] { return filledBaskets.allShown(); }, &basketStalls);
    const qint64 basketsMs = timer.elapsed();

    std::printf("items=%d groups=%d nodes_made_ms=%lld items_made_ms=%lld list_shown_ms=%lld baskets_filled_ms=%lld progress_reports=%d node_bytes_per_item=%.0f "
                "item_bytes_per_item=%.0f",
                items, items / 2, static_cast<long long>(nodesMs), static_cast<long long>(madeMs), static_cast<long long>(shownMs),
                static_cast<long long>(basketsMs), progressReports,
                double(withNodes - before) / items, double(withItems > before ? withItems - before : 0) / items);
    QVSVResultList* list = panel.resultList();
    // The first sort starts while the basket column may still hold the model's lock; Name is timed again last.
    for (const char* key : {"Name", "Size", "Date_Modified", "Extension", "DuplicateGroup", "Name"}) {
        QVSVFoundItemsController* model = list->foundItemsCntrl();
        timer.restart();
        model->sortDataUsingDescriptors({{QString::fromLatin1(key), true}});
        list->model()->reload();
        panel.panel()->repaint();
        std::printf(" sort_%s_ms=%lld", key, static_cast<long long>(timer.elapsed()));
    }
    // A header click: the sort runs on the list's worker; the main thread keeps answering meanwhile.
    {
        StallMeter sortStalls;
        bool sorted = false;
        QObject::connect(list, &QVSVResultList::sortDidEnd, [&] { sorted = true; });
        timer.restart();
        list->startToSort(list->descriptorsForHeaderClick(QStringLiteral("Size")));
        runEvents([&] { return sorted; }, &sortStalls);
        std::printf(" header_sort_Size_ms=%lld sort_stall_ms=%lld baskets_stall_ms=%lld", static_cast<long long>(timer.elapsed()),
                    static_cast<long long>(sortStalls.worst), static_cast<long long>(basketStalls.worst));
    }
    // The main thread's longest stall while one action of the window runs to its end, the action's own
    // call included (a click's handler runs on the main thread).
    auto stallOf = [&](const std::function<void()>& act, const std::function<bool()>& done, qint64* tookMs) {
        StallMeter stalls;
        stalls.tick();
        timer.restart();
        act();
        runEvents(done, &stalls);
        stalls.tick();
        if (tookMs)
            *tookMs = timer.elapsed();
        return stalls.worst;
    };
    QVSVFoundItemsController* model = list->foundItemsCntrl();
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel.basketCntrl());
    auto listIsFree = [&] { return list->jobDidTerminate() && !model->isDisplaying() && column->jobDidTerminate(); };
    // A click on another basket and back: its list is made and sorted on the list's worker.
    for (const int basket : {1, 0}) {
        qint64 took = 0;
        const qint64 stall = stallOf([&] { column->selectBasketAtIndex(basket); }, listIsFree, &took);
        std::printf(" basket_click_%d_ms=%lld basket_click_%d_stall_ms=%lld", basket, static_cast<long long>(took), basket,
                    static_cast<long long>(stall));
    }
    // Header clicks on Name, Size and Kind.
    for (const char* key : {"Name", "Size", "Kind"}) {
        bool sorted = false;
        const QMetaObject::Connection connection = QObject::connect(list, &QVSVResultList::sortDidEnd, [&] { sorted = true; });
        qint64 took = 0;
        const qint64 stall = stallOf([&] { list->startToSort(list->descriptorsForHeaderClick(QString::fromLatin1(key))); },
                                     [&] { return sorted; }, &took);
        QObject::disconnect(connection);
        std::printf(" header_%s_ms=%lld header_%s_stall_ms=%lld", key, static_cast<long long>(took), key,
                    static_cast<long long>(stall));
    }
    // A removal of a tenth of the items (at most 100,000), as after a move.
    {
        QList<quint64> ids;
        const QVSVFoundItemList all = model->allItems();
        for (size_t i = 0; i < all.size() && ids.size() < std::min<qsizetype>(100000, qsizetype(all.size() / 10)); i += 2)
            ids.append(all[i]->id());
        bool removed = false;
        QObject::connect(list, &QVSVResultList::removalDidEnd, [&] { removed = true; });
        qint64 took = 0;
        const qint64 stall = stallOf([&] { list->removeGoneItems(ids, false, false); },
                                     [&] { return removed && listIsFree(); }, &took);
        std::printf(" removal_items=%lld removal_ms=%lld removal_stall_ms=%lld", static_cast<long long>(ids.size()),
                    static_cast<long long>(took), static_cast<long long>(stall));
    }
    // A page down in the middle of the list: only the rows on screen are drawn.
    QVSVFoundListView* view = panel.resultList()->list();
    auto* counting = new CountingDelegate(view->itemDelegate());
    view->setItemDelegate(counting);
    timer.restart();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->viewport()->repaint();
    std::printf(" scroll_ms=%lld rows_drawn=%zu", static_cast<long long>(timer.elapsed()), counting->rows.size());
    view->setItemDelegate(counting->inner);
    delete counting;
    std::printf(" peak_rss_mib=%.0f\n", double(peakResidentKiB()) / 1024.0);
    panel.setShowWindowTerminated(true);
    return 0;
}
