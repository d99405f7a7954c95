/*
 * Draws the baskets of the column and turns presses and releases on them into signals for
 * selection, renaming and refusal. Child widgets are looked up by object name at each use, so a
 * view works with those its form provides. A press only sets a flag; the release consumes it and
 * decides from the title row's rectangle and the current states what to emit. The highlight strip
 * is built from that same rectangle, which keeps it aligned with the clickable row. The derived
 * kinds steer the decision through refusesClicks and canRename, and add a veil or a drag frame.
 */
#include "baskets/ui/QVSVBasketSuperview.h"

#include "results/ResultPreferences.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kImageName = QStringLiteral("image");
const QString kTitleName = QStringLiteral("titleFld");
const QString kBasketSizePreference = QStringLiteral("Basket Size");

QColor grey(qreal white, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

}  // namespace

QVSVBasketSuperview::QVSVBasketSuperview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

QLabel* QVSVBasketSuperview::imageBtn() const
{
    return findChild<QLabel*>(kImageName);
}

QLabel* QVSVBasketSuperview::titleFld() const
{
    return findChild<QLabel*>(kTitleName);
}

void QVSVBasketSuperview::setIsKey(bool key)
{
    isKey_ = key;
    // The title row's texts turn white on the highlight.
    for (QLabel* text : {titleFld(), findChild<QLabel*>(QStringLiteral("counts"))}) {
        if (!text)
            continue;
        // The empty style sheet drops the white and lets the text take its inherited colour again.
        text->setStyleSheet(key ? QStringLiteral("color: white;") : QString());
    }
}

// The told-once flag is cleared when a job ends as well as when it starts, so the first refusal of
// the next job emits userInfoMessage again.
void QVSVBasketSuperview::setDiplayingIsWorking(bool working)
{
    displayingIsWorking_ = working;
    alreadyHappened_ = false;
}

QRect QVSVBasketSuperview::hilightRect() const
{
    QLabel* image = imageBtn();
    // With no icon there is no row to measure, and a click anywhere in the view selects.
    if (!image)
        return rect();
    // The icon's height, or that of the title and its totals when they are taller.
    QRect row(image->mapTo(this, QPoint(0, 0)), image->size());
    // isVisibleTo leaves out hidden texts but still counts them while the window itself is not
    // shown. An icon at y 4, 32 high, and totals at y 30, 12 high, give a row from y 4 to 41, 38
    // high.
    for (QLabel* text : {titleFld(), findChild<QLabel*>(QStringLiteral("counts"))})
        if (text && text->isVisibleTo(this))
            row |= QRect(text->mapTo(this, QPoint(0, 0)), text->size());
    return QRect(0, row.y(), width(), row.height());
}

QWidget* QVSVBasketSuperview::infoView() const
{
    return findChild<QWidget*>(QStringLiteral("infoView"));
}

QToolButton* QVSVBasketSuperview::triangle() const
{
    return findChild<QToolButton*>(QStringLiteral("triangle"));
}

QToolButton* QVSVBasketSuperview::titleRowTriangle() const
{
    // Only this lookup has the fallback. triangleAction asks triangle() alone, so it does nothing
    // in a view that has just the other button.
    if (QToolButton* own = triangle())
        return own;
    return findChild<QToolButton*>(QStringLiteral("searchInfoTriangle"));
}

void QVSVBasketSuperview::triangleAction()
{
    QToolButton* button = triangle();
    QWidget* box = infoView();
    if (!button || !box)
        return;
    // The checked state is read as the wanted state, so the button must have toggled before this
    // runs.
    const bool open = button->isChecked();
    button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    box->setVisible(open);
    update();
    emit boxToggled(open);
}

bool QVSVBasketSuperview::isOpen() const
{
    QWidget* box = infoView();
    // isHidden reads the box's own flag, so an opened box counts as open even while the window is
    // not on screen.
    return box && !box->isHidden();
}

