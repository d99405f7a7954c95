/*
 * Lets the user choose which item of each duplicate group is its master, by hand (segment 1) or by
 * a basket (segment 0), and hands the choice to the delegate. An opening keeps its request in
 * moveWindSettings_ and counts as open until endSheet clears it. The chosen segment's rows are
 * gathered on a worker thread from copies taken on the main thread; the worker leaves its result
 * under gatheredLock_ and sets gatherDone_, and a timer on the main thread then moves it into
 * manualItems_ or basketItems_ and fills the list. Turning gatherIsWorking_ false asks the worker
 * to stop.
 */
#include "actions/ui/QVAliasWindow.h"

#include "actions/ui/QVAliasMasterCell.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/views/PopupListWidth.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItemsController.h"

#include "ui_AliasWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QPointer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kProgressIntervalMs = 200;
// The places of a row in manualItems_ or basketItems_, kept on the list items; a group's own row
// holds -1 as its member. QVAliasMasterCell's roles begin at Qt::UserRole + 40, clear of these
// two.
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kMemberRole = Qt::UserRole + 2;

const QString kInstructionsOpenedPreference = QStringLiteral("Intructions Alias is Opened");
const QString kAliasTypeOpenedPreference = QStringLiteral("Alias Type is Opened");
const QString kAskOpenAliasWindow = QStringLiteral("Ask Open Alias Widow");
const QString kAskProceedAlias = QStringLiteral("Ask Proceed Alias");

QIcon dot(const QString& name)
{
    return QIcon(QStringLiteral(":/images/%1.svg").arg(name));
}

QString number(qsizetype value)
{
    return QVNumberUtilities().numberToFormatString(qint64(value));
}

// A basket row's image: the basket's own at 16 points; for a label basket whose label has an image
// while the labels are shown, that label (8 by 17) beside it, the icon drawn over it at (10, 1).
QIcon basketRowImage(const QIcon& basketImage, int label)
{
    constexpr QSize kIconSize(16, 16);
    constexpr QSize kLabelSize(8, 17);
    QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariant showLabels = prefs ? prefs->objectForKey(QStringLiteral("Show Sorvane! Label")) : QVariant();
    // A basket without a label passes -1 and gets an empty list here, which leads to the plain
    // image below; a label setting never saved counts as shown.
    const QList<QIcon> labelImages = label >= 0 && label <= 7 && (!showLabels.isValid() || showLabels.toBool())
                                         ? Labelmages() : QList<QIcon>();
    if (label < 0 || label >= labelImages.size() || labelImages.at(label).isNull())
        return basketImage.isNull() ? QIcon() : QIcon(basketImage.pixmap(kIconSize));
    QPixmap composite(QSize(kIconSize.width() + 10, std::max(kLabelSize.height(), kIconSize.height() + 1)));
    composite.fill(Qt::transparent);
    {
        QPainter painter(&composite);
        labelImages.at(label).paint(&painter, QRect(QPoint(0, 0), kLabelSize));
        if (!basketImage.isNull())
            basketImage.paint(&painter, QRect(QPoint(10, 1), kIconSize));
    }
    return QIcon(composite);
}

// A key never saved, or no preferences at all, counts as on, so both explanations are open at
// first.
bool preferenceIsOn(const QString& key)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariant value = prefs ? prefs->objectForKey(key) : QVariant();
    return !value.isValid() || value.toBool();
}

}  // namespace

