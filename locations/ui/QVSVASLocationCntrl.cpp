/*
 * Runs the libraries row from behind: finds the libraries, keeps the excluded ones and turns the
 * ticks into the record a search takes. File work goes to threads through lookOnAThread, and
 * answers come back on the window's thread, where the members are read and changed. Until
 * librariesWereFound has run, the boxes are greyed and saved exclusions wait in
 * waitingExclusions_. Library reads are remembered by file state, so locationToSearch can answer
 * at once from what a thread last saw. Size changes either happen at once or hand entries to an
 * animation that setOldMasks must close.
 */
#include "locations/ui/QVSVASLocationCntrl.h"

#include "core/ui/views/ShortenedText.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/NSView_extension.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "locations/AppSupportLibraries.h"
#include "locations/ui/QVSVASLocation.h"
#include "platform/backgroundlook.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <utility>

using namespace app_support;
namespace k = location_keys;
namespace x = excluded_app_keys;

namespace {

// The picture of a kind of library: the theme's icon, else our own. Never the application's own icon,
// which would be a look at its bundle from the window's thread.
QIcon libraryIcon(int code)
{
    // The second argument is the fallback, used when the theme has no icon of that name; our own
    // picture is looked up either way.
    auto icon = [](const char* theme, const char* own) {
        return QIcon::fromTheme(QString::fromLatin1(theme), ResourceBundle::mainBundle().image(QString::fromLatin1(own)));
    };
    switch (code) {
    case kITunes: return icon("audio-x-generic", "BasicCollection_iTunes");
    case kIPod: return icon("multimedia-player", "BasicCollection_music");
    case kIPhoto: return icon("image-x-generic", "BasicCollection_iPhoto");
    case kAperture: return icon("camera-photo", "BasicCollection_aperture");
    case kMail: return icon("mail-message", "BasicCollection_other");
    default: return icon("applications-multimedia", "BasicCollection_app");
    }
}

const QString kTagKey = QStringLiteral("tag");

// Runs `look` on a thread of its own and hands what it found to `take` on the window's thread, while
// `owner` stands. A look stuck on a volume that never answers is let go with the row, never joined.
template <typename Owner, typename Look, typename Take>
void lookOnAThread(Owner* owner, std::shared_ptr<std::atomic<bool>> gone, Look look, Take take)
{
    // The flag is shared, so it outlives the controller for a thread still at work. It is tested
    // again before `take` because the owner may be a label of the row that still stands when the
    // controller is already going.
    pl::lookOffMainThread(owner, std::move(look), [gone = std::move(gone), take](Owner& kept, const auto& found) {
        if (!gone->load())
            take(kept, found);
    });
}

}  // namespace

// The view is made without a parent and deleted in the destructor. Signals are connected before
// initializeLocation so that its height changes are heard. The row's own name is read last and
// kept, because the label may later hold a shortened form of it.
QVSVASLocationCntrl::QVSVASLocationCntrl(const QVariant& windowId, QObject* parent)
    : QObject(parent), asLocationView_(new QVSVASLocation), windowId_(windowId)
{
    asLocationView_->setWindowId(windowId);
    excludedMenu_ = new QMenu(asLocationView_);
    asLocationView_->excludedPopup()->setMenu(excludedMenu_);
    connect(excludedMenu_, &QMenu::aboutToShow, this, &QVSVASLocationCntrl::excludedPopupWasTouched);
    for (int code : {kITunes, kIPod, kIPhoto, kAperture, kMail}) {
        QToolButton* button = asLocationView_->excludeButtonWithTag(code);
        connect(button, &QToolButton::clicked, this, [this, button] { excludeAction(button); });
    }
    connect(asLocationView_->excludeMtx(), &QButtonGroup::buttonClicked, this, [this] { excludedCheckAction(); });
    connect(asLocationView_, &QVSVASLocation::frameDidChange, this, [this] {
        locationViewChanged();
        emit heightChanged();
    });
    initializeLocation();
    asLocationView_->addApplicationsViews();
    originalName_ = asLocationView_->mainName()->text();
}

// The flag is raised first, so that answers arriving from now on are dropped before the observer
// and the view go.
QVSVASLocationCntrl::~QVSVASLocationCntrl()
{
    gone_->store(true);
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    delete asLocationView_;
}

// Puts the row in its waiting state, starts the look and applies the saved size. It runs once,
// from the constructor, before the saved sections are opened.
void QVSVASLocationCntrl::initializeLocation()
{
    // Nothing is known of the libraries yet: each waits, greyed and "measuring…", for the look.
    QVSVASLocation* view = asLocationView_;
    for (int code : {kITunes, kIPhoto, kAperture, kMail}) {
        view->setAvailability(code, false);
        view->checkWithTag(code)->setEnabled(false);
        view->excludeButtonWithTag(code)->setEnabled(false);
        view->infoFldWithTag(code)->setText(pl::localizedString(QStringLiteral("AS_Measuring")));
    }
    // An empty answer gives the iPod its not-mounted state. It comes before the real look so that
    // it cannot wipe out what that look finds.
    iPodWasFound({});
    lookLibrariesUp();
    mainImage_ = libraryIcon(kMain);
    view->mainIcon()->setIcon(mainImage_);
    // Taken while the header is big and the libraries box closed, so its height is the header's
    // alone. changeViewInSmallSize uses it as the height to return to, so it must be noted before
    // the row is made small.
    bigSize_ = view->geometry();
    if (GetGlobalPrefs() && GetGlobalPrefs()->objectForKey(QStringLiteral("Location Size")).toBool())
        changeViewInSmallSize(true, false, nullptr);
}

