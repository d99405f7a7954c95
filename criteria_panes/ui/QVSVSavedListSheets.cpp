/*
 * Keeps named strings in the preferences, one map of name to string per preference key, and runs
 * one sheet that adds a name and another that removes some. The caller's info map carries the
 * parent window, the preference key, the notification name and the string to save, and travels
 * with the sheet until a button is pressed. Both changes then read the whole map, edit it, write
 * it back, save the defaults and only afterwards post the notification, so a listener that rereads
 * the preferences finds the new list.
 */
#include "criteria_panes/ui/QVSVSavedListSheets.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/UiPreferences.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");
const QString kSavedTypesKey = QStringLiteral("Saved Types");
const QString kSavedExtensionsKey = QStringLiteral("Saved Extensions");

QWidget* windowOf(const QVariantMap& info) { return info.value(kSaveSheetWindowKey).value<QWidget*>(); }

void postChanged(const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    // The notification name comes from the caller; the key in the payload tells a listener which
    // saved list changed.
    pl::NotificationCenter::defaultCenter().post(info.value(kSaveSheetNotificationKey).toString(), pl::bundleIdentifier(),
                                                 {{QStringLiteral("key"), key}});
}

QDialog* makeSheet(QWidget* window, const QString& objectName)
{
    auto* sheet = new QDialog(window);
    sheet->setObjectName(objectName);
    // A closed sheet deletes itself, which also clears the QPointer that tracks it, so the next
    // request builds a fresh one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent to block; without one the sheet blocks the whole application.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return sheet;
}

// One sheet of a kind in the whole application: a second request beeps and brings the first to the front.
bool isAlreadyUp(const QPointer<QDialog>& sheet)
{
    // The visibility test matters as well as the null test: a sheet just closed is hidden but may
    // not be deleted yet, and must not count as up.
    if (!sheet || !sheet->isVisible())
        return false;
    pl::beep();
    sheet->raise();
    sheet->activateWindow();
    return true;
}

QStringList sortedNames(const QVariantMap& saved)
{
    QStringList names = saved.keys();
    // The map's own key order is case sensitive and would put "Zoo" before "apple"; this order
    // puts "apple" first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// What a saved list stands for: the kind names of its types or extensions, one a line.
QString describe(const QString& key, const QString& list)
{
    if (key != kSavedTypesKey && key != kSavedExtensionsKey)
        return list;
    QStringList kinds;
    const bool types = key == kSavedTypesKey;
    // Just one of the two arguments is filled, depending on the key. If no kind name comes back,
    // the raw list is shown instead.
    QVFilesUtilities::sharedControl().kindNamesWithTypes(types ? list : QString(), types ? QString() : list, &kinds);
    return kinds.isEmpty() ? list : kinds.join(QStringLiteral(",\n"));
}

QPointer<QDialog>& saveSheet()
{
    // The pointer lives on the heap and is never destroyed, so it stays usable during application
    // exit. Callers assign through the returned reference.
    static QPointer<QDialog>& sheet = *new QPointer<QDialog>;
    return sheet;
}

QPointer<QDialog>& removeSheet()
{
    static QPointer<QDialog>& sheet = *new QPointer<QDialog>;
    return sheet;
}

}  // namespace

QVSVCustomSave& QVSVCustomSave::sharedControl()
{
    static QVSVCustomSave& control = *new QVSVCustomSave;
    return control;
}

bool QVSVCustomSave::saveNamed(const QString& name, const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    QVariantMap saved = ui_prefs::objectForKey(key).toMap();
    // Names are compared with case, so "Jazz" and "jazz" can both be saved. A taken name returns
    // before anything is written, leaving the old entry and posting nothing.
    if (saved.contains(name)) {
        QVSVErrorDelegate::sharedControl().showError(kNameTakenKey, QString(), {name});
        return false;
    }
    saved.insert(name, info.value(kSaveSheetStringToSaveKey).toString());
    ui_prefs::setObject(saved, key);
    ui_prefs::saveDefaults();
    postChanged(info);
    return true;
}

