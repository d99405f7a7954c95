/*
 * Three dialogs are built whole in their constructors and filled later through showPlan,
 * showProgress and showResult, which only turn the data they are given into labels, rows and a
 * bar. The helpers at the top give the dialogs one look and one way of writing numbers, and cap
 * long lists. The user's choice leaves by accept or reject, or by stopRequested while a job runs.
 * In the progress dialog the enabled state of the Stop button doubles as the record of whether a
 * stop was already asked for.
 */
#include "actions/ui/QVSVShareSpaceSheets.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString text(const char* key)
{
    return pl::localizedString(QString::fromLatin1(key));
}

// A double holds whole numbers exactly up to 2^53, so no count shown here loses a digit on its way
// to the formatter.
QString number(qint64 value)
{
    return QVNumberUtilities().numberToFormatString(double(value));
}

// In the precision View ▸ Size Precision sets, as the move sheet shows its sizes.
QString sizeText(qint64 bytes)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    const bool doublePrecision = prefs && prefs->objectForKey(QStringLiteral("Double Precision")).toBool();
    // The clamp comes before the cast: as quint64, -1 would read 18446744073709551615, so a
    // negative size is shown as 0.
    return QVNumberUtilities::sharedControl().sizeToFormatString(quint64(std::max<qint64>(bytes, 0)), 4, doublePrecision);
}

void makeSheet(QDialog* sheet, QWidget* window, const char* name)
{
    sheet->setObjectName(QString::fromLatin1(name));
    // Window modality needs a parent to block; without one the sheet blocks the whole application
    // instead.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setWindowTitle(text("Share_Sheet_Title"));
}

QTreeWidget* makeItemsList(QWidget* parent, const char* name, const char* accessibleKey)
{
    auto* list = new QTreeWidget(parent);
    list->setAccessibleName(text(accessibleKey));
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(2);
    list->setRootIsDecorated(false);
    // Equal heights let the tree lay out its rows without measuring each one, which counts with up
    // to 2001 of them.
    list->setUniformRowHeights(true);
    list->setHeaderHidden(true);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMinimumSize(520, 160);
    return list;
}

// A sheet lists at most this many items, so that a basket of a million copies opens at once; the rest are
// counted on a last row.
constexpr int kMostRowsListed = 2000;

// Callers pass the full count minus the cap, so more is zero or negative when everything fitted:
// 2003 items give a last row for 3, 1500 give -500 and no row.
void addMoreRow(QTreeWidget* list, qsizetype more)
{
    if (more <= 0)
        return;
    auto* line = new QTreeWidgetItem(list);
    line->setText(0, FillPlaceholders(text("Share_More_Items"), {number(more)}));
    line->setFlags(Qt::NoItemFlags);
}

QLabel* wrappedLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setMinimumWidth(520);
    return label;
}

}  // namespace

