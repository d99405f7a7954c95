#include "criteria_panes/ui/QVSVSavedListSheets.h"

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
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");

QWidget* windowOf(const QVariantMap& info) { return info.value(kSaveSheetWindowKey).value<QWidget*>(); }

void postChanged(const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    pl::NotificationCenter::defaultCenter().post(info.value(kSaveSheetNotificationKey).toString(), pl::bundleIdentifier(),
                                                 {{QStringLiteral("key"), key}});
}

QDialog* makeSheet(QWidget* window, const QString& objectName)
{
    auto* sheet = new QDialog(window);
    sheet->setObjectName(objectName);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return sheet;
}

}  // namespace

QVSVCustomSave& QVSVCustomSave::sharedControl()
{
    static QVSVCustomSave control;
    return control;
}

bool QVSVCustomSave::saveNamed(const QString& name, const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    QVariantMap saved = ui_prefs::objectForKey(key).toMap();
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
    QDialog* sheet = makeSheet(windowOf(info), QStringLiteral("customSaveSheet"));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(pl::localizedString(QStringLiteral("Save_List_Name")), sheet));
    auto* nameField = new QLineEdit(sheet);
    nameField->setObjectName(QStringLiteral("nameField"));
    layout->addWidget(nameField);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, sheet);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    save->setEnabled(false);
    QObject::connect(nameField, &QLineEdit::textChanged, save, [save](const QString& text) {
        save->setEnabled(!text.trimmed().isEmpty());
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet, nameField, info] {
        if (saveNamed(nameField->text().trimmed(), info))
            sheet->accept();
    });
    layout->addWidget(buttons);
    sheet->open();
    return sheet;
}

QVSVRemoveSaved& QVSVRemoveSaved::sharedControl()
{
    static QVSVRemoveSaved control;
    return control;
}

void QVSVRemoveSaved::removeNamed(const QStringList& names, const QVariantMap& info)
{
    const QString key = info.value(kSaveSheetKeyKey).toString();
    QVariantMap saved = ui_prefs::objectForKey(key).toMap();
    for (const QString& name : names)
        saved.remove(name);
    ui_prefs::setObject(saved, key);
    ui_prefs::saveDefaults();
    postChanged(info);
}

QDialog* QVSVRemoveSaved::showRemovePanel(const QVariantMap& info)
{
    const QStringList names = ui_prefs::objectForKey(info.value(kSaveSheetKeyKey).toString()).toMap().keys();
    if (names.isEmpty()) {
        QApplication::beep();
        return nullptr;
    }
    QDialog* sheet = makeSheet(windowOf(info), QStringLiteral("removeSavedSheet"));
    auto* layout = new QVBoxLayout(sheet);
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("savedList"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems(names);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    QPushButton* remove =
        buttons->addButton(pl::localizedString(QStringLiteral("Remove_Button")), QDialogButtonBox::AcceptRole);
    remove->setObjectName(QStringLiteral("removeButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, sheet, [sheet, list, info] {
        QStringList chosen;
        for (const QListWidgetItem* item : list->selectedItems())
            chosen.append(item->text());
        if (!chosen.isEmpty())
            removeNamed(chosen, info);
        sheet->accept();
    });
    layout->addWidget(buttons);
    sheet->open();
    return sheet;
}
