/*
 * Builds the search window's toolbar in two steps and keeps its items enabled to match the window.
 * setupSearchToolbar() makes the controls, wraps each in an item stored under its tag, and writes
 * the left-to-right order into a list of string identifiers. inizializeToolbar() then walks that
 * list and moves the items into a real QToolBar, so it has to run second: run first, it would find
 * no identifiers and leave an empty bar. From then on validateItems() passes the window's current
 * state to the items, while clicks and menu openings go out through the callbacks in the Window
 * struct.
 */
#include "search_window/ui/QVSVSearchToolbar.h"

#include "core/ui/state/ResourceBundle.h"
#include "platform/strings.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"

#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {
constexpr int kPullDownExtraWidth = 4;
const QSize kToolbarImageSize(32, 28);

// The first size the icon lists decides the button size. An icon that lists none, such as a null
// one, falls back to 32 by 28, so a button never collapses to nothing.
QSize imageSizeOf(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? kToolbarImageSize : sizes.first();
}
}  // namespace

QVSVSearchToolbar::QVSVSearchToolbar(Window window, QObject* parent) : QObject(parent), window_(std::move(window))
{
    // A parentless widget that is never put on screen owns the controls between the two steps.
    // What the toolbar has not taken over is deleted along with it.
    holder_ = std::make_unique<QWidget>();
    holder_->setAttribute(Qt::WA_DontShowOnScreen);
}

// The button is as high as its image and 4 pixels wider: a 32 by 28 image gives a 36 by 28 button.
QToolButton* QVSVSearchToolbar::toolbarPullDownMenu(const QString& image, QMenu* menu, const QString& name)
{
    const QIcon icon = ResourceBundle::mainBundle().image(image);
    const QSize size = imageSizeOf(icon);
    auto* button = new QToolButton(holder_.get());
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(size);
    button->setFixedSize(size.width() + kPullDownExtraWidth, size.height());
    button->setAutoRaise(true);
    // InstantPopup opens the menu on the press itself, so the button needs no click handler. The
    // style sheet below hides Qt's menu arrow, which would otherwise take space in this fixed
    // width.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the window's menu has to outlive the button.
    button->setMenu(menu);
    return button;
}

QToolButton* QVSVSearchToolbar::descriptionCriteriaToolbarView(const QString& image)
{
    const QIcon icon = ResourceBundle::mainBundle().image(image);
    const QSize size = imageSizeOf(icon);
    auto* button = new QToolButton(holder_.get());
    button->setObjectName(QStringLiteral("drawerButton"));
    button->setIcon(icon);
    button->setIconSize(size);
    button->setFixedSize(size);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // The callback is looked up at click time, and a window that set none gets a button that does
    // nothing.
    connect(button, &QToolButton::clicked, this, [this] {
        if (window_.toolbarSummaryAction)
            window_.toolbarSummaryAction();
    });
    return button;
}

void QVSVSearchToolbar::addToolbarItem(int tag, const QString& labelKey, const QString& toolHelpKey, QWidget* content)
{
    auto* item = new QVSearchWindowToolbarItem(tag, pl::localizedString(labelKey),
                                               toolHelpKey.isEmpty() ? QString() : pl::localizedString(toolHelpKey),
                                               content, holder_.get());
    // The buttons show only an icon, so the item's label also serves as the name that assistive
    // tools read.
    content->setAccessibleName(pl::localizedString(labelKey));
    // The tag is the key, so a second item with the same tag would replace the first in the map.
    searchToolbarItems_.insert(tag, item);
}

