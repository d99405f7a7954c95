#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

// One item of the search window's toolbar: its control with the item's label below it. The item is
// enabled from the window's state by validate().
class QVSearchWindowToolbarItem : public QWidget {
    Q_OBJECT
public:
    // The window state the items follow.
    struct State {
        bool modeIsAnimating = false;
        bool windowIsActive = false;
        bool isStrategyVisible = false;
        bool isBasicMode = false;
    };

    QVSearchWindowToolbarItem(int tag, const QString& label, const QString& toolHelp, QWidget* view,
                              QWidget* parent = nullptr);

    int tag() const { return tag_; }
    QWidget* view() const { return view_; }
    QLabel* labelField() const { return labelFld_; }
    // Whether the item's control is to be enabled in that state (nullopt: it does not change).
    static std::optional<bool> viewEnabledInState(int tag, const State& state);
    void validate(const State& state);

private:
    int tag_;
    QPointer<QWidget> view_;
    QPointer<QLabel> labelFld_;
};
