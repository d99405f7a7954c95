#include "actions/ui/QVSVRestore.h"

#include "actions/ui/QVSVMoveAlerts.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/accessibletext.h"
#include "platform/strings.h"

#include "ui_Restore.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

namespace {
const QString kItemsTrashedAt = QStringLiteral("%@ items trashed at %@");
const QString kTimeOfDate = QStringLiteral("%@ of %@");
const QString kUnreadable = QStringLiteral("Restore_Unreadable");
constexpr qint64 kReferenceDateOffset = 978307200;
}  // namespace

QVSVRestore::QVSVRestore(QWidget* parent) : QObject(parent), ui_(std::make_unique<Ui::Restore>()), panel_(new QDialog(parent))
{
    ui_->setupUi(panel_);
    // The check column is the box alone; a row is chosen and highlighted whole.
    ui_->list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    ui_->list->horizontalHeader()->resizeSection(0, ui_->list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12);
    ui_->list->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->list->setAccessibleName(pl::accessibleText(QStringLiteral("restore_list")));
    connect(ui_->restoerBtn, &QPushButton::clicked, this, [this] { restoreAction(1); });
    connect(ui_->closeBtn, &QPushButton::clicked, this, [this] { restoreAction(2); });
    connect(ui_->list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!reloading_ && item->column() == 0 && item->row() < items_.size())
            items_[item->row()].isChecked = item->checkState() == Qt::Checked;
    });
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

QString QVSVRestore::rowName(const trash_records::RecordSummary& summary)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(summary.secondsSince2001) + kReferenceDateOffset);
    const QLocale locale;
    const QString time = FillPlaceholders(pl::localizedString(kTimeOfDate),
                                          {locale.toString(when.time(), QLocale::ShortFormat),
                                           locale.toString(when.date(), QLocale::LongFormat)});
    if (!summary.readable)
        return FillPlaceholders(pl::localizedString(kUnreadable), {time});
    return FillPlaceholders(pl::localizedString(kItemsTrashedAt),
                            {QVNumberUtilities().numberToFormatString(summary.itemsInTrash), time});
}

void QVSVRestore::permanentItems()
{
    items_.clear();
    for (const QString& path : trash_records::recordFiles()) {
        const trash_records::RecordSummary summary = trash_records::summarize(path);
        if (summary.readable && summary.itemsInTrash == 0)
            continue;  // nothing of it is left in the Trash
        items_.append({rowName(summary), false, path});
    }
}

void QVSVRestore::reloadTable()
{
    reloading_ = true;
    ui_->list->setRowCount(int(items_.size()));
    for (int row = 0; row < items_.size(); ++row) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(items_.at(row).isChecked ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::AccessibleTextRole, items_.at(row).name);  // the box is named by its row
        ui_->list->setItem(row, 0, check);
        auto* name = new QTableWidgetItem(items_.at(row).name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui_->list->setItem(row, 1, name);
    }
    reloading_ = false;
}

void QVSVRestore::setChecked(int row, bool checked)
{
    if (row < 0 || row >= items_.size())
        return;
    items_[row].isChecked = checked;
    reloadTable();
}

void QVSVRestore::showWindow()
{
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
    for (int row = int(items_.size()) - 1; row >= 0; --row) {
        if (!items_.at(row).isChecked)
            continue;
        if (engine->restoreItemsOfFileAtPath(items_.at(row).path))
            engine->waitForJob();
    }
    // Rows whose record is done go; a record with entries left keeps its row.
    permanentItems();
    reloadTable();
}
