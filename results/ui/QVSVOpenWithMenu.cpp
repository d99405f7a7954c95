/*
 * Builds Open With submenus that fill themselves just before they show, and carries out what is
 * picked in them. A menu carries its owner as a property, and the actions reach the item through
 * their parent menu, so the path is asked for at the moment of use. The id of the item's default
 * application is the key under which the added applications are kept in the preferences.
 * Registering and removing an application change only that stored map; the next showing of the
 * menu reads it again.
 */
#include "results/ui/QVSVOpenWithMenu.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/KeepWrappedTextsWhole.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

namespace {

inline const QString kAddKey = QStringLiteral("Add");
inline const QString kRemoveStringKey = QStringLiteral("Remove_String");
inline const QString kDefaultTitleKey = QStringLiteral("Default_OpenWith_Item_Title");
inline const QString kAskForApplicationKey = QStringLiteral("ask_for_application");
inline const QString kAppCantOpenKey = QStringLiteral("App_Cant_Open");
inline const QString kAppCantOpenDescrKey = QStringLiteral("App_Cant_Open_Descr");
inline const QString kAddButtonKey = QStringLiteral("Add_Button");
inline const QString kCancelButtonKey = QStringLiteral("Cancel_Button");
inline const QString kAppAlreadySavedKey = QStringLiteral("AppAlreadySavedErr");
inline const QString kRemoveAppKey = QStringLiteral("Remove_App");
inline const QString kRemoveButtonKey = QStringLiteral("Remove_Button");
inline const QString kOpenFailedKey = QStringLiteral("Open_With_Failed");
// These name dynamic properties, which QObject takes as a char pointer, hence the toLatin1() at
// each use. The temporary bytes live to the end of the statement, which is long enough for the
// call.
inline const QString kOwnerProperty = QStringLiteral("openWithOwner");
inline const QString kAppIdProperty = QStringLiteral("applicationId");
inline const QString kAlternateProperty = QStringLiteral("isAlternate");
inline const QString kPackageProperty = QStringLiteral("openWithPackage");

// The pointer goes through void*, so the cast back holds only because newMenuWithDelegate stores
// exactly a QVSVOpenWithOwner*. A null menu, or one without the property, gives nullptr. The menu
// doesn't own its owner, which has to live as long as the menu can be used.
QVSVOpenWithOwner* ownerOf(const QMenu* menu)
{
    return menu ? static_cast<QVSVOpenWithOwner*>(menu->property(kOwnerProperty.toLatin1()).value<void*>()) : nullptr;
}

// An action without a tag, such as a separator, reads as 0, which is also kDefaultTag; the callers
// therefore compare with kAddTag only.
int tagOf(const QAction* item)
{
    return item->property("tag").toInt();
}

// The list of applications the Add item offers.
QString chooseFromList(QWidget* window, const QList<QVSVApplication>& offered)
{
    std::unique_ptr<QDialog> dialog = QVSVOpenWithMenu::newApplicationChooser(window, offered);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("applicationList"));
    // OK can be pressed while no row is current, and that counts as a cancel: both give an empty
    // id.
    if (dialog->exec() != QDialog::Accepted || !list->currentItem())
        return {};
    return list->currentItem()->data(Qt::UserRole).toString();
}

}  // namespace

// The caller owns the dialog although it has a parent: deleted first, it takes itself out of the
// parent's children. The object names are how a caller finds the question and the list.
std::unique_ptr<QDialog> QVSVOpenWithMenu::newApplicationChooser(QWidget* window, const QList<QVSVApplication>& offered)
{
    auto dialog = std::make_unique<QDialog>(window);
    // The question is a sentence: a title bar would cut it, so it heads the dialog's content.
    dialog->setWindowTitle(QApplication::applicationDisplayName());
    auto* layout = new QVBoxLayout(dialog.get());
    auto* question = new QLabel(pl::localizedString(kAskForApplicationKey), dialog.get());
    question->setObjectName(QStringLiteral("questionFld"));
    question->setWordWrap(true);
    auto* list = new QListWidget(dialog.get());
    list->setObjectName(QStringLiteral("applicationList"));
    list->setAccessibleName(pl::localizedString(kAskForApplicationKey));
    for (const QVSVApplication& app : offered) {
        // Passing the list to the constructor appends the row, so the rows keep the order of the
        // offered applications.
        auto* row = new QListWidgetItem(QIcon::fromTheme(app.iconName), app.name, list);
        row->setData(Qt::UserRole, app.id);
        row->setToolTip(app.path);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    // A double click makes its row current before it accepts, so the reader of currentItem() gets
    // the row that was clicked.
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog.get(), &QDialog::accept);
    layout->addWidget(question);
    layout->addWidget(list);
    layout->addWidget(buttons);
    new KeepWrappedTextsWhole(dialog.get());
    return dialog;
}

