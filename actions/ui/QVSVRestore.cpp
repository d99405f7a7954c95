#include "actions/ui/QVSVRestore.h"

#include "actions/ui/QVSVCheckColumnDelegate.h"
#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/accessibletext.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include "ui_Restore.h"

#include <algorithm>

#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

namespace {
const QString kItemsTrashedAt = QStringLiteral("%@ items trashed at %@");
const QString kTimeOfDate = QStringLiteral("%@ of %@");
const QString kUnreadable = QStringLiteral("Restore_Unreadable");
const QString kInProgress = QStringLiteral("Restore_In_Progress");
const QString kPutBack = QStringLiteral("Restore_Put_Back");
const QString kNotPutBack = QStringLiteral("Restore_Not_Put_Back");
const QString kWaitingForVolume = QStringLiteral("Restore_Waiting_For_Volume");
constexpr int kInProgressPollMs = 500;
constexpr qint64 kReferenceDateOffset = 978307200;
}  // namespace

QVSVRestore::QVSVRestore(QWidget* parent) : QObject(parent), ui_(std::make_unique<Ui::Restore>()), panel_(new QDialog(parent))
{
    ui_->setupUi(panel_);
    // The check column is the box alone; a row is chosen and highlighted whole.
    ui_->list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    ui_->list->horizontalHeader()->resizeSection(0, ui_->list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12);
    ui_->list->setItemDelegateForColumn(0, new QVSVCheckColumnDelegate(ui_->list));
    ui_->list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The keys act on the row's box, whichever cell of the row was clicked: Space ticks it.
    connect(ui_->list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.column() != 0)
            ui_->list->selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    });
    ui_->list->setAccessibleName(pl::accessibleText(QStringLiteral("restore_list")));
    connect(ui_->restoerBtn, &QPushButton::clicked, this, [this] { restoreAction(1); });
    connect(ui_->closeBtn, &QPushButton::clicked, this, [this] { restoreAction(2); });
    connect(ui_->list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!reloading_ && item->column() == 0 && item->row() < items_.size() && !items_.at(item->row()).inProgress)
            items_[item->row()].isChecked = item->checkState() == Qt::Checked;
        updateRestoreButton();
    });
    inProgressTimer_ = new QTimer(this);
    inProgressTimer_->setInterval(kInProgressPollMs);
    connect(inProgressTimer_, &QTimer::timeout, this, &QVSVRestore::refreshRowsInProgress);
}

QVSVRestore::~QVSVRestore()
{
    delete panel_;
}

bool QVSVRestore::thereArePermanentFiles()
{
    return !trash_records::recordFiles().isEmpty();
}

QVSVMoveToTrash* QVSVRestore::moveCtrl()
{
    if (!moveCtrl_) {
        moveCtrl_ = new QVSVMoveToTrash(this);
        alerts_ = std::make_unique<QVSVMoveAlerts>(panel_);
        moveCtrl_->setQuestions(questions_ ? questions_ : alerts_.get());
        progress_ = new QVSVMoveProgressSheet(moveCtrl_, panel_);
    }
    return moveCtrl_;
}

QString QVSVRestore::rowName(const trash_records::RecordSummary& summary, bool inProgress)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(summary.secondsSince2001) + kReferenceDateOffset);
    const QLocale locale;
    const QString time = FillPlaceholders(pl::localizedString(kTimeOfDate),
                                          {locale.toString(when.time(), QLocale::ShortFormat),
                                           locale.toString(when.date(), QLocale::LongFormat)});
    if (inProgress)
        return FillPlaceholders(pl::localizedString(kInProgress),
                                {FillPlaceholders(pl::localizedString(kItemsTrashedAt),
                                                  {QVNumberUtilities().numberToFormatString(summary.itemsInTrash), time})});
    if (!summary.readable)
        return FillPlaceholders(pl::localizedString(kUnreadable), {time});
    QString name = FillPlaceholders(pl::localizedString(kItemsTrashedAt),
                                    {QVNumberUtilities().numberToFormatString(summary.itemsInTrash), time});
    // Items of a volume that is not mounted are still recorded: the row says which volume they wait for.
    for (const auto& [volume, count] : summary.waiting)
        name = FillPlaceholders(pl::localizedString(kWaitingForVolume),
                                {name, QVNumberUtilities().numberToFormatString(count), volume});
    return name;
}

void QVSVRestore::permanentItems()
{
    items_.clear();
    for (const QString& path : trash_records::recordFiles()) {
        // The job of a record in use still writes it: shown, never offered, until it ends.
        const bool inProgress = trash_records::recordInUse(path);
        const trash_records::RecordSummary summary = trash_records::summarize(path);
        if (!inProgress && summary.readable && summary.itemsInTrash == 0 && summary.waiting.isEmpty())
            continue;  // nothing of it is left in the Trash
        items_.append({rowName(summary, inProgress), false, path, inProgress});
    }
}

