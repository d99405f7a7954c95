#pragma once
#include "actions/QVSVMoveToTrash.h"
#include "actions/ui/QVSVMovePanel.h"
#include "platform/notify.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QVSVMoveAlerts;
class QVSVMoveProgressSheet;

// The road of a result list's Trash and move commands: the action gate, the parked items, the move
// options sheet, the request to the window's one move engine, its undo level, and the hand-back of
// the items that are gone (queued while the list is busy).
class QVSVResultListActions : public QObject, public QVSVMovePanelDelegate {
    Q_OBJECT
public:
    struct Context {
        QWidget* window = nullptr;
        QVariant listId;                      // the result list's opaque id (object of the notifications)
        std::function<bool()> listIsFree;     // no list job runs and no folder sizes are measured
        bool isSameSearch = false;
        bool isLookAlike = false;  // its groups look alike and are not the same bytes: never linked
        int comparedContent = 0;  // what the search compared of its members' bytes (QVSVMoveRequest)
        bool excludeFolder = false;
        // Asked each time the sheet opens: the Flag column comes and goes with the chooser and the baskets.
        std::function<bool()> flagColumnIsInstalled;
        bool isASearchForEmptyFoldersAfterTrashed = false;
        bool isAperture = false;      // the search covered Aperture's library
        bool isMasterImages = false;  // over its master images
        // Drops the gone items from the list, groups and baskets; false when the list is busy now.
        std::function<bool(const QList<quint64>& goneIds, bool isTrashed)> removeGone;
        // The window's model (found items by id, the alias window's lists, library marks) and baskets.
        QVSVFoundItemsController* foundItemsCntrl = nullptr;
        QVSVBasketColumn* basketCntrl = nullptr;
    };

    explicit QVSVResultListActions(Context context, QObject* parent = nullptr);
    ~QVSVResultListActions() override;

    // The commands; each answers false (after the beep) when the gate refuses.
    bool trashItems(const QVSVMoveItems& items, const QString& infoKey);
    bool moveItems(const QVSVMoveItems& items, const QString& infoKey, const QString& destination);
    // A drag onto the Trash: the same gate, no sheet.
    bool trashDraggedItems(const QVSVMoveItems& items);

    // A window never closes while its engine works.
    bool isBusy() const;
    QVSVMoveToTrash* moveDel() { return engine_; }
    QVSVMovePanel* movePanel();
    QAction* undoAction() const { return undoAction_; }
    int refusals() const { return refusals_; }
    void setQuestions(QVSVMoveQuestions* questions);
    // The window's questions and the job's progress sheet.
    QVSVMoveAlerts* alerts() const { return alerts_.get(); }
    QVSVMoveProgressSheet* progressSheet() const { return progress_; }

    // The sheet's answer.
    void continueToMove(const QVariantMap& answer);
    // Flag options: 1 unflagged items, 2 flagged items, any other all.
    static QVSVMoveItems itemsWithFlagOption(const QVSVMoveItems& items, int option);

    // ---- QVSVMovePanelDelegate ----
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* count) override;
    bool isASearchForEmptyFoldersAfterTrashed() const override { return context_.isASearchForEmptyFoldersAfterTrashed; }
    QVSVFoundItemList itemsToSubstituteWithOption(int option) override;
    bool onlyParkedItemWithFlagOption(int option, QString* name, QString* path) override;
    int itemsLeftWithoutMaster(int option, const QVariantMap& aliasDict) override;
    int linkTargetsWithFlagOption(int option) override;
    QVSVFoundItemsController* foundItemsCntrl() const override { return context_.foundItemsCntrl; }
    QVSVBasketColumn* basketCntrl() const override { return context_.basketCntrl; }

    // Another window's job takes items (kFoundItemsTakenByJobNotification): those of this window at their
    // paths are not said gone while it runs. At its end (kFoundItemsMovedByJobNotification) those it moved
    // leave this window quietly, and the others are watched again.
    void otherWindowTakes(const pl::Notification& note);
    void otherWindowMoved(const pl::Notification& note);

    // The found items of these ids, in their order (ids no longer in the window are left out).
    QVSVFoundItemList foundItemsForIds(const QList<quint64>& ids) const;
    // Alias replacement: the masters, and the items sorted by group; without "moveMissingMasters" the
    // items of groups without a master are left out.
    static void applyAliasDict(const QVariantMap& aliasDict, const QVSVMoveItems& masters, QVSVMoveRequest* request);
    // The chosen masters of alias settings, as the job takes them.
    QVSVMoveItems mastersOf(const QVariantMap& aliasDict) const;
    bool sizeOfParkedItemsIsKnown() const override { return unmeasured_.isEmpty(); }

private:
    bool gateAllows(const QVSVMoveItems& items);
    void sendMoveAction(const QString& infoKey, bool isTrash);
    void jobFinished(const QVSVMoveResult& result);
    void tryPendingRemoval();
    // Packages of the parked items not measured yet are measured on a worker; the sheet's total follows.
    void measureParkedSizes(const QVSVMoveItems& items);
    void parkedSizesMeasured(quint64 generation, const QHash<quint64, quint64>& sizes);
    // The job is about to take these items (and what lies in its folders among them): the window does not
    // report them gone while it runs. At its end those still in place are the window's again.
    void takeForJob(const QVSVMoveItems& items);
    // For the groups of the request's files on volumes whose change times tell nothing: the members the
    // job leaves in place, which the job reads those files against before they go.
    void addKeptMembers(QVSVMoveRequest* request) const;
    void giveBackAfterJob(const QList<quint64>& goneIds);
    // The files the job found to be no copy any more leave their groups (and so "All but one"); true
    // when any did.
    bool noCopiesLeaveTheirGroups(const QVSVMoveResult& result);
    // Other windows are told what this window's job takes and, at its end, what it moved.
    void tellOtherWindows(const QString& name, const QList<quint64>& ids, bool isTrashed);

    Context context_;
    QVSVMoveToTrash* engine_ = nullptr;
    std::unique_ptr<QVSVMovePanel> movePanel_;
    std::unique_ptr<QVSVMoveAlerts> alerts_;
    QVSVMoveProgressSheet* progress_ = nullptr;
    QVSVMoveQuestions* questions_ = nullptr;  // the engine's, also for what the road itself reports
    // The items of the running job that are to leave a link to their group's master.
    QSet<quint64> linksAsked_;
    // The found items the running job takes, each with the id of the request's item it goes with (its
    // own, or its folder's).
    QList<QPair<QVSVFoundItemPtr, quint64>> takenByJob_;
    // The request's items of the running job: native path, and whether it is a folder.
    QHash<quint64, QPair<QByteArray, bool>> jobPaths_;
    // This window's items that another window's running job takes, by that window's id.
    QHash<QString, QVSVFoundItemList> takenByOthers_;
    QAction* undoAction_ = nullptr;
    QMetaObject::Connection answerConnection_;
    int refusals_ = 0;
    // Removals that came while the list was busy, retried until it is free.
    QList<QPair<QList<quint64>, bool>> pendingRemovals_;
    QTimer pendingTimer_;
    // Sizes the worker measured for the parked items, and the ids it still measures; a new parking
    // starts a new generation, and an older worker's answer is dropped.
    QHash<quint64, quint64> measuredSizes_;
    QSet<quint64> unmeasured_;
    quint64 sizeGeneration_ = 0;
};
