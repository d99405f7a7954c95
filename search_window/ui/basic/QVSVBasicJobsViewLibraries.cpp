// The libraries' availability and which collections are visible, kept in step across the windows.

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "search_window/QVSVJobLocationList.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <thread>
#include <utility>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

namespace {

// Decides which collections can be used and which are shown. An availability notification enables
// or disables cells and sets the notes in the boxes, while a background thread finds out which
// wording a note needs. Showing or hiding a collection goes by way of the preferences: the menu
// action stores the wish and posts a notification, and the handler reads the preference back and
// animates the difference. Storing must therefore come before posting.
constexpr int kMenuFontSize = 11;
constexpr int kMenuImageSize = 16;

// The keys are the tags written as text, so tag 3 is stored under "3";
// showJobsPossibilitiesWithAnimation turns them back into numbers.
QVariantMap defaultVisibleBasicViews()
{
    QVariantMap views;
    for (const JobCollection& collection : collections())
        views.insert(QString::number(collection.tag), true);
    return views;
}

}  // namespace

// A library counts as available only if both the notification and the location list say so;
// without a list all of them count as missing.
void QVSVBasicJobsView::appSupportChangedAvailability(const pl::Notification& notification)
{
    const bool available = notification.userInfo.value(kIsAvailableKey).toBool();
    lookForLibrariesUnderHome();
    QVSVJobLocationList* list = locationList_;
    setAppSupportTag(3, available && list && list->apertureIsAvailable());
    setAppSupportTag(4, available && list && list->iPhotoIsAvailable());
    setAppSupportTag(7, available && list && list->iTunesIsAvailable());
    const bool mail = available && list && list->mailIsAvailable();
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
        // In collection 9 only the cells 74 and 79 depend on mail. The others stay as they are,
        // which is why this collection does not go through setAppSupportTag.
        if (matrix->tag() != 9)
            continue;
        for (const int tag : {74, 79})
            if (QAbstractButton* cell = matrix->cellWithTag(tag))
                cell->setEnabled(mail);
    }
    showLibraryNote(9, !mail);
}

void QVSVBasicJobsView::showLibraryNote(int collectionTag, bool show)
{
    const auto found = dictViews_.find(collectionTag);
    if (found == dictViews_.end() || !found->second.box || !found->second.box->noLibraryFld)
        return;
    QVSVBasicJobChoiceView* box = found->second.box;
    QLabel* note = box->noLibraryFld;
    // The text is set before the note appears, so that the box is arranged around the final
    // wording.
    if (show)
        setLibraryNoteText(collectionTag);
    // True exactly when a change is due: hidden and to be shown, or shown and to be hidden.
    // Otherwise the arrangement is kept.
    if (note->isHidden() == show) {
        note->setVisible(show);
        box->forgetArrangement();
    }
    if (box->isHidden())
        relayOutClosedBoxes();
}

void QVSVBasicJobsView::setLibraryNoteText(int collectionTag)
{
    const auto found = dictViews_.find(collectionTag);
    if (found == dictViews_.end() || !found->second.box || !found->second.box->noLibraryFld)
        return;
    QVSVBasicJobChoiceView* box = found->second.box;
    // Say why: no library at all, or one that the list of places does not offer. Until the look answers,
    // there is none.
    const auto known = foundUnderHome_.find(collectionTag);
    const bool underHome = known != foundUnderHome_.end() && known->second;
    const QString text = pl::localizedString((underHome ? kLibraryNotListedKey : kNoLibraryKey) + QString::number(collectionTag));
    // A look that brings the same answer again leaves the arrangement alone.
    if (box->noLibraryFld->text() != text) {
        box->noLibraryFld->setText(text);
        box->forgetArrangement();
        if (box->isHidden())
            relayOutClosedBoxes();
    }
}

