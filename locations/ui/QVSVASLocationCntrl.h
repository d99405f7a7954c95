#pragma once
#include "locations/AppSupportLibraries.h"
#include "locations/ui/LocationViewAnimation.h"

#include <QIcon>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;
class QVSVASLocation;

// The controller of the application-libraries row: finds which libraries are there, follows the
// iPod, checks the chosen libraries before a search and turns them into the one libraries record of
// the list-to-scan request; keeps the libraries excluded from folder searches; lays the row out in its
// small or big size. Whatever it knows of the libraries was looked up on a thread of its own: the
// window's thread never looks at them, and the row waits, greyed, for what it does not know yet.
class QVSVASLocationCntrl : public QObject {
    Q_OBJECT
public:
    // Messages.
    static inline const QString kAppsSupportWasTouched = QStringLiteral("appsSupportWasTouched");
    // Alerts.
    static inline const QString kITunesDatabaseNotFound = QStringLiteral("iTunes_database_not_found");
    static inline const QString kIPodDatabaseNotFound = QStringLiteral("iPod_database_not_found");
    static inline const QString kIPhotoDatabaseNotFound = QStringLiteral("iPhoto_database_not_found");
    static inline const QString kApertureDatabaseNotFound = QStringLiteral("Aperture_database_not_found");
    static inline const QString kMailDatabaseNotFound = QStringLiteral("Mail_database_not_found");
    static inline const QString kLibraryCannotBeRead = QStringLiteral("Library_cannot_be_read");
    static inline const QString kLibraryCannotBeReadMess = QStringLiteral("Library_cannot_be_read_Mess");
    static inline const QString kRestoreExcludedApps = QStringLiteral("Restore_Excluded_Apps");
    static inline const QString kApplicationNotRunning = QStringLiteral("Application_Not_Running");
    static constexpr int kSmallBand = 24;
    static constexpr int kSmallIcon = 18;
    static constexpr int kBigIcon = 36;

    explicit QVSVASLocationCntrl(const QVariant& windowId, QObject* parent = nullptr);
    ~QVSVASLocationCntrl() override;

    QVSVASLocation* locationView() const { return asLocationView_; }
    bool isDisk() const { return false; }
    void installNotification();

    QVariantMap locationToSearch(bool showFeedback);
    void setLocation(const QVariantMap& record);
    void setLocationCheckValue(int state, int whichCheck, bool needsUpdate);
    // Looks for a mounted iPod again (on a thread); the row follows when the answer comes.
    void updateIPodCheck();
    // A test seam: the row still waits for its first look at the libraries.
    bool hasPendingLooks() const { return !answered_; }
    // The Aperture application ("" when none) and its library's version, as the last look found them.
    QString apertureApplication() const { return apertureIconPath_; }
    int apertureVersion() const { return apertureVersion_; }

    bool iTunesIsAvailable() const { return iTunesIsAvailable_; }
    bool iPhotoIsAvailable() const { return iPhotoIsAvailable_; }
    bool apertureIsAvailable() const { return apertureIsAvailable_; }
    bool mailIsAvailable() const { return mailIsAvailable_; }
    // The row is going: the view knows the applications as unavailable (the argument is not used).
    void setiTunesAvailability(bool);
    void setiPhotoAvailability(bool);
    void setApertureAvailability(bool);
    void setMailAvailability(bool);

    // Checks before a search. The applications do not run here: a check finds none running and
    // passes on the version test of an installed bundle, or at once without one.
    bool checkiTunes(bool showFeedback);
    bool checkiPhoto(bool showFeedback);
    bool checkAperture(bool showFeedback);

    // Excluded libraries.
    void excludeAction(QToolButton* sender);
    // all: the item that gives back every library; else the menu item (tag, index).
    void restoreExcludedAction(bool all, int tag = 0, int index = -1);
    void restoreAsLocationCheckWithTag(int code);
    void excludedPopupWasTouched();
    void appsSupportWasTouched(const QVariantMap& info);
    void excludedCheckAction();
    QVariantList excludedAppItems();
    void setExcludedApps(const QVariantList& entries);
    const QVariantList& excludedItems() const { return excludedItems_; }
    QMenu* excludedMenu() const { return excludedMenu_; }

    // Size switch and title fitting.
    float changeViewInSmallSize(bool small, bool withAnimation, QList<ViewAnimationEntry>* animations);
    void setOldMasks();
    // The copy of the row icon that moves in its place during the size switch.
    void createGhostImageView();
    void locationViewChanged();

signals:
    // The row's height changed (a box opened or closed, the size switched).
    void heightChanged();
    // The libraries were looked up and the row shows which are there.
    void librariesFound();

private:
    void initializeLocation();
    void lookLibrariesUp();
    void librariesWereFound(const app_support::LibrariesFound& found);
    void iPodWasFound(const app_support::IPodFound& iPod);
    // The library (the iPod's database for kIPod) the last look found, "" when none or not looked yet.
    QString recordedLibrary(int code) const;
    // Shows "measuring…" in info until a thread has summed the library's bytes.
    void measureLibrarySize(const QString& path, QLabel* info);
    void readLibraryAhead(int code, const QString& path);
    QString libraryTitle(int code) const;
    bool launchApplication(int code, bool showFeedback);
    // Whether a chosen library's file reads. One that does not is left out of the search, untouched,
    // and said so once for that state of the file.
    bool libraryReads(int code, const QString& path, bool showFeedback);
    void noteLibraryState(const QString& path, const QString& state);
    // A library file gone since the row found it: said as one never found.
    void reportMissingLibrary(int code);
    void reportUnreadLibrary(int code, const QString& path, const QString& state, const QString& error);

    QPointer<QVSVASLocation> asLocationView_;
    QVariant windowId_;
    QObject observerContext_;
    // Raised when the row goes: a walk still running stops and reports nothing.
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    bool iTunesIsAvailable_ = false;
    bool iPhotoIsAvailable_ = false;
    bool apertureIsAvailable_ = false;
    bool mailIsAvailable_ = false;
    bool closeiTunesWasAsked_ = false;
    bool closeiPhotoWasAsked_ = false;
    bool closeApertureWasAsked_ = false;
    QString iTunesIconPath_, iPhotoIconPath_, apertureIconPath_, mailIconPath_;
    bool answered_ = false;
    app_support::LibrariesFound found_;
    int iPodLooks_ = 0;  // the latest iPod look's number: an older answer is dropped
    // Exclusions restored before the libraries were known: made when they are.
    QVariantList waitingExclusions_;
    QString originalName_;
    int apertureVersion_ = 0;
    QRect bigSize_;
    QIcon mainImage_;
    QVariantList excludedItems_;
    QMenu* excludedMenu_ = nullptr;
    bool notificationInstalled_ = false;
    QPointer<QLabel> imageViewForAnimation_;
    // By file (path, size, modification time): why it does not read, "" when it does.
    QHash<QString, QString> readErrors_;
    QHash<QString, QString> states_;
    QSet<QString> goneStates_;  // states in which a library's file was no longer there  // by library path: its state as a thread last saw it
    QSet<QString> damageReported_;
    QSet<QString> readsUnderWay_;   // library paths read on a thread now
    QSet<QString> feedbackWanted_;  // libraries a Search took unread: their damage is told when read
};
