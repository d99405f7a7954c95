// The result list's toolbar search field, and the hand-off of the folders an action left empty.

#include "results/ui/QVSVResultList.h"

#include "core/files/QVFilesUtilities.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultToolbar.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

namespace {

// Serves the toolbar's search field and passes requests about empty folders to one handler shared
// by all result windows. A search tag either stores an option and ticks its menu item, or runs the
// search with the stored options and selects the row found. The handler lives on the heap and is
// never deleted, so it stays valid while static objects are destroyed at exit; until one is set,
// requests are dropped.
QVSVResultList::EmptyFoldersHandler& emptyFoldersHandler()
{
    static QVSVResultList::EmptyFoldersHandler& handler = *new QVSVResultList::EmptyFoldersHandler;
    return handler;
}

}  // namespace

// ---- the toolbar's search field ----

void QVSVResultList::toolBarSearchAction(int tag, const QString& searchString)
{
    // The whole map is read, changed and written back, so that storing one option keeps the other.
    QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, QVariant()).toMap();
    QMenu* menu = toolbar_ ? toolbar_->toolbarSearchMenu() : nullptr;
    if (tag == 1 || tag == 2 || tag == 4) {
        option.insert(result_prefs::searchFoundItemsChoice, tag);
        result_prefs::setValue(result_prefs::searchFoundItemsOption, option);
        // Tags below 100 form one group of ticks, those from 100 the other. A separator without a
        // tag reads as 0 and would fall into this first group, hence the test.
        if (menu)
            for (QAction* item : menu->actions())
                if (!item->isSeparator() && item->property("tag").toInt() < 100)
                    item->setChecked(item->property("tag").toInt() == tag);
        return;
    }
    if (tag == 100 || tag == 101) {
        option.insert(result_prefs::createSearchBasket, tag == 101);
        result_prefs::setValue(result_prefs::searchFoundItemsOption, option);
        if (menu)
            for (QAction* item : menu->actions())
                if (item->property("tag").toInt() >= 100)
                    item->setChecked(item->property("tag").toInt() == tag);
        if (toolbar_)
            toolbar_->setPlaceholderSearchStringWithTag(tag);
        return;
    }
    // Choosing an option never searches; that takes the search tag and some text.
    if (tag != QVSVResultToolbar::kSearchTag || searchString.isEmpty())
        return;
    const int choice = option.value(result_prefs::searchFoundItemsChoice, 1).toInt();
    const QString choiceKey = choice == 2 ? QStringLiteral("Starts With")
                              : choice == 4 ? QStringLiteral("Whole String")
                                            : QStringLiteral("Contains");
    // Typing abc with choice 2 gives the English title Starts With "abc". Both texts go into a
    // single arg() call, so a "%1" typed by the user is not replaced in turn.
    const QString title = QStringLiteral("%1 \"%2\"").arg(pl::localizedString(choiceKey), searchString);
    // The search uses the normalized text, while the title keeps what was typed.
    const int row = controller->searchItemFromSearchFieldWithString(QVFilesUtilities::sharedControl().normalizeString(searchString), title);
    // A row outside the model means there is nothing to select, and the old selection stays.
    if (row < 0 || row >= itemsModel->rowCount())
        return;
    const QModelIndex index = itemsModel->index(row, 0);
    listView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row for the keyboard without touching the selection just made.
    listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listView->scrollTo(index);
    listView->setFocus(Qt::OtherFocusReason);
}

// ---- the empty-folders hand-off ----

void QVSVResultList::setEmptyFoldersHandler(EmptyFoldersHandler handler)
{
    // Replaces the former handler for every window; an empty one turns the hand-off off.
    emptyFoldersHandler() = std::move(handler);
}

void QVSVResultList::startFindEmptyFolders(const QVariantMap& userInfo)
{
    if (emptyFoldersHandler())
        emptyFoldersHandler()(listView->window(), userInfo);
}