void QVSVBasicJobsView::lookForLibrariesUnderHome()
{
    // The libraries' preference files and the libraries themselves may lie on a volume that does not
    // answer: the window's thread never looks at them.
    if (lookingUnderHome_) {
        // Requests that arrive during a look are merged into a single further look, however many
        // there are.
        lookAgainUnderHome_ = true;
        return;
    }
    lookingUnderHome_ = true;
    QPointer<QVSVBasicJobsView> view(this);
    // The thread takes its own copy of gone_, so it can ask whether the view has gone without
    // reading a member of the view.
    std::thread([view, gone = gone_] {
        std::map<int, bool> found;
        for (const int tag : {3, 4, 7, 9})
            found[tag] = libraryFoundUnderHome(tag);
        if (gone->load())
            return;
        // The result is queued to the application object's thread, where the members and labels
        // may be touched. The view can still go while the call waits in the queue, hence the
        // second check inside.
        QMetaObject::invokeMethod(
            qApp, [view, found] {
                if (!view)
                    return;
                view->foundUnderHome_ = found;
                // Cleared before the repeat below; otherwise that call would take the look for
                // still running and only set lookAgainUnderHome_ once more.
                view->lookingUnderHome_ = false;
                for (const int tag : {3, 4, 7, 9})
                    view->setLibraryNoteText(tag);
                if (std::exchange(view->lookAgainUnderHome_, false))
                    view->lookForLibrariesUnderHome();
            },
            Qt::QueuedConnection);
    }).detach();
}

// Handles the three collections that depend on a library as a whole; other tags are ignored.
void QVSVBasicJobsView::setAppSupportTag(int collectionTag, bool enabled)
{
    if (collectionTag != 3 && collectionTag != 4 && collectionTag != 7)
        return;
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
        if (matrix->tag() != collectionTag)
            continue;
        if (!enabled)
            matrix->deselectAllCells();
        for (QAbstractButton* cell : matrix->cells()) {
            cell->setEnabled(enabled);
            // If the chosen job is among the cells being disabled, the choice and its info line go
            // too, so that no unavailable job stays chosen.
            if (!enabled && tagOf(cell) == selectedJobTag_) {
                selectedJobTag_ = 0;
                clearInfoLine();
            }
        }
    }
    if (collectionTag == 4 && iPhotoOptionCheck_)
        iPhotoOptionCheck_->setEnabled(enabled);
    if (collectionTag == 7 && iTunesOptionCheck_)
        iTunesOptionCheck_->setEnabled(enabled);
    showLibraryNote(collectionTag, !enabled);
}

// isHidden tells whether a row itself was hidden, not whether it is on screen, so rows count as
// visible even while their window is closed. An entry without a triangle is in neither this list
// nor invisibleViews.
QList<int> QVSVBasicJobsView::visibleViews() const
{
    QList<int> tags;
    for (const auto& [tag, views] : dictViews_)
        if (views.triangle && !views.triangle->isHidden())
            tags << tag;
    return tags;  // the table is ordered by tag
}

QList<int> QVSVBasicJobsView::invisibleViews() const
{
    QList<int> tags;
    for (const auto& [tag, views] : dictViews_)
        if (views.triangle && views.triangle->isHidden())
            tags << tag;
    return tags;
}

QVariantMap QVSVBasicJobsView::visibleBasicViews() const
{
    // Without the preference (or with a damaged one) every collection is shown, as by default.
    const QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariant value = prefs ? prefs->objectForKey(kVisibleBasicViewsKey) : QVariant();
    // A missing preference gives an invalid variant, which fails this type test just as a value of
    // the wrong type does.
    if (value.typeId() != QMetaType::QVariantMap)
        return defaultVisibleBasicViews();
    return value.toMap();
}

void QVSVBasicJobsView::storeVisibleBasicViews(const QVariantMap& views)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(views, kVisibleBasicViewsKey);
        prefs->saveDefaults();
    }
}

// Does not touch the rows itself. They change when showHideBasicJobNotification receives the
// notification and compares the stored wish with what is shown.
void QVSVBasicJobsView::showJobAction(int collectionTag)
{
    QVariantMap views = visibleBasicViews();
    if (collectionTag == kAllCollectionsTag) {
        for (auto it = views.begin(); it != views.end(); ++it)
            it.value() = true;
    } else {
        views.insert(QString::number(collectionTag), true);
    }
    storeVisibleBasicViews(views);
    pl::NotificationCenter::defaultCenter().post(kShowBasicJobNotification, pl::bundleIdentifier(),
                                                 {{kWithAnimationKey, true}});
}

