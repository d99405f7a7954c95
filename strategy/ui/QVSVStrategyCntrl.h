#pragma once
#include "strategy/QVSVStrategyHistory.h"
#include "platform/notify.h"
#include "strategy/StrategySteps.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include <array>
#include <memory>

class QVSVSMSuperview;
class QVSVSMStartBasketProxy;
class QVSVScanListCntrl;
class QWidget;

// The strategy assistant of one search window: its seventeen step panes, the container in which one
// step at a time is shown over the criteria area, and the step history the criteria come from.
class QVSVStrategyCntrl : public QObject {
    Q_OBJECT
public:
    // holder: the search window's criteria area; emptyCriteria: the window's empty criteria.
    static std::unique_ptr<QVSVStrategyCntrl> initWithFrame(const QRect& frame, const QVariantMap& emptyCriteria,
                                                            QWidget* holder);
    ~QVSVStrategyCntrl() override;

    QVSVSMSuperview* view() const { return mainView_; }
    QVSVSMSuperview* stepView(int index) const;
    // Step 10's logic, which takes the empty smart-basket criteria.
    QVSVSMStartBasketRules& startBasketView() { return steps_.startBasket; }
    QVSVStrategySteps& steps() { return steps_; }
    const QVariantList& viewHistory() const { return history_->viewHistory(); }

    void addView(int index, bool forward);
    bool continueStrategy();
    QVariantMap currCriteria() const { return history_->currCriteria(); }
    QVariantMap endOptions() const { return steps_.end.endOptions(); }
    bool isLocationView() const { return history_->isLocationView(); }
    bool isEndView() const { return history_->isEndView(); }
    bool hystoryIsEmpty() const { return history_->hystoryIsEmpty(); }
    void addLocationsController(QVSVScanListCntrl* scanList);
    void initializeStrategy() { history_->initializeStrategy(); }
    void showNewPanel();
    void showPanel(bool show);
    void installSavedStrategy(const QVariantMap& record);
    // Fits the holder to the step shown and places the step.
    void adjustViewSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVSVStrategyCntrl(const QRect& frame, QWidget* holder);
    void makeSteps();
    void showStep(int index);
    void hideStep(int index);
    void placeStep();
    void syncStep(int index);

    QRect wRect_;
    QPointer<QWidget> holder_;
    QVSVSMSuperview* mainView_ = nullptr;
    QVSVStrategySteps steps_;
    QVSVStrategyServices services_;
    std::array<QVSVSMSuperview*, strategy_step::kCount> viewsArray_{};
    std::unique_ptr<QVSVStrategyHistory> history_;
    std::unique_ptr<QVSVStrategyLocations> locations_;
    std::unique_ptr<class QVSVStrategyDropRules> dropRules_;
    QObject observerContext_;
    pl::ObserverId locationsObserver_ = 0;
};