void QVSVBasketSuperview::refuseSelection()
{
    QApplication::beep();
    if (!alreadyHappened_) {
        // Set before the signal, so that a slot that leads back here does not cause a second
        // message.
        alreadyHappened_ = true;
        emit userInfoMessage();
    }
}

void QVSVBasketSuperview::pressAt(const QPoint& point)
{
    // The position is not kept: only the place of the release decides whether the title row was
    // hit.
    Q_UNUSED(point);
    pressed = true;
}

void QVSVBasketSuperview::releaseAt(const QPoint& point, Qt::KeyboardModifiers modifiers, int clickCount)
{
    // A double click arrives as press, release, double click, release. The first release uses up
    // the flag, the double click comes in with a count of 2 and needs no flag, and the last
    // release finds it false and returns.
    const bool wasPressed = std::exchange(pressed, false);
    if (!wasPressed && clickCount < 2)
        return;
    if (!isKey_ && clickCount < 2) {
        if (!hilightRect().contains(point))
            return;  // only the title row selects
        if (refusesClicks()) {
            refuseSelection();
            return;
        }
        // Only this view's state changes; nothing here clears the key state of another basket,
        // which is left to the receivers of the signal.
        setIsKey(true);
        update();
        emit basketSelectionDidChange(modifiers.testFlag(Qt::AltModifier));
        return;
    }
    // The first click of the pair may have just made this the key basket, so double-clicking the
    // title of an unselected one can select it and then ask for the name editor. Refusal is tested
    // again because a basket that is already key can be in a working state too.
    if (clickCount == 2 && isKey_ && canRename() && !refusesClicks() && titleFld()
        && QRect(titleFld()->mapTo(this, QPoint(0, 0)), titleFld()->size()).contains(point))
        emit openFieldNameRequested();
}

void QVSVBasketSuperview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();  // the contextual menu is the column's
        return;
    }
    pressAt(event->position().toPoint());
    event->accept();
}

void QVSVBasketSuperview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    releaseAt(event->position().toPoint(), event->modifiers());
    event->accept();
}

void QVSVBasketSuperview::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt(event->position().toPoint(), event->modifiers(), 2);
    event->accept();
}

QRect QVSVBasketSuperview::stripRect(const QRect& rect, bool open) const
{
    // The strip reaches a little over and under the icon: more for large baskets.
    const bool small = result_prefs::boolValue(kBasketSizePreference, false);
    const int grow = small ? 9 : 11;
    const int below = small ? 4 : 5;
    // grow is the whole extra height and below the part of it under the row. For a row at y 10, 32
    // high, the large setting gives y 4 and height 43: 6 pixels above and 5 below.
    QRect strip(rect.x(), rect.y() - (grow - below), rect.width(), rect.height() + grow);
    // It ends where an open box begins: the box's first line stays on the box's own shade.
    if (const QWidget* box = infoView(); open && box && box->isVisibleTo(this))
        strip.setBottom(std::min(strip.bottom(), box->y() - 1));
    // A row close to the top would start the strip outside the view: y 3 less 6 is -3, cut to 0
    // here.
    return strip.intersected(this->rect());
}

bool QVSVBasketSuperview::showsListFocus() const
{
    // The basket list has the keyboard focus and this basket is its current row.
    const QWidget* viewport = parentWidget();
    // A widget set on a list item is a child of the list's viewport, so the list is two parents
    // up. Under any other parent the cast gives null and the answer is false.
    const auto* list = viewport ? qobject_cast<const QListWidget*>(viewport->parentWidget()) : nullptr;
    return list && list->hasFocus() && list->currentItem() && list->itemWidget(list->currentItem()) == this;
}

