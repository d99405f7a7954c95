/*
 * Draws a strip of pane icons, each a button with a pop-up menu, and shows a name bubble for the
 * icon under the pointer. An event filter on the buttons reports the pointer to the bar, which
 * then puts two children on the window: a host view covering the icon and the bubble itself. The
 * host view reports the pointer leaving and hands a press on to the button below. A pane's tag
 * indexes buttons, areas, names and images alike, so their orders must agree.
 */
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"

#include "core/ui/state/ResourceBundle.h"
#include "platform/accessibletext.h"
#include "platform/strings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <utility>

namespace {

constexpr int kIconSize = 24;
constexpr int kBubblePadding = 18;
constexpr int kBubbleTextHeight = 16;

// Used both to measure the name in installNewInfo and to draw it; a change for one alone would
// misfit the bubble.
QFont bubbleFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setPointSize(12);
    return font;
}

}  // namespace

// ---- the bubble ----

QVInfoNameView::QVInfoNameView(const QRect& frame, const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setObjectName(QStringLiteral("infoNameView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame);
}

void QVInfoNameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // With the height of 32 that installNewInfo gives, the band fills y 0 to 16 and the pointer's
    // tip lies at 20.
    const qreal half = bounds.height() / 2;
    // The rounded band takes the upper half; the pointer runs from its lower edge down to 12 points above
    // the bottom, towards the icon.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, bounds.width(), half), 10, 10);
    QPainterPath pointer;
    pointer.moveTo(bounds.width() / 2 - 4, half);
    pointer.lineTo(bounds.width() / 2, bounds.height() - 12);
    pointer.lineTo(bounds.width() / 2 + 4, half);
    pointer.closeSubpath();
    path = path.united(pointer);
    painter.fillPath(path, QColor(0, 0, 0, 102));
    painter.setFont(bubbleFont(this));
    const QRectF textRect(0, 0, bounds.width(), qMax<qreal>(kBubbleTextHeight, half));
    painter.setPen(Qt::black);
    painter.drawText(textRect.translated(0, 1), Qt::AlignCenter, text_);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignCenter, text_);
}

// ---- the host view ----

QVInfoValetView::QVInfoValetView(const QRect& frame, QVSVCPVisibilityToolbarView* delegate, QWidget* subview,
                                 QWidget* parent)
    : QWidget(parent), delegate_(delegate), subview_(subview)
{
    setObjectName(QStringLiteral("infoValetView"));
    if (subview)
        setAccessibleName(subview->accessibleName());
    setGeometry(frame);
}

void QVInfoValetView::mousePressEvent(QMouseEvent* event)
{
    // Removing the bubble takes this view away too (after this handler): the covered pop-up is taken first.
    const QPointer<QWidget> covered = subview_;
    if (QVSVCPVisibilityToolbarView* bar = delegate_)
        bar->relaseInfoView();
    event->accept();
    // A button that is disabled, gone or in another window gets nothing: the press then only
    // closes the bubble.
    if (!covered || !covered->isEnabled())
        return;
    QWidget* frameView = window();
    if (covered->window() != frameView)
        return;
    // This view starts at the button's own top-left corner, so a press at (5, 7) here arrives at
    // (5, 7) there. Though hidden by now, it keeps its parent until the deferred deletion and can
    // still map positions.
    QMouseEvent passed(event->type(), covered->mapFrom(frameView, mapTo(frameView, event->position())),
                       event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                       event->pointingDevice());
    QCoreApplication::sendEvent(covered, &passed);
}

void QVInfoValetView::enterEvent(QEnterEvent* event)
{
    // Read by the deferred check in pointerLeftIconOrBar, to tell a pointer taken over from the
    // icon from one that has gone.
    hasPointer_ = true;
    QWidget::enterEvent(event);
}

void QVInfoValetView::leaveEvent(QEvent* event)
{
    hasPointer_ = false;
    if (QVSVCPVisibilityToolbarView* bar = delegate_)
        bar->pointerLeftArea();
    QWidget::leaveEvent(event);
}

// ---- the bar ----

QVSVCPVisibilityToolbarView::QVSVCPVisibilityToolbarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("visibilityBar"));
    setAccessibleName(pl::localizedString(QStringLiteral("Criteria Panes' Visibility")));
    int x = 0;
    // Icon areas lie edge to edge: tag 2 starts at x 48. The final x becomes the bar's width,
    // without the last button's extra width.
    for (int tag = 0; tag < kPaneCount; ++tag) {
        popups_[size_t(tag)] = popupViewWithTag(tag, x);
        x += kIconSize;
    }
    setFixedSize(x, kBarHeight);
    separators_ = ResourceBundle::mainBundle().image(QStringLiteral("CriteriaSeparators"));
}

QVSVCPVisibilityToolbarView::~QVSVCPVisibilityToolbarView()
{
    // Both views are children of the window, not of the bar, and would outlive it. If the window
    // deleted them first, the pointers are null and nothing happens.
    delete infoView_.data();
    delete valetView_.data();
}

