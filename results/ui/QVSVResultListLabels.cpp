// The result list's label command: the label sheet, the labelling job and its report.

#include "results/ui/QVSVResultList.h"

#include "actions/QVSVMoveToTrash.h"
#include "actions/ui/QVColorLabelPanel.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultListInternal.h"
#include "results/ui/QVSVResultPanel.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMap>
#include <QMenu>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Labels found items in three steps: systemLabelAction() gathers the items and shows the label
// panel, continueToAssigLabel() filters them by the answer and starts the job, and
// labellingDidEnd() writes the outcome into the items and reports failures. itemsToLabel_ carries
// the items from the first step to the second. jobDidTerminate_ stays false from just before the
// job starts until the items are updated, so listIsFree() refuses other work in between.
inline const QString kSystemLabelSelectionKey = QStringLiteral("SystemLabel_Selection");
inline const QString kSystemLabelBasketKey = QStringLiteral("SystemLabel_Basket");
inline const QString kLabelProgressKey = QStringLiteral("LabelProgress");
inline const QString kLabelNoAttributesKey = QStringLiteral("Label_No_Attributes");

}  // namespace

using result_list_internal::menuItemWithTag;
using result_list_internal::formattedNumber;

// ---- labels ----

void QVSVResultList::setupLabelMenu(QMenu* menu)
{
    if (!menu)
        return;
    const bool anySelected = !listView->selectedRows().empty();
    // Tag 1 stands for the selection and tag 2 for the whole basket.
    for (const int tag : {1, 2}) {
        QAction* item = menuItemWithTag(menu, tag);
        if (!item)
            continue;
        // Drops every earlier connection of triggered. Without this, a menu set up three times
        // would run the command three times for one click.
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this, tag] { systemLabelAction(tag); });
        // This reflects the moment of the call, so the setup has to run again after the selection
        // or the basket changes.
        item->setEnabled(tag == 1 ? anySelected : controller->numberOfItems() > 0);
    }
}

bool QVSVResultList::systemLabelAction(int tag)
{
    const QVSVFoundItemList items = tag == 1 ? listView->selectedRows() : controller->items();
    if (items.empty() || !listIsFree() || actionsAreBusy()) {
        QApplication::beep();
        return false;
    }
    if (!labelPanel_) {
        labelPanel_ = std::make_unique<QVColorLabelPanel>();
        connect(labelPanel_.get(), &QVColorLabelPanel::continueToAssigLabel, this, &QVSVResultList::continueToAssigLabel);
    }
    // Kept before the panel is shown because countForOption reads it, and so that a later change
    // of selection does not alter what gets labelled.
    itemsToLabel_ = items;
    QVColorLabelPanel::ShowOptions options;
    options.window = listView->window();
    options.info = pl::localizedString(tag == 1 ? kSystemLabelSelectionKey : kSystemLabelBasketKey);
    options.count = int(items.size());
    // Option 1 counts items without the user flag, option 2 those with it, and other values count
    // all. With five items of which two are flagged, the counts are 3, 2 and 5.
    options.countForOption = [this](int option) {
        if (option != 1 && option != 2)
            return int(itemsToLabel_.size());
        return int(std::count_if(itemsToLabel_.begin(), itemsToLabel_.end(),
                                 [option](const QVSVFoundItemPtr& item) { return item->userFlag() == (option == 2); }));
    };
    labelPanel_->showPanelWithDict(options);
    return true;
}

