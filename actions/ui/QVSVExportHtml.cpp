/*
 * Takes an export from the save panel to the finished report. The request is copied when the panel
 * opens and held until it ends; meanwhile the pop-up and the Columns button adjust the suffix and
 * the columns. An accepted panel turns all this into job options and starts the job. A timer then
 * polls the job, feeds the progress sheet and passes a stop on to the job, until jobDidEnd stops
 * the timer, reports a failure and emits exportDidEnd. The job, timer and progress objects are
 * created once and used again for later exports.
 */
#include "actions/ui/QVSVExportHtml.h"

#include "core/ui/views/AccessibleNames.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/ResultPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

inline const QString kColumnsKey = QStringLiteral("Columns");
inline const QString kTabFormattedKey = QStringLiteral("Tab Formatted");
inline const QString kHtmlItemKey = QStringLiteral("HTML (html)");
inline const QString kTextItemKey = QStringLiteral("Text (txt)");
inline const QString kExportingHtmlKey = QStringLiteral("Exporting_html");
inline const QString kExportingTxtKey = QStringLiteral("Exporting_txt");
inline const QString kGatheringDurationsKey = QStringLiteral("gathering_Durations");
inline const QString kExportFailedKey = QStringLiteral("Export_Failed");
inline const QString kIdentifierKey = QStringLiteral("identifier");
constexpr int kTimerMs = 100;
constexpr qint64 kShowProgressAfterMs = 1000;

QString requiredSuffix(int tag)
{
    // Any tag other than kTextTag, even an unknown one, means HTML.
    return tag == QVSVExportHtml::kTextTag ? QStringLiteral("txt") : QStringLiteral("html");
}

}  // namespace

QVSVExportHtml::QVSVExportHtml() = default;

QVSVExportHtml::~QVSVExportHtml()
{
    // The job is stopped and waited for while the exporter's members still exist.
    if (job_) {
        job_->stop();
        job_->waitForJob();
    }
}

QWidget* QVSVExportHtml::accessoryView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("exportAccessoryView"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    popup_ = new QComboBox(view);
    popup_->setObjectName(QStringLiteral("popup"));
    // The format tag travels as item data, so popUpAction does not depend on the order of the
    // entries.
    popup_->addItem(pl::localizedString(kHtmlItemKey), int(kHtmlTag));
    popup_->addItem(pl::localizedString(kTextItemKey), int(kTextTag));
    SetAccessibleNameOf(popup_, pl::localizedString(QStringLiteral("Export_Format")));
    checkBtn_ = new QCheckBox(pl::localizedString(kTabFormattedKey), view);
    checkBtn_->setObjectName(QStringLiteral("checkBtn"));
    checkBtn_->setChecked(true);
    // Hidden at first because HTML is the entry selected first; popUpAction shows the box for
    // text.
    checkBtn_->setVisible(false);
    columnsBtn_ = new QPushButton(pl::localizedString(kColumnsKey), view);
    columnsBtn_->setObjectName(QStringLiteral("columnsBtn"));
    layout->addWidget(popup_);
    layout->addWidget(checkBtn_);
    layout->addStretch(1);
    layout->addWidget(columnsBtn_);
    connect(popup_, &QComboBox::currentIndexChanged, this, &QVSVExportHtml::popUpAction);
    connect(columnsBtn_, &QPushButton::clicked, this, &QVSVExportHtml::columnsAction);
    return view;
}

void QVSVExportHtml::openSavePanelWithDict(const ExportRequest& request)
{
    // One report at a time per list: its job and progress sheet are the list's.
    if (isRunning()) {
        pl::beep();
        return;
    }
    // With a panel already up, the new request is ignored and the first one stays in force.
    if (panel_)
        return;
    optionsDict = std::make_unique<ExportRequest>(request);
    // Each export starts from the list's own columns; a choice made for an earlier export is not
    // carried over.
    oldColumns = request.columns;
    // The format pop-up and the Columns button sit in the panel, as on every desktop: Qt's panel, which
    // the portal cannot stand in for.
    QVFilePanel::Request asked;
    asked.mode = QVFilePanel::Mode::SaveFile;
    asked.window = request.window;
    asked.objectName = QStringLiteral("exportPanel");
    asked.suggestedName = request.name + QStringLiteral(".html");
    asked.suffixes = {requiredSuffix(kHtmlTag)};
    asked.accessory = accessoryView();
    // The answer may come after the exporter is gone, so the callback holds a guarded pointer
    // instead of this.
    panel_ = QVFilePanel::ask(std::move(asked), [self = QPointer<QVSVExportHtml>(this)](const QStringList& chosen) {
        if (self)
            self->savePanelDidEnd(chosen);
    });
    // The label texts lose their shortcut mark and colon: "File &type:" becomes "File type".
    connect(panel_, &QVFilePanel::qtPanelShown, this, [](QFileDialog* panel) {
        // The dialog's own pop-ups are read by their current item unless their labels stand for them.
        for (const auto& [popup, label] : {std::pair{"lookInCombo", "lookInLabel"}, std::pair{"fileTypeCombo", "fileTypeLabel"}})
            if (auto* heading = panel->findChild<QLabel*>(QLatin1String(label)))
                SetAccessibleNameOf(panel->findChild<QComboBox*>(QLatin1String(popup)), heading->text().remove(u'&').remove(u':'));
    });
}

void QVSVExportHtml::popUpAction(int index)
{
    if (!panel_ || !popup_)
        return;
    const int tag = popup_->itemData(index).toInt();
    // The proposed name follows the required type, as a save panel does.
    panel_->setSuffixes({requiredSuffix(tag)});
    checkBtn_->setVisible(tag == kTextTag);
}

