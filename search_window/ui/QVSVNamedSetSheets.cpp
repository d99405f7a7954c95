/*
 * Runs two dialogs over named sets kept in preferences: one stores a set under a typed name, the
 * other lists saved names and deletes the chosen ones. Each is a single shared instance that is
 * busy from the moment it is shown until QDialog emits finished, and a request arriving meanwhile
 * only raises it. A request fills the dialog's state first, then showOn attaches it to the
 * caller's window. Its buttons act on that stored state through the named_sets functions, and the
 * finished handler empties it, so accepting, cancelling and closing all end the same way.
 */
#include "search_window/ui/QVSVNamedSetSheets.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kNameTakenKey = QStringLiteral("FileNameToSaveAlreadyExist");

QString text(const char* key)
{
    return pl::localizedString(QString::fromLatin1(key));
}

// Reparenting makes the window own the sheet, so destroying the window deletes the sheet too. The
// existing flags are passed again with Qt::Dialog because setParent would otherwise turn it into
// an embedded child widget. Modality has to be set before show, since changing it on a visible
// window has no effect until it is shown again.
void showOn(QDialog& sheet, QWidget* window)
{
    // A sheet belongs to its window; without one the sheet holds the whole application.
    sheet.setParent(window, sheet.windowFlags() | Qt::Dialog);
    sheet.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet.show();
    sheet.raise();
    sheet.activateWindow();
}

// Picks the text for a row's detail view by the kind of dictionary: a location list is formatted
// on the spot, while criteria and strategy records carry ready UTF-8 bytes under their description
// key. A record without those bytes gives an empty string.
QString describe(const QString& key, const QVariant& value)
{
    if (key == named_sets::kSavedListToScanKey)
        return named_sets::listDescription(value.toList());
    if (key == named_sets::kSavedCriteriaKey || key == named_sets::kSavedStrategyKey)
        return QString::fromUtf8(value.toMap().value(named_sets::kDescriptionDataKey).toByteArray());
    return value.toString();
}

}  // namespace

QVSVNamedSetSave& QVSVNamedSetSave::sharedControl()
{
    // The sheet goes with the window it was shown on; the next request makes a new one.
    static QPointer<QVSVNamedSetSave>& shared = *new QPointer<QVSVNamedSetSave>;
    if (!shared)
        shared = new QVSVNamedSetSave;
    return *shared;
}

QVSVNamedSetSave::QVSVNamedSetSave()
    : nameField_(new QLineEdit(this))
    , keepCheck_(new QCheckBox(text("Keep_Exclusions"), this))
    , saveButton_(new QPushButton(text("Save_Button"), this))
    , cancelButton_(new QPushButton(text("Cancel_Button"), this))
{
    setObjectName(QStringLiteral("CustomSavePanel"));
    setWindowTitle(text("Save_Name_Title"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text("Save_Name_Prompt"), this));
    layout->addWidget(nameField_);
    layout->addWidget(keepCheck_);
    keepCheck_->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
    saveButton_->setDefault(true);
    connect(saveButton_, &QPushButton::clicked, this, &QVSVNamedSetSave::performSave);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Both accept and reject emit finished, so this one connection resets the state on every way
    // out.
    connect(this, &QDialog::finished, this, &QVSVNamedSetSave::customSaveSheetDidEnd);
}

void QVSVNamedSetSave::askNameToSave(const named_sets::SaveRequest& request, QWidget* window)
{
    if (panelAreadyOpen_) {
        QApplication::beep();
        raise();
        activateWindow();
        return;
    }
    // The request is copied because callers may pass a temporary, while Save is pressed long after
    // this call has returned.
    cDict_ = request;
    panelAreadyOpen_ = true;
    keepCheck_->setVisible(request.keepExcluded);
    showOn(*this, window);
    nameField_->setFocus();
}

void QVSVNamedSetSave::performSave()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs) {
        QApplication::beep();
        return;
    }
    const QString name = nameField_->text();
    // The outcomes EmptyName and NameTaken leave the sheet open with the request intact, so the
    // user can correct the name and press Save again. Only Saved closes it.
    switch (named_sets::save(*prefs, cDict_, name, keepCheck_->isChecked())) {
    case named_sets::SaveOutcome::EmptyName:
        QApplication::beep();
        return;
    case named_sets::SaveOutcome::NameTaken:
        QApplication::beep();
        QVSVErrorDelegate::sharedControl().showError(kNameTakenKey, QString(), {name});
        return;
    case named_sets::SaveOutcome::Saved:
        accept();
        return;
    }
}

