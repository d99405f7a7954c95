/*
 * Connects a pane to the editor sheet through notifications, in two stages. The constructor
 * listens for the install notice under this pane's own handle; when it comes, the pane starts
 * answering the window's notices about the summary, the folder option and saved criteria. The flag
 * describing_ is up only while createSummaryString collects the rows, and rowOf reads it to decide
 * whether to add the check box.
 */
#include "smart_baskets/ui/QVSVSBPane.h"

#include "core/ui/views/QVTitleTextField.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "platform/notify.h"
#include "smart_baskets/SBCriteriaSentences.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QAbstractButton>

namespace notes = sb_notifications;

QVSVSBPane::QVSVSBPane(QWidget* parent) : QVSVSBCriteriaSuperview(parent)
{
    pl::NotificationCenter::defaultCenter().addObserver(this, notes::kInstallCriteriaNotification,
                                                        QVariant::fromValue(paneHandle()),
                                                        [this](const pl::Notification&) { installCriteriaNotification(); });
    // Every change of a row writes the sheet's summary again.
    connect(this, &QVSVSBPane::criteriaChanged, this, [this] { updateCriteriaSummary(); });
}

void QVSVSBPane::adoptLoadedControls()
{
    installPopupItemTags(this);
    viewNameFld = findChild<QVTitleTextFieldGray*>(QStringLiteral("viewNameFld"));
    if (viewNameFld)
        viewNameFld->setPaneColor(kPaneColor.redF(), kPaneColor.greenF(), kPaneColor.blueF());
}

QVSVSBPane::~QVSVSBPane()
{
    // Both keys are dropped: the callbacks hold this, and the pane may go before or after it was
    // installed.
    pl::NotificationCenter::defaultCenter().removeObservers(this);
    pl::NotificationCenter::defaultCenter().removeObservers(&windowObservers_);
}

void QVSVSBPane::installCriteriaNotification()
{
    const QVariant window = QVariant::fromValue(windowHandle());
    auto& center = pl::NotificationCenter::defaultCenter();
    // Registered under windowObservers_ rather than this, so that removeObservers(this) below ends
    // only the install notice and leaves these three.
    center.addObserver(&windowObservers_, notes::kCreateSummaryString, window,
                       [this](const pl::Notification&) { createSummaryString(); });
    center.addObserver(&windowObservers_, notes::kFolderOptionWasTouched, window, [this](const pl::Notification& n) {
        // A notice without the key reads as false, the same as a request for folders.
        folderOptionWasTouched(n.userInfo.value(notes::kEnableKey).toBool());
    });
    center.addObserver(&windowObservers_, notes::kSetControlsValueFromDictionary, window,
                       [this](const pl::Notification& n) { setButtonsValues(n.userInfo); });
    center.removeObservers(this);
}

void QVSVSBPane::createSummaryString()
{
    describing_ = true;
    const SBPaneDictionaries dicts = allDicts();
    describing_ = false;
    updateCriteriaSummaryWithDict(dicts);
}

SBRowWidgets QVSVSBPane::rowOf(int controlsTag, QAbstractButton* check,
                               std::map<QString, QPointer<QObject>> controls) const
{
    SBRowWidgets row;
    row.controlsTag = controlsTag;
    row.controls = std::move(controls);
    if (describing_)
        row.controls[sbpane::keys::check(1)] = check;
    return row;
}

QString QVSVSBPane::paneName() const
{
    // Empty when the form has no viewNameFld or adoptLoadedControls has not run.
    return viewNameFld ? viewNameFld->text() : QString();
}
