#pragma once
// Package walks for the tests, installed while it lives: held until let go (within a bound), counted, and
// counted apart when on the window's thread.
#include "platform/mainthread.h"
#include "results/QVSVFoundItem.h"

#include <QThread>

#include <atomic>

class HeldPackageWalks : public QVSVFoundItemServices {
public:
    explicit HeldPackageWalks(int boundMs) : boundMs_(boundMs) { QVSVFoundItemServices::install(this); }
    ~HeldPackageWalks() override { QVSVFoundItemServices::install(nullptr); }
    HeldPackageWalks(const HeldPackageWalks&) = delete;
    HeldPackageWalks& operator=(const HeldPackageWalks&) = delete;

    bool calculateFolderSize() const override { return false; }
    uint64_t folderSize(const QString& nativePath) const override
    {
        if (pl::isMainThread())
            ++onMainThread;
        ++calls;
        for (int waited = 0; held.load() && waited < boundMs_; waited += 5)
            QThread::msleep(5);
        return QVSVFoundItemServices::folderSize(nativePath);
    }

    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> onMainThread{0};
    std::atomic<bool> held{true};

private:
    const int boundMs_;
};
