// The disclosure triangles: a collection's job box opens and closes under its row.

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

// Opens and closes the job boxes when their triangles are clicked, and scrolls a newly opened box
// into sight. disclosureAction first lets a showing info view go, then closes the other boxes one
// by one if the option key is held, and last toggles the sender's own box. The waits between these
// steps run the event loop, so the view may be destroyed meanwhile; a false answer means returning
// at once without touching a member.
OptionBoxTable QVSVBasicJobsView::optionBoxTable() const
{
    OptionBoxTable table;
    for (const auto& [tag, views] : dictViews_) {
        OptionBoxRecord record;
        record.box = views.box.data();
        record.check = views.check.data();
        record.others = {views.triangle.data(), views.field1.data()};
        table[tag] = record;
    }
    return table;
}

QList<QAbstractButton*> QVSVBasicJobsView::openedView(QAbstractButton* sender) const
{
    QList<QAbstractButton*> opened;
    for (const int tag : visibleViews()) {
        // The tags come from the keys of dictViews_, so at() finds each of them.
        QAbstractButton* triangle = dictViews_.at(tag).triangle;
        if (triangle != sender && triangle->isChecked())
            opened << triangle;
    }
    return opened;
}

void QVSVBasicJobsView::disclosureAction(QAbstractButton* sender)
{
    if (!sender)
        return;
    if (infoView_) {
        removeInfoViewWithDuration(kTipReplaceFadeOut);
        if (!waitUntilInfoViewAnimationIsTerminated())
            return;
    }
    if (sender->isChecked() && !viewIsAnimating())
        relayOutClosedBoxes();
    // Built after the wait above, because the table holds plain pointers taken from the views as
    // they are now.
    const OptionBoxTable table = optionBoxTable();
    if (optionKeyHeld() && sender->isChecked()) {
        for (QAbstractButton* other : openedView(sender)) {
            other->setChecked(false);
            showHideBox(other, table, kBoxShowAfterPixels);
            if (!waitUntilshowHideBoxAnimationIsTerminated())
                return;
        }
    }
    showHideBox(sender, table, kBoxShowAfterPixels);
    if (sender->isChecked())
        revealBoxWhenOpen(tagOf(sender));
}

void QVSVBasicJobsView::revealBoxWhenOpen(int collectionTag)
{
    // A box that opens under the visible part is scrolled into sight once it has its height, its row first.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, collectionTag] {
        // The box reaches its final height only when the animation ends, so the timer keeps asking
        // until then.
        if (viewIsAnimating())
            return;
        // Arranged before the checks below, so that each way out also ends the polling.
        poll->deleteLater();
        const auto found = dictViews_.find(collectionTag);
        QScrollArea* scroll = nullptr;
        for (QWidget* ancestor = parentWidget(); ancestor && !scroll; ancestor = ancestor->parentWidget())
            scroll = qobject_cast<QScrollArea*>(ancestor);
        if (found == dictViews_.end() || !scroll || !scroll->widget() || !found->second.box
            || found->second.box->isHidden() || !found->second.triangle)
            return;
        QWidget* document = scroll->widget();
        const int top = found->second.triangle->mapTo(document, QPoint(0, 0)).y() - kRowGap;
        const int bottom = found->second.box->mapTo(document, QPoint(0, found->second.box->height())).y();
        QScrollBar* bar = scroll->verticalScrollBar();
        const int visible = scroll->viewport()->height();
        // With 300 visible, the bar at 0, top 200 and bottom 400, the bar goes to min(200, 100) =
        // 100 and the whole box shows. With bottom 600 it goes to min(200, 300) = 200, which keeps
        // the row in sight and cuts the box's end.
        if (bottom - bar->value() > visible)
            bar->setValue(std::min(top, bottom - visible));
        else if (top < bar->value())
            bar->setValue(top);
    });
    poll->start();
}
