#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QDialog;
class QUrl;
class QVSVUpdaterLauncher;

namespace Ui {
class Preferences;
}

// The Preferences window (window file "Preferences"): seven settings written back on Done, the reset of
// the warnings, web links, and the start of the updater with its answers.
class QVSVPreferencesPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Preferences");
    static inline const QString kShowLabelKey = QStringLiteral("Show Sorvane! Label");
    static inline const QString kSecurityTrashKey = QStringLiteral("Security Trash");
    static inline const QString kWriteLogKey = QStringLiteral("Write Log");
    static inline const QString kMaxSizeToPreviewKey = QStringLiteral("Max size to preview");
    static inline const QString kCalculateFolderSizeKey = QStringLiteral("Calculate Folder Size");
    // Which copy of each duplicate group the group rules keep (0 the best copy, 1 the first path).
    static inline const QString kKeepOrderKey = QStringLiteral("Keep Order");
    // Posted (object: the bundle identifier) when it changed: every result window fills its baskets again.
    static inline const QString kKeepOrderDidChange = QStringLiteral("keepOrderDidChange");
    static inline const QString kCheckForUpdateKey = QStringLiteral("Check for update");
    static inline const QString kShowApplicationsSupportKey = QStringLiteral("Show Applications Support");
    static inline const QString kLastCheckedDateKey = QStringLiteral("Last Checked Date");
    static inline const QString kCalculateFoldersSize = QStringLiteral("calculateFoldersSize");
    static inline const QString kApplicationSupportVisibilityChanged = QStringLiteral("applicationSupportItemVisibilityChanged");
    static inline const QString kShowKey = QStringLiteral("show");
    static inline const QString kNoVersionDetectedKey = QStringLiteral("No_Version_Detected");
    static inline const QString kUpdateCheckFailedKey = QStringLiteral("Update_Check_Failed");
    static inline const QString kBugAddressKey = QStringLiteral("bugA");
    static inline const QString kMakerSiteKey = QStringLiteral("makerSite");
    static const QStringList& warningKeys();  // the fourteen keys the reset sets to YES, in order

    explicit QVSVPreferencesPanel(QObject* parent = nullptr);
    ~QVSVPreferencesPanel() override;

    QDialog* window() const;
    Ui::Preferences& outlets() { return *ui_; }
    QVSVUpdaterLauncher& launcher() { return *launcher_; }

    // Sets the controls from the preferences, selects the tab with that object name (empty: unchanged),
    // and brings the window to the front.
    void showPanelAndShowPane(const QString& paneIdentifier);
    void doneAction();
    void resetWarningsAction();
    // Empties the store of what searches learned of file contents, off the window's thread.
    void clearContentCacheAction();
    void gotoAction();
    void bugAction();
    void goTo(const QString& address);
    void checkNowAction();
    void setIsCheckNow(bool isCheckNow) { isCheckNow_ = isCheckNow; }
    bool isCheckNow() const { return isCheckNow_; }
    // Starts QVUpdate unless a run is pending.
    void startCheckUpdate();
    bool updateIsWorking() const { return qvUpdateIsWorking_; }
    static double currDateToCheckUpdate();

    // The updater's two answers (taken only from the updater this panel started).
    void checkDidTerminateForUI();
    void noUpdateWereFounds(const QString& errorDescription);

signals:
    // The store was emptied (or could not be) after a click of its button.
    void contentCacheClearEnded(bool cleared);

public:
    // Where addresses go; the desktop's opener by default (tests record them).
    void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }

private:
    void endRun();
    void contentCacheCleared(bool cleared, const QString& error);
    void stopSpinner();
    static void selectItemWithTag(QComboBox* popup, int tag);
    static int tagOfSelectedItem(const QComboBox* popup);

    std::unique_ptr<Ui::Preferences> ui_;
    std::unique_ptr<QDialog> window_;
    std::unique_ptr<QVSVUpdaterLauncher> launcher_;
    std::function<void(const QUrl&)> urlOpener_;
    bool qvUpdateIsWorking_ = false;
    bool isCheckNow_ = false;
};
