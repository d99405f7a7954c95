#pragma once
#include "platform/handles.h"
#include "platform/notify.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QVSVSearchController;
class QVSVSearchDelegate;

// Names and keys of the messages between a search window and its result windows.
inline const QString kResultWindowCommunicationsNotification = QStringLiteral("resultWindowCommunications");
namespace result_window_keys {
inline const QString object = QStringLiteral("object");
inline const QString wObject = QStringLiteral("wObject");
inline const QString didClose = QStringLiteral("didClose");
inline const QString windowNumber = QStringLiteral("windowNumber");
inline const QString strategyBasketCriteria = QStringLiteral("strategyBasketCriteria");
}  // namespace result_window_keys

// Preference keys the road writes at each search start.
namespace last_used_keys {
inline const QString listToScan = QStringLiteral("Last List to Scan Used");
inline const QString excludedApps = QStringLiteral("Last Excluded Apps Used");
inline const QString criteria = QStringLiteral("Last Criteria Used");
inline const QString descriptionData = QStringLiteral("Description Data");
inline const QString requestExcludedApps = QStringLiteral("ExcludedApps");
}  // namespace last_used_keys

// A result window as the search window sees it. The window assembly makes them; the road owns them
// until they report that they closed.
class QVSVResultWindowLink {
public:
    virtual ~QVSVResultWindowLink() = default;
    // The opaque id of the result window: the object of its "loadFoundItemsDidTerminate" and
    // "resultWindowCommunications", and their "wObject".
    virtual pl::HandleId windowId() const = 0;
    virtual int windowNumber() const = 0;
    // Shows the window and starts turning the result into found items; the window keeps the engine
    // until it has given back every node.
    virtual void showResult(const QVariantMap& searchResultInfo, std::shared_ptr<QVSVSearchController> engine) = 0;
    virtual void setShowWindowTerminated(bool terminated) = 0;
    // The search's description for the window's all-items basket.
    virtual void setSearchCriteria(const QString& description, const QVariant& infos) = 0;
};

// What the road asks of its search window and of the parts inside it.
class QVSVSearchRoadHost {
public:
    virtual ~QVSVSearchRoadHost() = default;
    // The location list fills "listToScan", "isMail", ("ExcludedApps"); false: it showed its own message.
    virtual bool listToScan(QVariantMap& request, bool showFeedback) = 0;
    virtual bool isBasicMode() const = 0;
    // Basic mode: the chosen job's criteria, nullopt when none is chosen.
    virtual std::optional<QVariantMap> basicModeChosenJobCriteria() = 0;
    // Advanced mode: the criteria of the six panes, asked in the order 0, 1, 3, 2, 4, 5.
    virtual QVariantMap paneCriteria(bool updateViews) = 0;
    // The last collection with updateViews switched off a ticked row that lacked a value or a choice.
    virtual bool rowWasSwitchedOff() const { return false; }
    // A search refused for want of criteria: the rows that made it so say why, in the window.
    virtual void pointAtRefusingRows() {}
    // The search's description (the drawer's summary, or the basic mode's choice line) and its paragraphs.
    virtual QString criteriaDescription() const { return {}; }
    virtual QVariant criteriaDescriptionInfos() const { return {}; }
    // The description as the result window shows it again: rich text where the summary is styled.
    virtual QString styledCriteriaDescription() const { return criteriaDescription(); }
    // The summary as stored data ("Description Data" of the last criteria, advanced mode only).
    virtual QByteArray descriptionData() const { return {}; }
    virtual void installInfoTimer(const QString& messageKey) = 0;
    // The window object the engine reports to, and the progress sheet (made once, reused).
    virtual QObject* searchWindowObject() = 0;
    virtual QVSVSearchDelegate* progressDelegate() = 0;
    virtual std::unique_ptr<QVSVResultWindowLink> createResultWindow() = 0;
    virtual void showDeadRecords(const QVariantList& /*records*/, bool /*isiPhoto*/) {}
    virtual void requestUserAttention() {}
    virtual void showResultTip() {}
};

