/*
 * Runs a settings dialog: the controls are filled from the global preferences when the window is
 * shown and written back when Done is clicked. The dialog also resets the warnings, opens web
 * links, empties the content cache on a separate thread, and starts the updater through a launcher
 * whose signals come back here. Two flags carry an update check from start to answer:
 * qvUpdateIsWorking_ allows one run at a time, and isCheckNow_ records that the user asked, so
 * that failures and "nothing new" are shown only then. Preferences may be absent, and the code
 * that uses them tests for that first.
 */
#include "app/ui/QVSVPreferencesPanel.h"

#include "ui_Preferences.h"

#include "app/QVSVUpdateSchedule.h"
#include "app/updates/QVSVUpdaterLauncher.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/AccessibleNames.h"
#include "core/ui_text/FillPlaceholders.h"
#include "engine/cache/ContentCache.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <thread>

namespace {

// Pop-up item tags and web-link addresses are data of the window file: a comma-separated dynamic property.
void tagItems(QComboBox* popup, const char* property)
{
    const QStringList values = popup->property(property).toString().split(QLatin1Char(','));
    // The shorter of the two lists sets the limit. With "0,1" and three items, the first two get
    // the strings "0" and "1" and the third keeps the data it had.
    for (int index = 0; index < popup->count() && index < values.size(); ++index)
        popup->setItemData(index, values.at(index));
}

}  // namespace

const QStringList& QVSVPreferencesPanel::warningKeys()
{
    // Allocated once and never freed, so the returned reference stays valid even while other
    // static objects are destroyed at exit.
    static const QStringList& keys = *new QStringList{
        QStringLiteral("Ask App Supp and Other"),        QStringLiteral("Ask Same Basket"),
        QStringLiteral("Ask Delete Basket"),             QStringLiteral("Ask Restart iTunes"),
        QStringLiteral("Ask Restart iPhoto"),            QStringLiteral("Ask Proceed Alias"),
        QStringLiteral("Ask Open Alias Widow"),          QStringLiteral("Ask Close Window"),
        QStringLiteral("Show Application Support Mess"), QStringLiteral("Show Saved Info"),
        QStringLiteral("Ask Smart Folder and Other"),    QStringLiteral("Ask Close Aperture"),
        QStringLiteral("Open Result Tip Panel"),         QStringLiteral("Ask Report Missing files automatically")};
    return keys;
}

QVSVPreferencesPanel::QVSVPreferencesPanel(QObject* parent)
    : QObject(parent), ui_(std::make_unique<Ui::Preferences>()), window_(std::make_unique<QDialog>()),
      launcher_(std::make_unique<QVSVUpdaterLauncher>())
{
    // Creates the widgets that everything below reaches through ui_, so it has to come first.
    ui_->setupUi(window_.get());
    tagItems(ui_->securityTrashPopup, "itemTags");
    tagItems(ui_->maxSizePreviewPopup, "itemTags");
    tagItems(ui_->keepOrderPopup, "itemTags");
    tagItems(ui_->webLinksPopup, "itemAddresses");
    // Replaces whatever address the property gave the first link with the localized one. It must
    // run before validateLinks() reads the current item.
    ui_->webLinksPopup->setItemData(0, pl::localizedString(kMakerSiteKey));
    // A link without an address leads nowhere: its button is greyed.
    const auto validateLinks = [this] {
        ui_->gotoBtn->setEnabled(!ui_->webLinksPopup->currentData().toString().isEmpty());
        ui_->bugBtn->setEnabled(!pl::localizedString(kBugAddressKey).isEmpty());
    };
    connect(ui_->webLinksPopup, &QComboBox::currentIndexChanged, this, validateLinks);
    // The signal fires only when the selection changes, so the buttons' first state has to be set
    // by hand.
    validateLinks();
    urlOpener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    SetAccessibleNameOf(ui_->webLinksPopup, pl::accessibleText(QStringLiteral("web_links")));
    connect(ui_->doneBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::doneAction);
    connect(ui_->resetWarningsBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::resetWarningsAction);
    connect(ui_->gotoBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::gotoAction);
    connect(ui_->bugBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::bugAction);
    connect(ui_->checkNowBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::checkNowAction);
    connect(ui_->clearContentCacheBtn, &QPushButton::clicked, this, &QVSVPreferencesPanel::clearContentCacheAction);
    connect(launcher_.get(), &QVSVUpdaterLauncher::checkDidTerminateForUI, this,
            &QVSVPreferencesPanel::checkDidTerminateForUI);
    connect(launcher_.get(), &QVSVUpdaterLauncher::noUpdates, this, &QVSVPreferencesPanel::noUpdateWereFounds);
    // An updater that ends without answering does not leave the check pending for the rest of the run.
    connect(launcher_.get(), &QVSVUpdaterLauncher::updaterFinished, this, [this] {
        // After an answer the flag is already false and nothing is left to do. It is still true
        // only when the updater ended without one.
        if (qvUpdateIsWorking_)
            endRun();
    });
}