QVSVOpenWithMenu& QVSVOpenWithMenu::sharedControl()
{
    // Made at the first call and not deleted afterwards, so the menu connections that use it as
    // their context stay valid until the program ends.
    static QVSVOpenWithMenu* shared = new QVSVOpenWithMenu;
    return *shared;
}

// The separator and Add stay the last two actions of the menu for its whole life.
// removeItemFromMenu counts on that, so nothing may be appended after them.
QMenu* QVSVOpenWithMenu::newMenuWithDelegate(QVSVOpenWithOwner* owner, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setProperty(kOwnerProperty.toLatin1(), QVariant::fromValue<void*>(owner));
    menu->addSeparator();
    QAction* add = menu->addAction(pl::localizedString(kAddKey));
    add->setProperty("tag", kAddTag);
    connect(add, &QAction::triggered, this, [this, menu] { addAction(ownerOf(menu)); });
    // A null owner is passed on as an empty path, which leads to the empty menu with Add disabled.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        QVSVOpenWithOwner* owner = ownerOf(menu);
        openWithMenu(menu, owner ? owner->openWithPath() : QString(), owner && owner->openWithItemIsPackage());
    });
    return menu;
}

// An empty key means that the item has no default application, and so no list of added ones.
QString QVSVOpenWithMenu::keyFromPath(const QString& nativePath, bool isPackage)
{
    const auto app = QVSVApplications::defaultApplicationForFile(nativePath, isPackage);
    return app ? app->id : QString();
}

// The preference is a map from a default application's id to a list of ids. With {"a": ["b",
// "c"]}, the key "a" gives b and c, and an unknown key gives an empty list.
QStringList QVSVOpenWithMenu::customAppsArray(const QString& key)
{
    if (key.isEmpty())
        return {};
    return result_prefs::value(kCustomApplicationsKey, QVariantMap()).toMap().value(key).toStringList();
}

// The default is at index 0, and openWithMenu uses the indexes as tags. A stored id that no longer
// resolves to an application is left out here but stays in the preferences.
QList<QVSVApplication> QVSVOpenWithMenu::applicationsArrary(const QString& nativePath, bool isPackage) const
{
    QList<QVSVApplication> entries;
    const auto defaultApp = QVSVApplications::defaultApplicationForFile(nativePath, isPackage);
    if (!defaultApp)
        return entries;
    entries.append(*defaultApp);
    for (const QString& id : customAppsArray(defaultApp->id)) {
        if (const auto app = QVSVApplications::applicationWithId(id))
            entries.append(*app);
    }
    return entries;
}

// Takes out all but the last two actions: of 5, those at 0, 1 and 2 go. With two or fewer nothing
// happens.
void QVSVOpenWithMenu::removeItemFromMenu(QMenu* menu)
{
    // This is a copy of the list, so the indexes hold while actions leave the menu.
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = 0; i + 2 < items.size(); ++i) {
        menu->removeAction(items.at(i));
        // removeAction only takes the action out; the menu remains its parent, so without this
        // each showing would leave a set of actions behind.
        items.at(i)->deleteLater();
    }
}

void QVSVOpenWithMenu::emptyMenu(QMenu* menu)
{
    removeItemFromMenu(menu);
    auto* item = new QAction(pl::localizedString(kDefaultTitleKey), menu);
    item->setProperty("tag", kEmptyTag);
    // At this point the first action is the separator above Add, so the title lands on top. It has
    // no connection and does nothing when triggered.
    menu->insertAction(menu->actions().value(0), item);
}

