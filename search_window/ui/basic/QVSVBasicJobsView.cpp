#include "search_window/ui/basic/QVSVBasicJobsView.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/views/ConnectToggled.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/accessibletext.h"
#include "search_window/QVSVJobLocationList.h"
#include "search_window/ui/basic/QVInfoFieldView.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QGridLayout>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

using namespace basic_jobs;

namespace {

constexpr char kTagProperty[] = "tag";

// The collections' triangles: one opening closes others, and a collection that leaves closes its own.
const ToggleFlag& trianglesFlag()
{
    static const ToggleFlag flag = MakeToggleFlag();
    return flag;
}
constexpr int kIconSize = 32;
constexpr float kEmptyListPosition = 69;
constexpr float kAfterLastPosition = 13;
constexpr float kBelowBottomLine = -13;
constexpr float kRowGap = 5;
constexpr int kMenuFontSize = 11;
constexpr int kMenuImageSize = 16;

int tagOf(const QObject* object) { return object ? object->property(kTagProperty).toInt() : 0; }

// Runs the main loop until done answers true.
void spinUntil(const std::function<bool()>& done)
{
    if (done())
        return;
    const NestedWaitScope scope;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

int stepDuration(bool slow) { return slow ? NSView_extension::kSlowAnimationDuration : NSView_extension::kDefaultAnimationDuration; }

QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QVariantMap defaultVisibleBasicViews()
{
    QVariantMap views;
    for (const JobCollection& collection : collections())
        views.insert(QString::number(collection.tag), true);
    return views;
}

// Translates the window file's texts, which are keys of the main strings table.
void localizeTexts(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->setText(pl::localizedString(label->text()));
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            button->setText(pl::localizedString(button->text()));
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty())
            widget->setToolTip(pl::localizedString(widget->toolTip()));
}

// An opacity effect for a fade; a title's shadow is given back when the fade ends.
QGraphicsOpacityEffect* fadeEffectOf(QWidget* view, qreal startOpacity)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(startOpacity);
    view->setGraphicsEffect(effect);
    return effect;
}

}  // namespace

QVSVBasicJobsView::QVSVBasicJobsView(QWidget* parent)
    : QVSVBasicSuperview(parent), clock_([] { return QDateTime::currentDateTime(); })
{
}

QVSVBasicJobsView::~QVSVBasicJobsView()
{
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    if (oneShotTimer_)
        oneShotTimer_->stop();
}

void QVSVBasicJobsView::setOutlets(QLabel* choiceInfoFld, QToolButton* hideJobPopup, QToolButton* showJobPopup)
{
    choiceInfoFld_ = choiceInfoFld;
    hideJobPopup_ = hideJobPopup;
    showJobPopup_ = showJobPopup;
}

