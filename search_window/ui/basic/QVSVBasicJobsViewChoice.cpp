// The choice of a job or a library option, its criteria and the info line that names it.

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include "search_window/QVSVJobLocationList.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

// Keeps one choice across the job matrixes and two library options, and turns it into criteria, an
// info line and a location list. A click on a cell comes in through matrixesAction, a click on an
// option through checksAction; both look the tag up in jobsFile_ and pass the entry found to
// handToLocationList. selectedJobTag_, deadImagesTag_ and deadSongsTag_ hold the state, with 0 for
// nothing chosen. While a job is chosen the info line belongs to it, so the option code leaves the
// line alone until selectedJobTag_ is 0 again.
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
        // Zero stands for no job, so a matrix with no earlier choice stays cleared.
        if (selectedJobTag_ != 0)
            matrix->selectCellWithTag(selectedJobTag_);
        showJobsUnavailableIfNeeded();
        return;
    }
    // The new tag is stored only once an entry is known to exist; a refused click leaves the
    // earlier choice in force.
    selectedJobTag_ = tag;
    deselectAllRadioButOneWithTag(tag);
    setInfoChoiceWithSelectedMatrix(matrix);
    // With the option key held the job is chosen as usual, but the location list keeps its current
    // places and exclusions.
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
        // The two library options exclude each other: ticking one turns the other off, while
        // unticking one leaves the other as it is.
        deadSongsTag_ = on ? kITunesOptionTag : 0;
        if (on)
            setiPhotoOption(false);
    } else if (tag == kIPhotoOptionTag) {
        deadImagesTag_ = on ? kIPhotoOptionTag : 0;
        if (on)
            setiTunesOption(false);
    }
    // A chosen job owns the info line and the location list, so here the option changes only its
    // own tag.
    if (selectedJobTag_ != 0)
        return;
    if (!on) {
        clearInfoLine();
        return;
    }
    const std::optional<QVariantMap> entry = selectedJobWithTag(tag);
    // This has to follow the switching off above, because turning the other option off with no job
    // chosen empties the info line.
    setInfoChoiceWithSelectedMatrix(check);
    if (entry)
        handToLocationList(*entry);
    else
        showJobsUnavailableIfNeeded();
}

std::optional<QVariantMap> QVSVBasicJobsView::criteriaWithTag(int tag)
{
    // The state is copied before either option is turned off, so the criteria returned still rest
    // on the options as they stood at the call.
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
    // With a job chosen the line names that job and must outlast the option.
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

// Makes the separate matrixes act as one radio group: each is cleared first, so that an earlier
// choice elsewhere does not linger, and then asked for the tag.
void QVSVBasicJobsView::deselectAllRadioButOneWithTag(int tag)
{
    for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
        matrix->deselectAllCells();
        matrix->selectCellWithTag(tag);
    }
}

// Null means either that no matrix has this collection tag or that its matrix has no selected
// cell; callers cannot tell the two apart.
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
    // A sender whose tag has no entry, or whose entry has no title field, gives an empty title
    // instead of stopping the update.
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
    // The part's name is read from the heading label in the box, so the info line repeats the
    // wording shown there.
    switch (partOfJob(matrix->selectedTag())) {
    case JobPart::Duplicate: return box->dupTitleFld ? box->dupTitleFld->text() : QString();
    case JobPart::Similar: return box->simTitleFld ? box->simTitleFld->text() : QString();
    case JobPart::None: break;
    }
    return {};
}
