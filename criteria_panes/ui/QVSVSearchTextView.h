#pragma once
#include "criteria_panes/ui/QVSVSummaryTextView.h"

#include <QVariantList>

// The criteria summary as the drawer shows it: behind each pane's paragraph a pale box framed in the
// pane's colour and a shaded band behind its heading; without paragraphs, one band behind the first line.
// The paragraph list holds, per pane tag, {"start", "end"} or an empty string.
class QVSVSearchTextView : public QVSVSummaryTextView {
    Q_OBJECT
public:
    static inline const QString kStartKey = QStringLiteral("start");
    static inline const QString kEndKey = QStringLiteral("end");

    explicit QVSVSearchTextView(QWidget* parent = nullptr);

    void initializeInfos();
    void addParagraphInfo(const QVariantMap& entry, int index);
    void setInfos(const QVariantList& infos);
    QVariantList infos();
    // The summary and its paragraph list together.
    void setSummaryWithInfos(const RenderedSummary& summary);

    // The box of a paragraph, in the viewport; heading gets the rectangle of its first line.
    QRect rectFromRange(int start, int end, QRect* heading) const;
    static QColor paneColor(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect lineRectAt(int position) const;

    QVariantList infos_;
    bool hasInfos_ = false;
    QVariantList noCriteriaInfos_;
};