void QVSVBasicJobsView::awakeFromNib()
{
    localizeTexts(this);
    if (choiceInfoFld_)
        choiceInfoFld_->setText(QString());
    const ResourceBundle& bundle = ResourceBundle::mainBundle();

    // The collection table, the matrices in collection order and the option checks.
    QList<QLabel*> titles;
    for (const JobCollection& collection : collections()) {
        CollectionViews views;
        views.triangle = findChild<QAbstractButton*>(collection.prefix + QStringLiteral("DisclosureBtn"));
        views.check = findChild<QLabel*>(collection.prefix + QStringLiteral("Image"));
        views.box = findChild<QVSVBasicJobChoiceView*>(collection.prefix + QStringLiteral("JobBox"));
        views.field1 = findChild<QLabel*>(collection.prefix + QStringLiteral("TitleFld"));
        if (!views.triangle || !views.check || !views.box || !views.field1)
            continue;
        views.check->setPixmap(bundle.image(QStringLiteral("BasicCollection_") + collection.prefix).pixmap(kIconSize, kIconSize));
        titles << views.field1;
        const QStringList matrixNames = collection.tag == kMiscCollectionTag
                                            ? QStringList{QStringLiteral("miscMtx")}
                                            : QStringList{collection.prefix + QStringLiteral("DupMtx"),
                                                          collection.prefix + QStringLiteral("SimMtx")};
        for (const QString& name : matrixNames) {
            if (auto* matrix = views.box->findChild<QVSVJobMatrix*>(name)) {
                matrix->awakeFromNib();
                matrixes_ << matrix;
                connect(matrix, &QVSVJobMatrix::action, this, &QVSVBasicJobsView::matrixesAction);
            }
        }
        views.triangle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        ConnectToggled(views.triangle, this, [this, t = views.triangle](bool) { disclosureAction(t); }, trianglesFlag());
        views.triangle->setAccessibleName(views.field1->text());
        views.triangle->setAccessibleDescription(pl::accessibleText(QStringLiteral("collection_triangle_description")));
        connect(views.triangle, &QAbstractButton::toggled, this, [this, t = views.triangle] { updateDisclosureImage(t); });
        updateDisclosureImage(views.triangle);
        // The box's info button stands in its top right corner.
        auto* info = new QToolButton(views.box);
        info->setProperty(kTagProperty, collection.tag);
        info->setAutoRaise(true);
        info->setIcon(bundle.image(QStringLiteral("BasicInfo")));
        info->setToolTip(pl::localizedString(QStringLiteral("BasicTipButton")));
        info->setAccessibleName(FillPlaceholders(pl::accessibleText(QStringLiteral("collection_tip")), {views.field1->text()}));
        info->setObjectName(collection.prefix + QStringLiteral("InfoBtn"));
        infoButtons_[collection.tag] = info;
        connect(info, &QAbstractButton::clicked, this, [this, info] { infoAction(info); });
        dictViews_[collection.tag] = views;
    }
    if (auto* jobsInfo = findChild<QAbstractButton*>(QStringLiteral("basicInfoBtn"), Qt::FindDirectChildrenOnly)) {
        jobsInfo->setIcon(bundle.image(QStringLiteral("BasicInfo")));
        jobsInfo->setAccessibleName(pl::accessibleText(QStringLiteral("basic_tip")));
        infoButtons_[kJobsViewInfoTag] = jobsInfo;
        SetViewFrame(jobsInfo, QRect(width() - 30, height() - 32, 20, 20));
        SetAutoresizingMask(jobsInfo, kViewMinXMargin | kViewMinYMargin);
        connect(jobsInfo, &QAbstractButton::clicked, this, [this, jobsInfo] { infoAction(jobsInfo); });
    }
    iPhotoOptionCheck_ = findChild<QCheckBox*>(QStringLiteral("iPhotoOptionCheck"));
    iTunesOptionCheck_ = findChild<QCheckBox*>(QStringLiteral("iTunesOptionCheck"));
    // The program keeps each option's tag before it sets the box: a box that agrees with it is no news.
    for (QCheckBox* check : {iPhotoOptionCheck_.data(), iTunesOptionCheck_.data()})
        if (check)
            connect(check, &QAbstractButton::toggled, this, [this, check](bool on) {
                const int tag = tagOf(check);
                if ((on ? tag : 0) != (tag == kITunesOptionTag ? deadSongsTag_ : deadImagesTag_))
                    checksAction(check);
            });

    // Styling, then the boxes' final sizes.
    QList<QWidget*> subviews;
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            subviews << widget;
    setTextColorToFields(subviews);
    setAttributedStringToTitleFields(titles, Qt::AlignLeft);
    for (auto& [tag, views] : dictViews_) {
        views.box->awakeFromNib();
        layOutBox(views.box);
    }

    deselectAllMatrixes();
    hideAllJobs();
    showJobIsAnimating_ = hideJobIsAnimating_ = false;

    for (QToolButton* popup : {hideJobPopup_.data(), showJobPopup_.data()}) {
        if (!popup)
            continue;
        popup->setText(pl::localizedString(popup->text()));
        popup->setToolTip(pl::localizedString(popup->toolTip()));
    }
    if (hideJobPopup_) {
        hideJobPopup_->setMenu(new QMenu(hideJobPopup_));
        connect(hideJobPopup_->menu(), &QMenu::aboutToShow, this, &QVSVBasicJobsView::hidePopupWasTouched);
    }
    if (showJobPopup_) {
        showJobPopup_->setMenu(new QMenu(showJobPopup_));
        connect(showJobPopup_->menu(), &QMenu::aboutToShow, this, &QVSVBasicJobsView::showPopupWasTouched);
    }
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    const QString application = pl::bundleIdentifier();
    auto showHide = [this](const pl::Notification& n) { showHideBasicJobNotification(n); };
    center.addObserver(&observerContext_, kShowBasicJobNotification, application, showHide);
    center.addObserver(&observerContext_, kHideBasicJobNotification, application, showHide);
    center.addObserver(&observerContext_, kAppSupportChangedAvailabilityNotification, QVariant(),
                       [this](const pl::Notification& n) { appSupportChangedAvailability(n); });
    showJobsUnavailableIfNeeded();
}

void QVSVBasicJobsView::layOutBox(QVSVBasicJobChoiceView* box)
{
    box->arrangeSections(width());
    const int tag = tagOf(box);
    if (QAbstractButton* info = infoButtonWithTag(tag)) {
        info->resize(20, 20);
        SetViewFrame(info, QRect(box->width() - 30, box->height() - 26, 20, 20));
        SetAutoresizingMask(info, kViewMinXMargin | kViewMinYMargin);
    }
    SetAutoresizingMask(box, kViewWidthSizable | kViewMinYMargin);
}

void QVSVBasicJobsView::relayOutClosedBoxes()
{
    for (auto& [tag, views] : dictViews_) {
        QVSVBasicJobChoiceView* box = views.box;
        if (!box || !box->isHidden() || box->arrangedWidth() == width())
            continue;
        layOutBox(box);
        if (views.check && !views.triangle->isHidden()) {
            const QRect icon = ViewFrame(views.check);
            SetViewFrame(box, QRect(0, icon.y() - box->height(), width(), box->height()));
        }
    }
}

void QVSVBasicJobsView::resizeEvent(QResizeEvent* event)
{
    QVSVBasicSuperview::resizeEvent(event);
    // The closed boxes follow the view's width; an open box keeps its layout until it closes.
    if (!dictViews_.empty() && !showJobIsAnimating_ && !hideJobIsAnimating_ && !viewIsAnimating())
        relayOutClosedBoxes();
}

void QVSVBasicJobsView::updateDisclosureImage(QAbstractButton* triangle)
{
    if (!triangle)
        return;
    const ResourceBundle& bundle = ResourceBundle::mainBundle();
    triangle->setIcon(bundle.image(triangle->isChecked() ? QStringLiteral("DisclosureSouth_white")
                                                          : QStringLiteral("DisclosureEast_white")));
}