QVSVShareSheet::QVSVShareSheet(QWidget* window) : QDialog(window)
{
    makeSheet(this, window, "shareSheet");
    auto* layout = new QVBoxLayout(this);
    text_ = wrappedLabel(this);
    layout->addWidget(text_);
    items_ = makeItemsList(this, "shareItems", "Share_Items_List");
    layout->addWidget(items_);
    greyedNote_ = wrappedLabel(this);
    layout->addWidget(greyedNote_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(text("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("shareCancelButton"));
    share_ = buttons->addButton(text("Share_Button"), QDialogButtonBox::AcceptRole);
    share_->setObjectName(QStringLiteral("shareButton"));
    share_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The rows are gathered as pointers into plan.rows, valid because the plan is not changed during
// the call. Two passes put the refused rows before the others and keep the plan's order within
// each group.
void QVSVShareSheet::showPlan(const share_space::Plan& plan)
{
    items_->clear();
    // What cannot be shared comes first: it is what the sheet has to explain.
    QList<const share_space::PlanRow*> rows;
    for (const share_space::PlanRow& row : plan.rows)
        if (row.refusal != share_space::Refusal::None)
            rows.append(&row);
    // This has to be read between the two passes, while rows holds nothing but refused items.
    const bool anyGreyed = !rows.isEmpty();
    for (const share_space::PlanRow& row : plan.rows)
        if (row.refusal == share_space::Refusal::None)
            rows.append(&row);
    // Since refused rows lead, the cap cuts shareable ones first: of 2500 rows with 300 refused,
    // 300 refused and 1700 shareable are listed, and the last row counts 500.
    for (const share_space::PlanRow* listed : rows.mid(0, kMostRowsListed)) {
        const share_space::PlanRow& row = *listed;
        auto* line = new QTreeWidgetItem(items_);
        line->setText(0, pl::displayPath(row.path));
        line->setToolTip(0, line->text(0));
        if (row.refusal == share_space::Refusal::None) {
            line->setText(1, sizeText(qint64(row.size)));
            continue;
        }
        line->setText(1, pl::localizedString(share_space::reasonKey(row.refusal)));
        line->setFlags(line->flags() & ~Qt::ItemIsEnabled);
    }
    addMoreRow(items_, rows.size() - kMostRowsListed);
    // The counts come from the plan and not from the list, so they stay right when the list is
    // cut.
    text_->setText(FillPlaceholders(text("Share_Sheet_Text"),
                                    {number(plan.rows.size()), number(plan.candidates.size()), sizeText(qint64(plan.bytesToShare))}));
    greyedNote_->setText(text("Share_Sheet_Greyed"));
    greyedNote_->setVisible(anyGreyed);
    share_->setEnabled(!plan.candidates.isEmpty());
}

QVSVShareProgressSheet::QVSVShareProgressSheet(QWidget* window) : QDialog(window)
{
    makeSheet(this, window, "shareProgressSheet");
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    info_ = wrappedLabel(this);
    layout->addWidget(info_);
    item_ = new QLabel(this);
    item_->setMinimumWidth(520);
    // Plain text keeps a file name that looks like markup, such as "<b>x</b>", from being rendered
    // as rich text.
    item_->setTextFormat(Qt::PlainText);
    layout->addWidget(item_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    auto* buttons = new QDialogButtonBox(this);
    stop_ = buttons->addButton(text("Stop"), QDialogButtonBox::RejectRole);
    stop_->setObjectName(QStringLiteral("shareStopButton"));
    connect(stop_, &QPushButton::clicked, this, [this] {
        // Disabling comes first: from here on showProgress leaves the "Stopping" text alone and
        // reject does nothing, even if a slot of stopRequested leads back into either.
        stop_->setEnabled(false);
        info_->setText(text("Stopping"));
        emit stopRequested();
    });
    layout->addWidget(buttons);
    // Runs last because it uses the labels, the bar and the button made above.
    showProgress(0, 0, QString());
}

// QDialog::reject is deliberately not called, so the sheet stays up. QDialog's close event also
// ends here, so close() cannot take a visible sheet down; its owner has to hide or delete it.
void QVSVShareProgressSheet::reject()
{
    if (stop_->isEnabled())
        stop_->click();
}

void QVSVShareProgressSheet::showProgress(int done, int total, const QString& name)
{
    if (stop_->isEnabled())
        info_->setText(FillPlaceholders(text("Share_Progress"), {number(done), number(total)}));
    item_->setText(name);
    // A range of 0 to 0 would turn the bar into a busy indicator; with a total of 0 the range
    // becomes 0 to 1 and the bar is simply empty.
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(done);
}

QVSVShareResultSheet::QVSVShareResultSheet(QWidget* window) : QDialog(window)
{
    makeSheet(this, window, "shareResultSheet");
    // Replaces the title makeSheet has just set, so it must follow that call.
    setWindowTitle(text("Share_Result_Title"));
    auto* layout = new QVBoxLayout(this);
    text_ = wrappedLabel(this);
    text_->setObjectName(QStringLiteral("shareResultText"));
    layout->addWidget(text_);
    stopped_ = wrappedLabel(this);
    stopped_->setText(text("Share_Result_Stopped"));
    layout->addWidget(stopped_);
    leftTitle_ = new QLabel(text("Share_Result_Left"), this);
    layout->addWidget(leftTitle_);
    left_ = makeItemsList(this, "shareLeftItems", "Share_Left_List");
    layout->addWidget(left_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("shareOkButton"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void QVSVShareResultSheet::showResult(const QVSVShareSpaceJob::Result& result, int total)
{
    text_->setText(result.measured
                       ? FillPlaceholders(text("Share_Result_Text"), {number(total), number(result.shared), sizeText(result.spaceBack)})
                       : FillPlaceholders(text("Share_Result_Unmeasured"), {number(total), number(result.shared)}));
    stopped_->setVisible(result.stopped);
    left_->clear();
    qsizetype leftCount = 0;
    for (const QVSVShareSpaceJob::ItemResult& item : result.items) {
        // The order of the tests matters: shared items stop at the first one and are not counted,
        // while refused ones are counted even past the cap. With 2005 refused items 2000 rows are
        // made, leftCount ends at 2005 and the last row says 5.
        if (item.refusal == share_space::Refusal::None || ++leftCount > kMostRowsListed)
            continue;
        auto* line = new QTreeWidgetItem(left_);
        line->setText(0, pl::displayPath(item.path));
        line->setToolTip(0, line->text(0));
        line->setText(1, pl::localizedString(share_space::reasonKey(item.refusal)));
    }
    addMoreRow(left_, leftCount - kMostRowsListed);
    leftTitle_->setVisible(left_->topLevelItemCount() > 0);
    left_->setVisible(left_->topLevelItemCount() > 0);
}
