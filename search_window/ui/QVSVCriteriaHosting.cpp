/*
 * Keeps a search window's pane stack, the list of shown panes, the stored preference and the
 * badges in step. buildAdvancedPart comes first: it creates the panes, records their untouched
 * values and then loads the stored criteria. A menu action changes views_, saves it and starts an
 * animation, whose finished handler lays the panes out again and works out badges and the
 * hidden-panes note. Criteria travel to the panes in a posted message that carries the window's
 * panel id and are read back pane by pane. Layout requests are gathered into one queued relayout,
 * which does nothing while an animation runs.
 */
#include "search_window/ui/QVSVCriteriaHosting.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/CriteriaTable.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"
#include "criteria_panes/ui/QVSVCriteriaPaneLoaders.h"
#include "criteria_panes/ui/QVSVCriteriaSuperview.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/QVSVSearchRoad.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDockWidget>
#include <QMainWindow>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSequentialAnimationGroup>

namespace {
// Measured in the icon's own 24-point coordinates, so on the double-scale pixmap the badge covers
// 22 pixels.
constexpr int kBadgeSize = 11;
}  // namespace

// Records each control with its state as a plain variant: an int for buttons and pop-ups, text for
// fields and number boxes. The pointers are guarded, so a control deleted later is simply skipped
// by write. A null pane gives an empty record.
PaneControlValues PaneControlValues::read(const QWidget* pane)
{
    PaneControlValues values;
    if (!pane)
        return values;
    for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
        if (button->isCheckable())
            values.values_.append({button, button->isChecked() ? 1 : 0});
    for (auto* check : pane->findChildren<QCheckBox*>())
        values.values_.append({check, int(check->checkState())});
    // A number box has a line edit of its own as a child. It is left out here because the box is
    // recorded as a whole below, and write has to go through the box to have the text interpreted.
    for (QLineEdit* field : pane->findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(field->parent()))
            values.values_.append({field, field->text()});
    for (QComboBox* popup : pane->findChildren<QComboBox*>())
        values.values_.append({popup, popup->currentIndex()});
    // The displayed text is kept instead of a number, because an emptied box has no number that
    // could stand for it.
    for (QAbstractSpinBox* number : pane->findChildren<QAbstractSpinBox*>())
        values.values_.append({number, number->text()});
    return values;
}

void PaneControlValues::write(QWidget* pane) const
{
    for (const auto& [control, value] : values_) {
        // The record holds bare control pointers, so a control that is gone or does not sit inside
        // this pane must not be touched.
        if (!control || !pane->isAncestorOf(control))
            continue;
        // Blocks only this control's own signals, and only for this round of the loop, so that
        // putting a value back does not look like a user's edit.
        const QSignalBlocker quiet(control);
        if (auto* check = qobject_cast<QCheckBox*>(control.data()))
            check->setCheckState(Qt::CheckState(value.toInt()));
        else if (auto* button = qobject_cast<QAbstractButton*>(control.data()))
            button->setChecked(value.toInt() != 0);
        else if (auto* field = qobject_cast<QLineEdit*>(control.data()))
            field->setText(value.toString());
        else if (auto* popup = qobject_cast<QComboBox*>(control.data()))
            popup->setCurrentIndex(value.toInt());
        else if (auto* number = qobject_cast<QAbstractSpinBox*>(control.data())) {
            // An empty text means the box was blank when read. Setting any number instead would
            // show a value that was not there.
            if (value.toString().isEmpty()) {
                number->clear();
            } else if (QLineEdit* edit = number->findChild<QLineEdit*>()) {
                edit->setText(value.toString());
                // Setting the text of the inner line edit is not enough by itself: interpretText
                // makes the box parse it and take it over as its value.
                number->interpretText();
            }
        }
    }
}