// Defined here rather than in the header because the unique_ptr members need the complete types of
// the form and the launcher to delete them.
QVSVPreferencesPanel::~QVSVPreferencesPanel() = default;

QDialog* QVSVPreferencesPanel::window() const
{
    return window_.get();
}

void QVSVPreferencesPanel::selectItemWithTag(QComboBox* popup, int tag)
{
    // Tags are stored as strings, so the number is turned into text before the search: tag 1 finds
    // the item holding "1". A tag that no item has leaves the selection as it was.
    const int index = popup->findData(QString::number(tag));
    if (index >= 0)
        popup->setCurrentIndex(index);
}

int QVSVPreferencesPanel::tagOfSelectedItem(const QComboBox* popup)
{
    // An item without a tag, or an empty selection, reads as 0.
    return popup->currentData().toInt();
}

void QVSVPreferencesPanel::showPanelAndShowPane(const QString& paneIdentifier)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        ui_->showLabelCheck->setChecked(prefs->objectForKey(kShowLabelKey).toBool());
        ui_->showAppSupportCheck->setChecked(prefs->objectForKey(kShowApplicationsSupportKey).toBool());
        ui_->writeLogCheck->setChecked(prefs->objectForKey(kWriteLogKey).toBool());
        ui_->calculateFolderSizeCheck->setChecked(prefs->objectForKey(kCalculateFolderSizeKey).toBool());
        ui_->checkForUpdateCheck->setChecked(prefs->objectForKey(kCheckForUpdateKey).toBool());
        selectItemWithTag(ui_->securityTrashPopup, prefs->objectForKey(kSecurityTrashKey).toInt());
        selectItemWithTag(ui_->maxSizePreviewPopup, prefs->objectForKey(kMaxSizeToPreviewKey).toInt());
        selectItemWithTag(ui_->keepOrderPopup, prefs->objectForKey(kKeepOrderKey).toInt());
    }
    if (!paneIdentifier.isEmpty()) {
        // A name that matches no widget under the tab view leaves the current tab selected.
        if (QWidget* tab = ui_->tabView->findChild<QWidget*>(paneIdentifier))
            ui_->tabView->setCurrentWidget(tab);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QVSVPreferencesPanel::doneAction()
{
    const QString identifier = pl::bundleIdentifier();
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (prefs) {
        prefs->setObject(ui_->showLabelCheck->isChecked(), kShowLabelKey);
        prefs->setObject(tagOfSelectedItem(ui_->securityTrashPopup), kSecurityTrashKey);
        prefs->setObject(ui_->writeLogCheck->isChecked(), kWriteLogKey);
        prefs->setObject(tagOfSelectedItem(ui_->maxSizePreviewPopup), kMaxSizeToPreviewKey);
        prefs->setObject(ui_->calculateFolderSizeCheck->isChecked(), kCalculateFolderSizeKey);
    }
    // Posted after the folder size setting is stored, so a receiver that reads the preferences
    // finds the new value. It goes out on every Done, changed or not.
    center.post(kCalculateFoldersSize, identifier);
    const int keepOrder = tagOfSelectedItem(ui_->keepOrderPopup);
    // The comparison must precede the write, or it would never see a change. With 0 stored and 1
    // selected, 1 is stored first and the notification follows; with 1 already stored, nothing is
    // posted.
    if (prefs && keepOrder != prefs->objectForKey(kKeepOrderKey).toInt()) {
        prefs->setObject(keepOrder, kKeepOrderKey);
        center.post(kKeepOrderDidChange, identifier);
    }
    const bool showAppSupport = ui_->showAppSupportCheck->isChecked();
    // Here too only a difference from the stored value is announced, and the new state travels in
    // the notification under kShowKey.
    if (prefs && showAppSupport != prefs->objectForKey(kShowApplicationsSupportKey).toBool())
        center.post(kApplicationSupportVisibilityChanged, identifier, {{kShowKey, showAppSupport}});
    if (prefs) {
        prefs->setObject(ui_->checkForUpdateCheck->isChecked(), kCheckForUpdateKey);
        prefs->saveDefaults();
    }
    window_->close();
}

void QVSVPreferencesPanel::resetWarningsAction()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    for (const QString& key : warningKeys())
        prefs->setObject(true, key);
    prefs->saveDefaults();
}