// Call this once, since it appends to the identifier list. The resulting order is 7, flexible
// space, 10, space, 12, space, 11, space, 8, separator, 9; the numbers are item tags written as
// text.
void QVSVSearchToolbar::setupSearchToolbar(bool basicModeOn)
{
    QToolButton* listToScan = toolbarPullDownMenu(QStringLiteral("Manage_List_Scan"), window_.listToScanMenu,
                                                  QStringLiteral("listToScanPullDown"));
    addToolbarItem(7, QStringLiteral("List_to_Scan"), QStringLiteral("Manage_List_to_Scan"), listToScan);
    searchToolbarIdentifiers_ << QStringLiteral("7") << kFlexibleSpace;

    modesView_ = new QVSVModeToolbarView(QRect(0, 0, 80, 28), window_.toggleModeAction, holder_.get());
    addToolbarItem(10, QStringLiteral("ToolbarItemMode"), QString(), modesView_);
    (basicModeOn ? modesView_->baseModeBtn() : modesView_->advancedModeBtn())->setChecked(true);
    searchToolbarIdentifiers_ << QStringLiteral("10") << kSpace;

    QToolButton* strategy =
        toolbarPullDownMenu(QStringLiteral("Strategy"), window_.strategyMenu, QStringLiteral("strategyPullDown"));
    addToolbarItem(12, QStringLiteral("Strategy"), QStringLiteral("Strategy Wizard"), strategy);
    searchToolbarIdentifiers_ << QStringLiteral("12") << kSpace;

    visibilityBar_ = new QVSVCPVisibilityToolbarView(holder_.get());
    addToolbarItem(11, QStringLiteral("Criteria Panes' Visibility"), QStringLiteral("Criteria_Toolbar_View"),
                   visibilityBar_);
    // Each pop-up's menu is filled just before it opens, so its entries fit the panes of that
    // moment. The menu and tag are captured by value because the loop variables are gone by then.
    for (QToolButton* popup : visibilityBar_->popsArray()) {
        QMenu* menu = popup->menu();
        const int tag = popup->property("tag").toInt();
        connect(menu, &QMenu::aboutToShow, this, [this, menu, tag] {
            if (window_.criteriaViewMenuItems)
                window_.criteriaViewMenuItems(menu, tag);
        });
    }
    searchToolbarIdentifiers_ << QStringLiteral("11") << kSpace;

    QToolButton* criteria = toolbarPullDownMenu(QStringLiteral("Manage_Criteria"), window_.criteriaMenu,
                                                QStringLiteral("criteriaPullDown"));
    addToolbarItem(8, QStringLiteral("Criteria"), QStringLiteral("Manage_Criteria"), criteria);
    searchToolbarIdentifiers_ << QStringLiteral("8") << kSeparator;

    addToolbarItem(9, QStringLiteral("Description"), QStringLiteral("Description_Help"),
                   descriptionCriteriaToolbarView(QStringLiteral("Criteria_Descr_Drawer")));
    searchToolbarIdentifiers_ << QStringLiteral("9");
}

void QVSVSearchToolbar::inizializeToolbar()
{
    // A toolbar that already exists is left alone, which makes a repeated call harmless.
    if (!window_.window || toolbar_)
        return;
    toolbar_ = new QToolBar(window_.window);
    toolbar_->setObjectName(kToolbarIdentifier);
    toolbar_->setWindowTitle(pl::localizedString(QStringLiteral("Toolbar")));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // With the toggle action hidden and the context menu prevented, the user gets no menu entry
    // for hiding this toolbar.
    toolbar_->toggleViewAction()->setVisible(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Spaces and separators are matched by name first; the rest is read as a tag, "12" giving item
    // 12. An identifier without an item is skipped.
    for (const QString& identifier : std::as_const(searchToolbarIdentifiers_)) {
        if (identifier == kSeparator) {
            toolbar_->addSeparator();
        } else if (identifier == kFlexibleSpace || identifier == kSpace) {
            // An empty widget stands in for a space. The flexible one takes the spare width and so
            // pushes the items after it to the right; the plain one is 8 pixels wide.
            auto* space = new QWidget(toolbar_);
            if (identifier == kFlexibleSpace)
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                space->setFixedWidth(8);
            toolbar_->addWidget(space);
        } else if (QVSearchWindowToolbarItem* item = searchToolbarItems_.value(identifier.toInt())) {
            item->setParent(toolbar_);
            toolbar_->addWidget(item);
        }
    }
    window_.window->addToolBar(Qt::TopToolBarArea, toolbar_);
    validateItems();
}

void QVSVSearchToolbar::validateItems()
{
    if (!window_.state)
        return;
    // The state is read once, so all items are judged by the same snapshot.
    const QVSearchWindowToolbarItem::State state = window_.state();
    for (const QPointer<QVSearchWindowToolbarItem>& item : std::as_const(searchToolbarItems_))
        if (item)
            item->validate(state);
}
