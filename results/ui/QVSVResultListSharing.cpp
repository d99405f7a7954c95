// The result list's road to sharing the space of its copies: the selection or the shown list, each copy
// with its group's kept copy.

#include "results/ui/QVSVResultList.h"

#include "actions/ui/QVSVShareSpaceAction.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultPanel.h"

#include <QAction>
#include <QMenu>

namespace {
// Hands copies to one share action, made at first use and kept by the list: the menu command
// passes the selected rows, shareAction() passes all items shown.
inline const QString kShareSelectionItemKey = QStringLiteral("Command_Share_Selection");
}  // namespace

QVSVShareSpaceAction* QVSVResultList::shareSpace()
{
    if (share_)
        return share_.get();
    QVSVShareSpaceAction::Context context;
    context.window = panel ? panel->panel() : listView->window();
    context.foundItemsCntrl = controller.get();
    // A callback rather than a value, so the answer reflects the jobs running when it is asked.
    context.mayStart = [this] { return listIsFree() && !actionsAreBusy(); };
    share_ = std::make_unique<QVSVShareSpaceAction>(std::move(context));
    return share_.get();
}

bool QVSVResultList::shareSelection()
{
    return shareSpace()->shareItems(listView->selectedRows());
}

bool QVSVResultList::shareAction()
{
    return shareSpace()->shareItems(controller->items());
}

void QVSVResultList::addShareItem()
{
    QAction* item = cMenu_->addAction(pl::localizedString(kShareSelectionItemKey));
    item->setProperty("tag", kShareSelectionTag);
    item->setObjectName(QStringLiteral("shareSelectionItem"));
    // Goes through contextualMenuAction() like the menu's other commands; the tag property lets
    // menuNeedsUpdate() enable it with any selection.
    connect(item, &QAction::triggered, this, [this] { contextualMenuAction(kShareSelectionTag); });
}