void QVSVASLocationCntrl::lookLibrariesUp()
{
    // Preference files, application folders and the libraries may lie on a volume that never answers.
    const int look = ++iPodLooks_;
    // The number tells whether this look is still the newest for the iPod. If it was 1 and
    // updateIPodCheck has since started look 2, the libraries found are still taken but the older
    // iPod answer is passed over.
    lookOnAThread(this, gone_, findLibraries, [look](QVSVASLocationCntrl& row, const LibrariesFound& found) {
        row.librariesWereFound(found);
        if (look == row.iPodLooks_)
            row.iPodWasFound(found.iPod);
        emit row.librariesFound();
    });
}

// Takes the answer of the look: enables what was found, starts measuring and reading, then brings
// ticks and exclusions made meanwhile into line. The order counts: found_ and answered_ must be
// set before setExcludedApps, which would otherwise put the entries back to wait, and
// excludeAction needs the recorded paths.
void QVSVASLocationCntrl::librariesWereFound(const LibrariesFound& found)
{
    QVSVASLocation* view = asLocationView_;
    if (!view)
        return;  // the list that held the row went first
    // The iPod is kept as the latest iPod look found it.
    const IPodFound iPod = found_.iPod;
    found_ = found;
    found_.iPod = iPod;
    answered_ = true;
    for (int code : {kITunes, kIPhoto, kAperture, kMail}) {
        const LibraryFound& one = found.byCode[std::size_t(code)];
        // An empty path means the library was not found; its box and exclude button then stay
        // greyed.
        const bool there = !one.library.isEmpty();
        QString* iconPath = code == kITunes ? &iTunesIconPath_ : code == kIPhoto ? &iPhotoIconPath_
                            : code == kAperture                 ? &apertureIconPath_
                                                                : &mailIconPath_;
        *iconPath = one.application;
        view->setAvailability(code, there);
        (code == kITunes ? iTunesIsAvailable_ : code == kIPhoto ? iPhotoIsAvailable_
         : code == kAperture                 ? apertureIsAvailable_
                                             : mailIsAvailable_) = there;
        view->checkWithTag(code)->setEnabled(there);
        view->excludeButtonWithTag(code)->setEnabled(there);
        QLabel* info = view->infoFldWithTag(code);
        if (there) {
            view->iconWithTag(code)->setPixmap(libraryIcon(code).pixmap(QSize(16, 16), qApp->devicePixelRatio()));
            info->setToolTip(pl::displayPath(one.library));
            // The Aperture library's size is its folder's, the data file's parent.
            const qsizetype slash = one.library.lastIndexOf(QLatin1Char('/'));
            // A path with no slash, or only one at its very start, has no usable parent and is
            // measured as it stands.
            measureLibrarySize(code == kAperture && slash > 0 ? one.library.left(slash) : one.library, info);
            // Mail is not read ahead, as locationToSearch does not ask libraryReads about it.
            if (code != kMail) {
                noteLibraryState(one.library, one.state);
                readLibraryAhead(code, one.library);
            }
        } else {
            info->setText(pl::localizedString(QStringLiteral("AS_Not_Found")));
        }
    }
    // Without Aperture the version and the project list keep their earlier values.
    if (apertureIsAvailable_) {
        apertureVersion_ = found.apertureVersion;
        view->setApertureProjects(apertureVersion_, found.apertureProjects);
    }
    // Boxes ticked meanwhile (a saved list) grey the other groups again, as a tick does.
    for (int code : {kITunes, kIPod, kIPhoto, kAperture, kMail})
        if (QCheckBox* box = view->checkWithTag(code); box->isChecked())
            view->updateMainCheck(box);
    if (!waitingExclusions_.isEmpty())
        setExcludedApps(std::exchange(waitingExclusions_, {}));
}

// Gives an empty string for a library not found and for a code out of range; the range is tested
// before the array is indexed. The iPod answers with its database, not with the disk it lies on.
QString QVSVASLocationCntrl::recordedLibrary(int code) const
{
    if (code == kIPod)
        return found_.iPod.database;
    return code >= kITunes && code <= kMail ? found_.byCode[std::size_t(code)].library : QString();
}

void QVSVASLocationCntrl::measureLibrarySize(const QString& path, QLabel* info)
{
    // A Mail or Aperture folder holds up to millions of files, and may lie on a slow disk: it is walked on
    // a thread, and the row says it is measuring meanwhile.
    info->setText(pl::localizedString(QStringLiteral("AS_Measuring")));
    // The label is the owner, so an answer for a label that is gone is dropped. The thread also
    // gets the flag itself, which lets a long walk see that the row has gone.
    lookOnAThread(
        info, gone_, [path, gone = gone_] { return librarySize(path, gone.get()); },
        [](QLabel& field, qint64 size) {
            // A negative result is shown as a size of zero, since the cast to unsigned would turn
            // it into a huge number.
            field.setText(QVNumberUtilities::sharedControl().sizeToFormatString(quint64(qMax<qint64>(size, 0)), 4, true));
        });
}

// May be called again without harm: the flag keeps a touched message from being handled twice. The
// observer is tied to this window's id and is removed through observerContext_ in the destructor.
void QVSVASLocationCntrl::installNotification()
{
    if (notificationInstalled_)
        return;
    notificationInstalled_ = true;
    pl::NotificationCenter::defaultCenter().addObserver(&observerContext_, kAppsSupportWasTouched, windowId_,
                                                        [this](const pl::Notification& n) { appsSupportWasTouched(n.userInfo); });
}