QVAliasWindow::QVAliasWindow(QVAliasWindowDelegate* delegate)
    : moveWindowDelegate_(delegate), ui_(std::make_unique<Ui::AliasWindow>()), window_(new QDialog)
{
    ui_->setupUi(window_);
    // The ids come from each button's tag property: currentSegment and endSheet read them as the
    // answer, and without this the group would hand out negative ids of its own, which both take
    // for no choice.
    for (QButtonGroup* group : {ui_->segmentCntrl, ui_->aliasTypeMtx})
        for (QAbstractButton* cell : group->buttons())
            group->setId(cell, cell->property("tag").toInt());
    ui_->segmentCntrl->setExclusive(true);
    // The texts from the form still hold their placeholders. They are kept because each opening
    // fills them in the widgets with another verb.
    windowTitle_ = ui_->titleTxt->text();
    item1Title_ = ui_->moveMissingPopup->itemText(0);
    item2Title_ = ui_->moveMissingPopup->itemText(1);
    ui_->moveMissingPopup->setItemData(0, 0);
    ui_->moveMissingPopup->setItemData(1, 1);

    masterCell_ = new QVAliasMasterCell(ui_->manualList);
    masterCell_->attachTo(ui_->manualList);
    // A member row can be selected (a click on its icon or path), and then draws its highlighted colours.
    ui_->manualList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->manualList->setIconSize(QSize(16, 16));  // the group dots; the cells draw the members' icons at 32
    connect(masterCell_, &QVAliasMasterCell::radioButtonAction, this, &QVAliasWindow::radioButtonAction);
    ui_->basketList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui_->basketList->header()->setStretchLastSection(true);
    ui_->basketList->setIconSize(QSize(16, 16));
    connect(ui_->basketList, &QTreeWidget::itemChanged, this, &QVAliasWindow::basketChecked);

    ui_->manualView->hide();
    ui_->loadingTxt->hide();
    ui_->progress->hide();
    showHideInfo(0, preferenceIsOn(kInstructionsOpenedPreference));
    showHideInfo(1, preferenceIsOn(kAliasTypeOpenedPreference));

    connect(ui_->segmentCntrl, &QButtonGroup::idClicked, this, [this](int) { segmentAction(); });
    connect(ui_->instructionInfoBtn, &QToolButton::clicked, this, [this] { infoAction(0); });
    connect(ui_->aliasTypeInfoBtn, &QToolButton::clicked, this, [this] { infoAction(1); });
    connect(ui_->doneBtn, &QPushButton::clicked, this, [this] { performAction(1); });
    connect(ui_->cancelBtn, &QPushButton::clicked, this, [this] { performAction(0); });
    // Escape and the window's close button end here; endSheet clears the request before it hides,
    // so an opening already answered is not answered again.
    connect(window_, &QDialog::rejected, this, [this] {
        if (moveWindSettings_)
            endSheet(0);
    });
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &QVAliasWindow::updateProgressStatus);
}

QVAliasWindow::~QVAliasWindow()
{
    // The worker writes to members of this object, so it must have ended before they go.
    stopGathering();
    // A sheet belongs to the window it was opened on and may have gone with it; the guarded
    // pointer is then null.
    delete window_.data();
}

void QVAliasWindow::stopGathering()
{
    // The gatherers are handed this flag and end early on it; the join blocks until they have.
    gatherIsWorking_ = false;
    if (gatherThread_.joinable())
        gatherThread_.join();
}

int QVAliasWindow::currentSegment() const
{
    const int id = ui_->segmentCntrl->checkedId();
    return id < 0 ? 1 : id;
}

