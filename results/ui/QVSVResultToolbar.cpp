/*
 * Builds the toolbar of a result window and turns each click into a call on the list, the basket
 * column or the drawer. The constructor adds the items in their order on screen. Three records
 * describe them: views maps a tag to its widget, identifiers keeps the order with the gaps, and
 * liveTags holds the tags whose action is connected. validate() enables an item only while the
 * window is active and its tag is live, so it has to run after a change of either. One event
 * filter serves both the window's activation and drops on the Trash button.
 */
#include "results/ui/QVSVResultToolbar.h"
#include "results/ui/QVSVResultDrawer.h"

#include "baskets/QVSVSavedBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVResultList.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSizePolicy>
#include <QToolBar>
#include <QToolButton>

namespace {

inline const QString kSpace = QStringLiteral("space");
inline const QString kFlexibleSpace = QStringLiteral("flexibleSpace");
inline const QString kSelectedItemsKey = QStringLiteral("Selected items...");
inline const QString kBasketContentKey = QStringLiteral("Content of selected basket...");
constexpr int kSearchFieldMinWidth = 50;
constexpr int kSearchFieldMaxWidth = 400;

QIcon themeIconOrOwn(const char* theme, const char* own)
{
    return ResourceBundle::mainBundle().themeIconOrImage(QString::fromLatin1(theme), QString::fromLatin1(own));
}

// A flexible gap takes up spare width and so pushes the groups of items apart; a fixed one stays
// 12 pixels wide.
QWidget* spacer(QWidget* parent, bool flexible)
{
    auto* space = new QWidget(parent);
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(12);
    return space;
}

}  // namespace

// The window is the QObject parent, so this object goes when the window goes. The list is called
// from clicks without a test, so it must be there for as long as the toolbar can be used; the
// basket column may be null, and then the saved-basket menus stay empty.
QVSVResultToolbar::QVSVResultToolbar(QWidget* window, QVSVResultList* list, QVSVBasketCntrl* basketColumn)
    : QObject(window), window_(window), list_(list), basketColumn_(basketColumn)
{
    toolbar_ = new QToolBar(window);
    toolbar_->setObjectName(kToolbarIdentifier);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    // Adds a gap and its identifier together, so that toolbarIdentifiers() keeps matching the
    // order on screen.
    auto space = [this](bool flexible) {
        toolbar_->addWidget(spacer(toolbar_, flexible));
        identifiers.append(flexible ? kFlexibleSpace : kSpace);
    };
    // The saved baskets: the column fills each menu as it opens.
    const struct { int tag; const char* theme; const char* own; const char* label; const char* tip; } baskets[] = {
        {kLoadBasketTag, "list-add", "Tool_LoadBasket", "Load_Basket", "Show_Basket_Descr"},
        {kHideBasketTag, "list-remove", "Tool_HideBasket", "Hide_Basket", "Hide_Basket_Descr"},
        {kModifyBasketTag, "document-edit", "Tool_ModifyBasket", "Modify_Basket", "Modify_Basket_Descr"},
        {kDeleteBasketTag, "edit-delete", "Tool_DeleteBasket", "Delete_Basket", "Cannot_Undo_Descr"},
    };
    for (const auto& basket : baskets) {
        // With this gap the identifiers of the group come out as 1, 2, 3, space, 4.
        if (basket.tag == kDeleteBasketTag)
            space(false);
        QToolButton* button = addButton(basket.tag, themeIconOrOwn(basket.theme, basket.own), basket.label, basket.tip);
        auto* menu = new QMenu(button);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        // Copied out of the row, because the menu opens long after the local array has gone.
        const int tag = basket.tag;
        // The tag is cast straight to saved_baskets::Menu, so the tags 1 to 4 have to keep
        // matching the values of that enum.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, tag] {
            if (basketColumn_)
                basketColumn_->setupMenu(menu, saved_baskets::Menu(tag));
        });
        liveTags.append(tag);
    }
    space(true);
    QToolButton* burn = addButton(kBurnTag, themeIconOrOwn("media-optical-burn", "Tool_Burn"), "Burn", "Burn");
    connect(burn, &QToolButton::clicked, this, [this] { list_->burnAction(); });
    liveTags.append(kBurnTag);
    space(false);
    QToolButton* move = addButton(kMoveTag, themeIconOrOwn("folder-move", "Tool_Move"), "Move_Copy", "Move_Descr");
    // The two action pull-downs only show their menu: a click on the face never acts on the whole list.
    move->setMenu(actionMenu(kMoveTag));
    move->setPopupMode(QToolButton::InstantPopup);
    QToolButton* trash = addButton(kTrashTag, themeIconOrOwn("user-trash", "Tool_Trash"), "Trash", "Trash_Descr");
    trash->setMenu(actionMenu(kTrashTag));
    trash->setPopupMode(QToolButton::InstantPopup);
    // Found items dragged from the list onto the Trash go to the Trash without the options sheet.
    trash->setAcceptDrops(true);
    // The drag events of the button go to eventFilter(), which recognises it through
    // views.value(kTrashTag).
    trash->installEventFilter(this);
    liveTags << kMoveTag << kTrashTag;
    space(false);
    QToolButton* exportButton = addButton(kExportTag, themeIconOrOwn("document-export", "Tool_Export"), "Export", "Export_Descr");
    connect(exportButton, &QToolButton::clicked, this, [this] { list_->exportAction(); });
    liveTags.append(kExportTag);
    space(true);
    makeSearchField();
    liveTags.append(kSearchTag);
    // These two are added without an entry in liveTags, so validate() keeps them disabled until
    // setDrawer() connects them.
    addButton(kQuickLookTag, themeIconOrOwn("document-preview", "Tool_QuickLook"), "Quick Look", "Quick_Look_Descr");
    addButton(kInfoTag, themeIconOrOwn("dialog-information", "Tool_Info"), "Info", "Info_Descr");
    if (window_)
        window_->installEventFilter(this);
    // Sets the starting state, since no activation event has passed through the filter yet.
    validate();
}