void QVSVBasketSuperview::drawHilitedRect(QPainter& painter, const QRect& rect, bool isSelectedKey, bool open) const
{
    if (!isSelectedKey && !open)
        return;
    painter.save();
    if (open)
        painter.fillRect(this->rect(), QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.2f));
    const QRect strip = stripRect(rect, open);
    if (!isSelectedKey) {
        painter.fillRect(strip, grey(0.84));
        painter.fillRect(strip, QColor::fromRgbF(0.4118f, 0.5098f, 0.6706f, 0.02f));
    } else {
        // Grey from two thirds of the strip up, darkening to black at its bottom edge; it covers
        // everything above that edge.
        const QRect shaded(0, 0, width(), strip.bottom() + 1);
        // QRect's bottom is its last pixel row, hence the + 1. A strip at y 0, 45 high, shades
        // from y 15 to 45; above the start the gradient continues in its first colour.
        QLinearGradient shade(QPointF(0, strip.bottom() + 1 - strip.height() * 2.0 / 3.0), QPointF(0, strip.bottom() + 1));
        shade.setColorAt(0, grey(0.3222));
        shade.setColorAt(1, grey(0));
        painter.fillRect(shaded, shade);
    }
    painter.restore();
}

void QVSVBasketSuperview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawHilitedRect(painter, hilightRect(), isKey_, isOpen());
    painter.setPen(grey(0.68));
    // Drawn after the highlight, which can reach the last pixel row and would cover the line.
    painter.drawLine(0, height() - 1, width(), height() - 1);
    if (showsListFocus()) {
        // The keyboard's place in the list: a ring in the window's highlight colour around the title row,
        // bright on the selected basket's dark strip as on a plain row.
        painter.setRenderHint(QPainter::Antialiasing);
        QPen ring(window()->palette().color(QPalette::Active, QPalette::Highlight).lighter(125), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1.5 keeps the whole ring
        // inside the strip.
        painter.drawRoundedRect(QRectF(stripRect(hilightRect(), isOpen())).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
}

namespace {

// The light grey laid over a whole basket, its title, icon and texts included, while it cannot be chosen.
// The clicks go through it to the basket, which refuses them.
class GreyVeil : public QWidget {
public:
    explicit GreyVeil(QWidget* basket) : QWidget(basket)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(basket->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), grey(0.9, 0.82));
    }
};

}  // namespace

void QVSVSmartBasket::setLoadDefaultIsWorking(bool working)
{
    loadDefaultIsWorking_ = working;
    // Made on first need, then kept and only hidden; as a child it is destroyed with the basket.
    // It is raised on each call because children added since would lie above it.
    if (working && !veil_)
        veil_ = new GreyVeil(this);
    if (veil_) {
        veil_->setGeometry(rect());
        veil_->raise();
        veil_->setVisible(working);
    }
    update();
}

void QVSVSmartBasket::resizeEvent(QResizeEvent* event)
{
    QVSVBasketSuperview::resizeEvent(event);
    // The veil is in no layout, so it has to be given the new size by hand.
    if (veil_)
        veil_->setGeometry(rect());
}

void QVSVManualBasket::setLocHighlight(bool on)
{
    locHighlight_ = on;
    if (on)
        dashPhase = 0;
    update();
}

void QVSVManualBasket::dragMoved()
{
    if (!locHighlight_)
        return;
    dashPhase += 1;
    update();
}

void QVSVManualBasket::paintEvent(QPaintEvent* event)
{
    // The base class finishes with its own painter before another one opens on this widget. The
    // tint and frame then lie over its highlight, while child widgets are painted after both.
    QVSVBasketSuperview::paintEvent(event);
    if (!locHighlight_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.0f, 0.384f, 0.808f, 0.1f));
    QPen pen(Qt::white, 3);
    // Dash lengths and offset count in pen widths. Divided by the width of 3 they become 10 pixels
    // on and 6 off, and each drag move shifts the frame by 1 pixel, so the pattern repeats after
    // 16 moves.
    pen.setDashPattern({10.0 / 3, 6.0 / 3});
    pen.setDashOffset(dashPhase / 3);
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 6, 6);
}