QVSVCriteriaHosting::QVSVCriteriaHosting(QVSVSearchPanelHost& host, QScrollArea* scroll, QWidget* container,
                                         QObject* parent)
    : QObject(parent), host_(host), scroll_(scroll), container_(container)
{
    // The collector gets the same panel id that the panes are bound to in loadCriteriaPanes, and
    // it belongs to this object as its child.
    summary_ = new QVSVSummaryCollector(host.panelId(), this);
    if (scroll_)
        scroll_->setAccessibleName(pl::accessibleText(QStringLiteral("criteria_panes")));
    // Resizes of the container arrive in eventFilter, which queues a new layout of the panes.
    if (container_)
        container_->installEventFilter(this);
}

QVSVCriteriaHosting::~QVSVCriteriaHosting()
{
    pl::NotificationCenter::defaultCenter().removeObservers(this);
}

// Gives null both for a tag outside 0 to 5 and for a pane that is not loaded, so callers can pass
// a tag unchecked as long as they test the result.
QVSVCriteriaPane* QVSVCriteriaHosting::viewForTag(int tag) const
{
    return tag >= 0 && tag < kPaneCount ? panes_[size_t(tag)].data() : nullptr;
}

// The order of the steps matters. The panes must exist before their defaults are read, the
// defaults must be read before stored criteria overwrite them, and the list of views must be ready
// before panes are shown. A second call returns at once.
void QVSVCriteriaHosting::buildAdvancedPart()
{
    if (isBuilt() || !container_)
        return;
    loadCriteriaPanes();
    // What the panes hold before anything fills them is what Reset brings back, also inside the rows
    // that are off (their options are not part of the criteria then).
    paneDefaults_ = criteriaDictionary(false);
    // The dictionary above holds what the panes report as criteria, while this records the raw
    // state of the controls. resetAction needs both.
    for (int tag = 0; tag < kPaneCount; ++tag)
        controlDefaults_[size_t(tag)] = PaneControlValues::read(panes_[size_t(tag)]);
    addViewNameToDictViews();
    displayInitialViews();
    QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariantMap lastCriteria = prefs ? prefs->objectForKey(kLastCriteriaUsedKey).toMap() : QVariantMap();
    setControlsValueFromCriteria(lastCriteria);
}

void QVSVCriteriaHosting::loadCriteriaPanes()
{
    // Leaves 20 points of the container's width free but does not go below 300: a container 800
    // wide gives 780, one 250 wide gives 300.
    const int width = qMax(container_->width() - 20, 300);
    // The window binds its own panes here: a pane never waits for a message that another window could send.
    for (int tag : {1, 0, 3, 2, 4, 5}) {
        QVSVCriteriaPane* pane = loadCriteriaPaneWithTag(tag, width, container_);
        pane->installSummaryNotification(host_.panelId());
        pane->hide();
        // Lets eventFilter see the pane's layout requests, which is how a change of its height
        // reaches relayout.
        pane->installEventFilter(this);
        panes_[size_t(tag)] = pane;
    }
}

// Must run after loadCriteriaPanes, since it asks each pane for its name. The names are set last
// because assigning views_ replaces the whole list.
void QVSVCriteriaHosting::addViewNameToDictViews()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    bool replaced = false;
    views_ = CriteriaViewsList::fromPreference(prefs ? prefs->objectForKey(kCriteriaViewsKey) : QVariant(), &replaced);
    // When the stored value was replaced while being read, the default is written back at once, so
    // the preference is in order for the next reading.
    if (replaced && prefs) {
        prefs->setObject(CriteriaViewsList::defaultPreference(), kCriteriaViewsKey);
        prefs->saveDefaults();
    }
    for (int tag = 0; tag < kPaneCount; ++tag)
        views_.setName(tag, panes_[size_t(tag)]->name());
}

void QVSVCriteriaHosting::displayInitialViews()
{
    for (const QPointer<QVSVCriteriaPane>& pane : panes_)
        pane->hide();
    for (int tag : views_.shownTagsInOrder())
        panes_[size_t(tag)]->show();
    relayout();
}