void QVSVPreferencesPanel::clearContentCacheAction()
{
    // The store may wait for another program's lock: it is emptied on a thread of its own, and the button
    // stays greyed until it answers.
    ui_->clearContentCacheBtn->setEnabled(false);
    ui_->contentCacheStatus->clear();
    // The panel may be destroyed while the thread runs. The thread only carries this pointer
    // along; it is tested and used in the call queued to the application object's thread.
    QPointer<QVSVPreferencesPanel> panel(this);
    std::thread([panel] {
        QString error;
        const bool cleared = content_cache::clearStore(&error);
        QMetaObject::invokeMethod(qApp, [panel, cleared, error] {
            if (panel)
                panel->contentCacheCleared(cleared, error);
        }, Qt::QueuedConnection);
    }).detach();
}

void QVSVPreferencesPanel::contentCacheCleared(bool cleared, const QString& error)
{
    QLabel* status = ui_->contentCacheStatus;
    status->setText(cleared ? status->property("clearedText").toString()
                            : FillPlaceholders(status->property("notClearedText").toString(), {error}));
    // Enabled after failure as well as success, so the user can try again.
    ui_->clearContentCacheBtn->setEnabled(true);
    emit contentCacheClearEnded(cleared);
}

void QVSVPreferencesPanel::gotoAction()
{
    goTo(ui_->webLinksPopup->currentData().toString());
}

void QVSVPreferencesPanel::bugAction()
{
    goTo(pl::localizedString(kBugAddressKey));
}

void QVSVPreferencesPanel::goTo(const QString& address)
{
    const QUrl url(address);
    // An empty or malformed address is dropped silently, as is any address when no opener is set.
    if (url.isValid() && !url.isEmpty() && urlOpener_)
        urlOpener_(url);
}

void QVSVPreferencesPanel::checkNowAction()
{
    // Set before the start, because a failed start reads it to decide whether to tell the user. If
    // a silent check is already pending, its answer will now be shown as well.
    isCheckNow_ = true;
    ui_->upSpinning->setVisible(true);
    startCheckUpdate();
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(float(currDateToCheckUpdate()), kLastCheckedDateKey);
        prefs->saveDefaults();
    }
}

void QVSVPreferencesPanel::startCheckUpdate()
{
    // A second request joins the pending run instead of starting another updater.
    if (qvUpdateIsWorking_)
        return;
    if (!launcher_->startCheckUpdate()) {
        // Nothing will answer: the check ends here, and a check the user asked for says so.
        if (isCheckNow_)
            noUpdateWereFounds(QStringLiteral("The updater could not be started."));
        return;
    }
    // Set only once the updater has started, so a failed start does not block the next attempt.
    qvUpdateIsWorking_ = true;
}

double QVSVPreferencesPanel::currDateToCheckUpdate()
{
    return update_schedule::currDateToCheckUpdate();
}

void QVSVPreferencesPanel::stopSpinner()
{
    ui_->upSpinning->setVisible(false);
}

void QVSVPreferencesPanel::endRun()
{
    qvUpdateIsWorking_ = false;
    // A check the user did not ask for leaves the spinner alone. Clearing the flag keeps the next
    // automatic check silent.
    if (isCheckNow_) {
        stopSpinner();
        isCheckNow_ = false;
    }
}

void QVSVPreferencesPanel::checkDidTerminateForUI()
{
    endRun();
}

void QVSVPreferencesPanel::noUpdateWereFounds(const QString& errorDescription)
{
    if (isCheckNow_) {
        const QString version = QCoreApplication::applicationVersion();
        QVSVErrorDelegate& alerts = QVSVErrorDelegate::sharedControl();
        // An empty description means the check found no newer version; any other text is the
        // reason it failed.
        if (errorDescription.isEmpty()) {
            alerts.showError(kNoVersionDetectedKey, QString(), {version});
        } else {
            // The updater's text is shown as it stands, never looked up as a key.
            AlertRequest request;
            request.style = AlertRequest::Style::Warning;
            request.title = alerts.replaceContentOfString(pl::localizedString(kUpdateCheckFailedKey, kErrorsStringsTable),
                                                          {version});
            request.message = errorDescription;
            request.buttons.append({pl::localizedString(kOKKey, kErrorsStringsTable), 1});
            alerts.presenter().runModal(request);
        }
    }
    // Reset after the alert, since the block above depends on isCheckNow_. After a failed start
    // the working flag is already false, and clearing it again changes nothing.
    qvUpdateIsWorking_ = false;
    isCheckNow_ = false;
    stopSpinner();
}
