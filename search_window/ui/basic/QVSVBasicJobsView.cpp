// The basic-mode jobs view: its set-up from the window file, the job boxes' layout and the note of jobs that cannot be read.

#include "search_window/ui/basic/QVSVBasicJobsView.h"

#include <QEvent>
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

namespace {

constexpr int kIconSize = 32;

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

}  // namespace

QVSVBasicJobsView::QVSVBasicJobsView(QWidget* parent)
    : QVSVBasicSuperview(parent), clock_([] { return QDateTime::currentDateTime(); })
{
}

QVSVBasicJobsView::~QVSVBasicJobsView()
{
    gone_->store(true);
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
        showFocusOnDarkPane(views.triangle);
        ConnectToggled(views.triangle, this, [this, t = views.triangle](bool) { disclosureAction(t); }, trianglesFlag());
        views.triangle->setAccessibleName(views.field1->text());
        views.triangle->setAccessibleDescription(pl::accessibleText(QStringLiteral("collection_triangle_description")));
        connect(views.triangle, &QAbstractButton::toggled, this, [this, t = views.triangle] { updateDisclosureImage(t); });
        updateDisclosureImage(views.triangle);
        views.triangle->installEventFilter(this);
        // The box's info button stands in its top right corner.
        auto* info = new QToolButton(views.box);
        info->setProperty(kTagProperty, collection.tag);
        info->setAutoRaise(true);
        info->setIcon(bundle.image(QStringLiteral("BasicInfo")));
        info->setToolTip(pl::localizedString(QStringLiteral("BasicTipButton")));
        info->setAccessibleName(FillPlaceholders(pl::accessibleText(QStringLiteral("collection_tip")), {views.field1->text()}));
        info->setObjectName(collection.prefix + QStringLiteral("InfoBtn"));
        showFocusOnDarkPane(info);
        infoButtons_[collection.tag] = info;
        connect(info, &QAbstractButton::clicked, this, [this, info] { infoAction(info); });
        dictViews_[collection.tag] = views;
    }
    if (auto* jobsInfo = findChild<QAbstractButton*>(QStringLiteral("basicInfoBtn"), Qt::FindDirectChildrenOnly)) {
        jobsInfo->setIcon(bundle.image(QStringLiteral("BasicInfo")));
        jobsInfo->setAccessibleName(pl::accessibleText(QStringLiteral("basic_tip")));
        showFocusOnDarkPane(jobsInfo);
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
        QVInterfaceUtilities::leaveRoomForMenuArrow(popup);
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
    placeInfoButton(box);
    SetAutoresizingMask(box, kViewWidthSizable | kViewMinYMargin);
    box->installEventFilter(this);
}

void QVSVBasicJobsView::placeInfoButton(QVSVBasicJobChoiceView* box)
{
    // The box's info button stands in its top right corner, in the margin its sections leave free, whatever
    // width the box is given later (an open box is narrowed when the scroll bar shows).
    if (QAbstractButton* info = infoButtonWithTag(tagOf(box))) {
        info->resize(20, 20);
        SetViewFrame(info, QRect(box->width() - 30, box->height() - 26, 20, 20));
        SetAutoresizingMask(info, kViewMinXMargin | kViewMinYMargin);
    }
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

bool QVSVBasicJobsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        if (auto* box = qobject_cast<QVSVBasicJobChoiceView*>(watched))
            placeInfoButton(box);
    if (event->type() != QEvent::KeyPress)
        return QVSVBasicSuperview::eventFilter(watched, event);
    auto* triangle = qobject_cast<QAbstractButton*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (!triangle || !plain || (key->key() != Qt::Key_Right && key->key() != Qt::Key_Left))
        return QVSVBasicSuperview::eventFilter(watched, event);
    const bool open = key->key() == Qt::Key_Right;
    if (triangle->isChecked() != open && triangle->isEnabled())
        triangle->click();
    return true;
}