bool QVSVBasicJobsView::optionKeyHeld() const
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

bool QVSVBasicJobsView::shiftKeyHeld() const
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

void QVSVBasicJobsView::showJobsUnavailableIfNeeded()
{
    QString error;
    if (!jobsFile_.load(&error).isEmpty())
        return;
    const QString message = pl::localizedString(kNoBasicJobsKey);
    qWarning("basic-mode jobs: %s", qPrintable(error));
    if (choiceInfoFld_)
        choiceInfoFld_->setText(message);
    emit jobsUnavailable(message);
}

// ---- choice -------------------------------------------------------------------------------------------

std::optional<QVariantMap> QVSVBasicJobsView::selectedJobWithTag(int tag) const { return jobsFile_.entryWithTag(tag); }

void QVSVBasicJobsView::matrixesAction(QVSVJobMatrix* matrix)
{
    if (!matrix)
        return;
    const int tag = matrix->selectedTag();
    const std::optional<QVariantMap> entry = selectedJobWithTag(tag);
    if (!entry) {
        // The click chooses nothing: the matrix shows again what it showed before.
        matrix->deselectAllCells();
        if (selectedJobTag_ != 0)
            matrix->selectCellWithTag(selectedJobTag_);
        showJobsUnavailableIfNeeded();
        return;
    }
    selectedJobTag_ = tag;
    deselectAllRadioButOneWithTag(tag);
    setInfoChoiceWithSelectedMatrix(matrix);
    if (!optionKeyHeld())
        handToLocationList(*entry);
}

void QVSVBasicJobsView::handToLocationList(const QVariantMap& entry)
{
    if (!locationList_)
        return;
    locationList_->setListToScan({{kListToScanKey, entry.value(kLocationsKey).toList()}}, true);
    locationList_->setExcludedApps(entry.value(kExcludedAppsKey).toList());
}

void QVSVBasicJobsView::checksAction(QAbstractButton* check)
{
    if (!check)
        return;
    const int tag = tagOf(check);
    const bool on = check->isChecked();
    if (tag == kITunesOptionTag) {
        deadSongsTag_ = on ? kITunesOptionTag : 0;
        if (on)
            setiPhotoOption(false);
    } else if (tag == kIPhotoOptionTag) {
        deadImagesTag_ = on ? kIPhotoOptionTag : 0;
        if (on)
            setiTunesOption(false);
    }
    if (selectedJobTag_ != 0)
        return;
    if (!on) {
        clearInfoLine();
        return;
    }
    const std::optional<QVariantMap> entry = selectedJobWithTag(tag);
    setInfoChoiceWithSelectedMatrix(check);
    if (entry)
        handToLocationList(*entry);
    else
        showJobsUnavailableIfNeeded();
}

std::optional<QVariantMap> QVSVBasicJobsView::criteriaWithTag(int tag)
{
    const OptionState state{tag, deadImagesTag_, deadSongsTag_};
    const ChosenCriteria chosen = basic_jobs::criteriaWithTag(state, jobsFile_, clock_());
    if (chosen.turnIPhotoOptionOff)
        setiPhotoOption(false);
    if (chosen.turnITunesOptionOff)
        setiTunesOption(false);
    return chosen.criteria;
}

void QVSVBasicJobsView::setiPhotoOption(bool on)
{
    deadImagesTag_ = on ? kIPhotoOptionTag : 0;
    if (iPhotoOptionCheck_)
        iPhotoOptionCheck_->setChecked(on);
    if (!on && selectedJobTag_ == 0)
        clearInfoLine();
}

void QVSVBasicJobsView::setiTunesOption(bool on)
{
    deadSongsTag_ = on ? kITunesOptionTag : 0;
    if (iTunesOptionCheck_)
        iTunesOptionCheck_->setChecked(on);
    if (!on && selectedJobTag_ == 0)
        clearInfoLine();
}

void QVSVBasicJobsView::clearInfoLine()
{
    if (choiceInfoFld_)
        choiceInfoFld_->setText(QString());
}

void QVSVBasicJobsView::deselectAllMatrixes()
{
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_))
        matrix->deselectAllCells();
    selectedJobTag_ = 0;
    deadImagesTag_ = deadSongsTag_ = 0;
    if (iPhotoOptionCheck_)
        iPhotoOptionCheck_->setChecked(false);
    if (iTunesOptionCheck_)
        iTunesOptionCheck_->setChecked(false);
}

void QVSVBasicJobsView::deselectAllRadioButOneWithTag(int tag)
{
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
        matrix->deselectAllCells();
        matrix->selectCellWithTag(tag);
    }
}

QVSVJobMatrix* QVSVBasicJobsView::matrixWithTagIfAnySelected(int collectionTag) const
{
    for (QVSVJobMatrix* matrix : matrixes_)
        if (matrix->tag() == collectionTag && matrix->selectedCell())
            return matrix;
    return nullptr;
}

QAbstractButton* QVSVBasicJobsView::optionCheckWithTagIfAnySelected(int collectionTag) const
{
    QCheckBox* check = collectionTag == 7 ? iTunesOptionCheck_.data() : collectionTag == 4 ? iPhotoOptionCheck_.data() : nullptr;
    return check && check->isChecked() ? check : nullptr;
}