QString QVSVASLocationCntrl::libraryTitle(int code) const
{
    const QCheckBox* box = asLocationView_->checkWithTag(code);
    return box ? box->text() : QString();
}

// Looks for the iPod alone. Raising the counter makes answers of earlier looks stale, so when two
// overlap the one started last wins, whichever returns first.
void QVSVASLocationCntrl::updateIPodCheck()
{
    // Each mounted volume is looked at for the iPod's folder: a thread does it.
    const int look = ++iPodLooks_;
    lookOnAThread(this, gone_, findIPod, [look](QVSVASLocationCntrl& row, const IPodFound& iPod) {
        if (look == row.iPodLooks_)
            row.iPodWasFound(iPod);
    });
}

// Brings the row in line with the iPod's presence; an empty disk path means none is mounted. A
// mounted iPod gets its picture and its exclude button. A vanished one is also unticked, so that a
// search does not go on naming it.
void QVSVASLocationCntrl::iPodWasFound(const IPodFound& found)
{
    found_.iPod = found;
    QVSVASLocation* view = asLocationView_;
    if (!view)
        return;
    const QString& iPod = found.disk;
    QCheckBox* box = view->checkWithTag(kIPod);
    QToolButton* exclude = view->excludeButtonWithTag(kIPod);
    if (!iPod.isEmpty()) {
        view->setiPodIsMounted(true);
        exclude->setEnabled(true);
        view->iconWithTag(kIPod)->setPixmap(libraryIcon(kIPod).pixmap(QSize(16, 16), qApp->devicePixelRatio()));
    } else {
        for (int i = 0; i < excludedItems_.size(); ++i)
            if (excludedItems_.at(i).toMap().value(kTagKey).toInt() == kIPod)
                restoreExcludedAction(false, kIPod, i);
        view->setiPodIsMounted(false);
        exclude->setEnabled(false);
        view->iconWithTag(kIPod)->clear();
        // The mounted flag is already off here, so when updateMainCheck runs it leaves the iPod's
        // box alone instead of enabling it. The touched message goes out because the choice has
        // changed.
        if (box->isChecked())
            setLocationCheckValue(0, kIPod, true);
    }
    // While a library of another group is ticked, the group rule keeps the iPod's box greyed. A
    // newly mounted iPod then waits: clearing that tick runs updateMainCheck, which enables the
    // box because the iPod now counts as available.
    bool othersTicked = false;
    for (int code : {kIPhoto, kAperture, kMail})
        othersTicked = othersTicked || view->checkWithTag(code)->isChecked();
    if (!othersTicked) {
        box->setEnabled(!iPod.isEmpty());
        view->iconWithTag(kIPod)->setEnabled(!iPod.isEmpty());
    }
}

// Sets a box for the program, not the user. A code out of range or a box already in that state
// does nothing, so no message goes out without a change.
void QVSVASLocationCntrl::setLocationCheckValue(int state, int whichCheck, bool needsUpdate)
{
    QCheckBox* box = whichCheck >= kITunes && whichCheck <= kMail ? asLocationView_->checkWithTag(whichCheck) : nullptr;
    if (!box || box->isChecked() == (state != 0))
        return;
    // The hold silences the box's own action, so updateMainCheck and, if wanted, the message are
    // called by hand below. Without it both would happen twice.
    const ToggleHold hold(asLocationView_->actionFlag());
    box->setChecked(state != 0);
    asLocationView_->updateMainCheck(box);
    if (needsUpdate)
        asLocationView_->sendTouchedNotification(box, false);
}

// Ticks what a saved record names and never clears a box, so ticks already there remain. A box
// already ticked is passed over together with its Aperture settings.
void QVSVASLocationCntrl::setLocation(const QVariantMap& record)
{
    const QList<QPair<int, QString>> order{{kIPod, k::isiPod}, {kITunes, k::isiTunes}, {kIPhoto, k::isiPhoto},
                                           {kAperture, k::isAperture}, {kMail, k::isMail}};
    for (const auto& [code, key] : order) {
        QCheckBox* box = asLocationView_->checkWithTag(code);
        if (!record.value(key).toBool() || box->isChecked())
            continue;
        const ToggleHold hold(asLocationView_->actionFlag());
        box->setChecked(true);
        asLocationView_->updateMainCheck(box);
        // The kind and the projects are set before the message is sent, so that a listener finds
        // the finished choice. A record that does not say whether it covers all projects is taken
        // as covering them.
        if (code == kAperture) {
            asLocationView_->apertureMtx()->button(record.value(k::isMasterImages).toBool() ? 0 : 1)->setChecked(true);
            asLocationView_->checkApProjectsWithArray(record.value(k::apProjects).toList(),
                                                      record.value(k::isAllProjects, true).toBool());
        }
        asLocationView_->sendTouchedNotification(box, false);
    }
}

void QVSVASLocationCntrl::setiTunesAvailability(bool) { asLocationView_->setAvailability(kITunes, false); }
void QVSVASLocationCntrl::setiPhotoAvailability(bool) { asLocationView_->setAvailability(kIPhoto, false); }
void QVSVASLocationCntrl::setApertureAvailability(bool) { asLocationView_->setAvailability(kAperture, false); }
void QVSVASLocationCntrl::setMailAvailability(bool) { asLocationView_->setAvailability(kMail, false); }

