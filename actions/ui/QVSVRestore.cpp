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
const QString kWithNames = QStringLiteral("Restore_With_Names");
const QString kMoreNames = QStringLiteral("Restore_More_Names");
const QString kUnreadable = QStringLiteral("Restore_Unreadable");
const QString kInProgress = QStringLiteral("Restore_In_Progress");
const QString kPutBack = QStringLiteral("Restore_Put_Back");
const QString kNotPutBack = QStringLiteral("Restore_Not_Put_Back");
const QString kWaitingForVolume = QStringLiteral("Restore_Waiting_For_Volume");
const QString kWaitingForAnswer = QStringLiteral("Restore_Waiting_For_Answer");
const QString kKeptForVolume = QStringLiteral("Restore_Kept_For_Volume");
const QString kKeptForAnswer = QStringLiteral("Restore_Kept_For_Answer");
const QString kGoneFromTrash = QStringLiteral("Restore_Gone");
const QString kChangedInTrash = QStringLiteral("Restore_Changed");
constexpr int kInProgressPollMs = 500;
// The answers of the looks are taken in at this pace; a volume that has not answered within the budget
// is said to be waited for (its answer is still taken when it comes).
constexpr int kLooksPollMs = 100;
constexpr qint64 kAnswerBudgetMs = 1000;
constexpr qint64 kReferenceDateOffset = 978307200;
}  // namespace

namespace {
void addCounts(QList<QPair<QString, int>>& total, const QList<QPair<QString, int>>& more)
{
    for (const auto& [volume, count] : more) {
        auto same = std::find_if(total.begin(), total.end(), [&](const auto& known) { return known.first == volume; });
        if (same != total.end())
            same->second += count;
        else
            total.append({volume, count});
    }
}
}  // namespace

QVSVRestore::QVSVRestore(QWidget* parent) : QObject(parent), ui_(std::make_unique<Ui::Restore>()), panel_(new QDialog(parent))
{
    ui_->setupUi(panel_);
    // The check column is the box alone; a row is chosen and highlighted whole.
    ui_->list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    ui_->list->horizontalHeader()->resizeSection(0, ui_->list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12);
    ui_->list->setItemDelegateForColumn(0, new QVSVCheckColumnDelegate(ui_->list));
    ui_->list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The arrows go from job to job; Tab goes on to the buttons.
    ui_->list->setTabKeyNavigation(false);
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
    looksTimer_ = new QTimer(this);
    looksTimer_->setInterval(kLooksPollMs);
    connect(looksTimer_, &QTimer::timeout, this, &QVSVRestore::takeLookAnswers);
    connect(panel_, &QDialog::finished, looksTimer_, &QTimer::stop);
    clock_.start();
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

QString QVSVRestore::rowName(const trash_records::RecordSummary& summary, bool inProgress, bool showUnanswered)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(summary.secondsSince2001) + kReferenceDateOffset);
    const QLocale locale;
    const QVNumberUtilities numbers;
    const QString time = FillPlaceholders(pl::localizedString(kTimeOfDate),
                                          {locale.toString(when.time(), QLocale::ShortFormat),
                                           locale.toString(when.date(), QLocale::LongFormat)});
    QString moved = FillPlaceholders(pl::localizedString(kItemsTrashedAt),
                                     {numbers.numberToFormatString(summary.movedCount), time});
    // A count and a time tell one job from another only to who remembers them: its first items' names do.
    if (!summary.firstNames.isEmpty()) {
        QString names = summary.firstNames.join(QStringLiteral(", "));
        if (summary.movedCount > summary.firstNames.size())
            names = FillPlaceholders(pl::localizedString(kMoreNames),
                                     {names, numbers.numberToFormatString(summary.movedCount - summary.firstNames.size())});
        moved = FillPlaceholders(pl::localizedString(kWithNames), {moved, names});
    }
    if (inProgress)
        return FillPlaceholders(pl::localizedString(kInProgress), {moved});
    if (!summary.readable)
        return FillPlaceholders(pl::localizedString(kUnreadable), {time});
    QString name = moved;
    // Items of a volume that is not mounted are still recorded: the row says which volume they wait for.
    for (const auto& [volume, count] : summary.waiting)
        name = FillPlaceholders(pl::localizedString(kWaitingForVolume), {name, numbers.numberToFormatString(count), volume});
    if (showUnanswered)
        for (const auto& [volume, count] : summary.unanswered)
            name = FillPlaceholders(pl::localizedString(kWaitingForAnswer), {name, numbers.numberToFormatString(count), volume});
    return name;
}

