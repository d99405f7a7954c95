#pragma once
#include "core/ui/views/NSView_extension.h"

#include <QPointer>

class QPropertyAnimation;

// The base of the strategy assistant's step panes, and (a plain instance) the assistant's container:
// the box and header of a step, the folding of its lower part, and the slide of the container.
class QVSVSMSuperview : public NSView_extension {
    Q_OBJECT
public:
    static inline const QString kStringsTable = QStringLiteral("StrategyMaker");
    static constexpr int kStepWidth = 500;
    static constexpr int kHeaderHeight = 22;

    // Builds a step's controls from its window file into the step.
    using WindowFile = void (*)(QWidget* step);
    // A step pane made by its window file, whose texts are keys of the steps' strings table.
    QVSVSMSuperview(int stepIndex, WindowFile windowFile, QWidget* parent);
    // The container: a dark veil over the criteria area, hidden until shown.
    static QVSVSMSuperview* initWithFrame(const QRect& frame, QWidget* holder);

    int stepIndex() const { return stepIndex_; }
    bool isContainer() const { return stepIndex_ < 0; }
    // Folds (show false) or unfolds the step's lower part; a second call with the same flag does nothing.
    void showlist(QWidget* lowerPart, bool show);
    // Slides the container in or out of its holder.
    void showWithAnimation(bool show);
    // Fits the step's size to its contents (after a fold or a change of its lists).
    void fitToContents();

    // The id of the search window, the object of the assistant's messages.
    QVariant windowObject() const;
    void postUpdateContinueBtn(bool enable);

    static QString text(const QString& key);

signals:
    // The hide slide has ended and the container is hidden.
    void visibilityTerminated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A control of the step's window file, by its outlet name.
    template <class Control>
    Control* outlet(const char* name) const
    {
        return findChild<Control*>(QLatin1String(name));
    }

private:
    void animationDidEnd();

    int stepIndex_ = -1;
    bool isSmall_ = false;
    // One flag per container, so that two windows sliding at once never mix them up.
    bool isStrategyViewHidden_ = true;
    QPointer<QPropertyAnimation> animation_;
};
