#pragma once
#include "criteria_panes/ui/MediaRowsState.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"

class QButtonGroup;
struct LibraryChoice;

// The music and photo panes. Their criterion rows follow the library the location list searches, the
// criteria of the other kind ("notForImagesSongsWasTouched"), empty files, folder options and special
// searches; their last row holds options, has no check box of its own and follows the pane's first
// ticked criterion, or the library's check box.
class QVSVMediaPane : public QVSVCriteriaPane {
    Q_OBJECT
public:
    ~QVSVMediaPane() override;

    void setInititalizeVars() override;
    void checksAction(QAbstractButton* check) override;
    virtual RowWidgets optionControlsDict() const = 0;

protected:
    QVSVMediaPane(MediaRowsState::Kind kind, int optionsRow, QWidget* parent);

    // The criterion rows' check boxes; the options row follows the first one while none is ticked.
    virtual QList<QAbstractButton*> rowChecks() const = 0;
    // The first ticked criterion, else the library's check box (may be none).
    virtual QAbstractButton* tickedCriterion() const = 0;
    // The criterion rows' mode matrices, which "same" or "unique" from another pane switches.
    virtual QList<QButtonGroup*> criterionMatrices() const = 0;
    // The location list's application-library row changed.
    virtual void appsSupportWasTouched(const QVariantMap& info) = 0;
    // A criterion row's check box was clicked: the row follows it.
    virtual void followCriterionRow(QAbstractButton* check);

    void installWindowObservers() override;
    void updateOptionsRow() override;
    void isFolderControls(bool enable);
    // While a library group is searched the controls take the given states, their earlier enabling kept;
    // when none is, they get it back.
    void followLibraryChoice(const LibraryChoice& choice, const QList<QAbstractButton*>& controls,
                             const QList<bool>& states);

    MediaRowsState media_;

private:
    // Tells the other panes whether this pane's criteria (or its library) are chosen.
    void sendNotForImagesSongsWasTouchedNotification(bool paneHasCriteria);

    const int optionsRow_;
};
