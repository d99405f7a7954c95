/*
 * Builds the basic-mode widgets from their form, sizes them for the window and turns the job
 * selection into search criteria. Creation has a fixed order: loadWindowFile fills the view
 * pointers, and initializeViewWithRect then uses them without checking. Later answers are read
 * from the jobs view at each call and not cached here. The view pointers are guarded, so once the
 * window has destroyed the views, the questions about the chosen job give empty results.
 */
#include "search_window/ui/basic/QVSVBasicModeContrl.h"

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicViews.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"

#include "ui_BasicModeView.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>

namespace {
// The room a job box leaves beside its matrices in its narrow arrangement.
constexpr int kBoxSideMargins = 28 + 14 + 8;
}  // namespace

std::unique_ptr<QVSVBasicModeContrl> QVSVBasicModeContrl::initWithDelegate(QVSVJobLocationList* locationList,
                                                                           const QRect& frame, QWidget* parent)
{
    std::unique_ptr<QVSVBasicModeContrl> controller(new QVSVBasicModeContrl(locationList));
    // On failure the half-built controller is destroyed on return, and the caller gets null.
    if (!controller->loadWindowFile(parent))
        return nullptr;
    controller->initializeViewWithRect(frame);
    return controller;
}

QVSVBasicModeContrl::QVSVBasicModeContrl(QVSVJobLocationList* locationList) : delegate_(locationList) {}

QVSVBasicModeContrl::~QVSVBasicModeContrl()
{
    // The view lives in the window's content until the window goes; without a parent it is ours.
    if (mainBasicView_ && !mainBasicView_->parentWidget())
        delete mainBasicView_.data();
}

bool QVSVBasicModeContrl::loadWindowFile(QWidget* parent)
{
    auto* view = new QVSVBasicMainView(parent);
    Ui::BasicModeView ui;
    ui.setupUi(view);
    mainBasicView_ = view;
    basicScrollView_ = ui.basicScrollView;
    mainJobsBasicView_ = ui.mainJobsBasicView;
    jobsBasicView_ = ui.jobsBasicView;
    if (!basicScrollView_ || !mainJobsBasicView_ || !jobsBasicView_) {
        // Deleting the root view also deletes the children the form made in it. The guarded
        // members become null, so the destructor does not delete the view a second time.
        delete view;
        return false;
    }
    jobsBasicView_->setLocationList(delegate_);
    jobsBasicView_->setOutlets(ui.choiceInfoFld, ui.hideJobPopup, ui.showJobPopup);
    QPalette palette = ui.choiceInfoFld->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9, 0.9, 0.9));
    ui.choiceInfoFld->setPalette(palette);
    // A long choice must not widen the window's basic area.
    ui.choiceInfoFld->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui.choiceInfoFld->setMinimumWidth(0);
    return true;
}

void QVSVBasicModeContrl::initializeViewWithRect(const QRect& rect)
{
    mainBasicView_->setGeometry(rect);
    // The scroll bar's width is taken off at once because the bar is always shown. With a
    // rectangle 400 wide, a frame of 1 and a bar of 16, the jobs get 400 - 2 - 16 = 382; a very
    // narrow rectangle gives 0 and not a negative width.
    const int jobsWidth = std::max(0, rect.width() - 2 * basicScrollView_->frameWidth()
                                          - basicScrollView_->verticalScrollBar()->sizeHint().width());
    mainJobsBasicView_->setGeometry(0, 0, jobsWidth, QVSVBasicJobsView::kEmptyHeight);
    jobsBasicView_->setGeometry(0, 0, jobsWidth, QVSVBasicJobsView::kEmptyHeight);
    jobsBasicView_->awakeFromNib();
    jobsBasicView_->showJobsPossibilitiesWithAnimation(false);
    // Narrower than its longest job, a box would cut the job's words off.
    int widest = 0;
    for (QVSVJobMatrix* matrix : jobsBasicView_->allMatrixes())
        widest = std::max(widest, matrix->sizeHint().width());
    // The same parts are added back around the widest matrix: 300 for the matrix, 50 for the box
    // margins, 2 for the frame and 16 for the bar make a minimum of 368.
    mainBasicView_->setMinimumWidth(widest + kBoxSideMargins + 2 * basicScrollView_->frameWidth()
                                    + basicScrollView_->verticalScrollBar()->sizeHint().width());
}

void QVSVBasicModeContrl::setLocationList(QVSVJobLocationList* locationList)
{
    delegate_ = locationList;
    if (jobsBasicView_)
        jobsBasicView_->setLocationList(locationList);
}

std::optional<QVariantMap> QVSVBasicModeContrl::basicModeChosenJobCriteria()
{
    // The tag is passed on even when it is 0, since criteria can also come from the dead images or
    // dead songs choice without a selected job.
    return jobsBasicView_ ? jobsBasicView_->criteriaWithTag(jobsBasicView_->selectedJobTag()) : std::nullopt;
}

std::optional<QVariantMap> QVSVBasicModeContrl::basicModeChosenJobEntry()
{
    if (!jobsBasicView_)
        return std::nullopt;
    const std::optional<QVariantMap> criteria = basicModeChosenJobCriteria();
    if (!criteria)
        return std::nullopt;
    // A selected job comes first, then dead images, then dead songs. With no selected job and a
    // dead images tag of 0, the dead songs tag is used, whatever it is.
    const int tag = jobsBasicView_->selectedJobTag() != 0 ? jobsBasicView_->selectedJobTag()
                    : jobsBasicView_->deadImagesTag() != 0 ? jobsBasicView_->deadImagesTag()
                                                           : jobsBasicView_->deadSongsTag();
    // A tag without an entry starts from an empty map, so the result still carries the criteria.
    QVariantMap entry = jobsBasicView_->selectedJobWithTag(tag).value_or(QVariantMap());
    // insert() replaces a value already under this key, so the criteria just computed win over
    // those of the job's own entry.
    entry.insert(basic_jobs::kCriteriaKey, *criteria);
    return entry;
}

QString QVSVBasicModeContrl::searchDescription() const
{
    return jobsBasicView_ && jobsBasicView_->infoField() ? jobsBasicView_->infoField()->text() : QString();
}

void QVSVBasicModeContrl::resetJobs()
{
    if (jobsBasicView_)
        jobsBasicView_->deselectAllMatrixes();
}