void QVSVBasicJobsView::setInfoChoiceWithSelectedMatrix(QWidget* sender)
{
    if (!choiceInfoFld_)
        return;
    if (!sender) {
        clearInfoLine();
        return;
    }
    const auto found = dictViews_.find(tagOf(sender));
    const QString title = found != dictViews_.end() && found->second.field1 ? found->second.field1->text() : QString();
    QString job, part;
    if (auto* matrix = qobject_cast<QVSVJobMatrix*>(sender)) {
        job = matrix->selectedCell() ? matrix->selectedCell()->text() : QString();
        part = subTitleJob(matrix);
    } else if (auto* check = qobject_cast<QAbstractButton*>(sender)) {
        job = check->text();
    }
    choiceInfoFld_->setText(infoChoiceLine(title, part, job, choiceInfoFld_->text()));
}

QString QVSVBasicJobsView::subTitleJob(const QVSVJobMatrix* matrix) const
{
    if (!matrix)
        return {};
    const auto found = dictViews_.find(matrix->tag());
    if (found == dictViews_.end() || !found->second.box)
        return {};
    const QVSVBasicJobChoiceView* box = found->second.box;
    switch (partOfJob(matrix->selectedTag())) {
    case JobPart::Duplicate: return box->dupTitleFld ? box->dupTitleFld->text() : QString();
    case JobPart::Similar: return box->simTitleFld ? box->simTitleFld->text() : QString();
    case JobPart::None: break;
    }
    return {};
}

// ---- libraries and visible collections ---------------------------------------------------------------

void QVSVBasicJobsView::appSupportChangedAvailability(const pl::Notification& notification)
{
    const bool available = notification.userInfo.value(kIsAvailableKey).toBool();
    QVSVJobLocationList* list = locationList_;
    setAppSupportTag(3, available && list && list->apertureIsAvailable());
    setAppSupportTag(4, available && list && list->iPhotoIsAvailable());
    setAppSupportTag(7, available && list && list->iTunesIsAvailable());
    const bool mail = available && list && list->mailIsAvailable();
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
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
    if (show) {
        // Say why: no library at all, or one that the list of places does not offer.
        const QString key = (libraryFoundUnderHome(collectionTag) ? kLibraryNotListedKey : kNoLibraryKey)
                            + QString::number(collectionTag);
        const QString text = pl::localizedString(key);
        if (note->text() != text) {
            note->setText(text);
            box->forgetArrangement();
        }
    }
    if (note->isHidden() == show) {
        note->setVisible(show);
        box->forgetArrangement();
    }
    if (box->isHidden())
        relayOutClosedBoxes();
}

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
    if (withAnimation && showJobIsAnimating_)
        waitUntilAnimationIsTerminated();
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
            if ((tag == 3 && !(list && list->apertureIsAvailable())) || (tag == 4 && !(list && list->iPhotoIsAvailable()))
                || (tag == 7 && !(list && list->iTunesIsAvailable())))
                setAppSupportTag(tag, false);
        }
        if (!wanted && !hidden)
            hideList << tag;
        if (!hidden)
            visible << tag;
    }
    std::sort(showList.begin(), showList.end());
    std::sort(hideList.begin(), hideList.end());
    std::sort(visible.begin(), visible.end());
    if (!hideList.isEmpty()) {
        hideJobs(hideList, visible, withAnimation);
        waitUntilAnimationIsTerminated();
    }
    if (!showList.isEmpty())
        showJobs(showList, visibleViews(), withAnimation);
}

// ---- rows ---------------------------------------------------------------------------------------------

QList<QWidget*> QVSVBasicJobsView::rowControls(const CollectionViews& views) const
{
    return {views.triangle, views.check, views.field1};
}

void QVSVBasicJobsView::hideAllJobs()
{
    for (auto& [tag, views] : dictViews_) {
        for (QWidget* view : rowControls(views))
            if (view) {
                view->hide();
                SetAutoresizingMask(view, kViewMinYMargin);
            }
        if (views.box)
            views.box->hide();
    }
}

float QVSVBasicJobsView::positionForTag(int tag, const QList<int>& visible) const
{
    if (visible.isEmpty())
        return kEmptyListPosition;
    for (const int other : visible) {
        if (other <= tag)
            continue;
        const QRect icon = ViewFrame(dictViews_.at(other).check);
        return float(icon.y()) - float(icon.height()) / 2 - kRowGap;
    }
    return kAfterLastPosition;
}

void QVSVBasicJobsView::moveControls(const CollectionViews& views, float line, bool showJobsView)
{
    for (QWidget* view : rowControls(views)) {
        if (!view)
            continue;
        const QRect frame = ViewFrame(view);
        SetViewFrame(view, QRect(frame.x(), static_cast<int>(std::lround(line - frame.height() / 2.0f)), frame.width(),
                                 frame.height()));
    }
    if (showJobsView && views.box && views.check) {
        QVSVBasicJobChoiceView* box = views.box;
        const QRect icon = ViewFrame(views.check);
        makeHiddenAndAppendView(box, float(icon.y()), float(width()));
        SetViewFrame(box, QRect(0, icon.y() - box->height(), width(), box->height()));
    }
}

void QVSVBasicJobsView::showControls(const CollectionViews& views)
{
    for (QWidget* view : rowControls(views))
        if (view)
            view->show();
}