// Stacks the note and the shown panes from top to bottom. With a note 30 high and panes of 120 and
// 80, the panes start at 30 and 150 and the container needs 230.
void QVSVCriteriaHosting::relayout()
{
    // Cleared before the early return, so that a request arriving during an animation does not
    // block later ones. The layout skipped here is made up for by the animation's finished
    // handler.
    relayoutPending_ = false;
    if (!container_ || isAnimating())
        return;
    int y = 0;
    // A pane is never narrower than its rows need: below that the criteria scroll sideways.
    int least = 0;
    for (int tag : views_.shownTagsInOrder())
        if (QVSVCriteriaPane* pane = panes_[size_t(tag)])
            least = std::max(least, pane->minimumSizeHint().width());
    container_->setMinimumWidth(least);
    // A container 500 wide whose widest pane needs 560 is laid out at 560. The minimum width set
    // above is what makes the scroll area offer the rest.
    const int width = std::max(container_->width(), least);
    // isHidden is asked instead of the opposite of isVisible, because a child of a window not yet
    // on screen is not visible even when it is meant to be shown.
    if (hiddenNote_ && !hiddenNote_->isHidden()) {
        const int height = hiddenNote_->heightForWidth(width);
        hiddenNote_->setGeometry(0, 0, width, height);
        hiddenNote_->raise();
        y += height;
    }
    for (int tag : views_.shownTagsInOrder()) {
        QVSVCriteriaPane* pane = panes_[size_t(tag)];
        if (!pane)
            continue;
        const int height = pane->sizeHint().height();
        pane->setGeometry(0, y, width, height);
        pane->show();
        y += height;
    }
    // This is also where a removed pane finally disappears: its animation only makes it
    // transparent.
    for (int tag = 0; tag < kPaneCount; ++tag)
        if (panes_[size_t(tag)] && !views_.isInstalled(tag))
            panes_[size_t(tag)]->hide();
    container_->setMinimumHeight(y);
    // A scroll area that resizes its widget follows the minimum height by itself. Otherwise the
    // container has to be given its size here.
    if (scroll_ && !scroll_->widgetResizable())
        container_->resize(width, y);
}

