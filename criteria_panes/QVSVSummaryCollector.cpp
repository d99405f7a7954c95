/*
 * Keeps one slot per pane, starts afresh on the window's start notification and stores each part
 * under its pane tag.
 */
#include "criteria_panes/QVSVSummaryCollector.h"

#include "platform/notify.h"

QVSVSummaryCollector::QVSVSummaryCollector(pl::HandleId window, QObject* parent) : QObject(parent)
{
    start();
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    center.addObserver(this, kStartUpdateSummaryFieldNotification, QVariant::fromValue(window),
                       [this](const pl::Notification&) { start(); });
    center.addObserver(this, kJustUpdateSummaryFieldNotification, QVariant::fromValue(window),
                       [this](const pl::Notification& n) { receive(n.userInfo); });
}

QVSVSummaryCollector::~QVSVSummaryCollector()
{
    pl::NotificationCenter::defaultCenter().removeObservers(this);
}

// The constructor needs this before any part arrives, as receive writes into slots that must
// already exist.
void QVSVSummaryCollector::start()
{
    parts_ = QList<SummaryPart>(kCriteriaPaneCount);
    received_ = 0;
}

void QVSVSummaryCollector::receive(const QVariantMap& userInfo)
{
    const SummaryPart part = SummaryPart::fromUserInfo(userInfo);
    if (part.senderViewTag < 0 || part.senderViewTag >= kCriteriaPaneCount)
        return;
    parts_[part.senderViewTag] = part;
    // Parts with a tag out of range are not counted. Parts after the last expected one render
    // nothing until start resets the count.
    if (++received_ != kCriteriaPaneCount)
        return;
    summary_ = renderSummaryParts(parts_);
    emit summaryChanged(summary_);
}