void QVSVExportHtml::columnsAction()
{
    if (!optionsDict || !optionsDict->chooseColumns)
        return;
    const QStringList toDisable{QStringLiteral("Flag"), QStringLiteral("Check"), QStringLiteral("SorvaneLabel"),
                                QStringLiteral("SystemLabel")};
    // The answer only replaces oldColumns. It takes effect when the save panel is accepted, and
    // the chooser opens with it if asked again.
    optionsDict->chooseColumns(oldColumns, toDisable, [this](const QVariantList& columns) { exportColumns(columns); });
}

void QVSVExportHtml::exportColumns(const QVariantList& columns)
{
    oldColumns = columns;
}

QString QVSVExportHtml::progressInfoKey() const
{
    // Relies on isHtml, which savePanelDidEnd sets before it starts the job.
    return isHtml ? kExportingHtmlKey : kExportingTxtKey;
}

void QVSVExportHtml::savePanelDidEnd(const QStringList& chosen)
{
    // Both are released before the cancel test, so a cancelled panel also leaves the exporter
    // ready for the next request.
    panel_ = nullptr;
    std::unique_ptr<ExportRequest> request = std::move(optionsDict);
    if (!request || chosen.isEmpty())
        return;
    QVSVExportJob::Options options;
    // The format is read from this path's suffix, ignoring case: "list.HTML" gives HTML,
    // "list.txt" or any other suffix gives text.
    options.location = chosen.front();
    // The panel gave the name the pop-up's type: that type decides the format.
    options.isHtml = QFileInfo(options.location).suffix().compare(requiredSuffix(kHtmlTag), Qt::CaseInsensitive) == 0;
    // The box may have been destroyed with the panel; true is also the state it starts in.
    options.isTab = checkBtn_ ? checkBtn_->isChecked() : true;
    for (const QVariant& column : oldColumns) {
        const QString identifier = column.toMap().value(kIdentifierKey).toString();
        // Keeps the order of oldColumns. An identifier with no entry in the dictionary still gets
        // its column, with an empty title.
        options.columns.append({identifier, request->allColumnsDict.value(identifier)});
    }
    options.items = request->items;
    options.songHeadersInfo = request->songHeadersInfo;
    options.cells.calculateFolderSize = result_prefs::boolValue(result_prefs::calculateFolderSize, false);
    options.cells.sizeScale = qint16(result_prefs::value(result_prefs::sizeScale, 4).toInt());
    options.cells.doublePrecision = result_prefs::boolValue(result_prefs::doublePrecision, true);
    isHtml = options.isHtml;
    jobWindow = request->window;

    if (!progress_)
        progress_ = std::make_unique<QVProgress>();
    // The progress object is reused; a stop left over from the last export would otherwise end
    // this one as soon as the sheet appeared.
    progress_->setWasStopped(false);
    // Connected only on creation: connecting again for each export would make jobDidEnd run twice
    // for the second one.
    if (!job_) {
        job_ = std::make_unique<QVSVExportJob>();
        connect(job_.get(), &QVSVExportJob::finished, this, &QVSVExportHtml::jobDidEnd);
        connect(job_.get(), &QVSVExportJob::gatheringSongHeaders, this, [this](bool gathering) {
            if (!progress_)
                return;
            progress_->setInfoField(pl::localizedString(gathering ? kGatheringDurationsKey : progressInfoKey()));
            // The Stop button is off while song headers are gathered and comes back on afterwards,
            // together with the exporting text.
            progress_->enableStopBtn(!gathering);
        });
    }
    // The start time and the flag are reset before the timer starts, since its ticks decide from
    // them when to show the sheet.
    startTime = QDateTime::currentMSecsSinceEpoch();
    panelAlreadyShown = false;
    if (!pTimer) {
        pTimer = new QTimer(this);
        pTimer->setInterval(kTimerMs);
        connect(pTimer, &QTimer::timeout, this, &QVSVExportHtml::updateProgressStatus);
    }
    pTimer->start();
    job_->start(std::move(options));
}

void QVSVExportHtml::updateProgressStatus()
{
    if (!job_ || !progress_)
        return;
    // Checked every 100 ms, so the sheet appears at the first tick after a full second; an export
    // of 0.8 s never shows it.
    if (!panelAlreadyShown && job_->isRunning()
        && QDateTime::currentMSecsSinceEpoch() - startTime >= kShowProgressAfterMs) {
        progress_->showPanel({this, progressInfoKey(), jobWindow});
        panelAlreadyShown = true;
    }
    if (panelAlreadyShown) {
        progress_->setProcessedCount(job_->alreadyProcessed());
        // A stop is seen at the next tick and sent again on each tick until the job has ended.
        if (progress_->wasStopped())
            job_->stop();
    }
}

void QVSVExportHtml::jobDidEnd(const QVSVExportJob::Result& result)
{
    // Stopped first, so that no later tick brings the sheet up for a job that has ended.
    if (pTimer)
        pTimer->stop();
    if (progress_ && panelAlreadyShown)
        progress_->setJobIsTerminated(true);
    panelAlreadyShown = false;
    // The message names the file without its folder. jobWindow is a guarded pointer and is null if
    // the window was destroyed during the export.
    if (!result.succeeded())
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(
            jobWindow, kExportFailedKey, result.error, {pl::displayPath(QFileInfo(result.location).fileName())});
    // Emitted last, when the timer is stopped and the sheet's flag is reset.
    emit exportDidEnd(result);
}