void QVSVResultList::continueToAssigLabel(const QVariantMap& answer)
{
    // The member is emptied before the cancel check, so no answer leaves items behind for the next
    // run.
    QVSVFoundItemList items = std::move(itemsToLabel_);
    itemsToLabel_.clear();
    if (answer.contains(QVColorLabelPanel::kCancelKey))
        return;
    const int option = answer.value(QVColorLabelPanel::kOptionKey).toInt();
    QList<QVSVLabelJob::Entry> entries;
    for (const QVSVFoundItemPtr& item : items) {
        // Must stay the same test as in countForOption, or the panel would show a different number
        // from the one labelled.
        if ((option == 1 || option == 2) && item->userFlag() != (option == 2))
            continue;
        entries.append({item->id(), item->storedRef()});
    }
    if (!labelJob_) {
        labelJob_ = std::make_unique<QVSVLabelJob>();
        connect(labelJob_.get(), &QVSVLabelJob::finished, this, &QVSVResultList::labellingDidEnd);
    }
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidStart();
    // The job is given a callback that reads this flag, so an abort left from earlier work has to
    // be cleared before the start.
    controller->setJobIsAborted(false);
    jobDidTerminate_ = false;
    startTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Counted before the entries are moved into the job.
    const int total = int(entries.size());
    QVSVFoundItemsController* model = controller.get();
    labelJob_->start(std::move(entries), answer.value(QVColorLabelPanel::kLabelKey).toInt(),
                     [](int label) { return QVColorLabelView::labelName(label); },
                     [model] { return model->jobIsAborted(); });
    if (panel)
        panel->installProgressTimerWithMessage(
            FillPlaceholders(pl::localizedString(kLabelProgressKey), {formattedNumber(0), formattedNumber(total)}));
}

void QVSVResultList::labellingDidEnd(const QVSVLabelJob::Result& result)
{
    // labelled and flags run in parallel: the flag at index i belongs to the id at index i. Ids
    // that no longer resolve in the controller are skipped.
    for (qsizetype i = 0; i < result.labelled.size(); ++i)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(result.labelled.at(i))))
            item->setfFlags(result.flags.at(i));
    for (const QVSVLabelJob::Result::Touched& touched : result.touched)
        if (QVSVFoundItemPtr item = controller->itemWithId(QVSVFoundItemId(touched.id)))
            item->followOwnChange(touched.before, touched.after);
    listView->viewport()->update();
    performChangeSelectionWork();
    // The list is declared free only after the items carry their new flags. The basket controller
    // is then told of the end, matching the start it was told of in continueToAssigLabel().
    jobDidTerminate_ = true;
    if (controller->basketCntrl())
        controller->basketCntrl()->jobForDisplayingDidEnd();
    startTime_ = 0;
    notShowStop_ = false;
    // Items on a file system that holds no labels are said, not silently passed over.
    if (result.noUserAttributes > 0)
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
            listView->window(), kLabelNoAttributesKey, QString(), {formattedNumber(result.noUserAttributes)});
    // So is every other item left without its label: one message per cause, as a move reports.
    QMap<QString, int> byKey;
    QMap<QString, QString> causeOfKey;
    // Changed items share a key with NotFound errors: 2 changed and 3 not found give one message
    // with 5. A zero entry made here is dropped in the loop below.
    byKey[QStringLiteral("Label_Changed")] += result.changed;
    for (auto it = result.failedErrors.cbegin(); it != result.failedErrors.cend(); ++it) {
        switch (failureKindForErrno(it.key())) {
        case QVSVFailureKind::NoPermission: byKey[QStringLiteral("Label_No_Permission")] += it.value(); break;
        case QVSVFailureKind::DiskLocked: byKey[QStringLiteral("Label_Disk_Locked")] += it.value(); break;
        case QVSVFailureKind::Busy: byKey[QStringLiteral("Label_Busy")] += it.value(); break;
        case QVSVFailureKind::NotFound: byKey[QStringLiteral("Label_Changed")] += it.value(); break;
        default: {
            // An error number of 0 has no useful text, so it is reported as EIO.
            const QString cause = QString::fromLocal8Bit(std::strerror(it.key() != 0 ? it.key() : EIO));
            // The cause is part of the key, so different causes stay separate messages while equal
            // texts add up.
            const QString key = QStringLiteral("Label_Failed:") + cause;
            byKey[key] += it.value();
            causeOfKey.insert(key, cause);
            break;
        }
        }
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        if (it.value() <= 0)
            continue;
        const bool other = causeOfKey.contains(it.key());
        QStringList names{formattedNumber(it.value())};
        if (other)
            names << causeOfKey.value(it.key());
        // The composite key serves only for grouping; the message itself is looked up as
        // Label_Failed, with the count and the cause as its values.
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
            listView->window(), other ? QStringLiteral("Label_Failed") : it.key(), QString(), names);
    }
}