QDialog* QVSVCustomSave::askNameToSave(const QVariantMap& info)
{
    if (isAlreadyUp(saveSheet()))
        return saveSheet();
    QDialog* sheet = makeSheet(windowOf(info), QStringLiteral("customSaveSheet"));
    saveSheet() = sheet;
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(pl::localizedString(QStringLiteral("Save_List_Name")), sheet));
    auto* nameField = new QLineEdit(sheet);
    nameField->setObjectName(QStringLiteral("nameField"));
    layout->addWidget(nameField);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, sheet);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The info map is captured by value because open() below returns at once, and the caller's map
    // may be gone when Save is pressed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet, nameField, info] {
        // An empty or taken name keeps the sheet up.
        const QString name = nameField->text().trimmed();
        // The name is trimmed first, so "  Jazz " is saved as "Jazz" and a name of spaces counts
        // as empty.
        if (name.isEmpty()) {
            pl::beep();
            return;
        }
        if (saveNamed(name, info))
            sheet->accept();
        else
            pl::beep();
    });
    layout->addWidget(buttons);
    sheet->open();
    return sheet;
}

QVSVRemoveSaved& QVSVRemoveSaved::sharedControl()
{
    static QVSVRemoveSaved& control = *new QVSVRemoveSaved;
    return control;
}

void QVSVRemoveSaved::removeNamed(const QStringList& names, const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    QVariantMap saved = ui_prefs::objectForKey(key).toMap();
    // A name that is not in the map is skipped without complaint; the write and the notification
    // follow in any case.
    for (const QString& name : names)
        saved.remove(name);
    ui_prefs::setObject(saved, key);
    ui_prefs::saveDefaults();
    postChanged(info);
}

QDialog* QVSVRemoveSaved::showRemovePanel(const QVariantMap& info)
{
    if (isAlreadyUp(removeSheet()))
        return removeSheet();
    const QString key = info.value(kSaveSheetKeyKey).toString();
    // With nothing saved there is no sheet, so callers must accept null. This is tested after the
    // check for an open sheet: one emptied by removals stays up and is still brought forward.
    if (ui_prefs::objectForKey(key).toMap().isEmpty()) {
        pl::beep();
        return nullptr;
    }
    QDialog* sheet = makeSheet(windowOf(info), QStringLiteral("removeSavedSheet"));
    removeSheet() = sheet;
    auto* layout = new QVBoxLayout(sheet);
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("savedList"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list);
    auto* infoFld = new QTextEdit(sheet);
    infoFld->setObjectName(QStringLiteral("infoFld"));
    infoFld->setReadOnly(true);
    layout->addWidget(infoFld);
    const QString noChoice = pl::localizedString(QStringLiteral("Remove_Saved_Info"));
    // Rereads the preferences on each call, so the rows show what is stored now. The description
    // is kept with its row and need not be worked out again on selection.
    const auto reload = [list, key] {
        list->clear();
        const QVariantMap saved = ui_prefs::objectForKey(key).toMap();
        for (const QString& name : sortedNames(saved)) {
            auto* row = new QListWidgetItem(name, list);
            row->setData(Qt::UserRole, describe(key, saved.value(name).toString()));
        }
    };
    reload();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    QPushButton* remove =
        buttons->addButton(pl::localizedString(QStringLiteral("Remove_Button")), QDialogButtonBox::ActionRole);
    remove->setObjectName(QStringLiteral("removeButton"));
    // Keeps Enter in the dialog from triggering a removal through an auto-default button.
    remove->setAutoDefault(false);
    const auto selectionChanged = [list, infoFld, remove, noChoice] {
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        remove->setEnabled(!chosen.isEmpty());
        // One chosen row shows its own description; none, or two and more, show the general text.
        infoFld->setPlainText(chosen.size() == 1 ? chosen.front()->data(Qt::UserRole).toString() : noChoice);
    };
    // No selection signal has fired yet, so this first call disables the button and fills the
    // text.
    selectionChanged();
    QObject::connect(list, &QListWidget::itemSelectionChanged, sheet, selectionChanged);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, sheet, [list, info, reload, selectionChanged] {
        // The names are copied out before the removal because reload() deletes the list items they
        // come from.
        QStringList chosen;
        for (const QListWidgetItem* item : list->selectedItems())
            chosen.append(item->text());
        if (chosen.isEmpty())
            return;
        removeNamed(chosen, info);
        // The sheet stays up for further removals.
        reload();
        selectionChanged();
    });
    layout->addWidget(buttons);
    sheet->resize(360, 320);
    sheet->open();
    return sheet;
}