// The menu has to be the parent of the action, because openItemWithAction finds the owner through
// item->parent(). The caller still has to insert the action.
QAction* QVSVOpenWithMenu::applicationItem(QMenu* menu, const QVSVApplication& app, int tag, bool isDefault)
{
    const QString title = isDefault ? QStringLiteral("%1 (%2)").arg(app.name, QStringLiteral("default")) : app.name;
    auto* item = new QAction(QIcon::fromTheme(app.iconName), title, menu);
    item->setProperty("tag", tag);
    item->setProperty(kAppIdProperty.toLatin1(), app.id);
    item->setToolTip(app.path);
    item->setEnabled(!app.iconName.isEmpty());
    connect(item, &QAction::triggered, this, [this, item] { openItemWithAction(item); });
    return item;
}

// For a default D and added A and B the finished order is D, separator, B, remove B, A, remove A,
// separator, Add. The pieces are inserted from the bottom up, each before whatever is first at
// that time.
void QVSVOpenWithMenu::openWithMenu(QMenu* menu, const QString& nativePath, bool isPackage)
{
    if (!menu)
        return;
    // Kept for removeAction, which needs the same flag to arrive at the key this menu was filled
    // from.
    menu->setProperty(kPackageProperty.toLatin1(), isPackage);
    const QList<QVSVApplication> entries = nativePath.isEmpty() ? QList<QVSVApplication>()
                                                                : applicationsArrary(nativePath, isPackage);
    if (entries.isEmpty()) {
        emptyMenu(menu);
        // A type without a default application: Add… still offers every application for the item.
        for (QAction* item : menu->actions())
            item->setEnabled(tagOf(item) == kAddTag && !nativePath.isEmpty());
        return;
    }
    removeItemFromMenu(menu);
    // Every added application goes to the top, so the last added ends up highest; its remove item
    // (shown instead while Alt is held) follows it.
    const bool alternate = QApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    // Starts at 1 because entry 0 is the default, which is inserted last and has no remove item.
    for (int tag = 1; tag < entries.size(); ++tag) {
        QAction* item = applicationItem(menu, entries.at(tag), tag, false);
        auto* remove = new QAction(QStringLiteral("%1%2...").arg(pl::localizedString(kRemoveStringKey), entries.at(tag).name), menu);
        remove->setProperty("tag", tag);
        remove->setProperty(kAppIdProperty.toLatin1(), entries.at(tag).id);
        remove->setProperty(kAlternateProperty.toLatin1(), true);
        remove->setToolTip(entries.at(tag).path);
        connect(remove, &QAction::triggered, this, [this, remove] { removeAction(remove); });
        item->setVisible(!alternate);
        remove->setVisible(alternate);
        QAction* top = menu->actions().value(0);
        menu->insertAction(top, item);
        menu->insertAction(top, remove);
    }
    // More than two actions means that at least one application was added; otherwise the separator
    // above Add is enough.
    if (menu->actions().size() > 2)
        menu->insertSeparator(menu->actions().value(0));
    for (QAction* item : menu->actions())
        if (tagOf(item) == kAddTag)
            item->setEnabled(true);
    // Inserted after the separator so that the default ends up above it.
    menu->insertAction(menu->actions().value(0), applicationItem(menu, entries.front(), kDefaultTag, true));
}

void QVSVOpenWithMenu::openItemWithAction(QAction* item)
{
    auto* menu = qobject_cast<QMenu*>(item->parent());
    QVSVOpenWithOwner* owner = ownerOf(menu);
    const QString path = owner ? owner->openWithPath() : QString();
    const QString appId = item->property(kAppIdProperty.toLatin1()).toString();
    // A path that isn't empty also proves that the owner isn't null, which the error report below
    // depends on.
    if (path.isEmpty() || appId.isEmpty())
        return;
    QString error;
    if (!QVSVApplications::openFileWithApplication(appId, path, &error))
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(owner->openWithWindow(), kOpenFailedKey, error, {});
}