std::optional<QVSVRestore::Row> QVSVRestore::rowOf(const QString& path) const
{
    Row row;
    row.path = path;
    // The job of a record in use still writes it: shown, never offered, until it ends.
    row.inProgress = trash_records::recordInUse(path);
    row.read = trash_records::readRecord(path);
    if (!row.inProgress && row.read.readable) {
        if (row.read.entries.isEmpty()) {
            // Nothing of it is left to put back: it goes, so that Window > Restore follows the list.
            trash_records::removeRecordWithNothingLeft(path, row.read);
            return std::nullopt;
        }
        row.looks = std::make_shared<const trash_records::PlaceLooks>(row.read.entries);
        row.askedAtMs = clock_.elapsed();
    }
    row.name = nameOf(row);
    return row;
}

QString QVSVRestore::nameOf(const Row& row) const
{
    const bool budgetSpent = clock_.elapsed() - row.askedAtMs >= kAnswerBudgetMs;
    return rowName(trash_records::summarize(row.path, row.read, row.looks.get()), row.inProgress, budgetSpent);
}

void QVSVRestore::permanentItems()
{
    items_.clear();
    for (const QString& path : trash_records::recordFiles())
        if (std::optional<Row> row = rowOf(path))
            items_.append(std::move(*row));
    if (std::any_of(items_.cbegin(), items_.cend(), [](const Row& row) { return row.looks != nullptr; }))
        looksTimer_->start();
}

void QVSVRestore::takeLookAnswers()
{
    if (restoring_)
        return;
    bool removed = false;
    bool renamed = false;
    bool waiting = false;
    for (qsizetype index = items_.size() - 1; index >= 0; --index) {
        Row& row = items_[index];
        if (!row.looks)
            continue;
        const qsizetype answered = row.looks->answeredCount();
        const bool budgetSpent = clock_.elapsed() - row.askedAtMs >= kAnswerBudgetMs;
        if (answered == row.answersShown && budgetSpent == row.budgetShown) {
            waiting = waiting || answered < row.looks->size();
            continue;
        }
        row.answersShown = answered;
        row.budgetShown = budgetSpent;
        const trash_records::RecordSummary summary = trash_records::summarize(row.path, row.read, row.looks.get());
        if (summary.nothingLeft() && !row.inProgress) {
            // Every item of it was found gone from the Trash: the record goes with its row.
            trash_records::removeRecordWithNothingLeft(row.path, row.read);
            items_.removeAt(index);
            removed = true;
            continue;
        }
        waiting = waiting || !summary.unanswered.isEmpty();
        const QString name = nameOf(row);
        if (name != row.name) {
            row.name = name;
            renamed = true;
        }
    }
    if (removed)
        reloadTable();
    else if (renamed)
        showNames();
    if (!waiting)
        looksTimer_->stop();
}

void QVSVRestore::refreshRowsInProgress()
{
    if (restoring_)
        return;
    bool changed = false;
    bool stillRunning = false;
    for (qsizetype index = items_.size() - 1; index >= 0; --index) {
        if (!items_.at(index).inProgress)
            continue;
        if (trash_records::recordInUse(items_.at(index).path)) {
            stillRunning = true;
            continue;
        }
        changed = true;
        std::optional<Row> row = rowOf(items_.at(index).path);
        if (!row) {
            items_.removeAt(index);
            continue;
        }
        items_[index] = std::move(*row);
        if (items_.at(index).looks)
            looksTimer_->start();
    }
    if (changed)
        reloadTable();
    if (!stillRunning)
        inProgressTimer_->stop();
}

