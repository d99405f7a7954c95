/*
 * Takes one export from the sheet to the file and back. exportCriteriaWithDict keeps the criteria
 * and opens the sheet, performAction leads Continue to the save panel, and the chosen path goes to
 * writeDocumentTo, whose background write reports to writeDidEnd. Cancel, an unanswered save panel
 * and the end of the write all meet in exportCriteriaSheetDidEnd, which clears the criteria and
 * emits exportDidEnd. Two flags guard the order: panelAreadyOpen_ spans the export, writing_ only
 * the write within it.
 */
#include "app/ui/documents/QVSVExportCriteria.h"

#include "core/ui/ui_text/QVFilePanel.h"
#include "ui_ExportCriteria.h"

#include "app/documents/CriteriaSetExport.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/criteria/CriteriaSetFile.h"
#include "platform/backgroundwrite.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QtDebug>

#include <initializer_list>

namespace {

const QString kPromptKey = QStringLiteral("export_criteria_prompt");
const QString kNotWrittenKey = QStringLiteral("criteriaNotWritten");
const QString kNotWrittenMessageKey = QStringLiteral("criteriaNotWrittenMess");

}  // namespace

QVSVExportCriteria& QVSVExportCriteria::sharedControl()
{
    // Never deleted, so its widgets are not torn down by static destruction, after the application
    // object has gone.
    static QVSVExportCriteria* shared = new QVSVExportCriteria;
    return *shared;
}

QVSVExportCriteria::QVSVExportCriteria() : ui_(std::make_unique<Ui::ExportCriteria>()) {}

// Defined here, where Ui::ExportCriteria is complete: the unique_ptr cannot delete a type that is
// only declared.
QVSVExportCriteria::~QVSVExportCriteria() = default;