void QVAliasWindow::showWindowWithDictionary(const QVAliasRequest& request)
{
    moveWindSettings_ = request;
    bool basketsAvailable = true;
    if (!checkForBasketsAvailability(&basketsAvailable)) {
        moveWindSettings_.reset();
        return;
    }
    ui_->basketSegment->setEnabled(basketsAvailable);
    // The segment used last stays chosen, unless no button is checked yet or baskets cannot be
    // used this time.
    if (!basketsAvailable || ui_->segmentCntrl->checkedId() < 0)
        (basketsAvailable ? ui_->basketSegment : ui_->manualSegment)->setChecked(true);

    const bool isTrash = request.isTrash;
    const QString verb = pl::localizedString(isTrash ? QStringLiteral("Trash") : QStringLiteral("Move"));
    ui_->moveMissingPopup->setItemText(0, FillPlaceholders(item1Title_, {verb.toLower()}));
    ui_->moveMissingPopup->setItemText(1, FillPlaceholders(item2Title_, {verb}));
    WidenListToItsItems(ui_->moveMissingPopup);
    ui_->titleTxt->setText(FillPlaceholders(windowTitle_, {pl::localizedString(isTrash ? QStringLiteral("trashed")
                                                                                      : QStringLiteral("moved"))}));
    // When false, rows gathered at an earlier opening are shown again and no worker is started for
    // them.
    updateAliasLists_ = request.updateAliasLists;
    if (request.moveWindow) {
        // setParent replaces the window flags, so the old ones are passed on with Sheet added; it
        // also hides the window, which show() below makes up for.
        window_->setParent(request.moveWindow, window_->windowFlags() | Qt::Sheet);
        window_->setWindowModality(Qt::WindowModal);
    }
    lastSegment_ = currentSegment();
    // setChecked above does not emit idClicked, so the views are switched and the gathering begun
    // by this call.
    segmentAction();
    window_->show();
}

bool QVAliasWindow::checkForBasketsAvailability(bool* basketsAvailable)
{
    *basketsAvailable = true;
    const QVAliasRequest& request = *moveWindSettings_;
    const int n = int(request.itemsToSubstitute.size());
    const int a = request.foundItemsCntrl ? int(request.foundItemsCntrl->allItems().size()) : 0;
    const bool allItemsSelected = !request.basketCntrl || request.basketCntrl->currSelected() <= 0;
    QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
    switch (alias_lists::checkForBasketsAvailability(allItemsSelected, n, a)) {
    case alias_lists::Availability::SameCount:
        alerts.showError(QStringLiteral("Same_Count_Error"), QStringLiteral("Try_it_Again_Mess"), {});
        return false;
    case alias_lists::Availability::NoItems:
        alerts.showError(QStringLiteral("No_Items_To_Move"), QString(), {pl::localizedString(QStringLiteral("substitute"))});
        return false;
    case alias_lists::Availability::OnlyManualIfConfirmed:
        if (alerts.askToTheUserWithView(QStringLiteral("All_Items_Basket_with_Flag_Error"), QStringLiteral("Only_Manual_Choice"),
                                        {}, QStringLiteral("Continue_Button"), QStringLiteral("Cancel_Button"), QString(),
                                        kAskOpenAliasWindow)
            != 1)
            return false;
        *basketsAvailable = false;
        return true;
    case alias_lists::Availability::Available:
        return true;
    }
    return false;
}

void QVAliasWindow::segmentAction()
{
    if (gatherIsWorking_) {
        // One gathering at a time: the segment stays until the running one has ended.
        QApplication::beep();
        (lastSegment_ == 0 ? ui_->basketSegment : ui_->manualSegment)->setChecked(true);
        return;
    }
    const bool manual = currentSegment() == 1;
    // Noted after the check above, so it names the segment whose gathering was accepted and to
    // which a refused click goes back; setChecked does not emit idClicked, so going back does not
    // come here again.
    lastSegment_ = currentSegment();
    ui_->manualView->setVisible(manual);
    ui_->manuallySubTxt->setVisible(manual);
    ui_->basketView->setVisible(!manual);
    startToGatherInfo();
}