void QVSVRestore::showNames()
{
    reloading_ = true;
    for (int row = 0; row < items_.size() && row < ui_->list->rowCount(); ++row) {
        if (QTableWidgetItem* check = ui_->list->item(row, 0))
            check->setData(Qt::AccessibleTextRole, items_.at(row).name);
        if (QTableWidgetItem* name = ui_->list->item(row, 1))
            name->setText(items_.at(row).name);
    }
    reloading_ = false;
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
    // Each opening starts on the jobs, whatever had the focus when the window was last closed: Space
    // ticks the first, Return restores what is ticked. A Close that kept the focus as the window went
    // would otherwise stay the button Return presses.
    if (ui_->list->rowCount() > 0)
        ui_->list->setCurrentCell(0, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui_->list->setFocus(Qt::ActiveWindowFocusReason);
    ui_->closeBtn->setDefault(false);
    ui_->restoerBtn->setDefault(true);
}

void QVSVRestore::restoreAction(int tag)
{
    if (tag == 2) {
        looksTimer_->stop();
        panel_->hide();
        return;
    }
    if (tag != 1 || restoring_)
        return;
    QVSVMoveToTrash* engine = moveCtrl();
    Outcome outcome;
    bool ran = false;
    notRestored_.clear();
    QStringList chosen;  // from the last row to the first
    for (qsizetype row = items_.size() - 1; row >= 0; --row)
        if (items_.at(row).isChecked && !items_.at(row).inProgress)
            chosen.append(items_.at(row).path);
    restoring_ = true;
    for (const QString& record : std::as_const(chosen)) {
        if (!engine->restoreItemsOfFileAtPath(record))
            continue;
        engine->waitForJob();
        ran = true;
        const QVSVMoveResult& result = engine->lastResult();
        outcome.restored += result.restoredCount;
        outcome.gone += result.count(QVSVFailureKind::GoneFromTrash);
        outcome.changed += result.count(QVSVFailureKind::ChangedInTrash);
        // What is no longer in the Trash is said by its count, an empty item left holding a name by the
        // error report; what stays in the Trash is listed.
        for (const auto& [kind, path] : result.failedPaths)
            if (kind != QVSVFailureKind::GoneFromTrash && kind != QVSVFailureKind::PlaceholderLeft)
                notRestored_.append(path);
        addCounts(outcome.waitingForVolume, result.waitingForVolume);
        addCounts(outcome.waitingForAnswer, result.waitingForAnswer);
    }
    restoring_ = false;
    // Rows whose record is done go; a record with entries left keeps its row.
    permanentItems();
    reloadTable();
    if (ran)
        showResult(outcome);
}

QString QVSVRestore::resultText() const
{
    return ui_->resultFld->isVisibleTo(panel_) ? ui_->resultFld->text() : QString();
}

void QVSVRestore::showResult(const Outcome& outcome)
{
    const QVNumberUtilities numbers;
    QString text = FillPlaceholders(pl::localizedString(kPutBack), {numbers.numberToFormatString(outcome.restored)});
    // Each item not put back is said with why, before the list of those that stay in the Trash.
    for (const auto& [volume, count] : outcome.waitingForVolume)
        text += QLatin1Char(' ') + FillPlaceholders(pl::localizedString(kKeptForVolume), {volume, numbers.numberToFormatString(count)});
    for (const auto& [volume, count] : outcome.waitingForAnswer)
        text += QLatin1Char(' ') + FillPlaceholders(pl::localizedString(kKeptForAnswer), {volume, numbers.numberToFormatString(count)});
    if (outcome.gone > 0)
        text += QLatin1Char(' ') + FillPlaceholders(pl::localizedString(kGoneFromTrash), {numbers.numberToFormatString(outcome.gone)});
    if (outcome.changed > 0)
        text += QLatin1Char(' ') + FillPlaceholders(pl::localizedString(kChangedInTrash), {numbers.numberToFormatString(outcome.changed)});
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