void QVSVExportCriteria::exportCriteriaWithDict(QWidget* window, const QVariantMap& criteria,
                                                const QByteArray& descriptionData, const RenderedSummary& summary)
{
    // The flag alone is not enough: a sheet destroyed with its parent window leaves it set, and
    // then a new sheet has to be built.
    if (panelAreadyOpen_ && sheet_) {
        pl::beep();
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    // A sheet belongs to its parent window, so it is reused for the same window and rebuilt for
    // another.
    if (!sheet_ || sheet_->parentWidget() != window) {
        // The note keeps what it held at the end of the previous export.
        const QString title = sheet_ ? ui_->noteTitleFld->text() : QString();
        // Read before the delete below, as the fields are the sheet's children. With no sheet left
        // they are gone too, and the note starts empty.
        const QString note = sheet_ ? ui_->noteTextView->toPlainText() : QString();
        delete sheet_.data();
        sheet_ = new QDialog(window, window ? Qt::Sheet : Qt::Dialog);
        ui_->setupUi(sheet_);
        sheet_->installEventFilter(this);
        ui_->noteTitleFld->setText(title);
        ui_->noteTextView->setPlainText(note);
        ui_->splitView->setSizes({200, 140});
        // The tag is a property of each button in the form; a button without one gives 0, which
        // performAction treats as ending the sheet.
        for (QPushButton* button : {ui_->continueBtn, ui_->cancelBtn})
            connect(button, &QPushButton::clicked, this,
                    [this, button] { performAction(button->property("tag").toInt()); });
        connect(ui_->splitView, &QSplitter::splitterMoved, this, [this] {
            // The summary never shrinks below its minimum.
            QList<int> sizes = ui_->splitView->sizes();
            if (!sizes.isEmpty() && sizes.front() < kMinimumSummaryHeight) {
                // What the summary lacks is taken from the note, so the total stays the same: 25
                // and 315 become 40 and 300.
                sizes.back() -= kMinimumSummaryHeight - sizes.front();
                sizes.front() = kMinimumSummaryHeight;
                ui_->splitView->setSizes(sizes);
            }
        });
    }
    cDict = criteria;
    descriptionData_ = descriptionData;
    panelAreadyOpen_ = true;
    ui_->summaryView->setSummaryWithInfos(summary);
    sheet_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Returns at once; the outcome comes later through exportDidEnd.
    sheet_->open();
}

QFileDialog* QVSVExportCriteria::savePanel() const { return savePanel_ ? savePanel_->qtPanel() : nullptr; }

void QVSVExportCriteria::performAction(int tag)
{
    if (!panelAreadyOpen_ || writing_)
        return;
    if (tag == kContinueTag) {
        openSavePanelWithDict();
        return;
    }
    exportCriteriaSheetDidEnd(false);
}

void QVSVExportCriteria::openSavePanelWithDict()
{
    // A second Continue while the panel exists must not ask twice; the QPointer empties itself
    // once the panel is destroyed.
    if (savePanel_)
        return;
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::SaveFile;
    request.window = sheet_;
    request.title = pl::localizedString(kPromptKey);
    request.objectName = QStringLiteral("exportCriteriaPanel");
    request.suffixes = {kCriteriaSetExtension};
    savePanel_ = QVFilePanel::ask(std::move(request), [this](const QStringList& chosen) {
        // No file chosen ends the whole export; it does not lead back to the sheet.
        if (chosen.isEmpty())
            exportCriteriaSheetDidEnd(false);
        else
            writeDocumentTo(chosen.constFirst());
    });
}

void QVSVExportCriteria::writeDocumentTo(const QString& path)
{
    // The panel may answer after the sheet has ended, when cDict is already cleared and an empty
    // document would be written.
    if (writing_ || !panelAreadyOpen_)
        return;
    // Built on this thread because it reads the note's widgets; the worker gets only its own
    // copies of the path and the document.
    const QVariantMap document = criteria_export::criteriaSetDocument(
        cDict, descriptionData_, QCoreApplication::applicationVersion(), ui_->noteTitleFld->text(),
        ui_->noteTextView->toPlainText());
    writing_ = true;
    setSheetControlsEnabled(false);
    pl::writeOffMainThread(
        this, [path, document](QString* error) { return criteria_export::writeCriteriaSet(path, document, error); },
        [this, path](const pl::WriteOutcome& outcome) { writeDidEnd(path, outcome.written, outcome.error); });
}

void QVSVExportCriteria::setSheetControlsEnabled(bool enabled)
{
    // The sheet can go with its window during the write, and the ui_ pointers would then dangle.
    if (!sheet_)
        return;
    for (QWidget* control : std::initializer_list<QWidget*>{ui_->continueBtn, ui_->cancelBtn, ui_->noteTitleFld,
                                                             ui_->noteTextView})
        control->setEnabled(enabled);
}

bool QVSVExportCriteria::eventFilter(QObject* watched, QEvent* event)
{
    // While the file is written the sheet stays: neither Escape nor its frame ends it.
    if (writing_ && watched == sheet_) {
        const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        if ((key && key->key() == Qt::Key_Escape) || event->type() == QEvent::Close) {
            event->ignore();
            // Returning true keeps the event from the dialog, whose own handling would dismiss the
            // sheet.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QVSVExportCriteria::writeDidEnd(const QString& path, bool written, const QString& error)
{
    writing_ = false;
    // The same sheet may serve the next export, so what was greyed for the write has to come back.
    setSheetControlsEnabled(true);
    // Ends the sheet first, so that the error is not shown while the sheet is still up.
    exportCriteriaSheetDidEnd(written);
    if (!written) {
        qWarning("Due a received error, the criteria file was not saved.");
        pl::beep();
        QVSVErrorDelegate::sharedControl().showError(kNotWrittenKey, kNotWrittenMessageKey,
                                                     {pl::displayPath(QFileInfo(path).fileName()), error});
    }
}

void QVSVExportCriteria::exportCriteriaSheetDidEnd(bool written)
{
    // Lets each export end, and signal, only once.
    if (!panelAreadyOpen_)
        return;
    // Cleared before the signal, so a slot that starts another export at once is not turned away
    // as a second one.
    panelAreadyOpen_ = false;
    cDict.clear();
    descriptionData_.clear();
    if (sheet_)
        sheet_->done(written ? 1 : 0);
    emit exportDidEnd(written);
}
