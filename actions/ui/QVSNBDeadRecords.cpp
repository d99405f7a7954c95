/*
 * Lists records whose files are missing and deletes the selected ones through the library bridge.
 * The records come in through showDeadRecords, which picks the song or the image panel; reload
 * then stores the whole record in the cells of its row. Deleting reads those records back as lists
 * of ids and hands the lists to a worker thread, because the bridge call may take long. The worker
 * never touches a widget: it queues deletionEnded to the panel's own thread, which updates the
 * list. deleting_ is true from the start of a deletion until deletionEnded and keeps a second one
 * from starting.
 */
#include "actions/ui/QVSNBDeadRecords.h"

#include "core/ui/bridges/QVSVApplescript.h"
#include "platform/scriptrunner.h"
#include "platform/strings.h"
#include "platform/system.h"

#include "ui_DeadImages.h"
#include "ui_DeadTracks.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QStandardItemModel>
#include <QUrl>

namespace {

inline const QString kLocation = QStringLiteral("Location");
inline const QString kTrackId = QStringLiteral("Track ID");
inline const QString kPhotoId = QStringLiteral("trackId");
inline const QString kIsiPodItem = QStringLiteral("isiPodItem");
inline const QString kIsiTunes = QStringLiteral("isiTunes");
inline const QString kName = QStringLiteral("Name");
inline const QString kCaption = QStringLiteral("Caption");
inline const QString kDeadRecordsFoundKey = QStringLiteral("deadRecordsFound");
inline const QString kiPhotoDeadRecordsFoundKey = QStringLiteral("iPhotoDeadRecordsFound");
inline const QString kDeadsTitleKey = QStringLiteral("deadsWTitle");
inline const QString kiPhotoDeadsTitleKey = QStringLiteral("iPhotoDeadsWTitle");
inline const QString kDeadsLocTitleKey = QStringLiteral("deadsLocTitle");
inline const QString kNotDeletedKey = QStringLiteral("deadsNotDeleted");
// Item data role that holds the full record. Sorting moves it along with its row, so there is no
// separate record list to keep in step.
constexpr int kRecordRole = Qt::UserRole + 1;

const char kiPhotoLookUpScript[] =
    "tell application \"iPhoto\" \n activate \n if the selection is not album then select album 1 \n end tell";
// doubleClick puts the database type in place of %@. The script reads it as a number: above 0 it
// shows the iPod source, otherwise the library.
const char kiTunesLookUpScript[] =
    "property dbType : \"%@\" \n set isiPod to dbType as number \n tell application \"iTunes\" \n set src to first "
    "source whose kind is library \n if isiPod > 0 then set src to first source whose kind is iPod \n activate \n "
    "set view of front browser window to library playlist 1 of src \n end tell";

// A "Location" as the user reads it: a file URL's percent escapes replaced.
QString shownValue(const QString& key, const QVariant& value)
{
    if (key != kLocation)
        return value.toString();
    return QUrl::fromPercentEncoding(value.toString().toUtf8());
}

// The id as a whole number; false for anything else (an id goes into a script).
bool wholeNumber(const QVariant& value, qint64* number)
{
    // " 42 " gives 42; "12a" and empty text fail, and then *number is 0, so callers must test the
    // result before using it.
    bool ok = false;
    *number = value.toString().trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

// The first call builds the window, so a QApplication must exist by then.
QVSNBDeadRecords& QVSNBDeadRecords::sharedControl()
{
    static auto* instance = new QVSNBDeadRecords(false);  // lives for the run
    return *instance;
}

QVSNBDeadRecords& QVSNBDeadRecords::iPhotoSharedControl()
{
    static auto* instance = new QVSNBDeadRecords(true);
    return *instance;
}

void QVSNBDeadRecords::showDeadRecords(const QVariantList& records, bool isiPhoto)
{
    (isiPhoto ? iPhotoSharedControl() : sharedControl())
        .showDeadRecsPanel(records, {{kIsReportDeadRecordsKey, true}, {kIsiPhotoKey, isiPhoto}});
}

// The two window classes are unrelated types whose members have the same names, so a generic
// lambda copies the widgets into common pointers. After that only texts, scripts and record keys
// depend on isiPhoto.
QVSNBDeadRecords::QVSNBDeadRecords(bool forPhotos) : isiPhoto(forPhotos), panel_(new QDialog)
{
    // Both window files have the same outlets.
    const auto takeOutlets = [this](auto& ui) {
        ui.setupUi(panel_);
        recsList_ = ui.recsList;
        deleteBtn_ = ui.deleteBtn;
        closeBtn_ = ui.closeBtn;
        infofld_ = ui.infofld;
        foundCountFld_ = ui.foundCountFld;
        kindSearchFld_ = ui.kindSearchFld;
        spinning_ = ui.spinning;
    };
    if (isiPhoto) {
        imagesUi_ = std::make_unique<Ui::DeadImages>();
        takeOutlets(*imagesUi_);
    } else {
        tracksUi_ = std::make_unique<Ui::DeadTracks>();
        takeOutlets(*tracksUi_);
    }
    // The list widget's "columns" property names the record keys to show, in order:
    // "Name,Location" makes two columns. The same keys look up the cell values in reload.
    columns_ = recsList_->property("columns").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    model_ = new QStandardItemModel(0, int(columns_.size()), this);
    recsList_->setModel(model_);
    recsList_->setAccessibleName(pl::localizedString(kDeadsTitleKey));
    // The label's text from the window file is kept as the message for a running deletion; the
    // label itself starts empty.
    diplayingDeads = infofld_->text();
    infofld_->clear();
    spinning_->setVisible(false);
    deleteBtn_->setEnabled(false);
    connect(deleteBtn_, &QPushButton::clicked, this, &QVSNBDeadRecords::deleteAction);
    connect(closeBtn_, &QPushButton::clicked, this, &QVSNBDeadRecords::closeAction);
    connect(recsList_, &QTreeView::doubleClicked, this, &QVSNBDeadRecords::doubleClick);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one. During a deletion the button stays off whatever is
    // selected.
    connect(recsList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        deleteBtn_->setEnabled(!deleting_.load() && recsList_->selectionModel()->hasSelection());
    });
}

QVSNBDeadRecords::~QVSNBDeadRecords()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is waited
    // for first.
    if (worker_.joinable())
        worker_.join();
}