QList<QWidget*> QVSVBasicJobsView::moveLocationViewDown(float line, int exceptTag) const
{
    QList<QWidget*> targets;
    for (const int tag : visibleViews()) {
        if (tag == exceptTag)
            continue;
        const CollectionViews& views = dictViews_.at(tag);
        if (ViewFrame(views.check).y() >= line)
            continue;
        targets << views.check << views.field1 << views.triangle << views.box;
    }
    return targets;
}

void QVSVBasicJobsView::setJobsHeight(int height)
{
    if (QWidget* superview = parentWidget(); superview && !isWindow()) {
        superview->resize(superview->width(), height);
        setFrame(QRect(0, 0, superview->width(), height));
    } else {
        setFrame(QRect(frame().x(), frame().y(), width(), height));
    }
}

void QVSVBasicJobsView::saveMasks(const QList<QWidget*>& views, unsigned mask)
{
    for (QWidget* view : views) {
        if (!view)
            continue;
        const bool saved = std::any_of(originalResizingMasks_.cbegin(), originalResizingMasks_.cend(),
                                       [view](const SavedMask& entry) { return entry.control == view; });
        if (!saved)
            originalResizingMasks_.append({view, AutoresizingMaskOf(view)});
        SetAutoresizingMask(view, mask);
    }
}

void QVSVBasicJobsView::restoreMasks()
{
    for (const SavedMask& saved : std::as_const(originalResizingMasks_))
        if (saved.control)
            SetAutoresizingMask(saved.control, saved.mask);
    originalResizingMasks_.clear();
}

void QVSVBasicJobsView::showJobs(const QList<int>& tags, const QList<int>& visible, bool withAnimation)
{
    if (showJobIsAnimating_)
        waitUntilAnimationIsTerminated();
    if (!withAnimation) {
        const int height = this->height();
        int i = 0;
        for (const int tag : tags) {
            const auto found = dictViews_.find(tag);
            if (found == dictViews_.end())
                continue;
            ++i;
            const float p = positionForTag(tag, visible);
            const float line = p == kAfterLastPosition ? kBelowBottomLine : p + float(kRowHeight * i);
            const int newHeight = height + kRowHeight * i;
            setJobsHeight(newHeight);
            moveControls(found->second, line - float(newHeight), true);
            showControls(found->second);
        }
        return;
    }
    // Several rows are shown one after another, so that each lands where showing it alone puts it.
    for (const int tag : tags) {
        showOneJob(tag, visibleViews());
        waitUntilAnimationIsTerminated();
    }
}

void QVSVBasicJobsView::showOneJob(int tag, const QList<int>& visible)
{
    const auto found = dictViews_.find(tag);
    if (found == dictViews_.end())
        return;
    const CollectionViews& views = found->second;
    const int height = this->height();
    const float p = positionForTag(tag, visible);
    const float line = p == kAfterLastPosition ? kBelowBottomLine : p + float(kRowHeight);
    moveControls(views, line, true);
    const QList<QWidget*> targets = moveLocationViewDown(line, tag);

    shiftKeyDown_ = shiftKeyHeld();
    const int duration = stepDuration(shiftKeyDown_);
    saveMasks(targets, kViewMaxYMargin);
    showJobIsAnimating_ = true;

    auto* resize = new QVariantAnimation();
    resize->setStartValue(height);
    resize->setEndValue(height + kRowHeight);
    resize->setDuration(duration);
    resize->setEasingCurve(easeInEaseOut());
    connect(resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setJobsHeight(value.toInt()); });

    auto* fades = new QParallelAnimationGroup();
    for (QWidget* view : rowControls(views)) {
        if (!view)
            continue;
        auto* fade = new QPropertyAnimation(fadeEffectOf(view, 0.0), "opacity", fades);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(duration);
    }
    auto* step = new QSequentialAnimationGroup(this);
    step->addAnimation(resize);
    connect(resize, &QAbstractAnimation::finished, this, [this, views] { showControls(views); });
    step->addAnimation(fades);
    stepAnimation_ = step;
    connect(step, &QAbstractAnimation::finished, this, [this, step, views] {
        for (QWidget* view : rowControls(views))
            if (view)
                view->setGraphicsEffect(nullptr);
        if (views.field1)
            setAttributedStringToTitleFields({views.field1}, Qt::AlignLeft);
        step->deleteLater();
        showHideJobsDidEnd(true);
    });
    step->start();
}

void QVSVBasicJobsView::hideJobs(const QList<int>& tags, const QList<int>& visible, bool)
{
    if (hideJobIsAnimating_)
        waitUntilAnimationIsTerminated();
    // One row always stays; several rows leave one after another.
    int taken = 0;
    for (const int tag : visible) {
        if (visible.size() - taken == 1)
            break;
        if (!tags.contains(tag))
            continue;
        hideOneJob(tag, visibleViews());
        waitUntilAnimationIsTerminated();
        ++taken;
    }
}