QVSVResultToolbar::~QVSVResultToolbar() = default;

// Makes a button and enters it in views and identifiers under its tag. Connecting the action and
// adding the tag to liveTags is left to the caller, and a button without a live tag stays
// disabled. The order of the calls is the order on the toolbar.
QToolButton* QVSVResultToolbar::addButton(int tag, const QIcon& icon, const char* labelKey, const char* toolTipKey)
{
    auto* button = new QToolButton(toolbar_);
    button->setIcon(icon);
    button->setText(pl::localizedString(QString::fromLatin1(labelKey)));
    button->setToolTip(pl::localizedString(QString::fromLatin1(toolTipKey)));
    button->setAccessibleName(button->text());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setProperty("tag", tag);
    button->setObjectName(QStringLiteral("toolbarItem%1").arg(tag));
    toolbar_->addWidget(button);
    views.insert(tag, button);
    identifiers.append(QString::number(tag));
    return button;
}

// Builds the menu of the move button for kMoveTag and that of the Trash button for any other tag.
// The entries carry command numbers of the list, not values of Tag: 7 moves the selection and 6
// trashes it, although kMoveTag is 6 and kTrashTag is 7.
QMenu* QVSVResultToolbar::actionMenu(int tag)
{
    auto* menu = new QMenu(toolbar_);
    const bool move = tag == kMoveTag;
    QAction* selection = menu->addAction(pl::localizedString(kSelectedItemsKey));
    selection->setProperty("tag", move ? 7 : 6);
    QAction* basket = menu->addAction(pl::localizedString(kBasketContentKey));
    basket->setProperty("tag", 1);
    connect(selection, &QAction::triggered, this, [this, move] { list_->contextualMenuAction(move ? 7 : 6); });
    // The basket entry has the number 1 in both menus, so the captured flag and not the number
    // picks the command.
    connect(basket, &QAction::triggered, this, [this, move] {
        if (move)
            list_->moveActionCommand();
        else
            list_->trashActionCommand();
    });
    // The list is asked again at each opening, since what it can act on may have changed since the
    // last one.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* item : menu->actions())
            item->setEnabled(list_->validateToolbarMenuItem(item->property("tag").toInt()));
    });
    return menu;
}

