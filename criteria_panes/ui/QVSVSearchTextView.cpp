/*
 * Paints bands and boxes behind the summary text, at places worked out from the text layout on
 * each paint. Setting a summary stores character ranges in infos_, where the index is the pane tag
 * and so picks the colour. paintEvent turns each range into viewport rectangles, draws them, and
 * then lets the base class draw the text on top. Ranges refer to positions in the current
 * document, so text and list must be replaced together.
 */
#include "criteria_panes/ui/QVSVSearchTextView.h"

#include "core/ui/views/QVGradientFunctions.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <array>

namespace {
constexpr int kPaneCount = 6;
constexpr int kLastBoxDepth = 28;
constexpr int kBottomSnap = 20;
constexpr int kHeadingGrowth = 8;
}  // namespace

QVSVSearchTextView::QVSVSearchTextView(QWidget* parent) : QVSVSummaryTextView(parent)
{
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(4);
    // The background is drawn under the text by this view.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(false);
}

QColor QVSVSearchTextView::paneColor(int tag)
{
    static const std::array<QColor, kPaneCount> colors = {
        QColor::fromRgbF(0.9724f, 0.4656f, 0.0944f), QColor::fromRgbF(0.6338f, 0.4921f, 0.0748f),
        QColor::fromRgbF(0.5551f, 0.0196f, 0.1456f), QColor::fromRgbF(0.1338f, 0.3937f, 0.9921f),
        QColor::fromRgbF(0, 0, 0),                   QColor::fromRgbF(0.2559f, 0.1811f, 0.0551f)};
    // A tag outside 0 to 5 gives black; the alpha of 0.4 is applied to that as well.
    QColor color = tag >= 0 && tag < kPaneCount ? colors[size_t(tag)] : QColor(Qt::black);
    color.setAlphaF(0.4f);
    return color;
}

// Fills the list with empty strings so that each tag has an index to insert at; paintEvent skips
// them because they are not maps.
void QVSVSearchTextView::initializeInfos()
{
    infos_.clear();
    for (int i = 0; i < kPaneCount; ++i)
        infos_.append(QString());
    hasInfos_ = true;
}

// Inserts rather than replaces, so later entries move up by one. Add paragraphs in rising slot
// order: slot 1 and then slot 3 land at 1 and 3, while 3 followed by 1 would leave the first at 4,
// with another pane's colour.
void QVSVSearchTextView::addParagraphInfo(const QVariantMap& entry, int index)
{
    if (!hasInfos_)
        initializeInfos();
    infos_.insert(qBound(0, index, int(infos_.size())), entry);
    viewport()->update();
}

void QVSVSearchTextView::setInfos(const QVariantList& infos)
{
    infos_ = infos;
    hasInfos_ = true;
    viewport()->update();
}

QVariantList QVSVSearchTextView::infos()
{
    if (!hasInfos_)
        initializeInfos();
    return infos_;
}

void QVSVSearchTextView::setSummaryWithInfos(const RenderedSummary& summary)
{
    setSummary(summary);
    // Drops the ranges of the former summary, which would point into text that is gone.
    initializeInfos();
    for (const RenderedSummary::Paragraph& paragraph : summary.paragraphs)
        addParagraphInfo({{kStartKey, paragraph.start}, {kEndKey, paragraph.end}}, paragraph.slot);
}

// The block's rectangle is in document coordinates and the line's is relative to its block, so the
// two tops are added and the scroll offset is taken off. A block without a laid-out line gives its
// whole height; a position in no block gives an empty rectangle.
QRect QVSVSearchTextView::lineRectAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return {};
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QRectF lineRect = line.isValid() ? line.rect() : QRectF(0, 0, blockRect.width(), blockRect.height());
    const int scroll = verticalScrollBar()->value();
    return QRect(0, int(blockRect.top() + lineRect.top()) - scroll, viewport()->width(), int(lineRect.height()));
}

QRect QVSVSearchTextView::rectFromRange(int start, int end, QRect* heading) const
{
    // The character count includes the final paragraph separator, which is not part of the text.
    const int length = document()->characterCount() - 1;
    const int limit = qMin(length, end);
    QRect head = lineRectAt(qBound(0, start, qMax(0, length)));
    if (heading)
        *heading = head;
    if (head.isEmpty())
        return {};
    int bottom = 0;
    if (limit < length) {
        bottom = lineRectAt(limit).top();
    } else {
        // The last paragraph: 28 points below the top of its last line, or down to the bottom edge.
        bottom = lineRectAt(qMax(0, length - 1)).top() + kLastBoxDepth;
        // With a viewport 300 high and a last line at 255, bottom is 283; the 17 left are within
        // the snap, so the box ends at 300. A bottom below the viewport is cut back to its edge
        // too.
        if (viewport()->height() - bottom <= kBottomSnap)
            bottom = viewport()->height();
    }
    head.setHeight(head.height() + kHeadingGrowth);
    if (heading)
        *heading = head;
    // A heading at 10 with height 16 grows to 24 and covers 10 to 33. If the next paragraph starts
    // at 90, the box starts at 34 and is 56 high, ending at 89.
    return QRect(0, head.bottom() + 1, viewport()->width(), qMax(0, bottom - head.bottom() - 1));
}

// The inner block ends the painter before the base class paints, since two painters must not be
// active on the viewport at once.
void QVSVSearchTextView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), QColor::fromRgbF(0.97f, 0.97f, 0.97f));
        bool drawn = false;
        const QVariantList list = hasInfos_ ? infos_ : QVariantList();
        for (int tag = 0; tag < kPaneCount && tag < list.size(); ++tag) {
            if (list.at(tag).typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = list.at(tag).toMap();
            QRect heading;
            QRect box = rectFromRange(entry.value(kStartKey).toInt(), entry.value(kEndKey).toInt(), &heading);
            if (heading.isEmpty())
                continue;
            // A box that would start in the last 20 pixels is moved below the viewport, so no thin
            // strip shows; its heading is still shaded.
            if (viewport()->height() - box.top() <= kBottomSnap)
                box.moveTop(viewport()->height());
            painter.fillRect(box, QColor::fromRgbF(0.92f, 0.92f, 0.92f));
            painter.setPen(QPen(paneColor(tag), 1));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            // Save and restore keep the clip to this heading from cutting off the next pane's box.
            painter.save();
            painter.setClipRect(heading);
            DrawLigthGrayShadingForContext(painter, heading, true);
            painter.restore();
            drawn = true;
        }
        if (!drawn) {
            // Built once and kept. Only the heading is used here, and that depends on the start
            // alone, so the stored end need not follow later text changes.
            if (noCriteriaInfos_.isEmpty())
                noCriteriaInfos_.append(QVariantMap{{kStartKey, 0}, {kEndKey, document()->characterCount() - 1}});
            QRect heading;
            const QVariantMap entry = noCriteriaInfos_.first().toMap();
            rectFromRange(entry.value(kStartKey).toInt(), entry.value(kEndKey).toInt(), &heading);
            painter.save();
            painter.setClipRect(heading);
            DrawLigthGrayShadingForContext(painter, heading, true);
            painter.restore();
            painter.setPen(QPen(QColor::fromRgbF(0.86f, 0.86f, 0.86f), 1));
            painter.drawRect(heading.adjusted(0, 0, -1, -1));
        }
    }
    QVSVSummaryTextView::paintEvent(event);
}