void QVAliasWindow::startToGatherInfo()
{
    if (!moveWindSettings_)
        return;
    const bool manual = currentSegment() == 1;
    // Each segment is gathered at its first showing and then kept; a gathering that found nothing
    // counts as done too, for it left an empty list, not none.
    if (!updateAliasLists_ && (manual ? manualItems_.has_value() : basketItems_.has_value()))
        return;
    if (updateAliasLists_) {
        // Both lists go, though only the shown segment is gathered now: the other is then missing
        // its list and is gathered when the user turns to it.
        manualItems_.reset();
        basketItems_.reset();
        reloadManualList();
        reloadBasketList();
        choseItemsDict_.clear();
    }
    ui_->doneBtn->setEnabled(false);
    gatherIsWorking_ = true;
    // Cleared before the timer starts, or its first tick could take the last gathering for this
    // one.
    gatherDone_ = false;
    ui_->progress->show();
    ui_->loadingTxt->show();
    isGatherBasket_ = !manual;
    isGatherItems_ = manual;

    // What the worker reads is taken here: the baskets answer from any thread, but the list of them
    // is the window's.
    const QVSVFoundItemList toReplace = moveWindSettings_->itemsToSubstitute;
    QVSVFoundItemList all;
    std::vector<alias_lists::BasketSource> baskets;
    QVSVFoundItemsController* model = moveWindSettings_->foundItemsCntrl;
    if (model && manual)
        all = model->allItems();
    if (QVSVBasketColumn* column = moveWindSettings_->basketCntrl; column && !manual) {
        const int selected = column->currSelected();
        // Two passes put the label baskets before the others. With baskets 1 manual, 2 label, 3
        // smart, 4 label, none empty, and 3 selected, the sources come as 2, 4, 1.
        for (const bool labels : {true, false}) {
            // From 1, for index 0 counts as all items; the basket selected in the column is left
            // out as well.
            for (int i = 1; i < column->basketsCount(); ++i) {
                if (i == selected || column->isBasketLabelAtIndex(i) != labels)
                    continue;
                alias_lists::BasketSource source;
                source.index = i;
                source.title = column->basketTitleAtIndex(i);
                // Made here because pixmaps belong to the main thread; stored under the basket's
                // index, by which reloadBasketList finds them again.
                basketImages_.insert(i, basketRowImage(column->basketImageAtIndex(i),
                                                       labels ? column->labelIDAtIndex(i) : -1));
                if (labels) {
                    source.label = int16_t(column->labelIDAtIndex(i));
                    if (model)
                        source.items = model->itemsForLabel(source.label);
                } else if (column->isBasketManualAtIndex(i)) {
                    source.items = column->manualItemsAtIndex(i);
                } else if (column->isBasketSmartAtIndex(i)) {
                    source.items = column->smartItemsAtIndex(i);
                }
                if (!source.items.empty())
                    baskets.push_back(std::move(source));
            }
        }
    }
    const bool rebuild = updateAliasLists_;
    // Assigning to a std::thread that is still joinable ends the program.
    if (gatherThread_.joinable())
        gatherThread_.join();
    // Everything but this is captured by value, so the worker reads neither the widgets nor the
    // request; the destructor waits for it, so this outlives it.
    gatherThread_ = std::thread([this, toReplace, all, baskets, manual, rebuild] {
        const QVSVFoundItemList sorted = alias_lists::sortedByGroup(toReplace);
        if (rebuild) {
            std::lock_guard guard(gatheredLock_);
            substituteText_ = FillPlaceholders(pl::localizedString(QStringLiteral("%@ items to substitute in %@ groups")),
                                               {number(sorted.size()), number(alias_lists::groupCount(sorted))});
        }
        if (manual) {
            auto groups = alias_lists::gatherManualMasters(sorted, all, gatherIsWorking_);
            std::lock_guard guard(gatheredLock_);
            gatheredGroups_ = std::move(groups);
        } else {
            auto rows = alias_lists::gatherBasketMasters(sorted, baskets, gatherIsWorking_);
            std::lock_guard guard(gatheredLock_);
            gatheredBaskets_ = std::move(rows);
        }
        // Set last: once the timer sees it, the result is in place and the join is short.
        gatherDone_ = true;
    });
    progressTimer_.start();
}

