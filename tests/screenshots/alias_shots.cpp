// The alias row of the move options sheet and the alias window, by hand and by basket, over found
// items made from files of the shots' own home.
#include "shots.h"

#include "actions/ui/QVAliasWindow.h"
#include "actions/ui/QVSVMovePanel.h"
#include "core/ui_text/QVDateUtilities.h"
#include "engine/records/TreeToCheck.h"
#include "platform/fileref.h"
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItemsController.h"

#include "ui_AliasWindow.h"
#include "ui_MoveOptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QFile>
#include <QSet>
#include <QTreeWidget>

#include <sys/stat.h>

#include <algorithm>

namespace {

struct AliasFixture : QVSVMovePanelDelegate, QVSVBasketColumn, QVAliasWindowDelegate {
    QVSVFoundItemsController model{nullptr, nullptr};
    QVSVFoundItemList toReplace;
    QVSVFoundItemList kept;
    int selected = 0;

    // Three groups of photos, or as many more as asked for.
    explicit AliasFixture(int moreGroups = 0)
    {
        const QString folder = QDir::homePath() + (moreGroups ? QStringLiteral("/Shots/Many photos") : QStringLiteral("/Shots/Photos"));
        QStringList names = {QStringLiteral("Beach.jpg"), QStringLiteral("Harbour at night.jpg"), QStringLiteral("Market.jpg")};
        for (int more = 1; more <= moreGroups; ++more)
            names.append(QStringLiteral("Holiday %1.jpg").arg(more));
        for (int g = 0; g < names.size(); ++g) {
            for (const QString& place : {QStringLiteral("2009"), QStringLiteral("Backup"), QStringLiteral("Old backup")}) {
                const QString path = folder + QLatin1Char('/') + place + QLatin1Char('/') + names.at(g);
                QDir().mkpath(folder + QLatin1Char('/') + place);
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(1000 + g, 'p'));
                file.close();
                TreeToCheck node;
                node.info.ref = pl::makeFSRef(path);
                node.info.originalName = names.at(g);
                node.info.dataSize = quint64(1000 + g);
                node.groupId = uint32_t(g + 1);
                const QVSVFoundItemPtr item = model.addFoundItem(node);
                (place == QStringLiteral("2009") ? kept : toReplace).push_back(item);
            }
        }
    }
    // The move options sheet's delegate.
    quint64 sizeOfParkedItemsWithFlagOption(int, int* count) override
    {
        *count += int(toReplace.size());
        return 6009;
    }
    bool isASearchForEmptyFoldersAfterTrashed() const override { return false; }
    QVSVFoundItemList itemsToSubstituteWithOption(int) override { return toReplace; }
    int itemsLeftWithoutMaster(int, const QVariantMap& aliasDict) override
    {
        if (aliasDict.value(kAliasMoveMissingMastersKey).toBool())
            return 0;
        QSet<uint32_t> groups;
        for (const QVariant& id : aliasDict.value(kAliasItemsKey).toList())
            if (const QVSVFoundItemPtr master = model.itemWithId(id.toULongLong()))
                groups.insert(master->groupCount());
        return int(std::count_if(toReplace.begin(), toReplace.end(),
                                 [&](const QVSVFoundItemPtr& item) { return !groups.contains(item->groupCount()); }));
    }
    QVSVFoundItemsController* foundItemsCntrl() const override { return const_cast<QVSVFoundItemsController*>(&model); }
    QVSVBasketColumn* basketCntrl() const override { return const_cast<AliasFixture*>(this); }
    // Its baskets: all items, the kept copies, the copies to replace.
    int basketsCount() const override { return 3; }
    int currSelected() const override { return selected; }
    bool isBasketManualAtIndex(int index) const override { return index == 1 || index == 2; }
    QVSVFoundItemList manualItemsAtIndex(int index) const override { return index == 1 ? kept : index == 2 ? toReplace : QVSVFoundItemList(); }
    QString basketTitleAtIndex(int index) const override
    {
        return index == 1 ? QStringLiteral("Originals") : index == 2 ? QStringLiteral("Copies") : QString();
    }
    void setAliasItems(const QVariantMap&) override {}
};

AliasFixture& fixture()
{
    static AliasFixture* made = new AliasFixture;  // lives as long as the program
    return *made;
}

// Forty groups to choose a master in, as after a search of a photo library.
AliasFixture& manyGroupsFixture()
{
    static AliasFixture* made = new AliasFixture(37);  // lives as long as the program
    return *made;
}

