/*
 * Turns a choice made beside the type, extension or creator field into text in that field.
 * choose() records the field in currentField_ and then copies a saved list from the preferences,
 * opens a save or remove sheet, or asks for a file. A file's codes are read on another thread by
 * readOnAThread and reach the field through fieldWasRead, which also tells the owner through
 * fieldChosen_. The counters in choices_, one per field, decide whether a late answer still
 * counts. A notification makes the chooser set up a pull-down's saved lists again.
 */
#include "criteria_panes/ui/QVSVKindCodeChooser.h"

#include "core/files/QVDocumentTypes.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/ViewServices.h"
#include "core/ui_text/UiPreferences.h"
#include "criteria_panes/ui/QVSVSavedListSheets.h"
#include "platform/backgroundlook.h"
#include "platform/catalog.h"
#include "platform/launchservices.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QUrl>


namespace {

const QString kAskSingleTypePrompt = QStringLiteral("ask_single_type");
const QString kAskMultipleTypesPrompt = QStringLiteral("ask_multiple_types");
// An application is a desktop entry here.
const QString kApplicationFileType = QStringLiteral("desktop");

// These tags are the items' integer data, while a saved list carries its name as a string;
// choose() tells them apart by that type. No tag is 0, since an item without data, such as the
// title, converts to 0.
enum PulldownTag { kSaveItem = 1, kRemoveItem = 2, kSampleFileItem = 3, kApplicationItem = 4 };

// The pull-down's title first, its commands last; saved lists go between.
void fillPulldown(QComboBox* pulldown)
{
    pulldown->clear();
    pulldown->addItem(pl::localizedString(QStringLiteral("Saved_Lists_Title")));
    pulldown->insertSeparator(1);
    pulldown->addItem(pl::localizedString(QStringLiteral("Save_List_Item")), int(kSaveItem));
    pulldown->addItem(pl::localizedString(QStringLiteral("Remove_Lists_Item")), int(kRemoveItem));
    pulldown->insertSeparator(pulldown->count());
    pulldown->addItem(pl::localizedString(QStringLiteral("Sample_File_Item")), int(kSampleFileItem));
    pulldown->addItem(pl::localizedString(QStringLiteral("Application_Item")), int(kApplicationItem));
}

void setItemEnabled(QComboBox* pulldown, int tag, bool enabled)
{
    auto* model = qobject_cast<QStandardItemModel*>(pulldown->model());
    // The item is found by its tag, since a command's position shifts with the number of saved
    // lists above it.
    const int index = pulldown->findData(tag);
    if (model && index >= 0)
        model->item(index)->setEnabled(enabled);
}

bool itemEnabled(const QComboBox* pulldown, int index)
{
    auto* model = qobject_cast<QStandardItemModel*>(pulldown->model());
    return !model || !model->item(index) || model->item(index)->isEnabled();
}

QString savedKeyOf(int field)
{
    return field == QVSVKindCodeChooser::kTypeField ? QVSVKindCodeChooser::kSavedTypesKey
                                                    : QVSVKindCodeChooser::kSavedExtensionsKey;
}

}  // namespace

QVSVKindCodeChooser::QVSVKindCodeChooser(const Controls& controls, std::function<void(int)> fieldChosen,
                                         std::function<QWidget*()> panelParent, QObject* parent)
    : QObject(parent), controls_(controls), fieldChosen_(std::move(fieldChosen)), panelParent_(std::move(panelParent))
{
    for (int field : {kTypeField, kExtensionField}) {
        fillPulldown(pulldownOf(field));
        QVInterfaceUtilities::sharedControl().setupTypesPopupMenu(pulldownOf(field), savedKeyOf(field));
        pulldownOf(field)->installEventFilter(this);
    }
    // Typing counts as a choice, so a file read still under way for the field will not overwrite
    // it. setText does not emit textEdited, so the chooser's own writes do not raise the counter
    // here.
    for (int field : {kTypeField, kExtensionField, kCreatorField})
        connect(fieldOf(field), &QLineEdit::textEdited, this, [this, field] { ++choices_[field]; });
    pl::NotificationCenter::defaultCenter().addObserver(
        this, kJustUpdateMenuNotification, pl::bundleIdentifier(),
        [this](const pl::Notification& n) { justUpdateMenu(n.userInfo.value(QStringLiteral("key")).toString()); });
}

