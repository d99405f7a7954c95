// The tip box of the info buttons: shown over a collection's box or the whole view, and faded out.

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include "platform/strings.h"
#include "platform/system.h"

#include <QAbstractButton>
#include <QPropertyAnimation>
#include <QTimer>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

QAbstractButton* QVSVBasicJobsView::infoButtonWithTag(int tag) const
{
    const auto found = infoButtons_.find(tag);
    return found == infoButtons_.end() ? nullptr : found->second.data();
}

QRect QVSVBasicJobsView::rectWithDict(int tag) const
{
    // The view-wide info button is answered with the view's own frame before the lookup, so its
    // tag needs no entry in dictViews_.
    if (tag == kJobsViewInfoTag)
        return frame();
    const auto found = dictViews_.find(tag);
    // An unknown tag, or an entry without a box, gives a null rectangle, whose width is 0.
    if (found == dictViews_.end() || !found->second.box)
        return {};
    const QRect box = ViewFrame(found->second.box);
    // The area is inset by 10 on the left and right: a box at x 0 and 300 wide gives x 10 and
    // width 280.
    return QRect(box.x() + 10, box.y(), box.width() - 20, box.height());
}

void QVSVBasicJobsView::infoAction(QAbstractButton* sender)
{
    if (!sender)
        return;
    // A second press on the same button closes its tip. This stands before the animation check, so
    // a tip can be closed even while jobs are moving.
    if (infoView_ && oldInfoSender_ == sender) {
        removeInfoViewWithDuration(kTipFadeOut);
        return;
    }
    if (showJobIsAnimating_ || hideJobIsAnimating_ || viewIsAnimating()) {
        pl::beep();
        return;
    }
    const int tag = tagOf(sender);
    const QRect area = rectWithDict(tag);
    const QString tip = pl::localizedString(QString::number(tag), kTipsTable);
    if (infoView_) {
        removeInfoViewWithDuration(kTipReplaceFadeOut);
        // The old fade must have ended before a new tip is stored: its finished handler clears
        // oldInfoSender_ whichever tip is showing, and would wipe the new sender.
        if (!waitUntilInfoViewAnimationIsTerminated())
            return;
    }
    QWidget* host = tag == kJobsViewInfoTag ? static_cast<QWidget*>(this) : sender->parentWidget();
    auto* tipBox = new QVInfoFieldView(area.width(), tip, host);
    infoView_ = tipBox;
    oldInfoSender_ = sender;
    const QRect button = ViewFrame(sender);
    // The tip overlaps its button by 5: with the button at y 100 and a tip 40 high, y is 65 and
    // the tip reaches down to 105.
    SetViewFrame(tipBox, QRect(20, button.y() - tipBox->height() + 5, tipBox->width(), tipBox->height()));
    tipBox->show();
    tipBox->raise();

    if (oneShotTimer_)
        oneShotTimer_->deleteLater();
    oneShotTimer_ = new QTimer(this);
    oneShotTimer_->setSingleShot(true);
    oneShotTimer_->setInterval(kTipLifetime);
    connect(oneShotTimer_, &QTimer::timeout, this, &QVSVBasicJobsView::removeInfoViewFromTimer);
    oneShotTimer_->start();
}

void QVSVBasicJobsView::removeInfoViewFromTimer() { removeInfoViewWithDuration(kTipFadeOut); }

void QVSVBasicJobsView::removeInfoViewWithDuration(int milliseconds)
{
    // The timer is cancelled even when there is nothing to fade, so that it can't later close a
    // tip opened after this one.
    if (oneShotTimer_) {
        oneShotTimer_->stop();
        oneShotTimer_->deleteLater();
        oneShotTimer_ = nullptr;
    }
    // A fade already running is left alone and keeps the duration it was started with.
    if (!infoView_ || infoViewIsAnimating_)
        return;
    // The handler holds a guarded pointer, because the tip's parent may destroy the tip before the
    // fade ends.
    QPointer<QVInfoFieldView> tipBox = infoView_;
    auto* fade = new QPropertyAnimation(fadeEffectOf(tipBox, 1.0), "opacity", this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(shiftKeyDown_ ? kSlowAnimationDuration : milliseconds);
    // The flag is raised and the handler connected before start(), so that even a fade that ends
    // at once lowers the flag again.
    infoViewIsAnimating_ = true;
    connect(fade, &QAbstractAnimation::finished, this, [this, tipBox, fade] {
        if (tipBox)
            tipBox->deleteLater();
        if (infoView_ == tipBox)
            infoView_ = nullptr;
        oldInfoSender_ = nullptr;
        infoViewIsAnimating_ = false;
        fade->deleteLater();
    });
    fade->start();
}

bool QVSVBasicJobsView::waitUntilInfoViewAnimationIsTerminated()
{
    return spinUntil(this, [this] { return !infoViewIsAnimating_; });
}
