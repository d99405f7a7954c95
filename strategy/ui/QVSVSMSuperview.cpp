/*
 * Draws, folds and slides the panes of the strategy assistant. One class serves both as a step's
 * box and as the dark veil behind the steps, told apart by a negative step index. A step takes its
 * controls from the window file given to the constructor; folding its lower part refits its height
 * and then posts a notification under the step's own handle. The veil moves by an animation of its
 * geometry, and a flag set when a slide starts decides what happens when it ends.
 */
#include "strategy/ui/QVSVSMSuperview.h"

#include "core/ui/views/ViewHandles.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "strategy/StrategyKeys.h"
#include "strategy/ui/QVSVStrategyWindowFile.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QPainterPath>
#include <QPropertyAnimation>

QVSVSMSuperview::QVSVSMSuperview(int stepIndex, WindowFile windowFile, QWidget* parent)
    : NSView_extension(parent), stepIndex_(stepIndex)
{
    // The container passes no window file, so it has neither controls nor keys to translate.
    if (!windowFile)
        return;
    windowFile(this);
    strategy_window_file::awake(this, kStringsTable);
}

QVSVSMSuperview* QVSVSMSuperview::initWithFrame(const QRect& frame, QWidget* holder)
{
    auto* container = new QVSVSMSuperview(-1, nullptr, holder);
    container->setObjectName(QStringLiteral("strategyContainer"));
    container->setGeometry(frame);
    container->hide();
    return container;
}

QString QVSVSMSuperview::text(const QString& key)
{
    return pl::localizedString(key, kStringsTable);
}

QVariant QVSVSMSuperview::windowObject() const
{
    return HandleForView(window());
}

void QVSVSMSuperview::postUpdateContinueBtn(bool enable)
{
    // A pane outside any holder is its own window(), so there is no search window to address the
    // message to.
    if (!window() || window() == this)
        return;
    pl::NotificationCenter::defaultCenter().post(strategy_keys::updateContinueBtn, windowObject(),
                                                 {{strategy_keys::enable, enable}});
}

void QVSVSMSuperview::fitToContents()
{
    if (isContainer())
        return;
    QLayout* steps = layout();
    if (!steps)
        return;
    // The layout must take in widgets just shown or hidden before it is asked for a height, and
    // the pane's width must already be settled.
    steps->activate();
    // Wrapped explanations take the height their width asks for.
    setFixedHeight(steps->hasHeightForWidth() ? steps->totalHeightForWidth(width()) : sizeHint().height());
}

void QVSVSMSuperview::showlist(QWidget* lowerPart, bool show)
{
    // isSmall_ starts false, meaning unfolded: on a new step show = true returns here, while show
    // = false goes on, hides the part and posts.
    if (show == !isSmall_)
        return;
    isSmall_ = !show;
    if (lowerPart)
        lowerPart->setVisible(show);
    fitToContents();
    pl::NotificationCenter::defaultCenter().post(strategy_keys::subviewChangedFrame, HandleForView(this));
}

void QVSVSMSuperview::showWithAnimation(bool show)
{
    isStrategyViewHidden_ = !show;
    QWidget* holder = parentWidget();
    const QSize size = holder ? holder->size() : this->size();
    QRect start, end;
    // With a holder 400 high, showing runs from y = -400 down to 0, and hiding runs from the
    // present place 400 further down, out through the bottom.
    if (show) {
        start = QRect(QPoint(0, -size.height()), size);
        end = QRect(QPoint(0, 0), size);
        setGeometry(start);
        setVisible(true);
        raise();
    } else {
        start = geometry();
        end = start.translated(0, start.height());
    }
    // Stopping a slide midway does not emit finished, so animationDidEnd does not run for the
    // interrupted one.
    if (animation_)
        animation_->stop();
    animation_ = new QPropertyAnimation(this, "geometry", this);
    const bool slow = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    animation_->setDuration(slow ? kSlowAnimationDuration : kDefaultAnimationDuration);
    animation_->setStartValue(start);
    animation_->setEndValue(end);
    connect(animation_, &QPropertyAnimation::finished, this, &QVSVSMSuperview::animationDidEnd);
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void QVSVSMSuperview::animationDidEnd()
{
    // finished also comes at the end of a show slide, which needs no further work. After a hide,
    // the pane is made invisible before observers hear of it.
    if (!isStrategyViewHidden_)
        return;
    setVisible(false);
    pl::NotificationCenter::defaultCenter().post(strategy_keys::strategyVisibilityTerminated, windowObject());
    emit visibilityTerminated();
}

void QVSVSMSuperview::mousePressEvent(QMouseEvent* event)
{
    // A click on a step's background goes nowhere.
    event->accept();
}

void QVSVSMSuperview::wheelEvent(QWheelEvent* event)
{
    // The criteria under the veil do not scroll.
    event->accept();
}

void QVSVSMSuperview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isContainer()) {
        painter.fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.7f));
        return;
    }
    // The box: a light rounded rectangle under a small shadow, a dark header band, a grey outline.
    const QRectF box(0, 0, width() - 4, height() - 4);
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(3, 3), 7, 7);
    painter.fillPath(shadow, QColor(0, 0, 0, 60));
    QPainterPath fill;
    fill.addRoundedRect(box, 7, 7);
    painter.fillPath(fill, QColor::fromRgbF(0.97f, 0.97f, 0.97f));
    const QRectF inner(3, 3, width() - 10, height() - 10);
    QPainterPath header;
    const QRectF band(inner.x() + 1.2, inner.y(), inner.width() - 2.4, kHeaderHeight);
    // The rounded shape reaches 6 below the band and is then cut by it: 28 high cut to 22, which
    // leaves round corners at the top and a straight lower edge.
    header.addRoundedRect(band.adjusted(0, 0, 0, 6), 6, 6);
    QPainterPath bandOnly;
    bandOnly.addRect(band);
    QLinearGradient shading(band.topLeft(), band.bottomLeft());
    shading.setColorAt(0, QColor::fromRgbF(0.4444f, 0.4444f, 0.4444f));
    shading.setColorAt(1, Qt::black);
    painter.fillPath(header.intersected(bandOnly), shading);
    QPainterPath outline;
    outline.addRoundedRect(inner, 7, 7);
    painter.setPen(QPen(QColor::fromRgbF(0.82f, 0.82f, 0.82f), 2));
    painter.drawPath(outline);
}