void QVAliasWindow::updateProgressStatus()
{
    if (!gatherDone_)
        return;
    progressTimer_.stop();
    if (gatherThread_.joinable())
        gatherThread_.join();
    // Read before the next line clears the flag: false at this point means that endSheet turned it
    // off during the gathering.
    const bool stopped = !gatherIsWorking_;
    gatherIsWorking_ = false;
    updateAliasLists_ = false;
    {
        std::lock_guard guard(gatheredLock_);
        if (!substituteText_.isEmpty())
            ui_->substituteFld->setText(substituteText_);
        substituteText_.clear();
        // A gathering stopped by Cancel leaves nothing half built behind: the next opening starts again.
        if (isGatherItems_ && gatheredGroups_ && !stopped)
            manualItems_ = std::move(gatheredGroups_);
        if (isGatherBasket_ && gatheredBaskets_ && !stopped)
            basketItems_ = std::move(gatheredBaskets_);
        gatheredGroups_.reset();
        gatheredBaskets_.reset();
    }
    if (stopped)
        updateAliasLists_ = true;
    ui_->progress->hide();
    ui_->loadingTxt->hide();
    // A closed window gets no rows, but the signal still goes out, or waitForGathering would wait
    // for ever.
    if (!moveWindSettings_ || stopped) {
        emit gatheringShown();
        return;
    }
    if (isGatherItems_)
        reloadManualList();
    else
        reloadBasketList();
    ui_->doneBtn->setEnabled(true);
    const bool empty = isGatherItems_ ? (!manualItems_ || manualItems_->empty()) : (!basketItems_ || basketItems_->empty());
    emit gatheringShown();
    if (empty && window_->isVisible())
        QVSVErrorDelegate::sharedControl().showError(QStringLiteral("noItemsFound"), QString(), {});
}

void QVAliasWindow::waitForGathering()
{
    // The result is taken over by the timer on this same thread, so waiting has to run an event
    // loop; a plain join would leave the lists unfilled. After a Cancel the flag is already false
    // while the timer still runs, hence both are asked.
    if (!gatherIsWorking_ && !progressTimer_.isActive())
        return;
    QEventLoop loop;
    connect(this, &QVAliasWindow::gatheringShown, &loop, &QEventLoop::quit);
    loop.exec();
}

// Rows are added in the order of manualItems_ and its members; radioButtonAction finds them again
// by position, so the list must not be sorted.
void QVAliasWindow::reloadManualList()
{
    QTreeWidget* list = ui_->manualList;
    list->clear();
    if (!manualItems_)
        return;
    for (int g = 0; g < int(manualItems_->size()); ++g) {
        const alias_lists::GroupRow& group = (*manualItems_)[size_t(g)];
        auto* groupItem = new QTreeWidgetItem(list);
        groupItem->setFirstColumnSpanned(true);
        groupItem->setFlags(Qt::ItemIsEnabled);
        groupItem->setData(0, kGroupRole, g);
        groupItem->setData(0, kMemberRole, -1);
        const int chosen = group.chosenIndex();
        // Green shows a group with a master; without one, red is for a group whose allRemoved()
        // holds and orange for the others.
        if (chosen >= 0) {
            setRightDotImage(groupItem, group, chosen, true);
        } else {
            groupItem->setText(0, FillPlaceholders(pl::localizedString(QStringLiteral("%@ - %@ items")),
                                                   {pl::displayPath(group.item->name()), number(group.members.size())}));
            groupItem->setIcon(0, dot(group.allRemoved() ? QStringLiteral("RedDot") : QStringLiteral("OrangeDot")));
        }
        for (int m = 0; m < int(group.members.size()); ++m) {
            const alias_lists::MemberRow& member = group.members[size_t(m)];
            auto* row = new QTreeWidgetItem(groupItem);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            row->setText(0, pl::displayPath(member.item->name()));
            row->setIcon(0, member.item->fileIcon());
            row->setData(0, QVAliasMasterCell::PathRole, pl::displayPath(member.item->nativePath()));
            row->setData(0, QVAliasMasterCell::EnabledRole, member.isEnabled);
            row->setData(0, QVAliasMasterCell::CheckedRole, member.check);
            row->setData(0, QVAliasMasterCell::IsMemberRole, true);
            row->setData(0, kGroupRole, g);
            row->setData(0, kMemberRole, m);
            // 42 here and 18 for the group are the heights QVAliasMasterCell::sizeHint gives;
            // change them together.
            row->setSizeHint(0, QSize(0, 42));
        }
        groupItem->setSizeHint(0, QSize(0, 18));
    }
    list->expandAll();
}

