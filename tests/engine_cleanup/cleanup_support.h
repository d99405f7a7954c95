#pragma once
// Running a whole search from the tests: a delegate that can stop it, locations, and the found items.
#include "engine/search/QVSVSearchController.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <vector>

namespace special_support {

class TestDelegate final : public QVSVSearchDelegate {
public:
    void prepareToSearch() override {}
    bool wasStopped() override { return stop.load(); }
    void stopAction() override { stop = true; }
    void setIsSearching(bool) override {}
    void setLocationName(const QVariantMap&) override {}
    void setMainInfoName(const QString&) override {}
    void setFoundCount(uint32_t) override {}
    void setCheckedCount(uint32_t) override {}
    void setItemsToCheckCount(uint32_t) override
    {
        if (stopWhenCountingItemsToCheck)
            stop = true;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> stopWhenCountingItemsToCheck{false};
};

struct Found {
    QString path;
    unsigned groupId = 0;
    int label = 0;
};

struct Outcome {
    bool received = false;
    QVariantMap info;
    std::vector<Found> items;
    QStringList paths() const;                // every found path, sorted
    std::vector<QStringList> groups() const;  // paths of each group sorted, groups by first path
};

QVariantMap location(const QString& native, const QVariantMap& extra = {});
// Runs the search to its end (or the timeout) and hands every node back.
Outcome runSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutMs = 60000,
                  TestDelegate* delegate = nullptr);
// The criteria of a criteria-set file.
QVariantMap criteriaOfFixture(const QString& name);

}  // namespace special_support
