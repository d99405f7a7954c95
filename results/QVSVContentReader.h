#pragma once
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QObject>

class QThreadPool;

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>

// The workers that look into users' files for the window (content, attributes, labels): never torn
// down, since a look stuck on a dead volume may still run when the application quits, and nobody must
// wait for it then.
QThreadPool& windowFileReaders();

// Reads what found items' content tells (kind, music tags and audio header, image properties) on workers,
// for the window's thread, which never reads a file: until then a row shows the kind the name tells and
// no tags. A batch of reads stops when its time budget is spent; what it did not reach is asked for again
// when next shown. A read that never returns (a volume that stopped answering) holds only its worker: its
// item keeps what the name and the search's record tell.
class QVSVContentReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kBudgetMs = 3000;

    explicit QVSVContentReader(QObject* parent = nullptr);
    ~QVSVContentReader() override;

    // Main thread: a worker is asked once to read the item's content values; valuesRead tells when done.
    void want(const QVSVFoundItemPtr& item);
    // Main thread: the kind to show now, the content read asked for as want() does.
    QString kindToShow(const QVSVFoundItemPtr& item);

    // On a worker (a sort by kind): reads the kinds of the items not read yet, side by side, and returns
    // when all are read, when stopped() turns true, or when no read came back for the budget (those left
    // keep the name's kind).
    static void readKinds(const QVSVFoundItemList& items, const std::function<bool()>& stopped = {});

signals:
    // The content of these items was read (a batch at a time): any of the values they show may have
    // come, whether or not their kind could be told.
    void valuesRead(const QList<QVSVFoundItemId>& ids);

private:
    void startBatch();

    QVSVFoundItemList wanted_;
    std::unordered_set<QVSVFoundItemId> asked_;
    bool batchQueued_ = false;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
