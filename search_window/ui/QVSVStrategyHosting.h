#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include <memory>

class QVSVSearchPanel;
class QVSVStrategyCntrl;

// The strategy assistant in one search window: made on first use over the criteria area, shown in place
// of the criteria panes with the window's Back, Continue and Close Assistant buttons, and the end of a
// strategy turned into a search whose result window gets the strategy's basket.
class QVSVStrategyHosting : public QObject {
    Q_OBJECT
public:
    enum ShowFlag { kShowOrHide = 0, kNewStrategy = 1, kShowAsItWas = 3 };
    enum NavigationTag { kBack = 0, kContinue = 1 };

    explicit QVSVStrategyHosting(QVSVSearchPanel& window);
    ~QVSVStrategyHosting() override;

    // Makes the assistant when there is none yet.
    void strategyCntrl();
    QVSVStrategyCntrl* assistant() const { return strategyCntrl_.get(); }
    bool isStrategyVisible() const { return isStrategyVisible_; }

    void showStrategyPaneWithFlag(int flag);
    void navigationAction(int tag);
    void showStrategyFromHelpMenu();
    // The strategy menus: 1 new, 3 open the current one; a record replays a saved strategy.
    void showStrategyAction(int tag);
    void installSavedStrategy(const QVariantMap& record);

    // The strategy as it would be saved now, and the saving (lastUsed: as "Last Strategy Used").
    QVariantList strategyDataToSave() const;
    void saveStrategy(const QVariantList& history, bool lastUsed);

private:
    void rememberCriteriaFrame();
    void updateBackButton();

    QVSVSearchPanel& window_;
    std::unique_ptr<QVSVStrategyCntrl> strategyCntrl_;
    bool isStrategyVisible_ = false;
    QRect oldMainViewRect_;
    QObject observerContext_;
    QObject saveObserverContext_;
};
