#pragma once
#include "criteria_panes/CriteriaSummary.h"
#include "platform/handles.h"

#include <QObject>

// Gathers the six panes' summary parts of one window and renders them once the sixth has come.
class QVSVSummaryCollector : public QObject {
    Q_OBJECT
public:
    explicit QVSVSummaryCollector(pl::HandleId window, QObject* parent = nullptr);
    ~QVSVSummaryCollector() override;

    const RenderedSummary& summary() const { return summary_; }

signals:
    void summaryChanged(const RenderedSummary& summary);

private:
    void start();
    void receive(const QVariantMap& userInfo);

    QList<SummaryPart> parts_;
    int received_ = 0;
    RenderedSummary summary_;
};