void QVSVRestore::refreshRowsInProgress()
{
    bool changed = false;
    bool stillRunning = false;
    for (qsizetype row = items_.size() - 1; row >= 0; --row) {
        Row& item = items_[row];
        if (!item.inProgress)
            continue;
        if (trash_records::recordInUse(item.path)) {
            stillRunning = true;
            continue;
        }
        changed = true;
        const trash_records::RecordSummary summary = trash_records::summarize(item.path);
        if (summary.readable && summary.itemsInTrash == 0 && summary.waiting.isEmpty()) {
            items_.removeAt(row);
            continue;
        }
        item.inProgress = false;
        item.name = rowName(summary);
    }
    if (changed)
        reloadTable();
    if (!stillRunning)
        inProgressTimer_->stop();
}

void QVSVRestore::reloadTable()
{
    reloading_ = true;
    ui_->list->setRowCount(int(items_.size()));
    bool anyInProgress = false;
    for (int row = 0; row < items_.size(); ++row) {
        const bool inProgress = items_.at(row).inProgress;
        anyInProgress = anyInProgress || inProgress;
        auto* check = new QTableWidgetItem;
        check->setFlags(inProgress ? Qt::ItemFlags(Qt::ItemIsUserCheckable)
                                   : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(items_.at(row).isChecked ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::AccessibleTextRole, items_.at(row).name);  // the box is named by its row
        ui_->list->setItem(row, 0, check);
        auto* name = new QTableWidgetItem(items_.at(row).name);
        name->setFlags(inProgress ? Qt::ItemFlags(Qt::NoItemFlags) : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui_->list->setItem(row, 1, name);
    }
    reloading_ = false;
    updateRestoreButton();
    if (anyInProgress)
        inProgressTimer_->start();
    else
        inProgressTimer_->stop();
}

void QVSVRestore::updateRestoreButton()
{
    // Restore acts on the ticked rows only: with none it would do nothing.
    const bool anyTicked = std::any_of(items_.cbegin(), items_.cend(),
                                       [](const Row& row) { return row.isChecked && !row.inProgress; });
    ui_->restoerBtn->setEnabled(anyTicked);
}

void QVSVRestore::setChecked(int row, bool checked)
{
    if (row < 0 || row >= items_.size() || items_.at(row).inProgress)
        return;
    items_[row].isChecked = checked;
    reloadTable();
}

void QVSVRestore::showWindow()
{
    ui_->resultFld->hide();
    ui_->notRestoredList->hide();
    permanentItems();
    reloadTable();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void QVSVRestore::restoreAction(int tag)
{
    if (tag == 2) {
        panel_->hide();
        return;
    }
    if (tag != 1)
        return;
    QVSVMoveToTrash* engine = moveCtrl();
    int restored = 0;
    bool ran = false;
    notRestored_.clear();
    for (int row = int(items_.size()) - 1; row >= 0; --row) {
        if (!items_.at(row).isChecked || items_.at(row).inProgress)
            continue;
        if (!engine->restoreItemsOfFileAtPath(items_.at(row).path))
            continue;
        engine->waitForJob();
        ran = true;
        const QVSVMoveResult& result = engine->lastResult();
        restored += result.restoredCount;
        for (const auto& [kind, path] : result.failedPaths)
            notRestored_.append(path);
    }
    // Rows whose record is done go; a record with entries left keeps its row.
    permanentItems();
    reloadTable();
    if (ran)
        showResult(restored);
}

QString QVSVRestore::resultText() const
{
    return ui_->resultFld->isVisibleTo(panel_) ? ui_->resultFld->text() : QString();
}

void QVSVRestore::showResult(int restored)
{
    const QVNumberUtilities numbers;
    QString text = FillPlaceholders(pl::localizedString(kPutBack), {numbers.numberToFormatString(restored)});
    if (!notRestored_.isEmpty())
        text += QLatin1Char(' ')
            + FillPlaceholders(pl::localizedString(kNotPutBack), {numbers.numberToFormatString(int(notRestored_.size()))});
    ui_->resultFld->setText(text);
    ui_->resultFld->show();
    QStringList shown;
    for (const QString& path : std::as_const(notRestored_))
        shown.append(pl::displayPath(path));
    ui_->notRestoredList->setPlainText(shown.join(QLatin1Char('\n')));
    ui_->notRestoredList->setVisible(!notRestored_.isEmpty());
}