bool QVSVKindCodeChooser::eventFilter(QObject* watched, QEvent* event)
{
    auto* pulldown = qobject_cast<QComboBox*>(watched);
    if (!pulldown || (pulldown != controls_.typePulldown && pulldown != controls_.extensionPulldown))
        return QObject::eventFilter(watched, event);
    // Its items are commands (Save opens a sheet, a list fills the field): a wheel turned over the closed
    // pull-down scrolls the pane instead, and an arrow key opens the menu rather than carrying one out.
    if (event->type() == QEvent::Wheel) {
        // Returning true keeps the event from the pull-down, and ignoring it lets Qt pass it on to
        // the parent widget; if it were left accepted, the pane would not scroll.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!(static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)) {
                pulldown->showPopup();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QVSVKindCodeChooser::~QVSVKindCodeChooser()
{
    // The observer's callback captures this, so it must be removed before the chooser is gone.
    stopObserving();
}

void QVSVKindCodeChooser::stopObserving()
{
    pl::NotificationCenter::defaultCenter().removeObservers(this);
}

QLineEdit* QVSVKindCodeChooser::fieldOf(int field) const
{
    return field == kTypeField        ? controls_.typeField
         : field == kExtensionField ? controls_.extensionField
                                    : controls_.creatorField;
}

QComboBox* QVSVKindCodeChooser::pulldownOf(int field) const
{
    return field == kTypeField ? controls_.typePulldown : controls_.extensionPulldown;
}

// currentField_ must be set before this is called, because the end handlers read it to know which
// field the chosen file is for.
void QVSVKindCodeChooser::askFile(bool single)
{
    QVInterfaceUtilities::sharedControl().askForTypes(
        [this, single](const QStringList& chosen, int code, const QVariant&) {
            if (single)
                singleTypesPanelWillEnd(chosen, code);
            else
                multipleTypesPanelWillEnd(chosen, code);
        },
        panelParent_ ? panelParent_() : nullptr, single ? QStringList() : QStringList{kApplicationFileType},
        single ? kAskSingleTypePrompt : kAskMultipleTypesPrompt, QVariant());
}

void QVSVKindCodeChooser::choose(int field, int itemIndex)
{
    currentField_ = field;
    if (field == kCreatorField) {
        askFile(true);
        return;
    }
    QComboBox* pulldown = pulldownOf(field);
    const QVariant data = pulldown->itemData(itemIndex);
    const bool enabled = itemEnabled(pulldown, itemIndex);
    // The pull-down shows its title again whatever was picked, even a disabled item.
    // setCurrentIndex does not emit activated, so this does not start another choice.
    pulldown->setCurrentIndex(0);
    if (!enabled || itemIndex <= 0)
        return;
    const QString key = savedKeyOf(field);
    const QVariantMap info{{kSaveSheetWindowKey, QVariant::fromValue<QWidget*>(pulldown->window())},
                           {kSaveSheetKeyKey, key},
                           {kSaveSheetStringToSaveKey, fieldOf(field)->text()},
                           {kSaveSheetNotificationKey, kJustUpdateMenuNotification},
                           {kSaveSheetWindowNameKey, field == kTypeField ? QStringLiteral("types") : QStringLiteral("extensions")}};
    // A saved list is at hand and needs no read on a thread, but it still raises the counter, so
    // that a slower file read started earlier cannot replace it. A name that is not in the
    // preferences gives an empty text.
    if (data.typeId() == QMetaType::QString) {
        ++choices_[field];
        fieldOf(field)->setText(ui_prefs::objectForKey(key).toMap().value(data.toString()).toString());
        fieldChosen_(field);
        return;
    }
    switch (data.toInt()) {
    case kSaveItem: QVSVCustomSave::sharedControl().askNameToSave(info); break;
    case kRemoveItem: QVSVRemoveSaved::sharedControl().showRemovePanel(info); break;
    case kSampleFileItem: askFile(true); break;
    case kApplicationItem: askFile(false); break;
    default: break;
    }
}

namespace {

// The codes a sample file gives its field ("" for none): its Finder information, an extended attribute
// of the user's file, is read here, on a thread of its own.
QString sampleFileCodes(int field, const QString& path)
{
    pl::FinderInfo info;
    const bool hasInfo = pl::readFinderInfo(path, &info) == 0;
    // suffix() takes what follows the last dot: archive.tar.gz gives gz.
    const QString extension = QFileInfo(path).suffix();
    if (field == QVSVKindCodeChooser::kCreatorField)
        return hasInfo && info.fileCreator != 0 ? pl::fileTypeFromTypeCode(info.fileCreator) : QString();
    if (field == QVSVKindCodeChooser::kTypeField) {
        pl::OSType type = hasInfo ? info.fileType : 0;
        const QStringList byExtension = pl::typeCodesForExtension(extension);
        // A type stored with the file takes precedence. Without one, the first code known for the
        // extension is quoted and converted to a number, so that both routes end in the same
        // formatting below; with neither, the result is empty and the field is left alone.
        if (type == 0 && !byExtension.isEmpty())
            type = pl::typeCodeFromFileType(QString(u'\'' + byExtension.first() + u'\''));
        return type == 0 ? QString() : pl::fileTypeFromTypeCode(type);
    }
    // A file without an extension leaves the field as it was.
    if (field == QVSVKindCodeChooser::kExtensionField && !extension.isEmpty())
        return u'"' + extension + u'"';
    return QString();
}

}  // namespace

void QVSVKindCodeChooser::readOnAThread(int field, std::function<QString()> read)
{
    // The chosen file may lie on a volume that does not answer: it is read off the window's thread, and
    // its field is filled when the answer comes, while the chooser stands. A read that never returns is
    // let go, never joined. An answer that comes after a later choice for its field (another file, a
    // saved list, the user's typing) is one nobody waits for: that choice owns the field.
    const int choice = ++choices_[field];
    // If this read got number 1 and the user then typed a letter, the counter stands at 2 and the
    // answer is dropped. Each field has its own counter, so a choice for the extension does not
    // cancel a read for the type. An empty answer changes nothing and does not call fieldChosen_.
    pl::lookOffMainThread(this, std::move(read), [field, choice](QVSVKindCodeChooser& chooser, const QString& codes) {
        if (choice == chooser.choices_[field] && !codes.isEmpty())
            chooser.fieldWasRead(field, codes);
    });
}

// The owner has to be told explicitly, because setText emits no textEdited.
void QVSVKindCodeChooser::fieldWasRead(int field, const QString& codes)
{
    fieldOf(field)->setText(codes);
    fieldChosen_(field);
}

void QVSVKindCodeChooser::singleTypesPanelWillEnd(const QStringList& chosen, int returnCode)
{
    if (returnCode != 1 || chosen.isEmpty())
        return;
    const QString path = chosen.first();
    // The field is copied because currentField_ may name another one by the time the read ends.
    const int field = currentField_;
    if (field != kCreatorField && field != kTypeField && field != kExtensionField)
        return;
    readOnAThread(field, [field, path] { return sampleFileCodes(field, path); });
}

void QVSVKindCodeChooser::multipleTypesPanelWillEnd(const QStringList& chosen, int returnCode)
{
    if (returnCode != 1 || chosen.isEmpty() || (currentField_ != kTypeField && currentField_ != kExtensionField))
        return;
    const QString path = chosen.first();
    const bool types = currentField_ == kTypeField;
    // The application's bundle or desktop entry is read as the sample file is.
    readOnAThread(currentField_, [path, types] {
        // This runs on the reading thread, so path and types are captured by value and the
        // chooser's members are not touched.
        ViewServices::applicationWillBeRead(path);
        return QVDocumentTypes().multiTypesFromURL(QUrl::fromLocalFile(path), types);
    });
}

// Any key other than kSavedTypesKey is taken for the extensions. The items are validated after the
// pull-down is set up again, since saving or removing a list can change whether there is anything
// left to remove.
void QVSVKindCodeChooser::justUpdateMenu(const QString& key)
{
    const int field = key == kSavedTypesKey ? kTypeField : kExtensionField;
    QVInterfaceUtilities::sharedControl().setupTypesPopupMenu(pulldownOf(field), savedKeyOf(field));
    validateMenuItems();
}

void QVSVKindCodeChooser::validateMenuItems()
{
    for (int field : {kTypeField, kExtensionField}) {
        // Save needs text in the field; Remove needs at least one saved list, and a key with
        // nothing stored converts to an empty map.
        setItemEnabled(pulldownOf(field), kSaveItem, !fieldOf(field)->text().isEmpty());
        setItemEnabled(pulldownOf(field), kRemoveItem, !ui_prefs::objectForKey(savedKeyOf(field)).toMap().isEmpty());
    }
}