// ---- Checks ----

bool QVSVASLocationCntrl::launchApplication(int code, bool showFeedback)
{
    // Launching asks the desktop for an application that cannot run here: it answers as a script to it
    // would, and the library is still read as a file.
    if (showFeedback)
        pl::systemLog(QStringLiteral("%1: %2").arg(libraryTitle(code), pl::localizedString(kApplicationNotRunning)));
    return false;
}

// The answer depends on whether this was asked before. For a wrong version the first call without
// feedback gives true, and later calls give false; a first call with feedback gives false at once.
// With the right version the answer is true each time.
bool QVSVASLocationCntrl::checkiTunes(bool showFeedback)
{
    // No process of iTunes ever runs here, so the restart question never comes.
    const bool right = found_.byCode[kITunes].rightVersion;
    if (!closeiTunesWasAsked_) {
        closeiTunesWasAsked_ = true;
        if (showFeedback && right && !iTunesIconPath_.isEmpty())
            launchApplication(kITunes, showFeedback);
        return right || !showFeedback;
    }
    return right;
}

// Follows the same pattern as checkiTunes, with a flag of its own, so the first question for one
// library does not use up the other's.
bool QVSVASLocationCntrl::checkiPhoto(bool showFeedback)
{
    const bool right = found_.byCode[kIPhoto].rightVersion;
    if (!closeiPhotoWasAsked_) {
        closeiPhotoWasAsked_ = true;
        if (showFeedback && right && !iPhotoIconPath_.isEmpty())
            launchApplication(kIPhoto, showFeedback);
        return right || !showFeedback;
    }
    return right;
}

// A wrong version shows the error and refuses only when feedback is wanted; a silent check lets it
// pass. Unlike checkiTunes, the answer is the same however often it is asked.
bool QVSVASLocationCntrl::checkAperture(bool showFeedback)
{
    const bool right = found_.byCode[kAperture].rightVersion;
    if (!right) {
        if (showFeedback)
            QVSVErrorDelegate::sharedControl().showError(QStringLiteral("wrongVersion"), QString(), {});
        return !showFeedback;
    }
    if (!closeApertureWasAsked_)
        closeApertureWasAsked_ = true;
    return true;
}

// ---- The record ----

void QVSVASLocationCntrl::readLibraryAhead(int code, const QString& path)
{
    // The whole library XML is read to know whether it reads: done on a thread when the row is made, so
    // that Search finds the answer ready, and again on a thread for a file changed since. The window's
    // thread never reads it: a large library takes seconds.
    // The thread looks at the file's state first, and reads it only in a state not read before.
    if (readsUnderWay_.contains(path))
        return;
    readsUnderWay_.insert(path);
    // A copy of the known states goes along with the thread, which therefore never touches
    // readErrors_ while the window's thread may change it.
    QSet<QString> read;
    // A file's states are told by a prefix of its path and a line break. The break matters:
    // without it the states of "/a/Lib2" would also match "/a/Lib".
    for (auto it = readErrors_.cbegin(); it != readErrors_.cend(); ++it)
        if (it.key().startsWith(path + QLatin1Char('\n')))
            read.insert(it.key());
    struct Read {
        QString state;
        bool there = false;
        bool known = false;
        QString error;
    };
    auto look = [code, path, read] {
        Read found;
        found.state = libraryState(path, &found.there);
        found.known = read.contains(found.state);
        // A state already read is not read again, and a file that is not there cannot be. In both
        // cases the error stays empty, and the answer below tells the cases apart by `known` and
        // `there`.
        if (!found.known && found.there)
            found.error = libraryReadError(code, path);
        return found;
    };
    lookOnAThread(this, gone_, look, [code, path](QVSVASLocationCntrl& row, const Read& found) {
        // Cleared first, whatever was found, or this path could never be read again.
        row.readsUnderWay_.remove(path);
        row.noteLibraryState(path, found.state);
        // remove() says whether a Search was waiting for this answer and forgets the wish in one
        // step, so one Search gets at most one message from here.
        const bool told = row.feedbackWanted_.remove(path);
        if (!found.there) {
            row.goneStates_.insert(found.state);
            if (told)
                row.reportMissingLibrary(code);
            return;
        }
        if (!found.known)
            row.readErrors_.insert(found.state, found.error);
        // An empty text stands for a library that reads. For a state known from before, the text
        // comes from the earlier read.
        const QString why = row.readErrors_.value(found.state);
        if (told && !why.isEmpty())
            row.reportUnreadLibrary(code, path, found.state, why);
    });
}

// An empty state does not replace the last known one, so libraryReads keeps something to go by.
void QVSVASLocationCntrl::noteLibraryState(const QString& path, const QString& state)
{
    if (!state.isEmpty())
        states_.insert(path, state);
}

// A code other than iTunes and iPhoto gets the Aperture text; the callers pass only those three
// libraries.
void QVSVASLocationCntrl::reportMissingLibrary(int code)
{
    QVSVErrorDelegate::sharedControl().showError(code == kITunes    ? kITunesDatabaseNotFound
                                                 : code == kIPhoto ? kIPhotoDatabaseNotFound
                                                                   : kApertureDatabaseNotFound,
                                                 QString(), {});
}

