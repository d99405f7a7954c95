#include "smart_baskets/ui/QVSVSBPane.h"

#include "criteria_panes/ui/RowWidgets.h"
#include "platform/notify.h"
#include "smart_baskets/SBCriteriaSentences.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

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
    viewNameFld = findChild<QLabel*>(QStringLiteral("viewNameFld"));
    if (!viewNameFld)
        return;
    // The pane's title strip in the pane colour.
    viewNameFld->setAutoFillBackground(true);
    QPalette strip = viewNameFld->palette();
    strip.setColor(QPalette::Window, kPaneColor);
    strip.setColor(QPalette::WindowText, Qt::white);
    viewNameFld->setPalette(strip);
}

QVSVSBPane::~QVSVSBPane()
{
    pl::NotificationCenter::defaultCenter().removeObservers(this);
    pl::NotificationCenter::defaultCenter().removeObservers(&windowObservers_);
}

void QVSVSBPane::installCriteriaNotification()
{
    const QVariant window = QVariant::fromValue(windowHandle());
    auto& center = pl::NotificationCenter::defaultCenter();
    center.addObserver(&windowObservers_, notes::kCreateSummaryString, window,
                       [this](const pl::Notification&) { createSummaryString(); });
    center.addObserver(&windowObservers_, notes::kFolderOptionWasTouched, window, [this](const pl::Notification& n) {
        folderOptionWasTouched(n.userInfo.value(notes::kEnableKey).toBool());
    });
    center.addObserver(&windowObservers_, notes::kSetControlsValueFromDictionary, window,
                       [this](const pl::Notification& n) { setButtonsValues(n.userInfo); });
    center.removeObservers(this);
}

void QVSVSBPane::createSummaryString()
{
    isForDescrString = true;
    const std::optional<SBPaneDictionaries> dicts = allDicts();
    isForDescrString = false;
    if (dicts) {
        updateCriteriaSummaryWithDict(*dicts);
        return;
    }
    // The pane's part: its title (styled as a title), then one sentence per row that is on.
    sbpane::PaneSummaryInfo info;
    info.senderViewTag = senderViewTag();
    const QStringList parts = summaryParts();
    if (!parts.isEmpty()) {
        const QString title = paneName();
        info.criteriaString = title + u'\n' + parts.join(QStringLiteral(",\n")) + QStringLiteral(",\n");
        info.attributes = QStringLiteral("0,%1,1#_#").arg(title.size());
    }
    postToWindow(notes::kJustUpdateSummaryField, info.toUserInfo());
}

SBRowWidgets QVSVSBPane::rowOf(int controlsTag, QAbstractButton* check,
                               std::map<QString, QPointer<QObject>> controls) const
{
    SBRowWidgets row;
    row.controlsTag = controlsTag;
    row.controls = std::move(controls);
    if (isForDescrString)
        row.controls[sbpane::keys::check(1)] = check;
    return row;
}

QString QVSVSBPane::paneName() const
{
    return viewNameFld ? viewNameFld->text() : QString();
}

QString QVSVSBPane::rowSentence(const QList<QWidget*>& controls)
{
    QStringList words;
    for (QWidget* control : controls) {
        if (!control || control->isHidden())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            words.append(button->text());
        else if (auto* popup = qobject_cast<QComboBox*>(control))
            words.append(popup->currentText());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            words.append(edit->text().isEmpty() ? QString() : QStringLiteral("“%1”").arg(edit->text()));
        else if (auto* label = qobject_cast<QLabel*>(control))
            words.append(label->text());
    }
    words.removeAll(QString());
    return words.join(u' ');
}
