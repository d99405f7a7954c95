/*
 * Turns the items parked for a burn into the list, total size and settings that the burn sheet
 * receives. doContinueBurn narrows the items by flag option, sorts them, sets library songs and
 * missing files aside while it reports progress, asks whether to go on without them, and may group
 * the rest by location. The sheet's stop flag is polled during the check. Unless the options carry
 * the cancel key, each path calls setBurnItems exactly once, with an empty list when nothing is to
 * be burned.
 */
#include "results/QVSVBurnPreparation.h"

#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

inline const QString kNoItemsToMove = QStringLiteral("No_Items_To_Move");
inline const QString kBurnDescr = QStringLiteral("Burn_Descr");
inline const QString kGroupingBurn = QStringLiteral("Grouping_Burn");
inline const QString kMusicSingular = QStringLiteral("No_Burned_Music_Collect_Sing");
inline const QString kMusicPlural = QStringLiteral("No_Burned_Music_Collect_Plur");
inline const QString kNotFoundSingular = QStringLiteral("Not_Found_Sing");
inline const QString kNotFoundPlural = QStringLiteral("Not_Found_Plur");
inline const QString kContinueButton = QStringLiteral("Continue_Button");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kDiscName = QStringLiteral("discName");
inline const QString kOption = QStringLiteral("option");
inline const QString kPreserveDirOption = QStringLiteral("preserveDirOption");
inline const QString kCancelKey = QStringLiteral("cancel");
inline const QString kContainsFolders = QStringLiteral("containsFolders");

}  // namespace

// Both pointers are stored as given and not deleted here, so the model and the sheet must exist
// for as long as doContinueBurn runs.
QVSVBurnPreparation::QVSVBurnPreparation(QVSVFoundItemsController* itemsModel, QVSVBurnSheet* burnSheet,
                                         QVSVBurnAlerts burnAlerts)
    : model(itemsModel), sheet(burnSheet), alerts(std::move(burnAlerts))
{
}

QVSVFoundItemList QVSVBurnPreparation::itemsWithFlagOption(const QVSVFoundItemList& items, int option)
{
    // A missing or non-numeric option becomes 0 through toInt() in doContinueBurn and so selects
    // the whole list.
    if (option != 1 && option != 2)
        return items;
    QVSVFoundItemList chosen;
    // The right-hand side is true for option 2 and false for option 1, so one comparison serves
    // both; the input order is kept.
    std::copy_if(items.begin(), items.end(), std::back_inserter(chosen),
                 [option](const QVSVFoundItemPtr& item) { return item->userFlag() == (option == 2); });
    return chosen;
}

quint64 QVSVBurnPreparation::sizeOfItemsWithFlagOption(const QVSVFoundItemList& items, int option, int* foundCount)
{
    const QVSVFoundItemList chosen = itemsWithFlagOption(items, option);
    quint64 size = 0;
    for (const QVSVFoundItemPtr& item : chosen)
        size += item->noFolderSize();
    // The count is optional: callers that need only the size pass null.
    if (foundCount)
        *foundCount = int(chosen.size());
    return size;
}

bool QVSVBurnPreparation::isMissing(QVSVFoundItem& item)
{
    if (!item.presentRef())
        return true;
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link counts as present even when its target
    // is gone.
    return ::lstat(pl::encodeNativePath(item.nativePath()).constData(), &status) != 0;
}

QVariantMap QVSVBurnPreparation::countQuestion(const QString& singular, const QString& plural, int count,
                                               bool asQuestion) const
{
    // Only a count of exactly 1 takes the singular text, which gets no addition; a count of 3
    // takes the plural text with the formatted number 3.
    QVariantMap question{{kStringKey, count == 1 ? singular : plural},
                         {kAdditionNameKey, count == 1 ? QStringList()
                                                       : QStringList{QVNumberUtilities::sharedControl().numberToFormatString(count)}}};
    if (asQuestion) {
        question.insert(kDefaultButtonKey, kContinueButton);
        question.insert(kAlternateButtonKey, kCancel);
    }
    return question;
}

void QVSVBurnPreparation::doContinueBurn(const QVariantMap& burnOptions, const QVSVFoundItemList& parked)
{
    // A cancelled run ends before the sheet is handed anything, unlike a stopped one, which still
    // delivers an empty list.
    if (burnOptions.contains(kCancelKey))
        return;
    const QVariantMap otherInfo{{kDiscName, burnOptions.value(kDiscName)},
                                {kPreserveDirOption, burnOptions.value(kPreserveDirOption)},
                                {kContainsFolders, !model->excludeFolder()}};
    QVSVFoundItemList candidates = itemsWithFlagOption(parked, burnOptions.value(kOption).toInt());
    // The stable sort leaves items of equal size in the order in which they were parked.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QVSVFoundItemPtr& a, const QVSVFoundItemPtr& b) { return a->size() > b->size(); });
    if (candidates.empty()) {
        alerts.showError({{kStringKey, kNoItemsToMove}, {kAdditionNameKey, QStringList{pl::localizedString(kBurnDescr)}}});
        sheet->setBurnItems({}, 0, otherInfo);
        return;
    }
    int librarySongs = 0;
    int missing = 0;
    QVSVFoundItemList burnList;
    int checked = 0;
    for (const QVSVFoundItemPtr& item : candidates) {
        if (sheet->wasStopped())
            break;
        // Library songs are tested first, so they cost no file lookup and are never counted as
        // missing too.
        if (item->isSyncSong())
            ++librarySongs;
        else if (isMissing(*item))
            ++missing;
        else
            burnList.push_back(item);
        // Asked again because the lookup above can take time: a stop during it must not be
        // followed by another progress report.
        if (sheet->wasStopped())
            break;
        sheet->setAlreadyCheckedCount(++checked);
    }
    if (sheet->wasStopped()) {
        sheet->setBurnItems({}, 0, otherInfo);
        return;
    }
    quint64 size = 0;
    if (!burnList.empty()) {
        bool goOn = true;
        if (librarySongs > 0)
            goOn = alerts.askToTheUser(countQuestion(kMusicSingular, kMusicPlural, librarySongs, true)) == 1;
        if (goOn && missing > 0)
            goOn = alerts.askToTheUser(countQuestion(kNotFoundSingular, kNotFoundPlural, missing, true)) == 1;
        if (!goOn)
            burnList.clear();
        for (const QVSVFoundItemPtr& item : burnList)
            size += item->noFolderSize();
        // The questions have already covered these counts. Zeroing them keeps the alerts at the
        // end for the case where nothing burnable was found, such as 3 library songs and no other
        // item.
        librarySongs = 0;
        missing = 0;
    }
    if (!model->excludeFolder() && !burnList.empty()) {
        sheet->updateFieldInfoWithString(pl::localizedString(kGroupingBurn));
        burnList = model->groupItemsByLocation(burnList, sheet);
    }
    sheet->setBurnItems(burnList, size, otherInfo);
    // Every candidate was left out: say why.
    if (librarySongs > 0)
        alerts.showError(countQuestion(kMusicSingular, kMusicPlural, librarySongs, false));
    if (missing > 0)
        alerts.showError(countQuestion(kNotFoundSingular, kNotFoundPlural, missing, false));
}