void QVSNBDeadRecords::showDeadRecsPanel(const QVariantList& records, const QVariantMap& options)
{
    // Must be set before initializeSession, which returns at once while the panel counts as
    // closed.
    panelIsOpen = true;
    initializeSession(records, options);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void QVSNBDeadRecords::initializeSession(const QVariantList& records, const QVariantMap& options)
{
    if (!panelIsOpen)
        return;
    foundCountFld_->clear();
    kindSearchFld_->setText(pl::localizedString(isiPhoto ? kiPhotoDeadRecordsFoundKey : kDeadRecordsFoundKey));
    panel_->setWindowTitle(pl::localizedString(isiPhoto ? kiPhotoDeadsTitleKey : kDeadsTitleKey));
    QStringList headers;
    for (const QString& column : columns_)
        headers.append(pl::localizedString(column == kLocation ? kDeadsLocTitleKey : column));
    model_->setHorizontalHeaderLabels(headers);
    options_ = options;
    reload(records);
}

void QVSNBDeadRecords::reload(const QVariantList& records)
{
    // Removes the rows only; clear() would also drop the header labels set just before.
    model_->removeRows(0, model_->rowCount());
    for (const QVariant& record : records) {
        const QVariantMap values = record.toMap();
        QList<QStandardItem*> row;
        for (const QString& column : columns_) {
            auto* cell = new QStandardItem(shownValue(column, values.value(column)));
            // The record goes into every cell of the row, so the readers can take it from column 0
            // whichever columns are shown.
            cell->setData(record, kRecordRole);
            row.append(cell);
        }
        model_->appendRow(row);
    }
    // Appended rows arrive in the caller's order, so the sort the header shows is applied again.
    // It compares the shown text: ascending, "10" comes before "9". The range test covers a header
    // with no valid sort column.
    const int sortColumn = recsList_->header()->sortIndicatorSection();
    if (sortColumn >= 0 && sortColumn < model_->columnCount())
        model_->sort(sortColumn, recsList_->header()->sortIndicatorOrder());
    foundCountFld_->setText(QString::number(records.size()));
}

QVariantList QVSNBDeadRecords::deadsTree() const
{
    // Read from the model, so the result follows the current sort and leaves out deleted rows.
    QVariantList records;
    for (int row = 0; row < model_->rowCount(); ++row)
        records.append(model_->item(row)->data(kRecordRole));
    return records;
}

void QVSNBDeadRecords::closeAction()
{
    // The window is only hidden, as the same panel is filled again next time. A running deletion
    // goes on.
    panel_->hide();
    panelIsOpen = false;
}

void QVSNBDeadRecords::doubleClick()
{
    // The slot takes no index and relies on the double-click having made its row the current one.
    const QModelIndex index = recsList_->currentIndex();
    if (!index.isValid())
        return;
    const QVariantMap record = model_->item(index.row())->data(kRecordRole).toMap();
    QString script;
    if (isiPhoto) {
        script = QString::fromLatin1(kiPhotoLookUpScript);
    } else {
        script = QString::fromLatin1(kiTunesLookUpScript);
        // A record without the isiTunes key counts as an iPod song, because a missing value reads
        // as false.
        script.replace(QStringLiteral("%@"), record.value(kIsiTunes).toBool() ? QVSVApplescript::kLibraryDatabaseType
                                                                               : QVSVApplescript::kiPodDatabaseType);
    }
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(record.value(isiPhoto ? kCaption : kName).toString());
    else
        pl::beep();
    // The look-up's answer is not used: on this system the application is never there to answer.
    pl::scriptRunner()->run(script);
}

QVSNBDeadRecords::IdLists QVSNBDeadRecords::selectedIds() const
{
    IdLists lists;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // True only when the whole row is selected, not just one of its cells.
        if (!recsList_->selectionModel()->isRowSelected(row, {}))
            continue;
        const QVariantMap record = model_->item(row)->data(kRecordRole).toMap();
        qint64 id = 0;
        // Skipping here also leaves the row out of lists.rows, so it stays in the list after a
        // successful deletion.
        if (!wholeNumber(record.value(isiPhoto ? kPhotoId : kTrackId), &id))
            continue;
        // One id per line: 12 and 15 become "12\n15\n". For songs, the mere presence of isiPodItem
        // chooses the iPod list, whatever its value.
        const QString line = QString::number(id) + QLatin1Char('\n');
        if (isiPhoto)
            lists.photos += line;
        else if (record.contains(kIsiPodItem))
            lists.iPod += line;
        else
            lists.library += line;
        lists.rows.append(row);
    }
    return lists;
}

