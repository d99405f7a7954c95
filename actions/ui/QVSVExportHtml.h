#pragma once
#include "actions/QVSVExportJob.h"
#include "core/ui/ui_text/QVProgress.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

#include "core/ui/ui_text/QVFilePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>

class QTimer;
class QWidget;

// The export of a result list: a save sheet with the format pop-up, the "Tab Formatted" box and the
// Columns button, then the report job with a progress sheet shown once it lasts a second. One exporter
// per result list, reused for every export.
class QVSVExportHtml : public QObject, public QVProgressDelegate {
    Q_OBJECT
public:
    enum FormatTag { kHtmlTag = 1, kTextTag = 2 };
    // Opens the column chooser modally with the given columns; calls `answer` with the chosen ones.
    using ColumnChooser = std::function<void(const QVariantList& columns, const QStringList& toDisable,
                                             std::function<void(const QVariantList&)> answer)>;
    struct ExportRequest {
        QString name;                          // proposed file name
        QVSVFoundItemList items;               // one row each, in this order
        QWidget* window = nullptr;             // parent of the sheets
        QVariantList columns;                  // the list's columns: {"identifier", ...} dictionaries
        QHash<QString, QString> allColumnsDict;  // header title by column identifier
        std::function<void()> songHeadersInfo;   // fills durations and bit rates (the model's)
        ColumnChooser chooseColumns;
    };

    QVSVExportHtml();
    ~QVSVExportHtml() override;

    void openSavePanelWithDict(const ExportRequest& request);
    void exportColumns(const QVariantList& columns);
    void popUpAction(int index);
    void columnsAction();
    // The save sheet's end: the chosen path, or none when it was cancelled.
    void savePanelDidEnd(const QStringList& chosen);

    // Qt's save sheet while it is up.
    QFileDialog* panel() const { return panel_ ? panel_->qtPanel() : nullptr; }
    QComboBox* popup() const { return popup_; }
    QCheckBox* checkBtn() const { return checkBtn_; }
    QPushButton* columnsBtn() const { return columnsBtn_; }
    QVProgress* progress() const { return progress_.get(); }
    QVSVExportJob* job() const { return job_.get(); }
    bool isRunning() const { return job_ && job_->isRunning(); }
    // Stop on the progress sheet.
    void basketsDidTerminated() override
    {
        if (job_)
            job_->stop();
    }

signals:
    // Once per export that was started, on the main thread.
    void exportDidEnd(const QVSVExportJob::Result& result);

private:
    void updateProgressStatus();
    void jobDidEnd(const QVSVExportJob::Result& result);
    QWidget* accessoryView();
    QString progressInfoKey() const;

    QPointer<QVFilePanel> panel_;
    QPointer<QComboBox> popup_;
    QPointer<QCheckBox> checkBtn_;
    QPointer<QPushButton> columnsBtn_;
    std::unique_ptr<ExportRequest> optionsDict;
    QVariantList oldColumns;
    std::unique_ptr<QVProgress> progress_;
    std::unique_ptr<QVSVExportJob> job_;
    QTimer* pTimer = nullptr;
    qint64 startTime = 0;  // ms since the epoch
    bool panelAlreadyShown = false;
    bool isHtml = true;
    QPointer<QWidget> jobWindow;
};