void QVSVBasicJobsView::hideOneJob(int tag, const QList<int>& visible)
{
    const auto found = dictViews_.find(tag);
    if (found == dictViews_.end() || visible.size() < 2)
        return;
    const CollectionViews& views = found->second;
    hideJobIsAnimating_ = true;
    indexesToHide_.clear();
    int height = this->height();
    const QList<QWidget*> targets = moveLocationViewDown(float(ViewFrame(views.check).y()), tag);
    const QList<QWidget*> fading = rowControls(views);
    // The open box leaves with its row; it is not faded, as the titles in it carry effects of their own.
    QPointer<QVSVBasicJobChoiceView> openBox;
    if (views.box && !views.box->isHidden()) {
        height -= views.box->height();
        openBox = views.box;
        if (views.triangle) {
            ToggleHold hold(trianglesFlag());  // the box leaves with its row, unanimated
            views.triangle->setChecked(false);
        }
    }
    indexesToHide_ << tag;
    height -= kRowHeight;

    shiftKeyDown_ = shiftKeyHeld();
    const int duration = stepDuration(shiftKeyDown_);
    saveMasks(targets, kViewMaxYMargin);

    auto* fades = new QParallelAnimationGroup();
    for (QWidget* view : fading) {
        if (!view)
            continue;
        auto* fade = new QPropertyAnimation(fadeEffectOf(view, 1.0), "opacity", fades);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(duration);
    }
    auto* resize = new QVariantAnimation();
    resize->setStartValue(this->height());
    resize->setEndValue(height);
    resize->setDuration(duration);
    connect(resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setJobsHeight(value.toInt()); });
    connect(fades, &QAbstractAnimation::finished, this, [openBox] {
        if (openBox)
            openBox->hide();
    });
    auto* step = new QSequentialAnimationGroup(this);
    step->addAnimation(fades);
    step->addAnimation(resize);
    stepAnimation_ = step;
    connect(step, &QAbstractAnimation::finished, this, [this, step] {
        step->deleteLater();
        showHideJobsDidEnd(false);
    });
    step->start();
}

void QVSVBasicJobsView::showHideJobsDidEnd(bool wasShow)
{
    if (wasShow) {
        showJobIsAnimating_ = false;
        restoreMasks();
        return;
    }
    for (const int tag : std::as_const(indexesToHide_)) {
        const CollectionViews& views = dictViews_.at(tag);
        for (QWidget* view : rowControls(views) + QList<QWidget*>{views.box}) {
            if (!view)
                continue;
            view->hide();
            view->setGraphicsEffect(nullptr);
        }
        if (views.field1)
            setAttributedStringToTitleFields({views.field1}, Qt::AlignLeft);
        for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
            if (matrix->tag() == tag && selectedJobTag_ != 0 && matrix->cellWithTag(selectedJobTag_)) {
                matrix->deselectAllCells();
                selectedJobTag_ = 0;
                clearInfoLine();
            }
        }
        if (tag == 4 && deadImagesTag_ != 0)
            setiPhotoOption(false);
        if (tag == 7 && deadSongsTag_ != 0)
            setiTunesOption(false);
    }
    indexesToHide_.clear();
    hideJobIsAnimating_ = false;
    restoreMasks();
}

void QVSVBasicJobsView::animationDidEnd(QAbstractAnimation* animation)
{
    if (viewIsAnimating())
        NSView_extension::animationDidEnd(animation);
}

void QVSVBasicJobsView::waitUntilAnimationIsTerminated()
{
    spinUntil([this] { return !showJobIsAnimating_ && !hideJobIsAnimating_; });
}

void QVSVBasicJobsView::waitUntilshowHideBoxAnimationIsTerminated()
{
    spinUntil([this] { return !viewIsAnimating(); });
}

OptionBoxTable QVSVBasicJobsView::optionBoxTable() const
{
    OptionBoxTable table;
    for (const auto& [tag, views] : dictViews_) {
        OptionBoxRecord record;
        record.box = views.box.data();
        record.check = views.check.data();
        record.others = {views.triangle.data(), views.field1.data()};
        table[tag] = record;
    }
    return table;
}

QList<QAbstractButton*> QVSVBasicJobsView::openedView(QAbstractButton* sender) const
{
    QList<QAbstractButton*> opened;
    for (const int tag : visibleViews()) {
        QAbstractButton* triangle = dictViews_.at(tag).triangle;
        if (triangle != sender && triangle->isChecked())
            opened << triangle;
    }
    return opened;
}

void QVSVBasicJobsView::disclosureAction(QAbstractButton* sender)
{
    if (!sender)
        return;
    if (infoView_) {
        removeInfoViewWithDuration(kTipReplaceFadeOut);
        waitUntilInfoViewAnimationIsTerminated();
    }
    if (sender->isChecked() && !viewIsAnimating())
        relayOutClosedBoxes();
    const OptionBoxTable table = optionBoxTable();
    if (optionKeyHeld() && sender->isChecked()) {
        for (QAbstractButton* other : openedView(sender)) {
            other->setChecked(false);
            showHideBox(other, table, kBoxShowAfterPixels);
            waitUntilshowHideBoxAnimationIsTerminated();
        }
    }
    showHideBox(sender, table, kBoxShowAfterPixels);
    if (sender->isChecked())
        revealBoxWhenOpen(tagOf(sender));
}

void QVSVBasicJobsView::revealBoxWhenOpen(int collectionTag)
{
    // A box that opens under the visible part is scrolled into sight once it has its height, its row first.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, collectionTag] {
        if (viewIsAnimating())
            return;
        poll->deleteLater();
        const auto found = dictViews_.find(collectionTag);
        QScrollArea* scroll = nullptr;
        for (QWidget* ancestor = parentWidget(); ancestor && !scroll; ancestor = ancestor->parentWidget())
            scroll = qobject_cast<QScrollArea*>(ancestor);
        if (found == dictViews_.end() || !scroll || !scroll->widget() || !found->second.box
            || found->second.box->isHidden() || !found->second.triangle)
            return;
        QWidget* document = scroll->widget();
        const int top = found->second.triangle->mapTo(document, QPoint(0, 0)).y() - kRowGap;
        const int bottom = found->second.box->mapTo(document, QPoint(0, found->second.box->height())).y();
        QScrollBar* bar = scroll->verticalScrollBar();
        const int visible = scroll->viewport()->height();
        if (bottom - bar->value() > visible)
            bar->setValue(std::min(top, bottom - visible));
        else if (top < bar->value())
            bar->setValue(top);
    });
    poll->start();
}

