#pragma once
#include "results/QVSVFoundItemsController.h"

#include <QVariantMap>

#include <functional>

// What the burn preparation asks of the burn sheet: progress, the stop flag (the grouping by location
// polls it too) and, once, the hand-over of the items to burn.
class QVSVBurnSheet : public QVSVLocationGroupingDelegate {
public:
    virtual void setBurnItems(const QVSVFoundItemList& items, quint64 totSize, const QVariantMap& otherInfo) = 0;
};

// The questions and alerts of the preparation by their "Errors" dictionaries; called on the worker thread,
// they run on the main thread and the worker waits.
struct QVSVBurnAlerts {
    // {"string", "additionName", "defaultButton", "alternateButton"}: 1 for the default button.
    std::function<int(const QVariantMap& question)> askToTheUser;
    // {"string", "additionName"}
    std::function<void(const QVariantMap& alert)> showError;
};

// The result list's preparation of a burn, on its own thread: the chosen option's items by size, largest
// first, without library songs and gone files (with a question for each kind), grouped by their
// folders when the search covered folders, handed over to the sheet once.
class QVSVBurnPreparation {
public:
    static inline const QString kStringKey = QStringLiteral("string");
    static inline const QString kAdditionNameKey = QStringLiteral("additionName");
    static inline const QString kDefaultButtonKey = QStringLiteral("defaultButton");
    static inline const QString kAlternateButtonKey = QStringLiteral("alternateButton");

    QVSVBurnPreparation(QVSVFoundItemsController* model, QVSVBurnSheet* sheet, QVSVBurnAlerts alerts);

    // The thread body with BurnOptions ({"discName", "option", "preserveDirOption"} or {"cancel"}) and
    // the items parked by the command.
    void doContinueBurn(const QVariantMap& burnOptions, const QVSVFoundItemList& parked);

    // The items of a flag option: 1 without a flag mark, 2 with one, any other all.
    static QVSVFoundItemList itemsWithFlagOption(const QVSVFoundItemList& items, int option);
    static quint64 sizeOfItemsWithFlagOption(const QVSVFoundItemList& items, int option, int* foundCount);

private:
    static bool isMissing(QVSVFoundItem& item);
    QVariantMap countQuestion(const QString& singular, const QString& plural, int count, bool asQuestion) const;

    QVSVFoundItemsController* model;
    QVSVBurnSheet* sheet;
    QVSVBurnAlerts alerts;
};