QString QVSVCPVisibilityToolbarView::paneNameKey(int tag)
{
    // Allocated once and never destroyed, so the table stays readable while other statics are torn
    // down. Tag 3 gives the music key here and the music image in paneImageName.
    static const std::array<QString, kPaneCount>& keys = *new std::array<QString, kPaneCount>{
        QStringLiteral("Common_Attributes"), QStringLiteral("Files_Packages"), QStringLiteral("Miscellaneous_Criteria"),
        QStringLiteral("Music_Attributes"),  QStringLiteral("Photo_Attributes"), QStringLiteral("Special_Searches")};
    return tag >= 0 && tag < kPaneCount ? keys[size_t(tag)] : QString();
}

QString QVSVCPVisibilityToolbarView::paneImageName(int tag)
{
    static const std::array<QString, kPaneCount>& names = *new std::array<QString, kPaneCount>{
        QStringLiteral("Common_24"), QStringLiteral("Files_24"), QStringLiteral("Miscellaneous_24"),
        QStringLiteral("Music_24"),  QStringLiteral("Photo_24"), QStringLiteral("Special_24")};
    return tag >= 0 && tag < kPaneCount ? names[size_t(tag)] : QString();
}

QToolButton* QVSVCPVisibilityToolbarView::popupViewWithTag(int tag, int x)
{
    auto* popup = new QToolButton(this);
    popup->setObjectName(QStringLiteral("panePopup%1").arg(tag));
    popup->setProperty("tag", tag);
    popup->setAutoRaise(true);
    popup->setPopupMode(QToolButton::InstantPopup);
    popup->setToolButtonStyle(Qt::ToolButtonIconOnly);
    popup->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                        "QToolButton::menu-indicator { image: none; width: 0; }"));
    popup->setIcon(ResourceBundle::mainBundle().image(paneImageName(tag)));
    popup->setIconSize(QSize(kIconSize, kIconSize));
    popup->setAccessibleName(pl::localizedString(paneNameKey(tag)));
    auto* menu = new QMenu(popup);
    menu->setObjectName(QStringLiteral("panePopupMenu%1").arg(tag));
    popup->setMenu(menu);
    // Each pop-up is a little wider than its icon and overlaps the next one's left edge.
    popup->setGeometry(x, (kBarHeight - kIconSize) / 2, kIconSize + kPopupExtraWidth, kIconSize);
    // The area used for hit tests leaves out the extra width, so areas never overlap although the
    // buttons do.
    areas_[size_t(tag)] = QRect(x, (kBarHeight - kIconSize) / 2, kIconSize, kIconSize);
    popup->installEventFilter(this);
    return popup;
}

QList<QToolButton*> QVSVCPVisibilityToolbarView::popsArray() const
{
    QList<QToolButton*> pops;
    for (const QPointer<QToolButton>& popup : popups_)
        pops.append(popup);
    return pops;
}

QToolButton* QVSVCPVisibilityToolbarView::popupFromViewWithTag(int tag) const
{
    return tag >= 0 && tag < kPaneCount ? popups_[size_t(tag)].data() : nullptr;
}

QRect QVSVCPVisibilityToolbarView::areaRect(int tag) const
{
    return tag >= 0 && tag < kPaneCount ? areas_[size_t(tag)] : QRect();
}

void QVSVCPVisibilityToolbarView::setPaneIcon(int tag, const QIcon& icon)
{
    setInfoViewHidden(true);
    if (QToolButton* popup = popupFromViewWithTag(tag))
        popup->setIcon(icon);
}

// Switches the buttons, not the bar widget itself: QWidget::setEnabled is not called, so
// currActiveState_ carries the state that paintEvent and pointerEntered read.
void QVSVCPVisibilityToolbarView::setEnabled(bool enabled)
{
    currActiveState_ = enabled;
    for (const QPointer<QToolButton>& popup : popups_)
        popup->setEnabled(enabled);
    if (!enabled)
        relaseInfoView();
    update();
}

void QVSVCPVisibilityToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(currActiveState_ ? 1.0 : 0.5);
    separators_.paint(&painter, rect());
}

int QVSVCPVisibilityToolbarView::areaAt(const QPoint& point) const
{
    for (int tag = 0; tag < kPaneCount; ++tag)
        if (areas_[size_t(tag)].contains(point))
            return tag;
    return -1;
}

void QVSVCPVisibilityToolbarView::leaveEvent(QEvent* event)
{
    pointerLeftIconOrBar();
    QWidget::leaveEvent(event);
}