// The log gets a line each time, the user one message per state of the file. A file that changes
// and still does not read has a new state and is reported again.
void QVSVASLocationCntrl::reportUnreadLibrary(int code, const QString& path, const QString& state, const QString& error)
{
    pl::systemLog(QStringLiteral("A library is left out of the search: %1").arg(error));
    if (damageReported_.contains(state))
        return;
    damageReported_.insert(state);
    QVSVErrorDelegate::sharedControl().showError(kLibraryCannotBeRead, kLibraryCannotBeReadMess,
                                                 {libraryTitle(code), pl::displayPath(path)});
}

// Answers from memory and touches no disk. A state known as gone or unreadable gives false; one
// that reads, or is not known yet, gives true. With feedback it also starts a fresh look, whose
// answer may bring a message after the search has begun.
bool QVSVASLocationCntrl::libraryReads(int code, const QString& path, bool showFeedback)
{
    // The state a thread saw last stands for the file: the window's thread does not look at it. A file
    // changed since is found by the look this Search starts; its answer says so if it no longer reads.
    const QString state = states_.value(path);
    if (showFeedback)
        readLibraryAhead(code, path);
    if (goneStates_.contains(state)) {
        if (showFeedback)
            reportMissingLibrary(code);
        return false;
    }
    // An empty state means no thread has answered for this path, so it is treated as not read yet
    // and is not looked up.
    const auto known = state.isEmpty() ? readErrors_.cend() : readErrors_.constFind(state);
    if (known == readErrors_.cend()) {
        // Not read yet: the search takes it, its reader (on the search's thread, which Stop ends) finds
        // nothing in a file that does not read, and this row says so when its own read comes back.
        if (showFeedback)
            feedbackWanted_.insert(path);
        return true;
    }
    if (known->isEmpty()) {
        // The file may have changed since it was read well, so the look just started is asked to
        // speak up. Its answer is delivered on this same thread, so it cannot come before the wish
        // is noted.
        if (showFeedback)
            feedbackWanted_.insert(path);
        return true;
    }
    if (showFeedback)
        reportUnreadLibrary(code, path, state, *known);
    else
        pl::systemLog(QStringLiteral("A library is left out of the search: %1").arg(*known));
    return false;
}

// Turns the ticks into the record for the search. An empty map means this row has nothing to give;
// a map with "error" means the version checks refused what was chosen. The groups are tried in the
// order music, images, Mail, and the first with a chosen box decides the result.
QVariantMap QVSVASLocationCntrl::locationToSearch(bool showFeedback)
{
    QVSVASLocation* view = asLocationView_;
    if (!view->mainCheck()->isChecked() || !view->mainCheck()->isEnabled())
        return {};
    // A ticked but greyed box, such as that of an excluded library, is not searched.
    auto chosen = [view](int code) {
        const QCheckBox* box = view->checkWithTag(code);
        return box->isChecked() && box->isEnabled();
    };
    // A request without feedback (menu validation) is a pure check: it shows nothing.
    auto notFound = [showFeedback](const QString& key) {
        if (showFeedback)
            QVSVErrorDelegate::sharedControl().showError(key, QString(), {});
    };
    const QVariantMap error{{QStringLiteral("error"), true}};
    if (chosen(kITunes) || chosen(kIPod)) {
        if (!checkiTunes(showFeedback))
            return error;
        bool iTunes = chosen(kITunes);
        const bool iPod = chosen(kIPod);
        QString library = iTunes ? recordedLibrary(kITunes) : QString();
        if (iTunes && library.isEmpty()) {
            notFound(kITunesDatabaseNotFound);
            return {};
        }
        const QString database = iPod ? recordedLibrary(kIPod) : QString();
        if (iPod && database.isEmpty()) {
            notFound(kIPodDatabaseNotFound);
            return {};
        }
        // With both ticked, an iTunes library that does not read is dropped and the iPod is
        // searched alone: the record then has isiTunes false and an empty iTunes path. With iTunes
        // alone the row gives nothing.
        if (iTunes && !libraryReads(kITunes, library, showFeedback)) {
            if (!iPod)
                return {};
            iTunes = false;
            library.clear();
        }
        return {{k::isAppSupport, true},
                {k::isiTunes, iTunes},
                {k::iTunesPath, library},
                {k::iTunesIconPath, iTunes ? iTunesIconPath_ : QString()},
                {k::iTunesName, libraryTitle(kITunes)},
                {k::isiPod, iPod},
                {k::iPodPath, database},
                {k::iPodIconPath, iPod ? found_.iPod.disk : QString()},
                {k::iPodName, libraryTitle(kIPod)}};
    }
    if (chosen(kIPhoto) || chosen(kAperture)) {
        QVariantMap record{{k::isAppSupport, true}};
        // These two decide the result when the image libraries have been tried: something usable
        // gives the record, an iPhoto library that does not read gives an empty map, and a refusal
        // by the version checks alone gives the error.
        bool any = false;
        bool unreadable = false;
        if (chosen(kIPhoto) && checkiPhoto(showFeedback)) {
            const QString library = recordedLibrary(kIPhoto);
            if (library.isEmpty()) {
                notFound(kIPhotoDatabaseNotFound);
                return {};
            }
            if (libraryReads(kIPhoto, library, showFeedback)) {
                record.insert(k::isiPhoto, true);
                record.insert(k::iPhotoPath, library);
                record.insert(k::iPhotoIconPath, iPhotoIconPath_);
                record.insert(k::iPhotoName, libraryTitle(kIPhoto));
                record.insert(k::isAlliPhotoImages, true);
                any = true;
            } else {
                unreadable = true;
            }
        }
        if (chosen(kAperture) && checkAperture(showFeedback)) {
            const QString library = recordedLibrary(kAperture);
            if (library.isEmpty()) {
                notFound(kApertureDatabaseNotFound);
                return {};
            }
            // If Aperture does not read but iPhoto did, the record so far is returned, so the
            // search still covers iPhoto.
            if (!libraryReads(kAperture, library, showFeedback))
                return any ? record : QVariantMap();
            record.insert(k::isAperture, true);
            record.insert(k::aperturePath, library);
            record.insert(k::apertureIconPath, apertureIconPath_);
            record.insert(k::apertureName, libraryTitle(kAperture));
            record.insert(k::isMasterImages, view->isMasterImages());
            // No ticked project counts as all of them. With 3 of 10 ticked the record carries
            // those 3 and isAllProjects false; with none ticked it carries no list and
            // isAllProjects true.
            bool all = view->apProjects().isAllProjects();
            if (!all) {
                const QVariantList projects = view->apProjects().apCheckedProjects();
                all = projects.isEmpty();
                if (!all) {
                    record.insert(k::apProjects, projects);
                    if (apertureVersion_ >= 300)
                        record.insert(k::keyList, view->apProjects().apKeyList());
                }
            }
            record.insert(k::isAllProjects, all);
            any = true;
        }
        // A library that does not read leaves the row out; the other locations are still searched.
        return any ? record : unreadable ? QVariantMap() : error;
    }
    if (chosen(kMail)) {
        const QString& path = found_.mailRecordPath;
        if (path.isEmpty()) {
            notFound(kMailDatabaseNotFound);
            return {};
        }
        // Mail's path comes from mailRecordPath, not from recordedLibrary, and goes in under two
        // keys, the general path and Mail's own.
        return {{k::isAppSupport, true}, {k::isMail, true}, {k::mailPath, path}, {k::path, path},
                {k::mailIconPath, mailIconPath_}, {k::mailName, libraryTitle(kMail)}};
    }
    return {};
}