std::unique_ptr<QWidget> aliasWindowShot(bool byBasket, QVAliasWindow** made = nullptr, AliasFixture& f = fixture())
{
    f.selected = byBasket ? 2 : 0;
    auto* window = new QVAliasWindow(&f);  // lives as long as the program
    if (made)
        *made = window;
    QVAliasRequest request;
    request.isTrash = true;
    request.foundItemsCntrl = &f.model;
    request.basketCntrl = &f;
    request.itemsToSubstitute = f.toReplace;
    if (!byBasket)
        window->ui()->manualSegment->setChecked(true);
    window->showWindowWithDictionary(request);
    window->waitForGathering();
    QTreeWidget* list = byBasket ? window->ui()->basketList : window->ui()->manualList;
    if (byBasket && list->topLevelItemCount() > 0)
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window->window()->resize(560, 620);
    window->window()->hide();
    return std::unique_ptr<QWidget>(window->window());
}

// The instructions folding away, held at the given part of the way; the picture is taken then and the
// text unfolded again afterwards, so that other shots find it as it was.
std::unique_ptr<QWidget> aliasInstructionsFoldingShot(double partOfTheWay)
{
    QVAliasWindow* controller = nullptr;
    QWidget* window = aliasWindowShot(false, &controller).release();  // lives with its controller
    window->show();
    QCoreApplication::processEvents();
    auto endChange = [controller] {
        if (QAbstractAnimation* change = controller->infoAnimation())
            change->setCurrentTime(change->totalDuration());
    };
    controller->ui()->instructionInfoBtn->click();
    if (QAbstractAnimation* change = controller->infoAnimation()) {
        change->pause();
        change->setCurrentTime(int(change->totalDuration() * partOfTheWay));
    }
    QCoreApplication::processEvents();
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    endChange();
    controller->ui()->instructionInfoBtn->click();
    endChange();
    window->hide();
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("actions_alias_window_instructions_folding_halfway")
{
    return aliasInstructionsFoldingShot(0.5);
}

SORVANE_SCREENSHOT("actions_alias_window_instructions_folded")
{
    return aliasInstructionsFoldingShot(1.0);
}

namespace {

// The Trash sheet with links asked for: kept copies chosen for every group, for one group, or for none.
std::unique_ptr<QWidget> moveOptionsWithLinksShot(int groupsWithMaster)
{
    AliasFixture& f = fixture();
    auto* panel = new QVSVMovePanel;  // lives as long as the program
    panel->showPanelWithDict({{QStringLiteral("isTrash"), true},
                              {QStringLiteral("delegate"), QStringLiteral("shot-aliases")},
                              {QStringLiteral("isSameSearch"), true},
                              {QStringLiteral("isExcludeFolder"), true},
                              {QStringLiteral("flagColumnIsInstalled"), true},
                              {QStringLiteral("info"), QStringLiteral("Move the copies in the basket “Copies” to the Trash")}},
                             &f);
    panel->ui()->createAliasCheck->setChecked(true);
    QVariantList masters;
    for (int group = 0; group < groupsWithMaster; ++group)
        masters.append(f.kept.at(size_t(group))->id());
    if (!masters.isEmpty())
        panel->setAliasItems({{kAliasItemsKey, masters}, {kAliasTypeKey, 0}});
    panel->panel()->hide();
    return std::unique_ptr<QWidget>(panel->panel());
}

}  // namespace

SORVANE_SCREENSHOT("actions_move_options_aliases")
{
    return moveOptionsWithLinksShot(3);
}

SORVANE_SCREENSHOT("actions_move_options_links_one_group_kept")
{
    return moveOptionsWithLinksShot(1);
}

SORVANE_SCREENSHOT("actions_move_options_links_no_kept_copy")
{
    return moveOptionsWithLinksShot(0);
}

SORVANE_SCREENSHOT("actions_alias_window_by_hand")
{
    return aliasWindowShot(false);
}

SORVANE_SCREENSHOT("actions_alias_window_by_basket")
{
    return aliasWindowShot(true);
}

// The groups by hand when there are many: the list of groups scrolls, and the sheet, made as low as the
// check makes it, scrolls its content while its buttons stay.
SORVANE_SCREENSHOT("actions_alias_window_many_groups")
{
    return aliasWindowShot(false, nullptr, manyGroupsFixture());
}
