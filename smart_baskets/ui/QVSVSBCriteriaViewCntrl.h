#pragma once
#include "platform/handles.h"
#include "smart_baskets/SBSummaryAssembly.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

#include <array>
#include <functional>

class QAbstractButton;
class QTextDocument;
class QTextEdit;
class QVSVSBAttributesView;
class QVSVSBCriteriaSuperview;
namespace pl {
struct Notification;
}

// What the editor sheet answers to its criteria view controller.
class QVSVSBCriteriaViewDelegate {
public:
    virtual ~QVSVSBCriteriaViewDelegate() = default;
    // Sets the sheet's own controls (name, options) from criteria.
    virtual void setupCriteriaToModify(const QVariantMap& criteria) = 0;
    // The sheet's options that the summary states after the criteria.
    virtual sbpane::SummaryOptions summaryOptions() const = 0;
    // The image of an item of the sheet's basket pop-up: an image of the application (":/..."), or empty.
    virtual QString basketItemImageName(int tag) const = 0;
};

// The scroll view around the stacked panes.
class QVSVSBasketScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit QVSVSBasketScroll(QWidget* parent = nullptr);
};

// The editor sheet's criteria: loads the four panes and stacks them in one criteria view, answers the
// empty criteria and those of a location basket, and writes the panes' summary parts into the sheet's
// summary view.
class QVSVSBCriteriaViewCntrl : public QObject {
    Q_OBJECT
public:
    static constexpr int kPaneCount = sbpane::kSummaryPaneCount;
    // Makes the pane of a tag for a width; a tag without a loader has no pane.
    using PaneLoader = std::function<QVSVSBCriteriaSuperview*(int width, QVSVSBCriteriaViewCntrl* controller)>;

    // panel: the sheet window (its handle is set as its property, the object of the sheet's notifications).
    QVSVSBCriteriaViewCntrl(QWidget* panel, QVSVSBasketScroll* scroll, QTextEdit* summaryFld,
                            QAbstractButton* resetBtn, QVSVSBCriteriaViewDelegate* panelCntrl,
                            QObject* parent = nullptr);
    ~QVSVSBCriteriaViewCntrl() override;

    void awakeFromNib();
    static QVariantMap emptyCriteria();
    // option 1: the location only; 2: with all but one item of each group; 3: with one item of each group.
    void setupCriteriaForLocation(const QString& path, short option);
    void resetAction();
    void setControlsValueFromCriteria(const QVariantMap& criteria);
    QTextDocument* descriptionText() const;
    QVSVSBCriteriaSuperview* viewForTag(int tag) const;
    void loadCriteriaPanes();
    void installAllViews();
    void displayInitialViews();
    void showViewWithTag(int tag);
    void windowWillClose();
    // Every pane of the sheet (all four share the one criteria dictionary, in tag order).
    QVariantMap criteriaValue() const;

    QVSVSBCriteriaSuperview* criteriaView() const { return criteriaView_; }
    QVSVSBAttributesView* attributesView() const;
    // The loaders of the panes by tag (0 attributes, 1 miscellaneous, 2 music, 3 photo).
    static std::array<PaneLoader, kPaneCount>& paneLoaders();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUpdateSummaryField();
    void justUpdateSummaryField(const pl::Notification& notification);
    void showSummary(const sbpane::AssembledSummary& summary);
    void restack();
    int loadedPaneCount() const;

    QPointer<QWidget> panel_;
    pl::HandleId panelHandle_ = pl::kNoHandle;
    QPointer<QVSVSBasketScroll> scroll_;
    QPointer<QTextEdit> summaryFld_;
    QPointer<QAbstractButton> resetBtn_;
    QVSVSBCriteriaViewDelegate* panelCntrl_ = nullptr;
    QPointer<QVSVSBCriteriaSuperview> criteriaView_;
    std::array<QPointer<QVSVSBCriteriaSuperview>, kPaneCount> panes_;
    QString noCriteriaString;
    QList<sbpane::PaneSummaryInfo> summaryArray;
    int countViews = 0;
    QObject observers_;
};
