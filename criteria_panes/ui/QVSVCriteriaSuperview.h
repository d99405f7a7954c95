#pragma once
#include "criteria_panes/CriteriaSummary.h"
#include "criteria_panes/PhraseDictionary.h"
#include "criteria_panes/RowSentences.h"
#include "core/ui/views/ConnectToggled.h"
#include "core/ui/views/NSView_extension.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "platform/handles.h"
#include "search_window/SearchWindowState.h"

#include <QLabel>
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;

// Messages between the panes of one search window (object: the window's id).
inline const QString kMatrixSameUniqueWasTouchedNotification = QStringLiteral("matrixSameUniqueWasTouched");
inline const QString kEmptyFileWasTouchedNotification = QStringLiteral("emptyFileWasTouched");
inline const QString kFolderOptionWasTouchedNotification = QStringLiteral("folderOptionWasTouched");
inline const QString kCompressedItemWasTouchedNotification = QStringLiteral("compressedItemWasTouched");
inline const QString kItemDisableAllWasTouchedNotification = QStringLiteral("itemDisableAllWasTouched");
inline const QString kNotForImagesSongsWasTouchedNotification = QStringLiteral("notForImagesSongsWasTouched");
inline const QString kAppsSupportWasTouchedNotification = QStringLiteral("appsSupportWasTouched");
inline const QString kSetControlsValueFromDictionaryNotification = QStringLiteral("setControlsValueFromDictionary");
inline const QString kMatrixIsSameKey = QStringLiteral("matrixIsSame");
inline const QString kCellMatrixTagKey = QStringLiteral("cellMatrixTag");
inline const QString kEnableKey = QStringLiteral("enable");
inline const QString kIsOrphanKey = QStringLiteral("isOrphan");

// The process-wide count of panes that applied the last same/unique change.
void SetStartVariable();
int UpdateCount();

// One row of a pane: its three views and the accessor of its controls.
struct PaneRow {
    QPointer<QAbstractButton> check;
    QPointer<QToolButton> triangle;
    QPointer<QWidget> box;
    std::function<RowWidgets()> controls;
    // A row without a check box (the options rows) is headed by a text that shows its sentence instead.
    QPointer<QLabel> heading = nullptr;
};

// The base of the criteria panes, and the search window's container of them: the rules that are the same
// for every row (switching rows, the same/unique mode, requests across panes), the summary and the
// check-box titles, and the drop highlight.
class QVSVCriteriaSuperview : public NSView_extension {
    Q_OBJECT
public:
    explicit QVSVCriteriaSuperview(QWidget* parent = nullptr);

    bool isFlipped() const override { return true; }
    void setDoNotUpdateCriteriaSummary(bool value) { doNotUpdateCriteriaSummary_ = value; }
    bool doNotUpdateCriteriaSummary() const { return doNotUpdateCriteriaSummary_; }
    void setStrategyIsOut(bool value) { strategyIsOut_ = value; }
    bool strategyIsOut() const { return strategyIsOut_; }

    // The window this view works for; the object of its messages. kNoHandle until bound.
    pl::HandleId windowId() const { return windowId_; }

    // The generic switch of a row (sender: its check box, or another control of the row).
    void updateCriteriaControl(QObject* sender, const RowWidgets& row);
    // The refinement by kind of a row (mode and options).
    void enableControls(const RowWidgets& row);
    // Switches the listed controls, then every row of the pane follows its check box.
    void enableForSpecialCriteria(const QList<QPointer<QObject>>& controls, bool enable,
                                  const QList<QPointer<QObject>>& alternateControls = {});
    // Applies a same/unique change to the listed matrices and retitles the rows.
    void changeSameUnique(const QList<QButtonGroup*>& matrices, bool matrixIsSame);

    // Starts a summary update for the window.
    void updateCriteriaSummary();
    // Retitles the check box of a row from its sentence (closed row) or its name (open row).
    void updateCheckBtnName(int rowTag);
    void updateAllCheckButtons();

    // The pane's rows, in row order (index = row tag).
    virtual QList<PaneRow> paneRows() const { return {}; }
    const PhraseDictionary& phrases() const { return phrases_; }
    virtual QString name() const { return {}; }
    virtual int senderViewTag() const { return -1; }
    // The colour of the pane's title strip and of the outlines of its open row boxes; none for a view
    // that is not a pane.
    virtual std::optional<QColor> paneColor() const { return std::nullopt; }

    // The sentence of a row as the summary and the check box show it; changes a list field it rewrites.
    RowSentence sentenceOfRow(int rowTag);
    SummaryPart summaryPart();

    // The drop highlight, drawn over rect while a criteria-set file hovers over the enclosing scroll view.
    void drawDragAndDropAnimationWithRect(class QPainter& painter, const QRectF& rect) const;

    void setSentenceEnvironment(const SentenceEnvironment& environment) { sentenceEnvironment_ = environment; }
    const SentenceEnvironment& sentenceEnvironment() const { return sentenceEnvironment_; }

protected:
    // One flag for the controls of every pane: what an action or the program sets in any pane while
    // another action runs is not the user's choice.
    static const ToggleFlag& actionFlag();
    void postToWindow(const QString& name, const QVariantMap& userInfo = {}) const;
    void setWindowId(pl::HandleId id) { windowId_ = id; }
    void setPhrases(const PhraseDictionary& phrases) { phrases_ = phrases; }
    void paintEvent(class QPaintEvent* event) override;
    // Row titles are fitted to the pane's width: a pane filled before it was laid out refits them.
    void resizeEvent(class QResizeEvent* event) override;

    bool criteriIsInvalid_ = false;

private:
    bool doNotUpdateCriteriaSummary_ = false;
    bool strategyIsOut_ = false;
    pl::HandleId windowId_ = pl::kNoHandle;
    PhraseDictionary phrases_;
    SentenceEnvironment sentenceEnvironment_;
};