void QVAliasWindow::setRightDotImage(QTreeWidgetItem* groupItem, const alias_lists::GroupRow& group, int member, bool checked)
{
    groupItem->setText(0, FillPlaceholders(pl::localizedString(QStringLiteral("%@ - %@ items")),
                                           {pl::displayPath(group.members[size_t(member)].item->name()), number(group.members.size())}));
    groupItem->setIcon(0, dot(checked ? QStringLiteral("GreenDot") : QStringLiteral("OrangeDot")));
}

void QVAliasWindow::radioButtonAction(const QModelIndex& index)
{
    if (!manualItems_)
        return;
    const int g = index.data(kGroupRole).toInt();
    const int m = index.data(kMemberRole).toInt();
    if (g < 0 || g >= int(manualItems_->size()))
        return;
    alias_lists::GroupRow& group = (*manualItems_)[size_t(g)];
    if (!group.radioButtonAction(m))
        return;
    QTreeWidgetItem* groupItem = ui_->manualList->topLevelItem(g);
    for (int i = 0; i < groupItem->childCount(); ++i)
        groupItem->child(i)->setData(0, QVAliasMasterCell::CheckedRole, group.members[size_t(i)].check);
    setRightDotImage(groupItem, group, m, group.members[size_t(m)].check);
    ui_->manualList->viewport()->update();
}

void QVAliasWindow::reloadBasketList()
{
    // Setting a tick emits itemChanged, which would call basketChecked for each row being built.
    reloading_ = true;
    QTreeWidget* list = ui_->basketList;
    list->clear();
    if (basketItems_) {
        for (int b = 0; b < int(basketItems_->size()); ++b) {
            const alias_lists::BasketRow& basket = (*basketItems_)[size_t(b)];
            auto* row = new QTreeWidgetItem(list);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            row->setCheckState(0, basket.check ? Qt::Checked : Qt::Unchecked);
            row->setData(0, Qt::AccessibleTextRole, basket.title);
            row->setText(1, FillPlaceholders(pl::localizedString(QStringLiteral("basketTitleForAliasList")),
                                             {basket.title, number(basket.groups), number(basket.groups),
                                              number(basket.itemsCount)}));
            if (const QIcon image = basketImages_.value(basket.index); !image.isNull())
                row->setIcon(1, image);
            row->setData(0, kGroupRole, b);
        }
    }
    reloading_ = false;
}

