#pragma once
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/search/QVSVSearchDelegate.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>


class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
namespace Ui {
class SearchProgress;
}

// The sheet a search window shows while its search runs (found, checked and still-to-check counts,
// elapsed time, location, what the engine is doing, Stop) and the engine's delegate. Engine threads
// only store counts under the sheet's lock; a 0.1-second timer on the main thread copies them to the
// fields, so the interface is updated at most ten times a second. The sheet comes up only when a
// search lasts half a second.
class QVSVSearchProgress : public QObject, public QVSVSearchDelegate {
    Q_OBJECT
public:
    static constexpr int kTickMilliseconds = 100;
    static constexpr double kShowAfterSeconds = 0.5;
    static constexpr int kLocationIconSize = 48;

    // A sheet for the search window `window` (not owned; it must outlive the search).
    explicit QVSVSearchProgress(QWidget* window);
    ~QVSVSearchProgress() override;

    // ---- the engine's delegate ----
    void prepareToSearch() override;
    bool wasStopped() override { return wasStopped_.load(); }
    void setIsSearching(bool searching) override { isSearching_.store(searching); }
    void setLocationName(const QVariantMap& location) override;
    void setMainInfoName(const QString& text) override;
    void setFoundCount(uint32_t count) override;
    void setCheckedCount(uint32_t count) override;
    void setItemsToCheckCount(uint32_t count) override;

    // ---- the sheet ----
    // Asks the engine to stop and ends the sheet at once; the engine ends when it can (it may be waiting
    // on a volume that does not answer).
    void stopAction() override;
    void showPanel();
    void updateProgressStatus();

    QDialog* panel() const { return panel_; }
    QPushButton* stopBtn() const;
    QLabel* checkedFld() const;
    QLabel* itemsToCheckFld() const;
    QLabel* elapsedTimeFld() const;
    QLabel* foundItemsFld() const;
    QLabel* locationFld() const;
    QLabel* mainInfoFld() const;
    QLabel* imageCntrl() const;
    QProgressBar* progressBar() const;
    bool isSearching() const { return isSearching_.load(); }
    bool panelAlreadyShown() const { return panelAlreadyShown_; }
    bool timerIsRunning() const;
    QString locationName() const { return locationName_; }
    QString mainInfoName() const { return mainInfoName_; }

private:
    void showFieldCount(QLabel* field, uint32_t reported, uint32_t* written);
    void endPanel();
    void hideSheetAtStop();

    QPointer<QWidget> wObject;
    std::unique_ptr<Ui::SearchProgress> ui_;
    QPointer<QDialog> panel_;
    QTimer* pTimer = nullptr;

    std::atomic<bool> isSearching_{false};
    std::atomic<bool> wasStopped_{false};
    bool panelAlreadyShown_ = false;
    double startTime = 0;
    double now = 0;

    // The counts last written to the fields (main thread only).
    uint32_t foundCount = 0, checkedCount = 0, itemsToCheckCount = 0;
    // The counts the engine reported last, under progressLock.
    uint32_t foundCounts = 0, checkedCounts = 0, itemsToCheckCounts = 0;
    std::recursive_mutex progressLock;

    QString locationName_;
    QString mainInfoName_;
    QVNumberUtilities numberFormat;
};