bool QVSVCPVisibilityToolbarView::eventFilter(QObject* watched, QEvent* event)
{
    auto* popup = qobject_cast<QToolButton*>(watched);
    const int tag = popup ? popup->property("tag").toInt() : -1;
    // The bound keeps the index valid whatever the tag, and the comparison then rejects a button
    // that is not the registered one.
    if (popup && popups_[size_t(qBound(0, tag, kPaneCount - 1))] == popup) {
        switch (event->type()) {
        case QEvent::Enter:
            pointerEntered(tag);
            break;
        case QEvent::MouseMove: {
            // The place in the bar decides, not the receiver: a move that button 0 reports at bar
            // x 30 belongs to tag 1, whose icon spans 24 to 47.
            const int under = areaAt(popup->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
            if (under >= 0)
                pointerEntered(under);
            break;
        }
        case QEvent::Leave:
            pointerLeftIconOrBar();
            break;
        case QEvent::MouseButtonPress:
            // The bubble goes before the button handles the press and opens its menu.
            relaseInfoView();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QVSVCPVisibilityToolbarView::pointerEntered(int tag)
{
    // An icon's bubble comes when the pointer enters it, not again while it stays there.
    if (tag == pointerArea_)
        return;
    // Recorded even when no bubble may show: a pointer already resting on an icon when the window
    // becomes active gets none until it leaves and enters again.
    pointerArea_ = tag;
    // Bubbles only in the key window, and only while the bar is on.
    if (currActiveState_ && window()->isActiveWindow())
        installNewInfo(tag);
}

void QVSVCPVisibilityToolbarView::pointerLeftIconOrBar()
{
    if (!valetView_) {
        pointerLeftArea();
        return;
    }
    // The host view shown over the icon takes the pointer from it: its enter follows this leave. Without
    // that enter the pointer has really gone (a view shown under a still pointer does not always get one).
    QTimer::singleShot(0, this, [this, valet = valetView_] {
        // The comparison makes a late check for a replaced host view harmless to the bubble of an
        // icon entered since.
        if (valet && valet == valetView_ && !valet->hasPointer())
            pointerLeftArea();
    });
}

void QVSVCPVisibilityToolbarView::pointerLeftArea()
{
    pointerArea_ = -1;
    relaseInfoView();
}

void QVSVCPVisibilityToolbarView::installNewInfo(int tag)
{
    QWidget* frameView = window();
    if (!frameView || tag < 0 || tag >= kPaneCount)
        return;
    const QRect r(mapTo(frameView, areas_[size_t(tag)].topLeft()), areas_[size_t(tag)].size());
    const QString name = pl::localizedString(paneNameKey(tag));
    const int tw = QFontMetrics(bubbleFont(this)).horizontalAdvance(name);
    const int height = r.height() + 8;
    // For an icon whose top is at y 100, the centre is 111 and the height 32, so the bubble starts
    // at 79 and its pointer's tip, 20 lower, ends at 99, just above the icon.
    QRect bubble(r.x() + r.width() / 2 - (tw + kBubblePadding) / 2, r.center().y() - height, tw + kBubblePadding, height);
    // The bubble stays inside the window.
    bubble.moveLeft(qBound(0, bubble.left(), qMax(0, frameView->width() - bubble.width())));
    // Near the window's top this pushes the bubble down over its icon. Sideways, the inner qMax
    // above keeps the bounds in order, so a bubble wider than the window starts at x 0.
    bubble.moveTop(qMax(0, bubble.top()));
    if (bubble == currAreaRect_ && infoView_)
        return;
    currAreaRect_ = bubble;
    // Counts only when no bubble was up; replacing a shown one leaves the number as it is.
    if (!infoView_)
        ++enteredTimes_;
    delete infoView_.data();
    removeValetView();
    // The host view is made before it shows, so that the pop-up's leave as it covers the icon finds it.
    valetView_ = new QVInfoValetView(r, this, popups_[size_t(tag)], frameView);
    valetView_->show();
    valetView_->raise();
    // Raised after the host view to lie above it where they overlap; it ignores the mouse, so the
    // host view keeps the pointer.
    infoView_ = new QVInfoNameView(bubble, name, frameView);
    infoView_->show();
    infoView_->raise();
}

void QVSVCPVisibilityToolbarView::removeValetView()
{
    // It may be the view whose click is being handled: it goes once that handler has returned.
    if (QVInfoValetView* valet = std::exchange(valetView_, nullptr)) {
        valet->detach();
        valet->hide();
        valet->deleteLater();
    }
}

// Closes the bubble and its host view; with neither shown it only resets the bookkeeping. Deletion
// is deferred since the call may come from an event handler. pointerArea_ is left alone, so the
// same icon shows no new bubble until pointerLeftArea has cleared it.
void QVSVCPVisibilityToolbarView::relaseInfoView()
{
    if (infoView_) {
        infoView_->hide();
        infoView_->deleteLater();
        infoView_ = nullptr;
    }
    removeValetView();
    currAreaRect_ = QRect();
    enteredTimes_ = 0;
}

void QVSVCPVisibilityToolbarView::setInfoViewHidden(bool hidden)
{
    // Passing false does nothing: a bubble comes only from the pointer entering an icon.
    if (hidden && infoView_)
        relaseInfoView();
}