void QVAliasWindow::basketChecked(QTreeWidgetItem* item, int column)
{
    if (reloading_ || column != 0 || !basketItems_)
        return;
    const int b = item->data(0, kGroupRole).toInt();
    if (b < 0 || b >= int(basketItems_->size()))
        return;
    const bool on = item->checkState(0) == Qt::Checked;
    // At most one basket is ticked. The rows stay (the click that ticked one is still being handled).
    reloading_ = true;
    // With basket 0 ticked and a click on 2 of three, 0 and 1 go off and 2 on; a click on 2 again
    // leaves none ticked. The flag keeps setCheckState from calling back here for each row.
    for (int i = 0; i < int(basketItems_->size()); ++i) {
        (*basketItems_)[size_t(i)].check = i == b ? on : false;
        if (i != b)
            ui_->basketList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    reloading_ = false;
}

// By hand, one group with a master is enough; groups without one are left out by chosenItems.
bool QVAliasWindow::thereAreChosenItems() const
{
    if (currentSegment() == 0)
        return basketItems_ && std::any_of(basketItems_->begin(), basketItems_->end(), [](const auto& row) { return row.check; });
    return manualItems_
        && std::any_of(manualItems_->begin(), manualItems_->end(), [](const auto& group) { return group.chosenIndex() >= 0; });
}

// A basket brings its whole list of masters; by hand each group with a chosen member gives that
// one item, so three groups with two choices give two items.
QVSVFoundItemList QVAliasWindow::chosenItems() const
{
    QVSVFoundItemList items;
    if (currentSegment() == 0) {
        if (basketItems_)
            for (const alias_lists::BasketRow& row : *basketItems_)
                if (row.check)
                    return row.masters;
        return items;
    }
    if (manualItems_)
        for (const alias_lists::GroupRow& group : *manualItems_)
            if (const int chosen = group.chosenIndex(); chosen >= 0)
                items.push_back(group.members[size_t(chosen)].item);
    return items;
}

void QVAliasWindow::performAction(int tag)
{
    if (tag != 1) {
        endSheet(tag);
        return;
    }
    // Done with nothing chosen closes like Cancel; an answer kept from an earlier opening is
    // dropped too.
    if (!thereAreChosenItems()) {
        choseItemsDict_.clear();
        endSheet(0);
        return;
    }
    // The segment's label stands inside the question's sentence: "…chosen by hand?".
    const QAbstractButton* segment = ui_->segmentCntrl->checkedButton();
    QString how = segment ? segment->text() : QString();
    if (!how.isEmpty())
        how[0] = how[0].toLower();
    if (QVSVErrorDelegate::sharedControl().askToTheUserWithView(
            QStringLiteral("Proceed_Alias"), QStringLiteral("Proceed_Alias_Mess"), {how},
            QStringLiteral("Continue_Button"), QStringLiteral("Cancel_Button"), QString(), kAskProceedAlias)
        != 1)
        return;
    endSheet(1);
}

void QVAliasWindow::endSheet(int code)
{
    // An opening is answered once: a second call finds no request and does nothing.
    if (!moveWindSettings_)
        return;
    // Stays empty on a cancel, which is how the delegate can tell it from a choice.
    QVariantMap answer;
    if (code == 1) {
        QVariantList ids;
        for (const QVSVFoundItemPtr& item : chosenItems())
            ids.append(QVariant::fromValue<qulonglong>(item->id()));
        answer.insert(kAliasMoveMissingMastersKey, ui_->moveMissingPopup->currentData().toInt() == 1);
        answer.insert(kAliasItemsKey, ids);
        answer.insert(kAliasTypeKey, ui_->aliasTypeMtx->checkedId() < 0 ? 0 : ui_->aliasTypeMtx->checkedId());
        choseItemsDict_ = answer;
    } else {
        gatherIsWorking_ = false;  // a running gathering stops
    }
    // Cleared before the window hides and before the delegate is called, so that a new opening the
    // delegate may start is not wiped out afterwards. A worker still running is not waited for
    // here; the timer joins it at the first tick after it ends.
    moveWindSettings_.reset();
    window_->hide();
    if (moveWindowDelegate_)
        moveWindowDelegate_->setAliasItems(answer);
}

void QVAliasWindow::infoAction(int tag)
{
    const QString key = tag == 0 ? kInstructionsOpenedPreference : kAliasTypeOpenedPreference;
    const bool show = !preferenceIsOn(key);
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(show, key);
        prefs->saveDefaults();
    }
    showHideInfo(tag, show);
}

void QVAliasWindow::finishInfoAnimation()
{
    // Moving an animation to its end makes it emit finished at once, so its handler has put the
    // texts in place and cleared infoAnimation_ before this returns.
    if (infoAnimation_)
        infoAnimation_->setCurrentTime(infoAnimation_->totalDuration());
}

