/*
 * Keeps the path through the strategy steps as a stack whose last entry is the step on display.
 * Going forward lets the step being left choose the criteria for the next one and pushes them;
 * going back pops an entry, which puts the earlier criteria in force again. A saved record
 * replaces the whole stack and is then handed to its steps.
 */
#include "strategy/QVSVStrategyHistory.h"

namespace k = strategy_keys;

QVSVStrategyHistory::QVSVStrategyHistory(Steps steps, Display display)
    : steps_(steps), display_(std::move(display))
{
}

int QVSVStrategyHistory::shownStep() const
{
    // With no entry there is no step on display; callers recognise this by a negative result.
    if (viewHistory_.isEmpty())
        return strategy_step::kStay;
    return viewHistory_.last().toMap().value(k::view).toInt();
}

QVariantMap QVSVStrategyHistory::currCriteria() const
{
    if (viewHistory_.isEmpty())
        return {};
    return viewHistory_.last().toMap().value(k::criteria).toMap();
}

void QVSVStrategyHistory::addView(int index, bool forward)
{
    const int shown = shownStep();
    if (shown >= 0 && display_.hideStep)
        display_.hideStep(shown);
    // Going back ignores index: the entry below the removed one decides what is shown, and nothing
    // is shown if none is left.
    if (!forward) {
        if (!viewHistory_.isEmpty())
            viewHistory_.removeLast();
        if (shownStep() >= 0 && display_.showStep)
            display_.showStep(shownStep());
        return;
    }
    if (index < 0 || index >= strategy_step::kCount)
        return;
    QVSVStrategyStep* step = steps_[size_t(index)];
    const QVariantMap leftCriteria = currCriteria();
    step->willShowForward(leftCriteria);
    std::optional<QVariantMap> given;
    // With an empty history the start step supplies the criteria, and it is given none to build
    // on.
    QVSVStrategyStep* left = steps_[strategy_step::kStart];
    if (!viewHistory_.isEmpty()) {
        QVariantMap last = viewHistory_.last().toMap();
        left = steps_[size_t(last.value(k::view).toInt())];
        // The values are stored in the entry being left before the new one is pushed, so they
        // remain part of the history.
        if (left->keepsValues())
            last.insert(k::values, left->values());
        viewHistory_.last() = last;
        given = leftCriteria;
    }
    const QVariantMap criteria = left->currChosenCriteria(given);
    viewHistory_.append(QVariantMap{{k::view, index}, {k::criteria, criteria}});
    step->didShowForward(criteria);
    // Shown once it holds what its entry gives it (its rows, its fold).
    if (display_.showStep)
        display_.showStep(index);
}

bool QVSVStrategyHistory::continueStrategy()
{
    const int shown = shownStep();
    if (shown < 0)
        return false;
    // A negative choice means the step has nowhere to go on to, and the history stays as it is.
    const int next = steps_[size_t(shown)]->currChosenValue();
    if (next < 0)
        return false;
    addView(next, true);
    return true;
}

void QVSVStrategyHistory::addLocationsController(QVSVStrategyLocations* locations)
{
    // Steps before kStartBasket do not receive the locations.
    for (int index = strategy_step::kStartBasket; index < strategy_step::kCount; ++index)
        steps_[size_t(index)]->setScanListCntrl(locations);
}

void QVSVStrategyHistory::initializeStrategy()
{
    const int shown = shownStep();
    if (shown >= 0 && display_.hideStep)
        display_.hideStep(shown);
    viewHistory_.clear();
}

void QVSVStrategyHistory::showNewStrategy()
{
    initializeStrategy();
    addView(strategy_step::kStart, true);
}

void QVSVStrategyHistory::installSavedStrategy(const QVariantMap& record)
{
    QVariantList saved;
    for (const QVariant& entry : record.value(k::viewHistory).toList()) {
        // An entry without a view reads as -1 and is dropped, so the views kept are valid indexes
        // into steps_.
        const int view = entry.toMap().value(k::view, -1).toInt();
        if (view >= 0 && view < strategy_step::kCount)
            saved.append(entry);
    }
    initializeStrategy();
    addView(strategy_step::kEnd, true);
    if (saved.isEmpty())
        return;  // nothing to replay: the strategy starts over at its end step's defaults
    // Replaces the end step's entry that addView has just pushed; the display is then moved to the
    // last saved step if that is another one.
    viewHistory_ = saved;
    if (shownStep() != strategy_step::kEnd && display_.hideStep && display_.showStep) {
        display_.hideStep(strategy_step::kEnd);
        display_.showStep(shownStep());
    }
    // Each entry's step gets the full list and its own position, so a step occurring twice is
    // called twice, the later entry last.
    for (int index = 0; index < saved.size(); ++index) {
        const int view = saved.at(index).toMap().value(k::view).toInt();
        if (view >= 0 && view < strategy_step::kCount)
            steps_[size_t(view)]->setSavedCriteria(saved, index);
    }
}
