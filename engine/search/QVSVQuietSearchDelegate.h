#pragma once
#include "engine/search/QVSVSearchDelegate.h"

#include <atomic>

// The delegate of a search without a progress sheet (a shell, a bench, a test): it shows nothing, stops
// when asked, and keeps the counts the engine reports for whoever shows them another way (read from any
// thread).
class QVSVQuietSearchDelegate : public QVSVSearchDelegate {
public:
    void prepareToSearch() override {}
    bool wasStopped() override { return stop.load(); }
    void stopAction() override { stop = true; }
    void setIsSearching(bool) override {}
    void setLocationName(const QVariantMap&) override {}
    void setMainInfoName(const QString&) override {}
    void setFoundCount(uint32_t count) override { found = count; }
    void setCheckedCount(uint32_t count) override { checked = count; }
    void setItemsToCheckCount(uint32_t) override {}

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> found{0};
    std::atomic<uint32_t> checked{0};
};