void QVAliasWindow::showHideInfo(int tag, bool show)
{
    // One change at a time: a click during a change lets the running one end first.
    finishInfoAnimation();
    QToolButton* button = tag == 0 ? ui_->instructionInfoBtn : ui_->aliasTypeInfoBtn;
    button->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    const QList<QLabel*> texts = tag == 0 ? QList<QLabel*>{ui_->instructionInfoTxt}
                                          : QList<QLabel*>{ui_->aliasTypeInfoTxt, ui_->aliasTypeInfoTxt2};
    // isHidden tells what was asked for the text itself, unlike isVisible, which is false as long
    // as the window is closed. Hidden and to be shown, or shown and to be hidden, goes on.
    if (texts.front()->isHidden() != show)
        return;
    if (!window_->isVisible()) {
        for (QLabel* text : texts)
            text->setVisible(show);
        const QPoint top = window_->pos();
        window_->adjustSize();
        window_->move(top);
        return;
    }
    // The texts' place opens (or closes) while the window grows (or shrinks) by as much; the views
    // above keep their distance to the top edge, those below theirs to the bottom edge.
    QVBoxLayout* layout = ui_->mainLayout;
    window_->layout()->activate();  // a change still waiting to be laid out goes first
    layout->activate();
    const QMargins margins = layout->contentsMargins();
    const int width = ui_->content->contentsRect().width() - margins.left() - margins.right();
    int gap = 0;
    // Wrapped text takes its height from the width. Texts of 40 and 30 with a spacing of 6 give a
    // gap of 82.
    for (QLabel* text : texts)
        gap += text->heightForWidth(width) + layout->spacing();
    // The window grows no further than its screen's free room: below that the content scrolls.
    int growth = gap;
    // With a gap of 90 and 60 free below the window it grows by 60; with no room left it does not
    // grow.
    if (const QScreen* screen = show ? window_->screen() : nullptr)
        growth = std::clamp(screen->availableGeometry().bottom() - window_->frameGeometry().bottom(), 0, gap);
    if (!show)
        for (QLabel* text : texts)
            text->hide();
    // An empty spacer stands in for the texts during the change: it grows from 0 to the gap before
    // they appear, or takes over their height as they are hidden and shrinks to 0.
    auto* place = new QSpacerItem(0, show ? 0 : gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->insertItem(layout->indexOf(texts.front()), place);
    const QSize start = window_->size();
    // The height without the texts: 500 now and a gap of 80 give 420 on closing; on opening it is
    // the present height.
    const int closedHeight = start.height() - (show ? 0 : gap);
    // The window moves in step with the spacer, scaled to its growth: a gap of 90 and a growth of
    // 60 give 30 when 45 are open. A gap of 0 must not be divided by.
    const auto windowChangeAt = [gap, growth](int opened) { return gap > 0 ? opened * growth / gap : 0; };
    auto* change = new QVariantAnimation(this);
    change->setStartValue(show ? 0 : gap);
    change->setEndValue(show ? gap : 0);
    change->setEasingCurve(QEasingCurve::Linear);
    change->setDuration(std::max(1, kResizeMsPer150Pixels * gap / 150));
    const QPointer<QDialog> window = window_.data();
    auto resizeTo = [window, layout, place, start, closedHeight, windowChangeAt](int opened) {
        if (!window)
            return;
        // A changed spacer takes effect after invalidate; activate lays out at once, before the
        // window is resized.
        place->changeSize(0, opened, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout->invalidate();
        layout->activate();
        window->resize(start.width(), closedHeight + windowChangeAt(opened));
    };
    connect(change, &QVariantAnimation::valueChanged, this, [resizeTo](const QVariant& value) { resizeTo(value.toInt()); });
    connect(change, &QAbstractAnimation::finished, this, [this, window, layout, place, texts, show, change] {
        // removeItem hands the spacer back, so it is deleted here; if the window has gone, its
        // layout took the spacer with it.
        if (window) {
            layout->removeItem(place);
            delete place;
            for (QLabel* text : texts)
                text->setVisible(show);
        }
        infoAnimation_ = nullptr;
        change->deleteLater();
    });
    infoAnimation_ = change;
    change->start();
}
