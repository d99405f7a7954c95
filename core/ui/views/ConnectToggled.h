#pragma once
#include <QAbstractButton>
#include <QButtonGroup>
#include <functional>
#include <memory>

// A button's state reaches the program by every way of changing it: a click, the keyboard, assistive
// technology (which toggles a button without clicking it) and the program itself. The action runs on each
// change, except on one made while an action sharing the same `running` flag runs, or while a ToggleHold
// on it stands: as with a click, what an action or the program sets is not taken for the user's choice (a
// box that puts its triangle back while it still moves, one row's rule ticking another row).
using ToggleFlag = std::shared_ptr<bool>;

inline ToggleFlag MakeToggleFlag()
{
    return std::make_shared<bool>(false);
}

// Holds the actions of a flag back while the program sets controls.
class ToggleHold {
public:
    explicit ToggleHold(ToggleFlag flag) : flag_(std::move(flag)), was_(*flag_) { *flag_ = true; }
    ~ToggleHold() { *flag_ = was_; }
    ToggleHold(const ToggleHold&) = delete;
    ToggleHold& operator=(const ToggleHold&) = delete;

private:
    ToggleFlag flag_;
    bool was_;
};

inline void ConnectToggled(QAbstractButton* button, QObject* context, std::function<void(bool)> action,
                           ToggleFlag running = MakeToggleFlag())
{
    QObject::connect(button, &QAbstractButton::toggled, context, [running, action = std::move(action)](bool on) {
        if (*running)
            return;
        ToggleHold hold(running);
        action(on);
    });
}

// The same for a group of radio buttons: the action gets the id of the button that became chosen.
inline void ConnectChosen(QButtonGroup* group, QObject* context, std::function<void(int)> action,
                          ToggleFlag running = MakeToggleFlag())
{
    QObject::connect(group, &QButtonGroup::idToggled, context, [running, action = std::move(action)](int id, bool on) {
        if (!on || *running)
            return;
        ToggleHold hold(running);
        action(id);
    });
}
