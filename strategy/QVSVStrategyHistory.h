#pragma once
#include "strategy/StrategySteps.h"

#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>

// The assistant's walk through its steps: the history of the steps visited, from which the criteria
// come. For consecutive entries k and k+1, the criteria of k+1 are what the step of k answered when
// given those of k; the first entry's are what the start step answers from nothing.
class QVSVStrategyHistory {
public:
    using Steps = std::array<QVSVStrategyStep*, strategy_step::kCount>;
    // showStep(i) puts step i into the container, hideStep(i) takes it out.
    struct Display {
        std::function<void(int)> showStep;
        std::function<void(int)> hideStep;
    };

    QVSVStrategyHistory(Steps steps, Display display);

    // Forward: shows step index and adds its entry; back (forward false): drops the last entry and shows
    // the step before (index unused).
    void addView(int index, bool forward);
    // Asks the shown step for the next one and goes there, unless it answers to stay. Answers whether it moved.
    bool continueStrategy();
    QVariantMap currCriteria() const;
    const QVariantList& viewHistory() const { return viewHistory_; }
    bool hystoryIsEmpty() const { return viewHistory_.size() < 2; }
    int shownStep() const;
    bool isLocationView() const { return shownStep() == strategy_step::kLocation; }
    bool isEndView() const { return shownStep() == strategy_step::kEnd; }
    // Gives the location list to the steps that read locations (10 to 16).
    void addLocationsController(QVSVStrategyLocations* locations);
    // Takes the shown step out and starts an empty history.
    void initializeStrategy();
    // A new strategy at the start step.
    void showNewStrategy();
    // Replays a saved record {"viewHistory": entries}: the end step is shown with the saved history, and
    // every saved step shows the choice that was saved.
    void installSavedStrategy(const QVariantMap& record);

private:
    Steps steps_;
    Display display_;
    QVariantList viewHistory_;
};