// ---- tips ---------------------------------------------------------------------------------------------

QAbstractButton* QVSVBasicJobsView::infoButtonWithTag(int tag) const
{
    const auto found = infoButtons_.find(tag);
    return found == infoButtons_.end() ? nullptr : found->second.data();
}

QRect QVSVBasicJobsView::rectWithDict(int tag) const
{
    if (tag == kJobsViewInfoTag)
        return frame();
    const auto found = dictViews_.find(tag);
    if (found == dictViews_.end() || !found->second.box)
        return {};
    const QRect box = ViewFrame(found->second.box);
    return QRect(box.x() + 10, box.y(), box.width() - 20, box.height());
}

void QVSVBasicJobsView::infoAction(QAbstractButton* sender)
{
    if (!sender)
        return;
    if (infoView_ && oldInfoSender_ == sender) {
        removeInfoViewWithDuration(kTipFadeOut);
        return;
    }
    if (showJobIsAnimating_ || hideJobIsAnimating_ || viewIsAnimating()) {
        pl::beep();
        return;
    }
    const int tag = tagOf(sender);
    const QRect area = rectWithDict(tag);
    const QString tip = pl::localizedString(QString::number(tag), kTipsTable);
    if (infoView_) {
        removeInfoViewWithDuration(kTipReplaceFadeOut);
        waitUntilInfoViewAnimationIsTerminated();
    }
    QWidget* host = tag == kJobsViewInfoTag ? static_cast<QWidget*>(this) : sender->parentWidget();
    auto* tipBox = new QVInfoFieldView(area.width(), tip, host);
    infoView_ = tipBox;
    oldInfoSender_ = sender;
    const QRect button = ViewFrame(sender);
    SetViewFrame(tipBox, QRect(20, button.y() - tipBox->height() + 5, tipBox->width(), tipBox->height()));
    tipBox->show();
    tipBox->raise();

    if (oneShotTimer_)
        oneShotTimer_->deleteLater();
    oneShotTimer_ = new QTimer(this);
    oneShotTimer_->setSingleShot(true);
    oneShotTimer_->setInterval(kTipLifetime);
    connect(oneShotTimer_, &QTimer::timeout, this, &QVSVBasicJobsView::removeInfoViewFromTimer);
    oneShotTimer_->start();
}

void QVSVBasicJobsView::removeInfoViewFromTimer() { removeInfoViewWithDuration(kTipFadeOut); }

void QVSVBasicJobsView::removeInfoViewWithDuration(int milliseconds)
{
    if (oneShotTimer_) {
        oneShotTimer_->stop();
        oneShotTimer_->deleteLater();
        oneShotTimer_ = nullptr;
    }
    if (!infoView_ || infoViewIsAnimating_)
        return;
    QPointer<QVInfoFieldView> tipBox = infoView_;
    auto* fade = new QPropertyAnimation(fadeEffectOf(tipBox, 1.0), "opacity", this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(shiftKeyDown_ ? kSlowAnimationDuration : milliseconds);
    infoViewIsAnimating_ = true;
    connect(fade, &QAbstractAnimation::finished, this, [this, tipBox, fade] {
        if (tipBox)
            tipBox->deleteLater();
        if (infoView_ == tipBox)
            infoView_ = nullptr;
        oldInfoSender_ = nullptr;
        infoViewIsAnimating_ = false;
        fade->deleteLater();
    });
    fade->start();
}

void QVSVBasicJobsView::waitUntilInfoViewAnimationIsTerminated()
{
    spinUntil([this] { return !infoViewIsAnimating_; });
}

// ---- job box ------------------------------------------------------------------------------------------

QVSVBasicJobChoiceView::QVSVBasicJobChoiceView(QWidget* parent) : QVSVBasicJobsView(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void QVSVBasicJobChoiceView::awakeFromNib()
{
    auto label = [this](const QString& suffix) -> QLabel* {
        for (QLabel* field : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (field->objectName().endsWith(suffix))
                return field;
        return nullptr;
    };
    auto matrix = [this](const QString& suffix) -> QWidget* {
        for (QVSVJobMatrix* m : findChildren<QVSVJobMatrix*>(QString(), Qt::FindDirectChildrenOnly))
            if (m->objectName().endsWith(suffix) || m->objectName() == QLatin1String("miscMtx"))
                return m;
        return nullptr;
    };
    dupTitleFld = label(QStringLiteral("DupTitleFld"));
    dupDescrFld = label(QStringLiteral("DupDescrFld"));
    dupeMatrix = matrix(QStringLiteral("DupMtx"));
    simTitleFld = label(QStringLiteral("SimTitleFld"));
    simDescrFld = label(QStringLiteral("SimDescrFld"));
    simMatrix = simTitleFld ? matrix(QStringLiteral("SimMtx")) : nullptr;
    optionTitleFld = label(QStringLiteral("OptionTitleFld"));
    optionDescrFld = label(QStringLiteral("OptionDescrFld"));
    atBottomDescrOptionFld = label(QStringLiteral("AtBottomDescrOptionFld"));
    noLibraryFld = label(QStringLiteral("NoLibraryFld"));
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName().endsWith(QLatin1String("OptionCheckHolder")))
            optionCheckHolder = child;
    QList<QWidget*> subviews;
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            subviews << widget;
    setTextColorToFields(subviews);
    QList<QLabel*> titles;
    for (QLabel* title : {dupTitleFld, simTitleFld, optionTitleFld})
        if (title)
            titles << title;
    setAttributedStringToTitleFields(titles, Qt::AlignHCenter);
    // The texts stand clear of the task boxes' pointed left side.
    for (QLabel* description : {dupDescrFld, simDescrFld, optionDescrFld, atBottomDescrOptionFld})
        if (description)
            description->setContentsMargins(12, 0, 8, 0);
    for (QVSVJobMatrix* matrix : findChildren<QVSVJobMatrix*>(QString(), Qt::FindDirectChildrenOnly))
        matrix->setContentsMargins(12, 0, 0, 0);
    if (noLibraryFld) {
        QPalette palette = noLibraryFld->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 214, 120));
        noLibraryFld->setPalette(palette);
        noLibraryFld->setContentsMargins(12, 0, 8, 0);
        noLibraryFld->hide();
    }
}

