// The label sheet (a label chosen, the mouse over another) and the export save sheet with its format
// row, as a result window shows them.
#include "shots.h"

#include "actions/ui/QVColorLabelPanel.h"
#include "actions/ui/QVSVExportHtml.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QDialog>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QToolButton>

SORVANE_SCREENSHOT("actions_label_sheet")
{
    auto* sheet = new QVColorLabelPanel;  // lives as long as the program
    sheet->showPanelWithDict({nullptr, QStringLiteral("Label the selected items"), 12, {}});
    sheet->labelView()->labelAction(4);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(sheet->labelView()->swatch(6), &enter);
    sheet->panel()->hide();
    return std::unique_ptr<QWidget>(sheet->panel());
}

SORVANE_SCREENSHOT("actions_export_panel")
{
    auto* exporter = new QVSVExportHtml;  // lives as long as the program
    QVSVExportHtml::ExportRequest request;
    request.name = QStringLiteral("Duplicates");
    exporter->openSavePanelWithDict(request);
    // The panel shows once its folder has answered a look on a worker.
    QElapsedTimer waited;
    waited.start();
    while (!exporter->panel() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    exporter->popup()->setCurrentIndex(1);
    static QTemporaryDir folder;  // an empty folder: the shot shows no files of the machine
    exporter->panel()->setDirectory(folder.path());
    exporter->panel()->resize(720, 440);
    exporter->panel()->hide();
    return std::unique_ptr<QWidget>(exporter->panel());
}