// ---- Excluded libraries ----

void QVSVASLocationCntrl::excludeAction(QToolButton* sender)
{
    QVSVASLocation* view = asLocationView_;
    const int code = sender->property("tag").toInt();
    const QString library = recordedLibrary(code);
    // A library whose path is not known cannot be excluded; the click then only refreshes the
    // popup.
    if (!library.isEmpty()) {
        const QString applicationPath = code == kIPod ? found_.iPod.disk
                                        : code == kITunes ? iTunesIconPath_
                                        : code == kIPhoto ? iPhotoIconPath_
                                        : code == kAperture ? apertureIconPath_
                                                            : mailIconPath_;
        QVariantMap entry{{x::libraryPath, library},
                          {x::path, applicationPath},
                          {kTagKey, QString::number(code)},
                          {x::name, libraryTitle(code)}};
        view->checkWithTag(code)->setEnabled(false);
        // The mark is what keeps the box greyed: setEnabled alone would be undone the next time
        // updateMainCheck frees this group.
        view->setExcluded(code, true);
        // Aperture swaps its kinds for the excluded kinds, and its project list opens for editing
        // although the library is not ticked, since projects can be chosen for exclusion too.
        if (code == kAperture) {
            view->excludeMtxBox()->setVisible(true);
            view->apertureMtxBox()->setVisible(false);
            view->setApertureIsExcluded(true);
        }
        excludedItems_.append(entry);
        // A library has at most one entry, because its button stays off until it is restored.
        sender->setEnabled(false);
    }
    view->excludedPopup()->setVisible(!excludedItems_.isEmpty());
}

// Takes back one exclusion or all of them. The index is only a hint and is used when the entry
// there has the right tag. For the list iTunes, Mail and a call with tag Mail and index 0, the
// entry does not match, so the first one tagged Mail is removed instead.
void QVSVASLocationCntrl::restoreExcludedAction(bool all, int tag, int index)
{
    if (all) {
        // The boxes are restored before the list is cleared, since the list is what names them.
        for (const QVariant& entry : std::as_const(excludedItems_))
            restoreAsLocationCheckWithTag(entry.toMap().value(kTagKey).toInt());
        excludedItems_.clear();
    } else {
        restoreAsLocationCheckWithTag(tag);
        auto hasTag = [tag](const QVariant& e) { return e.toMap().value(kTagKey).toInt() == tag; };
        if (index >= 0 && index < excludedItems_.size() && hasTag(excludedItems_.at(index))) {
            excludedItems_.removeAt(index);
        } else {
            const auto found = std::find_if(excludedItems_.begin(), excludedItems_.end(), hasTag);
            if (found != excludedItems_.end())
                excludedItems_.erase(found);
        }
    }
    asLocationView_->excludedPopup()->setVisible(!excludedItems_.isEmpty());
}

// Undoes the effect of excludeAction on the view but leaves excludedItems_ to the caller. The box
// and the button come back only if the library is still available, so one that has since vanished
// stays greyed.
void QVSVASLocationCntrl::restoreAsLocationCheckWithTag(int code)
{
    if (code < kITunes || code > kMail)
        return;
    QVSVASLocation* view = asLocationView_;
    view->setExcluded(code, false);
    view->checkWithTag(code)->setEnabled(view->availability(code));
    view->excludeButtonWithTag(code)->setEnabled(view->availability(code));
    if (code == kAperture) {
        view->excludeMtxBox()->setVisible(false);
        view->apertureMtxBox()->setVisible(true);
        view->setApertureIsExcluded(false);
    }
}