// The road of one search window from the Search button to the engine, and from the engine's result to
// a result window or a message; also the empty-folders search and the list of the result windows.
class QVSVSearchRoad : public QObject {
    Q_OBJECT
public:
    struct ResultWindowEntry {
        int windowNumber = 0;
        std::shared_ptr<QVSVResultWindowLink> window;
        // The engine whose result the window takes over (the road may let it go when that one is done).
        std::weak_ptr<QVSVSearchController> engine;
        // Its found items are all made ("loadFoundItemsDidTerminate").
        bool loaded = false;
    };

    explicit QVSVSearchRoad(QVSVSearchRoadHost& host, QObject* parent = nullptr);
    ~QVSVSearchRoad() override;

    // ---- starting ----
    void searchAction();
    // The panes' criteria, checked; nullopt when they do not do for a search.
    std::optional<QVariantMap> collectCriteria(bool updateViews);
    bool criteriaIsValid(const QVariantMap& criteria);
    // The same check without a word to the user: some criterion is on, and not music and photo ones at once.
    static bool criteriaAreSearchable(const QVariantMap& criteria);
    // Content is the one criterion on: it compares only items found alike by another criterion.
    static bool contentIsAlone(const QVariantMap& criteria);
    // The message of the alert of a search refused for want of criteria: why those ticked do not do.
    static QString noCriteriaMessageKey(const QVariantMap& criteria, bool rowSwitchedOff);
    void proceedToSearchWithDict(const QVariantMap& request);
    // Answers whether a search was started.
    bool searchWithDict(const QVariantMap& request);
    bool checkForAppSUpportAndOther(const QVariantList& locations);

    // ---- strategies ----
    // The criteria of a strategy whose search is about to start ("basketCriteria" goes to its window).
    void setStrategyDict(const QVariantMap& strategy) { strategyDict = strategy; }
    std::optional<QVariantMap> strategy() const { return strategyDict; }

    // ---- the result ----
    void searchDidTerminate(const pl::Notification& notification);
    void initializeFoundPanelWithResult(const QVariantMap& searchResultInfo);
    // One alert naming the locations the search could not read to their end.
    void tellOfMissingLocations(const QVariantMap& searchResultInfo);
    void loadFoundItemsDidTerminate(const pl::Notification& notification);
    void resultWindowCommunications(const pl::Notification& notification);

    // ---- empty-folders search ----
    static QVariantMap emptyCriteria();
    // The engine request of an empty-folders search of {"emptiesPath", "neastedEmptied"}.
    static QVariantMap emptyFoldersRequest(const QVariantMap& request);
    void proceedToSearchEmptyFolders(const QVariantMap& request);
    bool emptyFoldersSearchIsWaiting() const { return aSearchForEmpyfoldersSentAfterTrashedIsWaiting; }

    // ---- state ----
    bool isSearching() const { return isSearching_; }
    void setIsSearching(bool searching) { isSearching_ = searching; }
    // For a restored saved result: the engine whose result is about to be posted.
    void setSearchCntrl(std::shared_ptr<QVSVSearchController> engine);
    std::shared_ptr<QVSVSearchController> searchCntrl() const { return searchCntrl_; }
    // A copy of the list of result windows, oldest first; readers may also hold accessLock().
    std::vector<ResultWindowEntry> resultWindows() const;
    // The search window closes: its result windows stay open, each until it is closed itself.
    void searchWindowWillClose();
    std::recursive_mutex& accessLock() const { return accessLock_; }
    bool errorAlreadyHappened() const { return errorAlreadyHappened_; }

signals:
    void isSearchingChanged(bool searching);

private:
    void observeEngine();
    void forgetEngine();
    void setSearching(bool searching);

    QVSVSearchRoadHost& host;
    bool isSearching_ = false;
    std::shared_ptr<QVSVSearchController> searchCntrl_;
    pl::ObserverId engineObserver = 0;
    bool errorAlreadyHappened_ = false;
    bool criteriaNotCompatible = false;
    std::optional<QVariantMap> strategyDict;
    std::vector<ResultWindowEntry> resultWindows_;  // under accessLock_
    mutable std::recursive_mutex accessLock_;
    bool aSearchForEmpyfoldersSentAfterTrashedIsWaiting = false;
    QVariantMap dictOfEmptyFolderAfterTrashed;
    QObject observerContext;
};
