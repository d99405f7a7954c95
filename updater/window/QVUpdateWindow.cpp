/*
 * Assembles the update window from two generated forms, one for the window and one for its
 * progress dialog, and binds the list to a model supplied by the caller. Model changes decide
 * whether the header line shows, and selection changes refill the release notes. The accessors
 * hand out the form's widgets so that other code can drive them, while the decision to close is
 * left to the shouldClose callback.
 */
#include "updater/window/QVUpdateWindow.h"

#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUCells.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "ui_QVUpdateProgress.h"
#include "ui_QVUpdateWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTextDocument>

namespace {
constexpr int kCheckColumnWidth = 28;
constexpr int kNameColumnWidth = 280;
constexpr int kVersionColumnWidth = 90;
}  // namespace

// The model is borrowed: the window neither deletes it nor checks it for null. The progress dialog
// has both a Qt parent and a unique_ptr; the members are destroyed before the QWidget base deletes
// its children, so the dialog is deleted once.
QVUpdateWindow::QVUpdateWindow(QVUFoundItemsModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::QVUpdateWindow>()),
      progressUi_(std::make_unique<Ui::QVUpdateProgress>()), progressPanel_(std::make_unique<QDialog>(this)),
      model_(model)
{
    ui_->setupUi(this);
    progressUi_->setupUi(progressPanel_.get());
    progressPanel_->setWindowModality(Qt::WindowModal);

    QTreeView* list = ui_->foundUList;
    // The model has to be set before the column widths and the selection connection below: the
    // header has no columns without it, and setModel installs a new selection model.
    list->setModel(model_);
    list->setAccessibleName(updaterString(QStringLiteral("updates_list")));
    // A view does not take ownership of its delegates, so the list is made their parent to have
    // them deleted with it.
    list->setItemDelegateForColumn(QVUFoundItemsModel::NameColumn, new QVImageAndTextCell(list));
    list->setItemDelegateForColumn(QVUFoundItemsModel::VersionColumn, new QVTextCell(list));
    list->setItemDelegateForColumn(QVUFoundItemsModel::FileSizeColumn, new QVTextCell(list));
    list->setIconSize(QSize(QVUFoundItemsModel::kIconSide, QVUFoundItemsModel::kIconSide));
    // The file size column is last and takes the remaining width, which is why it has no width
    // constant.
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(QVUFoundItemsModel::CheckColumn, kCheckColumnWidth);
    list->setColumnWidth(QVUFoundItemsModel::NameColumn, kNameColumnWidth);
    list->setColumnWidth(QVUFoundItemsModel::VersionColumn, kVersionColumnWidth);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVUpdateWindow::showWhatNewForSelection);
    ui_->closeBtn->setText(updaterString(kCloseKey));
    // The line above the list speaks of the versions in it: with none listed (a check under way, or
    // one that found nothing newer) it would say what is not so.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, changed, this, &QVUpdateWindow::showHeaderForList);
    // A model reset emits no row signals, so it needs its own connection.
    connect(model_, &QAbstractItemModel::modelReset, this, &QVUpdateWindow::showHeaderForList);
    showHeaderForList();
}

void QVUpdateWindow::showHeaderForList()
{
    ui_->headerLabel->setVisible(model_->rowCount() > 0);
}

QLabel* QVUpdateWindow::headerLabel() const { return ui_->headerLabel; }

// Defined here because unique_ptr needs the complete Ui types to delete them, and the header only
// forward-declares them.
QVUpdateWindow::~QVUpdateWindow() = default;

QTreeView* QVUpdateWindow::foundUList() const { return ui_->foundUList; }
QPushButton* QVUpdateWindow::downloadUBtn() const { return ui_->downloadUBtn; }
QPushButton* QVUpdateWindow::closeBtn() const { return ui_->closeBtn; }
QProgressBar* QVUpdateWindow::progressUBar() const { return ui_->progressUBar; }
QLabel* QVUpdateWindow::infoQuantityUFld() const { return ui_->infoQuantityUFld; }
QLabel* QVUpdateWindow::infoCurrSizeUFld() const { return ui_->infoCurrSizeUFld; }
QLabel* QVUpdateWindow::totSizeFld() const { return ui_->totSizeFld; }
QLabel* QVUpdateWindow::infoPercentageUFld() const { return ui_->infoPercentageUFld; }
QTextBrowser* QVUpdateWindow::infoWhatNewUFld() const { return ui_->infoWhatNewUFld; }
QWidget* QVUpdateWindow::progressArea() const { return ui_->progressArea; }
QProgressBar* QVUpdateWindow::progressPBar() const { return progressUi_->progressPBar; }
QPushButton* QVUpdateWindow::stopPBtn() const { return progressUi_->stopPBtn; }

void QVUpdateWindow::changeDownladButtonTitle(const QString& key)
{
    QPushButton* button = ui_->downloadUBtn;
    const QString title = updaterString(key);
    button->setText(title);
    const QFontMetrics metrics = button->fontMetrics();
    // A title 60 pixels wide gives a button of 100.
    button->setFixedWidth(metrics.horizontalAdvance(title) + kButtonTitlePadding);
}

void QVUpdateWindow::showHideUProgress(bool show)
{
    // Repeated calls must not change the height twice. As the flag starts true, a first hide takes
    // a 400 pixel window to 344 and a second does nothing.
    if (show == progressShown_)
        return;
    progressShown_ = show;
    const int change = show ? kProgressAreaHeight : -kProgressAreaHeight;
    // Read before the area's visibility changes, so a layout adjustment cannot enter the sum.
    const QRect frame = geometry();
    ui_->progressArea->setVisible(show);
    // An explicit minimum height would otherwise stop the window from shrinking.
    setMinimumHeight(0);
    resize(frame.width(), frame.height() + change);
}

void QVUpdateWindow::showWhatNewForSelection()
{
    QTextBrowser* notes = ui_->infoWhatNewUFld;
    // Cleared first, so losing the selection leaves no notes of the previous item behind.
    notes->clear();
    const QModelIndexList rows = ui_->foundUList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // With several rows selected, only the first one returned supplies the notes.
    const QVariantMap item = model_->itemAt(rows.first().row());
    const QVariant whatNew = localizedItemWithDict(item, kQVUWhatNew, model_->language());
    if (!whatNew.isValid() || whatNew.isNull()) {
        notes->setPlainText(updaterString(kNoDescriptionKey));
        return;
    }
    const QString text = whatNew.typeId() == QMetaType::QByteArray ? QString::fromUtf8(whatNew.toByteArray())
                                                                   : whatNew.toString();
    // Notes from the feed are shown as markup only when they are markup; links are never followed.
    if (Qt::mightBeRichText(text))
        notes->setHtml(text);
    else
        notes->setPlainText(text);
}

void QVUpdateWindow::closeEvent(QCloseEvent* event)
{
    // An unset callback means the window may close; testing it first also avoids calling an empty
    // std::function, which throws.
    if (shouldClose && !shouldClose())
        event->ignore();
    else
        event->accept();
}