void QVSVBasicJobsView::hideJobAction(int collectionTag)
{
    // The last visible row cannot be hidden, so with fewer than two nothing is stored or posted.
    if (visibleViews().size() < 2)
        return;
    QVariantMap views = visibleBasicViews();
    views.insert(QString::number(collectionTag), false);
    storeVisibleBasicViews(views);
    pl::NotificationCenter::defaultCenter().post(kHideBasicJobNotification, pl::bundleIdentifier(),
                                                 {{kWithAnimationKey, true}});
}

void QVSVBasicJobsView::rebuildPopupMenu(QToolButton* popup, const QList<int>& tags, bool hide)
{
    if (!popup || !popup->menu())
        return;
    QMenu* menu = popup->menu();
    menu->clear();
    // A hide menu with one tag has nothing to offer, since that row must stay; a show menu is
    // empty when no row is hidden. Both then get a single disabled line.
    const bool nothing = hide ? tags.size() == 1 : tags.isEmpty();
    if (nothing) {
        QAction* item = menu->addAction(pl::localizedString(hide ? kNoPaneToHideKey : kAllCollectionsVisibleKey));
        item->setEnabled(false);
        return;
    }
    QAction* heading = menu->addAction(popup->toolTip());
    heading->setEnabled(false);
    QFont font = menu->font();
    font.setPixelSize(kMenuFontSize);
    for (const int tag : tags) {
        const CollectionViews& views = dictViews_.at(tag);
        QAction* item = menu->addAction(QStringLiteral("    ") + views.field1->text());
        item->setFont(font);
        item->setIcon(QIcon(views.check->pixmap().scaled(kMenuImageSize, kMenuImageSize, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
        item->setData(tag);
        // The tag is captured by value, because the action fires after this loop has ended.
        connect(item, &QAction::triggered, this, [this, tag, hide] { hide ? hideJobAction(tag) : showJobAction(tag); });
    }
}

void QVSVBasicJobsView::showPopupWasTouched() { rebuildPopupMenu(showJobPopup_, invisibleViews(), false); }
void QVSVBasicJobsView::hidePopupWasTouched() { rebuildPopupMenu(hideJobPopup_, visibleViews(), true); }

void QVSVBasicJobsView::showHideBasicJobNotification(const pl::Notification& notification)
{
    showJobsPossibilitiesWithAnimation(notification.userInfo.value(kWithAnimationKey).toBool());
}

void QVSVBasicJobsView::showJobsPossibilitiesWithAnimation(bool withAnimation)
{
    if (withAnimation && showJobIsAnimating_ && !waitUntilAnimationIsTerminated())
        return;
    // Read after the wait, as the preference may have changed while the event loop ran.
    const QVariantMap wantedViews = visibleBasicViews();
    QList<int> showList, hideList, visible;
    for (auto it = wantedViews.cbegin(); it != wantedViews.cend(); ++it) {
        const int tag = it.key().toInt();
        const auto found = dictViews_.find(tag);
        if (found == dictViews_.end() || !found->second.triangle)
            continue;
        const bool wanted = it.value().toBool();
        const bool hidden = found->second.triangle->isHidden();
        if (wanted && hidden) {
            showList << tag;
            QVSVJobLocationList* list = locationList_;
            // A returning row whose library is missing is disabled before it appears.
            if ((tag == 3 && !(list && list->apertureIsAvailable())) || (tag == 4 && !(list && list->iPhotoIsAvailable()))
                || (tag == 7 && !(list && list->iTunesIsAvailable())))
                setAppSupportTag(tag, false);
        }
        if (!wanted && !hidden)
            hideList << tag;
        if (!hidden)
            visible << tag;
    }
    // The map orders its keys as text, which puts "10" before "9"; positionForTag and hideJobs
    // need the numeric order.
    std::sort(showList.begin(), showList.end());
    std::sort(hideList.begin(), hideList.end());
    std::sort(visible.begin(), visible.end());
    if (!hideList.isEmpty() && !(hideJobs(hideList, visible, withAnimation) && waitUntilAnimationIsTerminated()))
        return;
    // The rows are asked for afresh, since hiding has just changed them and the list gathered
    // above is out of date.
    if (!showList.isEmpty())
        (void)showJobs(showList, visibleViews(), withAnimation);
}
