/*
 * Keeps a media pane's criterion rows in step with the rest of the window. A click runs
 * checksAction, which updates the clicked row, tells the other panes and then refreshes the
 * options row and the summary. Messages from other panes arrive through the observers installed
 * here, and several of them end in isFolderControls, which enables or disables the row check boxes
 * as one group. Both paths share media_, which holds the empty-file state, the library flags and
 * the enabling saved before a library was chosen. The derived pane supplies check boxes, matrices
 * and option controls through virtual calls.
 */
#include "criteria_panes/ui/QVSVMediaPane.h"

#include "criteria_panes/ui/QVSVPaneLibraries.h"

#include <QAbstractButton>
#include <QButtonGroup>

QVSVMediaPane::QVSVMediaPane(MediaRowsState::Kind kind, int optionsRow, QWidget* parent)
    : QVSVCriteriaPane(parent), media_(kind), optionsRow_(optionsRow)
{
}

QVSVMediaPane::~QVSVMediaPane() = default;

void QVSVMediaPane::setInititalizeVars()
{
    media_.notForImagesSongs.reset();
}

void QVSVMediaPane::checksAction(QAbstractButton* check)
{
    followCriterionRow(check);
    // tickedCriterion() may also answer with a library's check box, so criteria can be announced
    // while none of the pane's own rows is ticked.
    sendNotForImagesSongsWasTouchedNotification(tickedCriterion() != nullptr);
    updateOptionsRow();
    updateCriteriaSummary();
}

void QVSVMediaPane::followCriterionRow(QAbstractButton* check)
{
    // The tag is the row's index in paneRows(). With optionsRow_ at 5, tags 0 to 4 are followed; a
    // negative tag or one from 5 up is ignored.
    const int tag = check->property("tag").toInt();
    if (tag >= 0 && tag < optionsRow_)
        updateCriteriaControl(check, paneRows()[tag].controls());
}

void QVSVMediaPane::updateOptionsRow()
{
    // rowChecks() must hold at least one check box, because constFirst() has no fallback for an
    // empty list.
    QAbstractButton* sender = tickedCriterion();
    updateCriteriaControl(sender ? sender : rowChecks().constFirst(), optionControlsDict());
}

void QVSVMediaPane::installWindowObservers()
{
    observe(kMatrixSameUniqueWasTouchedNotification, [this](const QVariantMap& info) {
        changeSameUnique(criterionMatrices(), info.value(kMatrixIsSameKey).toBool());
    });
    // The message says whether rows may be enabled, the opposite of the empty-file tick. The state
    // is remembered even when otherLibrary() keeps the rows unchanged, since the folder handler
    // below reads it.
    observe(kEmptyFileWasTouchedNotification, [this](const QVariantMap& info) {
        media_.emptyFileIsChecked = !info.value(kEnableKey).toBool();
        if (!media_.otherLibrary())
            isFolderControls(info.value(kEnableKey).toBool());
    });
    // These messages yield to the empty-file criterion: while that is ticked, an "enable" from one
    // of them must not switch the rows back on.
    const auto folderLike = [this](const QVariantMap& info) {
        if (!media_.emptyFileIsChecked && !media_.otherLibrary())
            isFolderControls(info.value(kEnableKey).toBool());
    };
    observe(kFolderOptionWasTouchedNotification, folderLike);
    observe(kCompressedItemWasTouchedNotification, folderLike);
    observe(kItemDisableAllWasTouchedNotification, folderLike);
    // An empty answer from enablingFor() means the rows stay as they are.
    observe(kNotForImagesSongsWasTouchedNotification, [this](const QVariantMap& info) {
        if (const std::optional<bool> enable = media_.notForImagesSongs.enablingFor(info, media_.otherLibrary()))
            isFolderControls(*enable);
    });
    observe(kAppsSupportWasTouchedNotification, [this](const QVariantMap& info) { appsSupportWasTouched(info); });
}

void QVSVMediaPane::isFolderControls(bool enable)
{
    media_.rowsCanEnable = enable;
    const QList<QAbstractButton*> checks = rowChecks();
    enableForSpecialCriteria(QList<QPointer<QObject>>(checks.begin(), checks.end()), enable);
    updateOptionsRow();
}

void QVSVMediaPane::sendNotForImagesSongsWasTouchedNotification(bool paneHasCriteria)
{
    postToWindow(kNotForImagesSongsWasTouchedNotification, media_.notForImagesSongs.messageFor(paneHasCriteria));
}

void QVSVMediaPane::followLibraryChoice(const LibraryChoice& choice, const QList<QAbstractButton*>& controls,
                                        const QList<bool>& states)
{
    media_.isImage = choice.isImage;
    media_.isMusic = choice.isMusic;
    media_.isMail = choice.isMail;
    // The enabling is saved only on entering a library search. A second library message would
    // otherwise store the restricted states as the ones to give back.
    if (choice.anyLibrary() && !media_.alreadyDisabled) {
        media_.alreadyDisabled = true;
        media_.oldConditions.clear();
        for (QAbstractButton* control : controls)
            media_.oldConditions.append(control->isEnabled());
        for (int i = 0; i < controls.size() && i < states.size(); ++i)
            controls[i]->setEnabled(states[i]);
    } else if (!choice.anyLibrary()) {
        media_.alreadyDisabled = false;
        // States are matched by position, so a pane has to pass its controls in the same order on
        // each call. With nothing saved yet the loop does nothing.
        for (int i = 0; i < controls.size() && i < media_.oldConditions.size(); ++i)
            controls[i]->setEnabled(media_.oldConditions[i]);
    }
}
