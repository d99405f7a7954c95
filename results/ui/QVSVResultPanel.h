#pragma once
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/handles.h"
#include "results/QVSVBasketColumn.h"
#include "search_window/QVSVSearchRoad.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class QTimer;
class QWidget;
class QVSVResultList;
class QVSVPathList;
class QVSVResultToolbar;
class QVSVResultDrawer;
namespace Ui {
class ResultPanel;
}

// Until the basket column exists: one all-items basket, so that the list fills and shows every item.
class QVSVPlaceholderBasketColumn : public QVSVBasketColumn {
public:
    int basketsCount() const override { return 1; }
    int currSelected() const override { return 0; }
};

// One result window: shows what a search found, titles itself after the kind of search, owns the status
// line (info message, progress of the list's jobs and of the take-over of the found items, stop button)
// and decides when it may close.
class QVSVResultPanel : public QObject, public QVSVResultWindowLink, public QVWindowActivityDelegate {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("ResultPanel");
    static constexpr int kCascadeOffset = 24;
    static constexpr int kInfoMessageLifeMs = 20000;
    static constexpr int kProgressTickMs = 300;
    static inline const QString kDoNotBringToFrontKey = QStringLiteral("doNotBringToFront");
    static inline const QString kWindowNameKey = QStringLiteral("windowName");

    QVSVResultPanel();
    ~QVSVResultPanel() override;

    QWidget* panel() const;
    QVSVResultList* resultList() const { return resultList_.get(); }
    QVSVBasketColumn* basketCntrl() const { return basketColumn.get(); }
    Ui::ResultPanel& outlets() { return *ui_; }
    QVSVPathList* pathCntrl() const { return pathList_.get(); }
    QVSVResultToolbar* toolbar() const { return toolbar_; }
    QVSVResultDrawer* drawer() const { return drawer_.get(); }
    // What the window's views and toolbar items ask: true while the window is the active one.
    bool windowIsActive() const override;


    // ---- QVSVResultWindowLink ----
    pl::HandleId windowId() const override { return selfHandle; }
    int windowNumber() const override { return int(selfHandle); }
    void showResult(const QVariantMap& searchResultInfo, std::shared_ptr<QVSVSearchController> engine) override;
    void setShowWindowTerminated(bool terminated) override { showWindowTerminated_ = terminated; }
    void setSearchCriteria(const QString& description, const QVariant& infos) override;
    bool showWindowTerminated() const { return showWindowTerminated_; }

    // The generated title of a kind of search; advances that kind's counter.
    static QString windowName(bool sameSearch, bool uniqueSearch, bool isIncomplete, bool isCustomEmptyFolders);

    // ---- status line ----
    void installInfoTimer(const QString& messageKey);
    // The same with a text of its own.
    void installInfoText(const QString& text);
    // Clears the status line when its info message is still the one of that key.
    void withdrawInfoMessage(const QString& messageKey);
    void installProgressTimerWithMessage(const QString& message);
    void updateProgressStatus();
    QString statusText() const;
    // ---- closing ----
    // What a save of the window would write (see resultContentDigest).
    QByteArray contentDigest() const;
    // A save wrote the result as it was when its digest was taken: while nothing changed since, the window
    // closes without asking, since the document keeps the list.
    void resultWasSaved(const QByteArray& digest) { savedDigest_ = digest; }
    bool windowShouldClose();
    // Closing now would ask whether to lose the list (nothing runs, the list is not saved as it is, and
    // the question is not switched off).
    bool wouldAskBeforeClosing() const;
    // Closes it without the question, the user having answered it for every window at once.
    void closeWithoutAsking();
    // A job of the window's own runs: its list's, its baskets' or an action's (the window does not close).
    bool jobsRunning() const;
    void windowWillClose();

    // ---- the window's first size ----
    // The list shows its items and lacks that much room for its columns: `lacking` with the names and
    // paths at their least and every other column whole, `lackingForWholeNames` with the names whole too.
    // Once, when the window first shows them with its drawer settled: the window grows by what the names
    // whole and the baskets' names lack, within its screen; then the basket column takes the width its
    // names need where the list can spare it, and gives the list what it still lacks, down to its least.
    // A size the user gave the window meanwhile stays.
    void listLacksRoom(int lacking, int lackingForWholeNames);
    bool firstSizeIsSettled() const { return firstRoom_ == FirstRoom::Settled; }
    // The columns ask for more than when the window took its first size (values read after the list
    // showed, a column chosen): a window still at the size the program gave it grows again as at first.
    void columnsAskForMoreRoom();

private:
    void makeRoomForTheDrawer();
    // The window's first size: it grows once by what the list and the baskets' names lack (see listLacksRoom).
    void takeFirstSize(int lacking, int lackingForWholeNames);
    // A new width of the window, the user's. What the list lacks for whole names and paths comes from the
    // basket column's room beyond its names, then from the drawer down to its least width; the baskets'
    // names give way only where that makes the list's columns fit with its names at their least. A wider
    // window gives back the baskets' names, then the drawer's own width.
    void shareTheWindowsWidth(int lacking, int lackingForWholeNames);
    // The same for each new width of the window and for a list that lacks room at the same width, while the
    // drawer is at rest.
    void shareANewWidth(int lacking, int lackingForWholeNames);
    // The divider between the baskets and the list moved for what the list lacks (negative: what it can
    // spare): the basket column gets the width its names need where the list can spare it, gives the list
    // what it has beyond them for whole names and paths, and what the list still lacks, down to its least.
    void shareWithTheBasketColumn(int lacking, int lackingForWholeNames);
    // The basket column's width at which its baskets' names show whole.
    int basketNamesNeed() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The list's Trash and move commands: its contextual menu and the window's keys.
    void installActionCommands();
    // File > New Smart Basket… opens the editor of this window's basket column; New Manual Basket adds one.
    static constexpr int kNewSmartBasketTag = -2;
    static constexpr int kNewManualBasketTag = -3;
    void updateNewSmartBasketItem(QMenu* menu);
    void takeOverProgress(int done, int total);

    std::unique_ptr<Ui::ResultPanel> ui_;
    QPointer<QWidget> panel_;
    std::unique_ptr<QVSVBasketColumn> basketColumn;
    std::unique_ptr<QVSVResultList> resultList_;
    std::unique_ptr<QVSVPathList> pathList_;
    QVSVResultToolbar* toolbar_ = nullptr;
    std::unique_ptr<QVSVResultDrawer> drawer_;
    pl::HandleId selfHandle = pl::kNoHandle;
    QTimer* pTimer = nullptr;
    QTimer* oneShotTimer = nullptr;
    bool showWindowTerminated_ = true;
    bool infoStringAlreadyShown = false;
    bool fieldContentChanged = false;
    bool closed = false;
    QByteArray savedDigest_;
    bool closeWithoutAsking_ = false;
    // The window's first size: what it was when first shown, and how far its growth for the list went.
    enum class FirstRoom { Waiting, Grown, Settled };
    FirstRoom firstRoom_ = FirstRoom::Waiting;
    QSize shownSize_;
    QSize grownSize_;
    QSize settledSize_;  // the size the program settled on; empty once the user gave the window another
    int sharedAtWidth_ = 0;  // the window's width when its panes last shared it
    bool dividerDragged_ = false;  // by the user, since the panes last shared the window's width
    void settleAt(QSize size);
};