void QVSVBasicJobChoiceView::arrangeSections(int width)
{
    // Room between the note and the first task box, whose frame reaches above its title.
    constexpr int kNoteClearance = 16;
    delete layout();
    const bool narrow = width < kNarrowWidth;
    QLayout* arrangement = nullptr;
    const QMargins margins(28, 14, narrow ? 14 : 30, 18);
    // The note of a library that cannot be searched takes room only while it shows.
    QLabel* note = noLibraryFld && !noLibraryFld->isHidden() ? noLibraryFld : nullptr;
    const QList<QList<QWidget*>> sections = {{dupTitleFld, dupDescrFld, dupeMatrix},
                                             {simTitleFld, simDescrFld, simMatrix},
                                             {optionTitleFld, optionDescrFld, optionCheckHolder, atBottomDescrOptionFld}};
    if (narrow) {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(6);
        // Why the jobs cannot be chosen is read before the jobs.
        if (note) {
            column->addWidget(note);
            column->addSpacing(kNoteClearance);  // the first task box is drawn out beyond its title
        }
        bool first = true;
        for (const QList<QWidget*>& section : sections) {
            if (!section.first())
                continue;
            if (!first)
                column->addSpacing(22);  // room for the edges and shadow of two task boxes
            first = false;
            for (QWidget* view : section)
                if (view)
                    column->addWidget(view);
        }
        arrangement = column;
    } else {
        auto* grid = new QGridLayout(this);
        grid->setHorizontalSpacing(26);
        grid->setVerticalSpacing(6);
        const int first = note ? 2 : 0;
        if (note) {
            grid->addWidget(note, 0, 0, 1, 2);
            grid->addItem(new QSpacerItem(0, kNoteClearance, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
        }
        for (int part = 0; part < 2; ++part)
            for (int row = 0; row < 3; ++row)
                if (QWidget* view = sections[part][row])
                    grid->addWidget(view, first + row, part);
        int row = first + 3;
        if (optionTitleFld) {
            grid->addItem(new QSpacerItem(0, 22, QSizePolicy::Minimum, QSizePolicy::Fixed), row++, 0);
            for (QWidget* view : sections[2])
                if (view)
                    grid->addWidget(view, row++, 0, 1, 2);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, simTitleFld ? 1 : 0);
        arrangement = grid;
    }
    arrangement->setContentsMargins(margins);
    arrangement->activate();
    const int height = arrangement->hasHeightForWidth() ? arrangement->heightForWidth(width)
                                                        : arrangement->sizeHint().height();
    resize(width, height);
    arrangement->setGeometry(QRect(0, 0, width, height));
    QList<std::pair<QWidget*, QRect>> frames;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        frames.append({child, child->geometry()});
    delete arrangement;
    for (const auto& [child, frame] : frames) {
        child->setGeometry(frame);
        SetAutoresizingMask(child, kViewMinYMargin);
    }
    arrangedWidth_ = width;
}

void QVSVBasicJobChoiceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackgroundRect(painter, rect());
    struct Section {
        QWidget* title;
        QWidget* description;
        QWidget* bottom;
    };
    // With the matrices of the option section, its last control is the text at its bottom.
    const Section sections[] = {{dupTitleFld, dupDescrFld, dupeMatrix},
                                {simTitleFld, simDescrFld, simMatrix},
                                {optionTitleFld, optionDescrFld, atBottomDescrOptionFld}};
    for (const Section& section : sections) {
        if (!section.title || !section.description || !section.bottom)
            continue;
        const QRect t = ViewFrame(section.title), d = ViewFrame(section.description), b = ViewFrame(section.bottom);
        const qreal top = t.y() + t.height();
        const QRectF box(t.x(), b.y() - 10, t.width(), top + 7 - (b.y() - 10));
        const QRectF strip(t.x(), d.y() - 4, t.width(), top + 6 - (d.y() - 4));
        drawTaskBoxRect(painter, height(), box, strip);
    }
}