// Builds the menu anew each time it is about to open, so the indexes held by its items match
// excludedItems_ at that moment. The heading is a disabled item, there to be read.
void QVSVASLocationCntrl::excludedPopupWasTouched()
{
    QMenu* menu = excludedMenu_;
    menu->clear();
    QAction* heading = menu->addAction(pl::localizedString(kRestoreExcludedApps));
    heading->setEnabled(false);
    for (int i = 0; i < excludedItems_.size(); ++i) {
        const QVariantMap entry = excludedItems_.at(i).toMap();
        QAction* item = menu->addAction(entry.value(x::name).toString());
        const int code = entry.value(kTagKey).toInt();
        item->setIcon(libraryIcon(code));
        item->setData(QVariantMap{{kTagKey, entry.value(kTagKey)}, {QStringLiteral("index"), QString::number(i)}});
        connect(item, &QAction::triggered, this, [this, code, i] { restoreExcludedAction(false, code, i); });
    }
    menu->addSeparator();
    QAction* everything = menu->addAction(pl::localizedString(QStringLiteral("Restore_All_Excluded_Apps")));
    connect(everything, &QAction::triggered, this, [this] { restoreExcludedAction(true); });
}

// Updates the exclude button of the library named in the message. A library can be excluded only
// while it is neither ticked nor greyed nor excluded already. Code 0, sent when the main check is
// touched with nothing ticked, falls outside the range and is ignored.
void QVSVASLocationCntrl::appsSupportWasTouched(const QVariantMap& info)
{
    const int code = info.value(kTagKey).toInt();
    if (code < kITunes || code > kMail)
        return;
    const bool excluded = std::any_of(excludedItems_.cbegin(), excludedItems_.cend(),
                                      [code](const QVariant& e) { return e.toMap().value(kTagKey).toInt() == code; });
    const QCheckBox* box = asLocationView_->checkWithTag(code);
    asLocationView_->excludeButtonWithTag(code)->setEnabled(!excluded && !box->isChecked() && box->isEnabled());
}

// At least one excluded kind must stay ticked, or the exclusion would cover no images. When the
// last tick is cleared both come back. Setting them here does not call this method again, as
// buttonClicked reports clicks and not changes made by the program.
void QVSVASLocationCntrl::excludedCheckAction()
{
    QButtonGroup* kinds = asLocationView_->excludeMtx();
    if (kinds->button(0)->isChecked() || kinds->button(1)->isChecked())
        return;
    pl::beep();
    kinds->button(0)->setChecked(true);
    kinds->button(1)->setChecked(true);
}

// Gives the exclusions for saving or searching. The choice of Aperture projects and kinds may have
// changed since the library was excluded, so its entry is brought up to date here. Before the
// first look has answered, the saved entries are given back as they came.
QVariantList QVSVASLocationCntrl::excludedAppItems()
{
    if (!answered_)
        return waitingExclusions_;
    if (excludedItems_.isEmpty())
        return {};
    for (int i = 0; i < excludedItems_.size(); ++i) {
        QVariantMap entry = excludedItems_.at(i).toMap();
        if (entry.value(kTagKey).toInt() != kAperture)
            continue;
        const ApertureProjects& projects = asLocationView_->apProjects();
        const QVariantList checked = projects.apCheckedProjects();
        // A partial choice is stored as a list. All projects, or none ticked, is stored as
        // isAllProjects true. The method copies the stored entry and adds to it, so its path and
        // name stay.
        if (!projects.isAllProjects() && !checked.isEmpty()) {
            entry.insert(x::apProjects, checked);
            if (apertureVersion_ >= 300)
                entry.insert(x::keyList, projects.apKeyList());
            entry.insert(x::isAllProjects, false);
        } else {
            entry.insert(x::isAllProjects, true);
        }
        entry.insert(x::isMasterImages, asLocationView_->excludeMtx()->button(0)->isChecked());
        entry.insert(x::isVersionImages, asLocationView_->excludeMtx()->button(1)->isChecked());
        // The fresh entry goes to the end, so Aperture, Mail becomes Mail, Aperture. The loop must
        // stop here, as the list has changed under its index.
        excludedItems_.removeAt(i);
        excludedItems_.append(entry);
        break;
    }
    return excludedItems_;
}

// Replaces the exclusions with the given ones. Entries with a code out of range are dropped. So
// are those whose exclude button is off, which covers a library not found and a second entry for
// the same library.
void QVSVASLocationCntrl::setExcludedApps(const QVariantList& entries)
{
    if (!answered_) {
        // Made when the libraries are known; a Search meanwhile takes them as they were saved.
        waitingExclusions_.clear();
        for (const QVariant& value : entries)
            if (const int code = value.toMap().value(kTagKey).toInt(); code >= kITunes && code <= kMail)
                waitingExclusions_.append(value);
        return;
    }
    // Restoring first turns the exclude buttons of available libraries back on; without it the
    // test below would skip a library that is excluded both before and after.
    if (!excludedItems_.isEmpty())
        restoreExcludedAction(true);
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const int code = entry.value(kTagKey).toInt();
        if (code < kITunes || code > kMail)
            continue;
        if (code == kAperture) {
            // Missing kinds count as ticked, so an entry that names none excludes both master and
            // version images.
            asLocationView_->excludeMtx()->button(0)->setChecked(entry.value(x::isMasterImages, true).toBool());
            asLocationView_->excludeMtx()->button(1)->setChecked(entry.value(x::isVersionImages, true).toBool());
            asLocationView_->checkApProjectsWithArray(entry.value(x::apProjects).toList(),
                                                      entry.value(x::isAllProjects, true).toBool());
        }
        if (QToolButton* button = asLocationView_->excludeButtonWithTag(code); button && button->isEnabled())
            excludeAction(button);
    }
}