// Puts a menu button and a text field into one holder, so that the toolbar and validate() treat
// them as a single item under kSearchTag. The stored preference decides which menu entries start
// checked and which placeholder shows.
void QVSVResultToolbar::makeSearchField()
{
    auto* holder = new QWidget(toolbar_);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* menuButton = new QToolButton(holder);
    menuButton->setIcon(themeIconOrOwn("edit-find", "Tool_Find"));
    menuButton->setText(QStringLiteral("\u2315"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAccessibleName(pl::localizedString(QStringLiteral("Search")));
    menuButton->setObjectName(QStringLiteral("searchMenuButton"));
    searchMenu = new QMenu(menuButton);
    // A preference that is not a map gives an empty one, and the defaults apply: choice 1,
    // Contains, and no basket made from the hits.
    const QVariantMap option = result_prefs::value(result_prefs::searchFoundItemsOption, QVariant()).toMap();
    const int choice = option.value(result_prefs::searchFoundItemsChoice, 1).toInt();
    const bool makeBasket = option.value(result_prefs::createSearchBasket, false).toBool();
    // Tags below 100 choose how the text is compared, 100 and 101 what is done with the hits. The
    // row without a key becomes the separator between the two groups.
    const struct { int tag; const char* key; } items[] = {
        {1, "Contains"}, {2, "Starts With"}, {4, "Whole String"}, {0, nullptr}, {100, "Select_Item"}, {101, "Create_Basket"}};
    for (const auto& entry : items) {
        if (!entry.key) {
            searchMenu->addSeparator();
            continue;
        }
        QAction* item = searchMenu->addAction(pl::localizedString(QString::fromLatin1(entry.key)));
        item->setCheckable(true);
        item->setProperty("tag", entry.tag);
        // Each group is checked by its own rule. With choice 2 and makeBasket false, tag 2 matches
        // the choice, and for tag 100 both sides of the second comparison are false, so 2 and 100
        // start checked.
        item->setChecked(entry.tag < 100 ? entry.tag == choice : (entry.tag == 101) == makeBasket);
        const int tag = entry.tag;
        // A menu entry sends its own tag with an empty text, while Return in the field sends
        // kSearchTag with the typed text. kSearchTag is 9, which no menu entry uses, so the two
        // kinds of call stay distinct.
        connect(item, &QAction::triggered, this, [this, tag] { list_->toolBarSearchAction(tag, QString()); });
    }
    menuButton->setMenu(searchMenu);
    searchField = new QLineEdit(holder);
    searchField->setObjectName(QStringLiteral("toolbarSearchField"));
    searchField->setClearButtonEnabled(true);
    searchField->setToolTip(pl::localizedString(QStringLiteral("Search_ToolTip")));
    searchField->setAccessibleName(pl::localizedString(QStringLiteral("Search")));
    searchField->setMinimumWidth(kSearchFieldMinWidth);
    searchField->setMaximumWidth(kSearchFieldMaxWidth);
    searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(searchField, &QLineEdit::returnPressed, this,
            [this] { list_->toolBarSearchAction(kSearchTag, searchField->text()); });
    layout->addWidget(menuButton);
    layout->addWidget(searchField, 1);
    // The 30 pixels on top of the field's limits make room for the menu button and the spacing, so
    // the holder ranges from 80 to 430 pixels.
    holder->setMinimumWidth(kSearchFieldMinWidth + 30);
    holder->setMaximumWidth(kSearchFieldMaxWidth + 30);
    holder->setProperty("tag", int(kSearchTag));
    toolbar_->addWidget(holder);
    views.insert(kSearchTag, holder);
    identifiers.append(QString::number(kSearchTag));
    setPlaceholderSearchStringWithTag(makeBasket ? 101 : 100);
}

// Tag 100 gives the text for selecting hits, any other tag the one for making a basket. The field
// must exist already, which is why makeSearchField() calls this last.
void QVSVResultToolbar::setPlaceholderSearchStringWithTag(int tag)
{
    searchField->setPlaceholderText(pl::localizedString(tag == 100 ? QStringLiteral("Select_Item") : QStringLiteral("Create_Basket")));
}

// Call this once: connections add up, so a second call with the same drawer would make one click
// act twice. A null drawer leaves both buttons disabled. The drawer is the receiver, so Qt drops
// the connections when it is destroyed.
void QVSVResultToolbar::setDrawer(QVSVResultDrawer* drawer)
{
    if (!drawer)
        return;
    connect(qobject_cast<QToolButton*>(views.value(kQuickLookTag)), &QToolButton::clicked, drawer,
            &QVSVResultDrawer::quickLookAction);
    connect(qobject_cast<QToolButton*>(views.value(kInfoTag)), &QToolButton::clicked, drawer,
            &QVSVResultDrawer::toolBarInfoAction);
    liveTags << kQuickLookTag << kInfoTag;
    validate();
}

void QVSVResultToolbar::validate()
{
    const bool active = WindowIsActive(window_);
    // The search tag stands for the holder, and disabling a parent widget disables its children,
    // so the field and its menu button follow together.
    for (auto it = views.cbegin(); it != views.cend(); ++it)
        it.value()->setEnabled(active && liveTags.contains(it.key()));
}

// Activation events of the window lead to validate() and then travel on as usual. Drags over the
// Trash button are answered here in full, and returning true keeps them from the button's own
// handling.
bool QVSVResultToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate
                               || event->type() == QEvent::ActivationChange))
        validate();
    if (watched == views.value(kTrashTag)) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves
            // the two.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasFormat(QVSVFoundItemsPasteboard::kFoundItemsPboardType)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // While the drag hovers only the format is checked; at the drop the list decides, and
            // a false from it refuses the drop.
            if (list_->trashDroppedItems(drop->mimeData())) {
                // The source of the drag is told of a copy, so by Qt's convention it does not
                // remove the items itself.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
