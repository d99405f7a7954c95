// The documents' windows: the criteria export sheet with a note, and the progress panel of a save.
#include "app/ui/documents/QVSVExportCriteria.h"
#include "core/ui/ui_text/QVProgress.h"
#include "platform/strings.h"
#include "tests/screenshots/shots.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Returns a label holding a copy of the window's pixels, so the caller can own and delete it while
// the window stays with its shared or static owner. Events are processed between show and grab so
// that pending layout work is done before the pixels are taken.
std::unique_ptr<QWidget> pictureOf(QWidget* window)
{
    window->show();
    QApplication::processEvents();
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    window->hide();
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("export_criteria_sheet")
{
    QVSVExportCriteria& exporter = QVSVExportCriteria::sharedControl();
    SummaryPart common;
    common.senderViewTag = 0;
    common.criteriaString = QStringLiteral("Common attributes\n\nsame size,\nsame content (data fork),\n");
    common.attributes = QStringLiteral("0,17,1#_#");
    exporter.exportCriteriaWithDict(nullptr, {{"isSize", true}}, {}, renderSummaryParts({common}));
    QDialog* sheet = exporter.sheet();
    sheet->findChild<QLineEdit*>(QStringLiteral("noteTitleFld"))->setText(QStringLiteral("Photos of the trip"));
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("noteTextView"))
        ->setPlainText(QStringLiteral("Run it after every import from the camera."));
    // The picture is taken while the sheet is still filled in; only then does the shared exporter,
    // which outlives this shot, get its closing action.
    auto picture = pictureOf(sheet);
    exporter.performAction(0);
    return picture;
}

SORVANE_SCREENSHOT("saved_result_progress")
{
    // Static, so the panel's owner outlives the shot; the job is marked as terminated only after
    // the picture is taken.
    static QVProgress progress;
    progress.showPanel({nullptr, QStringLiteral("saving_result"), nullptr});
    progress.setProcessedCount(123456);
    QApplication::processEvents();
    auto picture = pictureOf(progress.panel());
    progress.setJobIsTerminated(true);
    return picture;
}