// ---- Size ----

float QVSVASLocationCntrl::changeViewInSmallSize(bool small, bool withAnimation, QList<ViewAnimationEntry>* animations)
{
    if (withAnimation && !animations)
        return 0;
    QVSVASLocation* view = asLocationView_;
    const int band = small ? kSmallBand : bigSize_.height();
    // The libraries box keeps its height through the change, so it is measured before the header's
    // height is altered: a row of 250 with a header of 50 has a box of 200, and the new height is
    // the band plus 200.
    const int boxHeight = view->height() - view->headerHeight();
    if (!withAnimation) {
        view->setHeaderHeight(band);
        return float(band + qMax(0, boxHeight));
    }
    // The controls move to their new places with the row; a copy of the icon, scaled as it moves,
    // stands in for it.
    // Frames of the animation are the row's own (y-up), the end ones for the row's new height.
    const int newHeight = band + qMax(0, boxHeight);
    const QVSVASLocation::HeaderFrames end = view->headerFramesFor(band);
    auto endFrame = [newHeight](const QRect& qtRect) { return CocoaGeometry::fromQt(qtRect, newHeight); };
    animations->append(ViewAnimationEntry::move(view->triangle(), ViewFrame(view->triangle()), endFrame(end.triangle)));
    animations->append(ViewAnimationEntry::move(view->invisibleNameBox(), ViewFrame(view->invisibleNameBox()),
                                                endFrame(end.nameBox)));
    animations->append(ViewAnimationEntry::move(view->excludedPopup(), ViewFrame(view->excludedPopup()), endFrame(end.popup)));
    if (!imageViewForAnimation_)
        createGhostImageView();
    // The copy starts exactly over the real icon and is shown before that one is hidden. It always
    // gets the large picture, which its label scales to whatever frame the animation gives it.
    QLabel* ghost = imageViewForAnimation_;
    ghost->setPixmap(mainImage_.pixmap(QSize(kBigIcon, kBigIcon), view->devicePixelRatioF()));
    ghost->setGeometry(view->mainIcon()->geometry());
    animations->append(ViewAnimationEntry::move(ghost, ViewFrame(ghost), endFrame(end.icon)));
    ghost->show();
    ghost->raise();
    view->mainIcon()->hide();
    // Comes after the frames are collected. From here on the row leaves its controls to the
    // animation, and painting follows the progress.
    view->beginHeaderChange(band);
    view->setIsAnimating(true);
    return float(newHeight);
}

// Made at the first animated change and then reused. It belongs to the view, so it goes with it,
// and it stays hidden outside an animation.
void QVSVASLocationCntrl::createGhostImageView()
{
    QVSVASLocation* view = asLocationView_;
    imageViewForAnimation_ = new QLabel(view);
    imageViewForAnimation_->setObjectName(QStringLiteral("imageViewForAnimation"));
    imageViewForAnimation_->setScaledContents(true);
    imageViewForAnimation_->setGeometry(view->mainIcon()->geometry());
    imageViewForAnimation_->hide();
}

// Closes an animated change. Setting the header to the height it already has is not idle: it ends
// the change begun with beginHeaderChange, puts the controls in their exact places and fits the
// row's height. Only then does the real icon replace the moving copy.
void QVSVASLocationCntrl::setOldMasks()
{
    QVSVASLocation* view = asLocationView_;
    view->setHeaderHeight(view->headerHeight());
    view->mainIcon()->show();
    if (imageViewForAnimation_)
        imageViewForAnimation_->hide();
    view->setIsAnimating(false);
}

// Fits the title into the name box whenever the view's frame changes. It moves children of the
// view but not the view itself, so it does not set off another frame change.
void QVSVASLocationCntrl::locationViewChanged()
{
    QVSVASLocation* view = asLocationView_;
    if (!view)
        return;
    const QString& current = view->currName();
    // With no library chosen, the row's own name is shown in the label; otherwise the title goes
    // to the main check. Both start from the full text, so a title shortened in a narrow row grows
    // back when there is room.
    const QString name = current.isEmpty() ? originalName_ : current;
    QWidget* nameBox = view->invisibleNameBox();
    // In a name box 200 wide the label gets at most 180 and, starting at 18, ends at 198. The
    // check's text gets at most 164, and the check, 20 wider for its box, ends at 184.
    const int space = nameBox->width() - (current.isEmpty() ? 20 : 36);
    const QFontMetrics metrics(view->mainName()->font());
    const int textWidth = metrics.horizontalAdvance(name);
    // A text 100 wide gets 104. When the box is narrower than the margins the space is negative,
    // and the outer qMax turns it into a width of zero.
    const int width = qMax(0, qMin(textWidth + 4, space));
    view->mainName()->setGeometry(18, 0, width, nameBox->height());
    view->mainCheck()->setGeometry(0, 0, width + 16 + 4, nameBox->height());
    if (!current.isEmpty())
        SetShortenedText(view->mainCheck(), name, width);
    else if (!originalName_.isEmpty())
        SetShortenedText(view->mainName(), name, width);
    view->excludedPopup()->setVisible(!excludedItems_.isEmpty());
}
