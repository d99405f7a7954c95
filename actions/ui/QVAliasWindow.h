#pragma once
#include "actions/QVSVAliasLists.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QDialog;
class QModelIndex;
class QTreeWidgetItem;
class QVAliasMasterCell;
class QVSVBasketColumn;
class QVSVFoundItemsController;
namespace Ui {
class AliasWindow;
}

inline const QString kAliasMoveMissingMastersKey = QStringLiteral("moveMissingMasters");
inline const QString kAliasItemsKey = QStringLiteral("items");  // the masters' found-item ids
inline const QString kAliasTypeKey = QStringLiteral("aliasType");

// Who the alias window answers: the move options sheet.
class QVAliasWindowDelegate {
public:
    virtual ~QVAliasWindowDelegate() = default;
    // The chosen masters {"moveMissingMasters", "items", "aliasType"}, or an empty dictionary.
    virtual void setAliasItems(const QVariantMap& aliasDict) = 0;
};

struct QVAliasRequest {
    bool isTrash = true;
    int flagOption = 0;
    QVSVFoundItemsController* foundItemsCntrl = nullptr;
    QVSVBasketColumn* basketCntrl = nullptr;
    QVSVFoundItemList itemsToSubstitute;
    QWidget* moveWindow = nullptr;
    bool updateAliasLists = true;
};

// The sheet, over the move options sheet, in which the user chooses the kept copy (master) of each
// group whose duplicates are replaced by links: by basket or by hand, what happens to the items whose
// group has no master, and which kind of link is made. The lists are gathered on a worker.
class QVAliasWindow : public QObject {
    Q_OBJECT
public:
    explicit QVAliasWindow(QVAliasWindowDelegate* delegate);
    ~QVAliasWindow() override;

    // Opens the sheet, unless the availability rules refuse it (they say why).
    void showWindowWithDictionary(const QVAliasRequest& request);

    QDialog* window() const { return window_; }
    Ui::AliasWindow* ui() const { return ui_.get(); }
    // Runs the event loop until the gathering ended and its list is shown.
    void waitForGathering();
    const std::vector<alias_lists::GroupRow>* manualItems() const { return manualItems_ ? &*manualItems_ : nullptr; }
    const std::vector<alias_lists::BasketRow>* basketItems() const { return basketItems_ ? &*basketItems_ : nullptr; }
    // The window growing or shrinking for an information text, while it does, else null.
    QAbstractAnimation* infoAnimation() const { return infoAnimation_; }
    // A window resize takes this long per 150 pixels of height.
    static constexpr int kResizeMsPer150Pixels = 200;

signals:
    void gatheringShown();

private:
    bool checkForBasketsAvailability(bool* basketsAvailable);
    void segmentAction();
    void startToGatherInfo();
    void updateProgressStatus();
    void reloadManualList();
    void reloadBasketList();
    void radioButtonAction(const QModelIndex& index);
    void setRightDotImage(QTreeWidgetItem* groupItem, const alias_lists::GroupRow& group, int member, bool checked);
    void basketChecked(QTreeWidgetItem* item, int column);
    bool thereAreChosenItems() const;
    QVSVFoundItemList chosenItems() const;
    void performAction(int tag);
    void endSheet(int code);
    void infoAction(int tag);
    void showHideInfo(int tag, bool show);
    void finishInfoAnimation();
    int currentSegment() const;
    void stopGathering();

    QVAliasWindowDelegate* moveWindowDelegate_ = nullptr;
    std::unique_ptr<Ui::AliasWindow> ui_;
    QPointer<QDialog> window_;  // a child of the sheet it comes over once shown: that sheet may take it
    QVAliasMasterCell* masterCell_ = nullptr;
    QString windowTitle_;
    QString item1Title_;
    QString item2Title_;
    std::optional<QVAliasRequest> moveWindSettings_;
    std::optional<std::vector<alias_lists::BasketRow>> basketItems_;
    std::optional<std::vector<alias_lists::GroupRow>> manualItems_;
    std::atomic<bool> gatherIsWorking_{false};
    bool isGatherBasket_ = false;
    bool isGatherItems_ = false;
    bool updateAliasLists_ = true;
    int lastSegment_ = 1;
    bool reloading_ = false;
    QVariantMap choseItemsDict_;
    QHash<int, QIcon> basketImages_;  // the basket rows' images, by the basket's index in its column

    std::thread gatherThread_;
    std::mutex gatheredLock_;
    std::optional<std::vector<alias_lists::BasketRow>> gatheredBaskets_;
    std::optional<std::vector<alias_lists::GroupRow>> gatheredGroups_;
    std::atomic<bool> gatherDone_{false};
    QString substituteText_;
    QTimer progressTimer_;
    QPointer<QVariantAnimation> infoAnimation_;
};
