#pragma once
#include "criteria_panes/CriteriaSummary.h"

#include "core/ui/ui_text/QVFilePanel.h"

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class QFileDialog;
class QWidget;
namespace Ui {
class ExportCriteria;
}

// The export of a search window's criteria, with a free note, as a criteria-set document: a sheet
// that shows the criteria summary and takes the note, then a save panel. One export at a time in the
// whole application.
class QVSVExportCriteria : public QObject {
    Q_OBJECT
public:
    static constexpr int kContinueTag = 1;
    static constexpr int kMinimumSummaryHeight = 40;

    static QVSVExportCriteria& sharedControl();
    ~QVSVExportCriteria() override;

    // Shows the sheet on window; while one is up, beeps and brings it to the front.
    // The summary is shown as the search window's drawer shows it, each pane's paragraph in its box.
    void exportCriteriaWithDict(QWidget* window, const QVariantMap& criteria, const QByteArray& descriptionData,
                                const RenderedSummary& summary);
    // The sheet's buttons: Continue (tag 1) asks for the file, any other button only ends the sheet.
    void performAction(int tag);

    QDialog* sheet() const { return sheet_; }
    // Qt's save panel while it is up (none while the desktop's portal asks, or before it is shown).
    QFileDialog* savePanel() const;
    Ui::ExportCriteria& outlets() { return *ui_; }
    bool panelAreadyOpen() const { return panelAreadyOpen_; }
    // A chosen file is being written: the sheet stays up, greyed, until the write has ended.
    bool isWriting() const { return writing_; }

signals:
    // The sheet ended; written: a document was written.
    void exportDidEnd(bool written);

private:
    QVSVExportCriteria();
    void openSavePanelWithDict();
    void exportCriteriaSheetDidEnd(bool written);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setSheetControlsEnabled(bool enabled);
    void writeDocumentTo(const QString& path);
    void writeDidEnd(const QString& path, bool written, const QString& error);

    std::unique_ptr<Ui::ExportCriteria> ui_;
    QPointer<QDialog> sheet_;
    QPointer<QVFilePanel> savePanel_;
    QVariantMap cDict;
    QByteArray descriptionData_;
    bool panelAreadyOpen_ = false;
    bool writing_ = false;
};