// Turns bursts of layout requests and resizes into one relayout, run from the event loop after the
// current event. If that relayout changes the container's size, one more pass is queued, and it
// ends when the size stays the same. The events themselves are passed on.
bool QVSVCriteriaHosting::eventFilter(QObject* watched, QEvent* event)
{
    const bool paneChanged = event->type() == QEvent::LayoutRequest && watched != container_;
    const bool containerResized = event->type() == QEvent::Resize && watched == container_;
    if ((paneChanged || containerResized) && !relayoutPending_) {
        relayoutPending_ = true;
        QMetaObject::invokeMethod(this, &QVSVCriteriaHosting::relayout, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

// All panes write into the same map, shown or not, and a pane that is not loaded is left out.
QVariantMap QVSVCriteriaHosting::criteriaDictionary(bool updateViews)
{
    QVariantMap criteria;
    for (int tag : kCriteriaCollectionOrder)
        if (QVSVCriteriaPane* pane = viewForTag(tag))
            pane->criteriaValue(&criteria, updateViews);
    return criteria;
}

void QVSVCriteriaHosting::setControlsValueFromCriteria(const QVariantMap& criteria)
{
    if (!isBuilt())
        return;
    // Each pane is prepared before the message goes out, because the panes take their new values
    // while it is being posted.
    for (const QPointer<QVSVCriteriaPane>& pane : panes_) {
        pane->setUpdateTerminated(false);
        pane->setInititalizeVars();
    }
    // The panel id goes along as the sender, which tells this window's message from that of
    // another search window.
    pl::NotificationCenter::defaultCenter().post(kSetControlsValueFromDictionaryNotification,
                                                 QVariant::fromValue(host_.panelId()), criteria);
    // The panes answer while the message is posted: every one holds the new values now.
    sendCriteriaValueChangedToAllViews();
    updateCriteriaSummary();
}

// Works in two steps: first the controls get their recorded state back without signals, then the
// dictionary is sent through the normal path, so that panes, badges and summary follow. Before
// buildAdvancedPart the second step returns without doing anything.
void QVSVCriteriaHosting::resetAction()
{
    // Every criterion off, and each row's values as a new window shows them.
    QVariantMap criteria = paneDefaults_;
    const QVariantMap empty = QVSVSearchRoad::emptyCriteria();
    // Inserting replaces an existing key, so where both maps hold a key the empty criteria win.
    // Keys found only in the pane defaults keep their values.
    for (auto it = empty.cbegin(); it != empty.cend(); ++it)
        criteria.insert(it.key(), it.value());
    for (int tag = 0; tag < kPaneCount; ++tag)
        if (panes_[size_t(tag)])
            controlDefaults_[size_t(tag)].write(panes_[size_t(tag)]);
    setControlsValueFromCriteria(criteria);
}

void QVSVCriteriaHosting::updateCriteriaSummary()
{
    if (QVSVCriteriaPane* pane = viewForTag(0))
        pane->updateCriteriaSummary();
}

bool QVSVCriteriaHosting::validateMenuItem(int operation, int tag, bool basicMode, bool strategyShown) const
{
    // The number is checked before the cast, so that canApply is asked only about append, replace
    // or remove.
    if (operation < 1 || operation > 3)
        return false;
    return views_.canApply(CriteriaViewOperation(operation), tag, basicMode, strategyShown);
}

QString QVSVCriteriaHosting::paneName(int tag)
{
    return pl::localizedString(QVSVCPVisibilityToolbarView::paneNameKey(tag));
}

// Can be called again on the same menu: existing items and submenus are reused and only their
// contents are renewed. Items without a tag, or with one outside 0 to 5, stay as they are.
void QVSVCriteriaHosting::fillCriteriaPanesMenu(QMenu* menu, bool basicMode, bool strategyShown)
{
    if (!menu)
        return;
    // The menu's own items (tags 0 to 5) get this window's pane menus; a bare menu gets the six items.
    const bool hasPaneItems = std::any_of(menu->actions().cbegin(), menu->actions().cend(),
                                          [](const QAction* item) { return item->property("tag").isValid(); });
    if (!hasPaneItems) {
        for (int tag = 0; tag < kPaneCount; ++tag)
            menu->addAction(paneName(tag))->setProperty("tag", tag);
    }
    for (QAction* item : menu->actions()) {
        const QVariant tagValue = item->property("tag");
        if (!tagValue.isValid())
            continue;
        const int tag = tagValue.toInt();
        if (tag < 0 || tag >= kPaneCount)
            continue;
        QMenu* paneMenu = item->menu();
        if (!paneMenu) {
            paneMenu = new QMenu(menu);
            item->setMenu(paneMenu);
        }
        const QVSVCriteriaPane* pane = viewForTag(tag);
        item->setText(pane && !pane->name().isEmpty() ? pane->name() : paneName(tag));
        item->setIcon(criteriaImageWithBadge(hasBadge(tag), imageNameFromTag(tag)));
        item->setEnabled(true);
        fillPaneMenu(paneMenu, tag, basicMode, strategyShown);
    }
}

void QVSVCriteriaHosting::fillPaneMenu(QMenu* paneMenu, int tag, bool basicMode, bool strategyShown)
{
    if (!paneMenu)
        return;
    // Clearing deletes the actions this menu owns and their connections with them, so a repeated
    // fill neither doubles the entries nor runs an operation twice.
    paneMenu->clear();
    const QVSVCriteriaPane* pane = viewForTag(tag);
    paneMenu->setTitle(pane && !pane->name().isEmpty() ? pane->name() : paneName(tag));
    const auto add = [&](const QString& key, int operation) {
        QAction* action = paneMenu->addAction(pl::localizedString(key));
        action->setData(QString::number(tag));
        // Here "tag" holds the operation, 1 to 3, while on the items of the outer menu it holds
        // the pane. The pane's tag is kept in the action's data, as text.
        action->setProperty("tag", operation);
        action->setEnabled(validateMenuItem(operation, tag, basicMode, strategyShown));
        connect(action, &QAction::triggered, this, [this, operation, tag] { criteriaMenuViewAction(operation, tag); });
    };
    add(kAppendViewKey, 1);
    add(kReplaceViewKey, 2);
    paneMenu->addSeparator();
    add(kRemoveViewKey, 3);
}

// Shift is read when the animation is built, so pressing or releasing it later does not change the
// speed. A duration of 0 makes startAnimation finish at once.
int QVSVCriteriaHosting::animationDuration() const
{
    if (!animated_)
        return 0;
    return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? kSlowAnimationMs : kDefaultAnimationMs;
}

// The pane owns the effect, and setting a new one deletes the effect it had. The animation has no
// parent until the caller adds it to a group, which then owns it.
QAbstractAnimation* QVSVCriteriaHosting::fade(QWidget* pane, bool in, int duration)
{
    auto* effect = new QGraphicsOpacityEffect(pane);
    // The starting opacity is set right away, so that a pane shown just before its fade-in starts
    // does not flash up at full strength.
    effect->setOpacity(in ? 0.0 : 1.0);
    pane->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(duration);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    return animation;
}

// views_ is changed first, and if it refuses the operation nothing is saved or animated. Otherwise
// the new list is stored before the animation starts, so the preference does not depend on how the
// animation ends.
void QVSVCriteriaHosting::criteriaMenuViewAction(int operation, int tag)
{
    if (!isBuilt() || tag < 0 || tag >= kPaneCount)
        return;
    // The previous animation must reach its end first. Its handler hides panes, drops effects and
    // sets positions, all of which the code below reads or replaces.
    finishAnimations();
    QVSVCriteriaPane* pane = panes_[size_t(tag)];
    const int duration = animationDuration();
    auto* group = new QParallelAnimationGroup(this);
    bool replace = false;
    switch (CriteriaViewOperation(operation)) {
    case CriteriaViewOperation::Remove: {
        if (!views_.remove(tag))
            return;
        // The pane fades out while the panes below it move up by its height.
        group->addAnimation(fade(pane, false, duration));
        // If the removed pane is 100 high, a pane at 250 moves to 150. Panes above it stay where
        // they are.
        const int height = pane->height();
        for (const QPointer<QVSVCriteriaPane>& other : panes_) {
            if (other == pane || !other->isVisible() || other->y() <= pane->y())
                continue;
            // No start value is set, so the movement begins at the position the pane has when the
            // animation starts.
            auto* move = new QPropertyAnimation(other, "pos");
            move->setDuration(duration);
            move->setEndValue(other->pos() - QPoint(0, height));
            group->addAnimation(move);
        }
        break;
    }
    case CriteriaViewOperation::Replace: {
        // Taken before replace changes the list, since these are the panes that have to fade out.
        QList<int> outgoing = views_.shownTagsInOrder();
        if (!views_.replace(tag))
            return;
        replace = true;
        auto* fadeOut = new QParallelAnimationGroup;
        for (int shown : outgoing)
            fadeOut->addAnimation(fade(panes_[size_t(shown)], false, duration));
        // The two fades run one after the other, so a replacement takes twice the set duration:
        // 1000 ms normally and 20 seconds with Shift held.
        auto* sequence = new QSequentialAnimationGroup;
        sequence->addAnimation(fadeOut);
        // The new pane comes in only after the old ones have gone.
        QAbstractAnimation* fadeIn = fade(pane, true, duration);
        sequence->addAnimation(fadeIn);
        // Runs between the two fades. The old panes are hidden before the new one is placed at the
        // top and shown, so the two do not overlap.
        connect(fadeOut, &QAbstractAnimation::finished, this, [this, outgoing, pane] {
            for (int shown : outgoing)
                panes_[size_t(shown)]->hide();
            pane->setGeometry(0, 0, container_->width(), pane->sizeHint().height());
            pane->show();
            pane->raise();
        });
        group->addAnimation(sequence);
        break;
    }
    case CriteriaViewOperation::Append: {
        if (!views_.append(tag))
            return;
        int bottom = 0;
        // The list already contains the new pane, so it is skipped. With shown panes of 120 and
        // 80, the new one is placed at 200.
        for (int shown : views_.shownTagsInOrder())
            if (shown != tag)
                bottom += panes_[size_t(shown)]->height();
        pane->setGeometry(0, bottom, container_->width(), pane->sizeHint().height());
        // The container has to grow before the fade, or the scroll area could not reach the new
        // pane while it appears.
        container_->setMinimumHeight(bottom + pane->height());
        pane->show();
        group->addAnimation(fade(pane, true, duration));
        break;
    }
    default: delete group; return;
    }
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(views_.toPreference(), kCriteriaViewsKey);
        prefs->saveDefaults();
    }
    emit criteriaViewsChanged();
    startAnimation(group, tag, replace);
}

void QVSVCriteriaHosting::startAnimation(QAbstractAnimation* animation, int tagChanged, bool replace)
{
    animation_ = animation;
    // Runs once the end state is reached, whether the animation ran through or was cut short by
    // finishAnimations. Deletion is only scheduled, because the animation is still in the middle
    // of emitting its signal.
    connect(animation, &QAbstractAnimation::finished, this, [this, tagChanged, replace, animation] {
        animation->deleteLater();
        animation_ = nullptr;
        // Removing the effects brings the panes back to normal painting. Without it a removed pane
        // would stay transparent when it is next laid out.
        for (const QPointer<QVSVCriteriaPane>& pane : panes_)
            if (pane)
                pane->setGraphicsEffect(nullptr);
        relayout();
        // A replacement can change which panes are hidden for several tags, so all are worked out
        // again. Append and remove affect only the one pane.
        if (replace)
            sendCriteriaValueChangedToAllViews();
        else
            criteriaValueForViewChanged(tagChanged);
    });
    animation->start();
    // An animation without length may already have ended inside start. Reading its duration is
    // still valid then, because the handler deletes it later, and finishAnimations does nothing if
    // it is no longer running.
    if (animation->duration() == 0)
        finishAnimations();
}

bool QVSVCriteriaHosting::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void QVSVCriteriaHosting::finishAnimations()
{
    if (animation_ && animation_->state() == QAbstractAnimation::Running) {
        // Run every part to its end so that each finished handler runs once.
        QAbstractAnimation* running = animation_;
        running->setCurrentTime(running->totalDuration());
        if (running->state() != QAbstractAnimation::Stopped)
            running->stop();
    }
}

void QVSVCriteriaHosting::sendCriteriaValueChangedToAllViews()
{
    for (int tag : kCriteriaCollectionOrder)
        criteriaValueForViewChanged(tag);
}

// Reads one pane, passes its criteria on to the listeners and then updates badge and note. The
// hidden-search flag must be set before addBadgetIcon is called, because that call rebuilds the
// note from the flags.
void QVSVCriteriaHosting::criteriaValueForViewChanged(int tag)
{
    QVSVCriteriaPane* pane = viewForTag(tag);
    if (!pane)
        return;
    const QVariantMap criteria = pane->criteriaValue(nullptr, false);
    pl::NotificationCenter::defaultCenter().post(kCriteriaValueForViewChangedNotification,
                                                 QVariant::fromValue(host_.panelId()),
                                                 {{QStringLiteral("criteria"), criteria}, {QStringLiteral("tag"), tag}});
    // Content compares bytes even where it does not count as a criterion of its own.
    searchesWhileHidden_[size_t(tag)] = !views_.isInstalled(tag)
        && (criteriaIsValid(criteria) || criteria.value(QStringLiteral("isContent")).toBool());
    addBadgetIcon(criteriaIsValid(criteria), tag);
}

void QVSVCriteriaHosting::addBadgetIcon(bool badge, int tag)
{
    if (tag < 0 || tag >= kPaneCount)
        return;
    // Only a hidden pane is marked: a shown pane's criteria are in sight.
    const bool shown = views_.isInstalled(tag);
    // A valid criterion in a shown pane gives no badge. The same criterion gives one as soon as
    // the pane is hidden and this runs again.
    badges_[size_t(tag)] = badge && !shown;
    emit paneIconChanged(tag, criteriaImageWithBadge(badges_[size_t(tag)], imageNameFromTag(tag)));
    updateHiddenCriteriaNote();
}

void QVSVCriteriaHosting::updateHiddenCriteriaNote()
{
    // Every search takes the criteria of the hidden panes too: a badge on an icon is easily missed, so
    // the window says it where the criteria are read.
    QStringList names;
    for (int tag = 0; tag < kPaneCount; ++tag) {
        // The list of views is asked again because the flags are renewed one tag at a time. After
        // a replacement, a flag not yet renewed could still name a pane that is now shown.
        if (!searchesWhileHidden_[size_t(tag)] || views_.isInstalled(tag))
            continue;
        const QVSVCriteriaPane* pane = viewForTag(tag);
        names.append(pane && !pane->name().isEmpty() ? pane->name() : paneName(tag));
    }
    if (!container_)
        return;
    // The label is made the first time there is something to say. After that it is kept and only
    // hidden or shown.
    if (!hiddenNote_) {
        if (names.isEmpty())
            return;
        hiddenNote_ = new QLabel(container_);
        hiddenNote_->setObjectName(QStringLiteral("hiddenCriteriaNote"));
        hiddenNote_->setWordWrap(true);
        hiddenNote_->setTextFormat(Qt::PlainText);
        hiddenNote_->setContentsMargins(12, 6, 12, 6);
        QPalette palette = hiddenNote_->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x20));
        hiddenNote_->setPalette(palette);
    }
    // The joined names carry only the quotation marks between them: Photo and Music become Photo”,
    // “Music.
    const QString text = names.isEmpty() ? QString()
        : FillPlaceholders(pl::localizedString(QStringLiteral("Hidden_Panes_Search")),
                           {names.join(QStringLiteral("”, “"))});
    hiddenNote_->setText(text);
    hiddenNote_->setAccessibleName(text);
    hiddenNote_->setVisible(!names.isEmpty());
    // The note takes up room above the panes, so they must move whenever it appears, goes or wraps
    // differently. During an animation this call does nothing, and the finished handler lays out
    // instead.
    relayout();
}

QIcon QVSVCriteriaHosting::criteriaImageWithBadge(bool badge, const QString& imageName)
{
    const QIcon icon(QStringLiteral(":/images/") + imageName + QStringLiteral(".svg"));
    if (!badge)
        return icon;
    QIcon composed;
    // One pixmap of 24 pixels and one of 48, so that the icon stays sharp on displays with double
    // resolution.
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(24, 24) * scale);
        // Set before painting, so that both rounds can use the same 24-point coordinates.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, so it must be cleared before the icon is drawn on
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(0, 0, 24, 24));
        const QIcon badgeIcon(QStringLiteral(":/images/HiddenAlertBadge.svg"));
        // The badge sits in the upper part of the icon, 5 points from its left edge.
        badgeIcon.paint(&painter, QRect(5, 0, kBadgeSize, kBadgeSize));
        // The painter has to let go of the pixmap before it is copied into the icon.
        painter.end();
        composed.addPixmap(pixmap);
    }
    return composed;
}