void QVSVOpenWithMenu::addAction(QVSVOpenWithOwner* owner)
{
    if (!owner || owner->openWithPath().isEmpty())
        return;
    // The applications that declare the item's type come first, then every other one.
    QList<QVSVApplication> offered = QVSVApplications::applicationsForFile(owner->openWithPath(), owner->openWithItemIsPackage());
    // Only the ids of the declaring applications are collected, so one that is in both lists is
    // offered once, at its earlier place.
    QStringList ids;
    for (const QVSVApplication& app : offered)
        ids.append(app.id);
    for (const QVSVApplication& app : QVSVApplications::allApplications())
        if (!ids.contains(app.id))
            offered.append(app);
    // An installed chooser replaces just the dialog: it gets the same window and list, and an
    // empty id means cancelled there too.
    const QString chosen = chooseApplication_ ? chooseApplication_(owner->openWithWindow(), offered) : chooseFromList(owner->openWithWindow(), offered);
    if (!chosen.isEmpty())
        applicationChosen(owner, chosen);
}

void QVSVOpenWithMenu::applicationChosen(QVSVOpenWithOwner* owner, const QString& desktopId)
{
    const QString path = owner ? owner->openWithPath() : QString();
    if (path.isEmpty() || desktopId.isEmpty())
        return;
    const bool isPackage = owner->openWithItemIsPackage();
    QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
    // The question is put only when the application doesn't declare the item's type, and any
    // answer but 1 ends here with nothing stored.
    if (!QVSVApplications::applicationOpensFile(desktopId, path, isPackage)
        && alerts.askToTheUser(kAppCantOpenKey, kAppCantOpenDescrKey, {}, kAddButtonKey, kCancelButtonKey, QString()) != 1)
        return;
    const QString key = keyFromPath(path, isPackage);
    if (key.isEmpty()) {
        // Nothing opens the type by default: there is no list to keep the choice in, the item opens with it.
        QString error;
        if (!QVSVApplications::openFileWithApplication(desktopId, path, &error))
            alerts.showInformationalPanelForWindow(owner->openWithWindow(), kOpenFailedKey, error, {});
        return;
    }
    // The default already heads the menu; stored under its own key it would be listed a second
    // time.
    if (key == desktopId) {
        alerts.showError(kAppAlreadySavedKey, QString(), {});
        return;
    }
    registerNewApplication(desktopId, key);
}

// The whole map sits under one preference key, so it is read, changed and written back as one. The
// result tells whether the id was new; a known id brings up the message and leaves the list as it
// was.
bool QVSVOpenWithMenu::registerNewApplication(const QString& desktopId, const QString& key)
{
    QVariantMap custom = result_prefs::value(kCustomApplicationsKey, QVariantMap()).toMap();
    QStringList apps = custom.value(key).toStringList();
    const bool added = !apps.contains(desktopId);
    if (added)
        apps.append(desktopId);
    else
        QVSVErrorDelegate::sharedControl().showError(kAppAlreadySavedKey, QString(), {});
    custom.insert(key, apps);
    result_prefs::setValue(kCustomApplicationsKey, custom);
    return added;
}

void QVSVOpenWithMenu::removeAction(QAction* item)
{
    // The question comes before the checks below, so a confirmed removal may still end with
    // nothing changed.
    if (QVSVErrorDelegate::sharedControl().askToTheUser(kRemoveAppKey, QString(), {}, kRemoveButtonKey, kCancelButtonKey,
                                                        QString()) != 1)
        return;
    auto* menu = qobject_cast<QMenu*>(item->parent());
    QVSVOpenWithOwner* owner = ownerOf(menu);
    const QString path = owner ? owner->openWithPath() : QString();
    if (path.isEmpty())
        return;
    // The key is worked out anew from the item and the flag saved when the menu was filled, since
    // the action itself carries only the application's id.
    const QString key = keyFromPath(path, menu->property(kPackageProperty.toLatin1()).toBool());
    QVariantMap custom = result_prefs::value(kCustomApplicationsKey, QVariantMap()).toMap();
    if (key.isEmpty() || !custom.contains(key))
        return;
    QStringList apps = custom.value(key).toStringList();
    // False when the id is no longer in the list, and then nothing is written.
    if (!apps.removeOne(item->property(kAppIdProperty.toLatin1()).toString()))
        return;
    // Removing the last id leaves an empty list under the key, which reads the same as no entry.
    custom.insert(key, apps);
    result_prefs::setValue(kCustomApplicationsKey, custom);
}