void QVSVNamedSetSave::customSaveSheetDidEnd()
{
    cDict_ = {};
    panelAreadyOpen_ = false;
}

QVSVNamedSetRemove& QVSVNamedSetRemove::sharedControl()
{
    // The sheet goes with the window it was shown on; the next request makes a new one.
    static QPointer<QVSVNamedSetRemove>& shared = *new QPointer<QVSVNamedSetRemove>;
    if (!shared)
        shared = new QVSVNamedSetRemove;
    return *shared;
}

QVSVNamedSetRemove::QVSVNamedSetRemove()
    : dList_(new QTreeWidget(this))
    , infoFld_(new QTextEdit(this))
    , titleField_(new QLabel(this))
    , removeButton_(new QPushButton(text("Remove_Button"), this))
    , closeButton_(new QPushButton(text("Close_Button"), this))
{
    setObjectName(QStringLiteral("RemoveSaved"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleField_);
    dList_->setColumnCount(1);
    dList_->setHeaderHidden(true);
    dList_->setRootIsDecorated(false);
    dList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(dList_);
    infoFld_->setReadOnly(true);
    // The description indents excluded folders by tabs: keep them to a short step.
    infoFld_->setTabStopDistance(infoFld_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    layout->addWidget(infoFld_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(removeButton_);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    resize(420, 360);
    connect(dList_, &QTreeWidget::itemSelectionChanged, this, &QVSVNamedSetRemove::selectionDidChange);
    connect(removeButton_, &QPushButton::clicked, this, &QVSVNamedSetRemove::performRemove);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &QVSVNamedSetRemove::removeSheetDidEnd);
}

void QVSVNamedSetRemove::showRemovePanel(const QString& key, const QString& windowName, QWidget* window)
{
    if (panelAreadyOpen_) {
        QApplication::beep();
        raise();
        activateWindow();
        return;
    }
    // dataToDelete reads key_, so it is set first and cleared again if there is nothing to show.
    // The busy flag is raised only after that check; otherwise a refused request would block later
    // ones.
    key_ = key;
    if (!dataToDelete()) {
        QApplication::beep();
        key_.clear();
        return;
    }
    panelAreadyOpen_ = true;
    // The localized title is a template whose %@ is replaced by the localized kind of set. With a
    // template "Remove %@" and the kind "criteria", the title reads "Remove criteria".
    const QString title = QString(text("Remove_Saved_Title")).replace(QStringLiteral("%@"), pl::localizedString(windowName));
    titleField_->setText(title);
    setWindowTitle(title);
    selectionDidChange();
    showOn(*this, window);
}

// Fills the list from the dictionary under key_ and returns false, leaving the rows alone, when
// preferences are absent or the value is not a map.
bool QVSVNamedSetRemove::dataToDelete()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs || !prefs->objectForKey(key_).canConvert<QVariantMap>())
        return false;
    const QVariantMap saved = named_sets::dictionary(*prefs, key_);
    dList_->clear();
    for (const QString& name : named_sets::sortedNames(saved)) {
        auto* row = new QTreeWidgetItem(dList_, {pl::localizedString(name)});
        // The visible text is localized and may differ from the stored name, so the raw name
        // travels with the row for removal. The next role holds the description shown on
        // selection.
        row->setData(0, Qt::UserRole, name);
        row->setData(0, Qt::UserRole + 1, describe(key_, saved.value(name)));
    }
    return true;
}

// Exactly one selected row shows its own description; zero rows, or two and more, show the general
// hint. Remove is enabled from one row upwards.
void QVSVNamedSetRemove::selectionDidChange()
{
    const QList<QTreeWidgetItem*> selected = dList_->selectedItems();
    removeButton_->setEnabled(!selected.isEmpty());
    infoFld_->setPlainText(selected.size() == 1 ? selected.front()->data(0, Qt::UserRole + 1).toString()
                                                : text("Remove_Saved_Info"));
}

void QVSVNamedSetRemove::performRemove()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    // Names are copied out before anything is removed, because rebuilding the list destroys the
    // rows that hold them.
    QStringList names;
    for (QTreeWidgetItem* row : dList_->selectedItems())
        names << row->data(0, Qt::UserRole).toString();
    if (names.isEmpty())
        return;
    named_sets::remove(*prefs, key_, names);
    dataToDelete();
    // Called directly so that the button and the description match the rebuilt list without
    // relying on a selection signal.
    selectionDidChange();
}

void QVSVNamedSetRemove::removeSheetDidEnd()
{
    dList_->clearSelection();
    dList_->clear();
    key_.clear();
    panelAreadyOpen_ = false;
}