void QVSNBDeadRecords::deleteAction()
{
    if (deleting_.load())
        return;
    // Taken before the thread starts, since the model and the selection belong to the GUI thread.
    const IdLists lists = selectedIds();
    if (lists.rows.isEmpty()) {
        pl::beep();
        return;
    }
    deleteBtn_->setEnabled(false);
    spinning_->setVisible(true);
    infofld_->setText(diplayingDeads);
    deleting_ = true;
    // The previous worker has done its work but is still joinable, and assigning over a joinable
    // std::thread ends the program.
    if (worker_.joinable())
        worker_.join();
    // The lists are captured by value, because the local copy is gone once this method returns.
    worker_ = std::thread([this, lists] {
        QVSVApplescript scripts;
        bool anyDeleted = false;
        // The call stands left of ||, so it runs even when an earlier list has already succeeded;
        // the other way round it would be skipped.
        if (!lists.photos.isEmpty())
            anyDeleted = scripts.notifyiPhotoDeletion(lists.photos) || anyDeleted;
        if (!lists.iPod.isEmpty())
            anyDeleted = scripts.notifyDeletion(lists.iPod, false) || anyDeleted;
        if (!lists.library.isEmpty())
            anyDeleted = scripts.notifyDeletion(lists.library, true) || anyDeleted;
        // Runs deletionEnded in the panel's thread; the call is dropped if the panel is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this, anyDeleted, rows = lists.rows] { deletionEnded(anyDeleted, rows); },
                                  Qt::QueuedConnection);
    });
}

void QVSNBDeadRecords::deletionEnded(bool anyDeleted, QList<int> rows)
{
    if (anyDeleted) {
        // Highest row first: with rows 2 and 5, removing 2 first would move 5 to 4 and the next
        // removal would hit the wrong record.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const int row : rows)
            model_->removeRow(row);
        foundCountFld_->setText(QString::number(model_->rowCount()));
        infofld_->clear();
    } else {
        // Nothing was deleted (the library's application cannot be reached here): the records stay.
        infofld_->setText(pl::localizedString(kNotDeletedKey));
    }
    spinning_->setVisible(false);
    // Cleared while deleting_ is still true, so the selection handler keeps the button off. It
    // then stays off until something is selected again.
    recsList_->clearSelection();
    deleting_ = false;
    deleteBtn_->setEnabled(recsList_->selectionModel()->hasSelection());
    emit deletionDidEnd(anyDeleted);
}
