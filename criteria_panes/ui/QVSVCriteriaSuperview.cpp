#include "criteria_panes/ui/QVSVCriteriaSuperview.h"

#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/WrappedText.h"
#include "core/ui_text/FillPlaceholders.h"
#include "criteria_panes/EnablingRules.h"
#include "criteria_panes/ui/QVSVSearchScroll.h"
#include "platform/notify.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
int gUpdateCount = 0;

// The first letter upper-cased (the check boxes show sentences that start in lower case).
QString capitalizeFirstChar(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}
}  // namespace

void SetStartVariable() { gUpdateCount = 0; }
int UpdateCount() { return gUpdateCount; }

const ToggleFlag& QVSVCriteriaSuperview::actionFlag()
{
    static const ToggleFlag& flag = *new ToggleFlag(MakeToggleFlag());
    return flag;
}

QVSVCriteriaSuperview::QVSVCriteriaSuperview(QWidget* parent) : NSView_extension(parent)
{
    sentenceEnvironment_ = SentenceEnvironment::standard();
}

void QVSVCriteriaSuperview::postToWindow(const QString& name, const QVariantMap& userInfo) const
{
    if (windowId_ != pl::kNoHandle)
        pl::NotificationCenter::defaultCenter().post(name, QVariant::fromValue(windowId_), userInfo);
}

void QVSVCriteriaSuperview::updateCriteriaControl(QObject* sender, const RowWidgets& row)
{
    RowControlsDictionary states = readRow(row);
    ::updateCriteriaControl(states, readControl(sender), strategyIsOut_);
    applyRow(row, states);
}

void QVSVCriteriaSuperview::enableControls(const RowWidgets& row)
{
    RowControlsDictionary states = readRow(row);
    ::enableControls(states, strategyIsOut_);
    applyRow(row, states);
}

void QVSVCriteriaSuperview::enableForSpecialCriteria(const QList<QPointer<QObject>>& controls, bool enable,
                                                     const QList<QPointer<QObject>>& alternateControls)
{
    const auto setEnabled = [](QObject* control, bool value) {
        if (auto* matrix = qobject_cast<QButtonGroup*>(control))
            setMatrixEnabled(matrix, value);
        else if (auto* widget = qobject_cast<QWidget*>(control))
            widget->setEnabled(value);
    };
    for (QObject* control : controls)
        if (control)
            setEnabled(control, enable);
    if (!enable)
        for (QObject* control : alternateControls)
            if (control)
                setEnabled(control, true);
    const QList<PaneRow> rows = paneRows();
    for (const PaneRow& row : rows) {
        const RowWidgets widgets = row.controls();
        if (widgets.controlsTag != 9 && row.check)
            updateCriteriaControl(row.check, widgets);
    }
    if (!doNotUpdateCriteriaSummary_ && !IsFromTask())
        updateCriteriaSummary();
    doNotUpdateCriteriaSummary_ = false;
}

void QVSVCriteriaSuperview::changeSameUnique(const QList<QButtonGroup*>& matrices, bool matrixIsSame)
{
    for (QButtonGroup* matrix : matrices) {
        if (!matrix || matrix->checkedId() == 2)
            continue;
        setMatrixEnabled(matrix, false);
        selectMatrixCell(matrix, matrixIsSame ? 0 : 1);
    }
    const QList<PaneRow> rows = paneRows();
    for (int tag = 0; tag < rows.size(); ++tag)
        if (rows[tag].controls().controlsTag != 9)
            updateCheckBtnName(tag);
    updateCriteriaSummary();
    if (++gUpdateCount == 3 && parentWidget())
        parentWidget()->update();
}

void QVSVCriteriaSuperview::updateCriteriaSummary()
{
    postToWindow(kStartUpdateSummaryFieldNotification);
    postToWindow(kCreateSummaryStringNotification);
}

RowSentence QVSVCriteriaSuperview::sentenceOfRow(int rowTag)
{
    const QList<PaneRow> rows = paneRows();
    if (rowTag < 0 || rowTag >= rows.size())
        return {};
    const RowWidgets widgets = rows[rowTag].controls();
    RowControlsDictionary states = readRow(widgets);
    ControlState sender = rows[rowTag].check ? readControl(rows[rowTag].check) : ControlState::label({});
    if (rows[rowTag].check) {
        const QVariant ownTitle = rows[rowTag].check->property("rowTitle");
        sender.title = ownTitle.isValid() ? ownTitle.toString() : rows[rowTag].check->text();
    }
    const RowSentence sentence = stringFromCntrlDict(states, phrases_, sender, rowTag, sentenceEnvironment_);
    applyRow(widgets, states);
    return sentence;
}

SummaryPart QVSVCriteriaSuperview::summaryPart()
{
    ToggleHold hold(actionFlag());  // reading the rows may rewrite them
    QList<SummaryRow> summaryRows;
    const QList<PaneRow> rows = paneRows();
    for (int tag = 0; tag < rows.size(); ++tag) {
        SummaryRow row;
        const QAbstractButton* check = rows[tag].check;
        row.taken = !check || (check->isChecked() && check->isEnabled());
        if (row.taken) {
            row.kind = rows[tag].controls().controlsTag;
            const RowSentence sentence = sentenceOfRow(tag);
            row.sentence = sentence.text;
            row.invalid = sentence.invalid;
        }
        summaryRows.append(row);
    }
    return assembleSummaryPart(name(), summaryRows, senderViewTag());
}

namespace {
// Between a row's title and the right edge of its pane's frame.
constexpr int kTitleEndGap = 4;

// Where the text of a row's check box or heading starts within it.
int titleIndent(const QWidget* titled)
{
    const auto* check = qobject_cast<const QCheckBox*>(titled);
    if (!check)
        return 0;
    QStyleOptionButton option;
    option.initFrom(check);
    return check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).left();
}
}  // namespace

void QVSVCriteriaSuperview::updateCheckBtnName(int rowTag)
{
    const QList<PaneRow> rows = paneRows();
    if (rowTag < 0 || rowTag >= rows.size())
        return;
    const PaneRow& row = rows[rowTag];
    if (!row.check && !row.heading)
        return;
    const bool open = row.triangle ? row.triangle->isChecked() : false;
    const QString rowName = phrases_.value(rowTag).value(phrase_keys::name);
    QString title;
    if (open) {
        title = rowName;
        if (row.check)
            updateCriteriaControl(row.check, row.controls());
    } else {
        title = sentenceOfRow(rowTag).text;
    }
    // A heading keeps its own text as the row's name when the phrases have none.
    if (row.heading && !row.heading->property("rowTitle").isValid())
        row.heading->setProperty("rowTitle", row.heading->text());
    if (title.isEmpty())
        title = rowName.isEmpty() && row.heading ? row.heading->property("rowTitle").toString() : rowName;
    title = capitalizeFirstChar(title);
    // A box that was never shown has no width of its own yet: it spans the pane.
    const int inset = row.check ? 44 : 24;
    int width = (row.box && row.box->isVisible() ? row.box->width() : this->width()) - inset;
    // The title ends within the pane's frame, wherever the row's layout put its start.
    QWidget* titled = row.check ? static_cast<QWidget*>(row.check.data()) : row.heading.data();
    if (titled->parentWidget()) {
        const int titleStart = titled->mapTo(this, QPoint(0, 0)).x() + titleIndent(titled);
        const int frameRight = int(std::floor(titleFrameRect(QRectF()).right())) - kTitleEndGap;
        width = std::min(width, frameRight - titleStart);
    }
    // A closed row's sentence is read whole: it takes as many lines as the pane's width needs. Below its
    // widest word the title lets its pane narrow, and the sentence is broken again at the new width.
    width = qMax(width, 40);
    QWidget* titleControl = row.check ? static_cast<QWidget*>(row.check.data()) : row.heading.data();
    // Sentences for the summary read the row's own title, never the sentence shown in its place.
    if (row.check && !row.check->property("rowTitle").isValid())
        row.check->setProperty("rowTitle", row.check->text());
    // A title wider than the room is also the row's tool tip, and a later shorter one keeps it.
    const QString tip = titleControl->toolTip();
    SetWrappedText(titleControl, title, width);
    titleControl->setToolTip(QFontMetrics(titleControl->font()).horizontalAdvance(title) > width ? title : tip);
    titleControl->setMinimumWidth(titleIndent(titleControl) + std::min(width, WidestWord(title, titleControl->font())));
}

void QVSVCriteriaSuperview::updateAllCheckButtons()
{
    const QList<PaneRow> rows = paneRows();
    for (int tag = 0; tag < rows.size(); ++tag)
        if (rows[tag].triangle)
            updateCheckBtnName(tag);
}

void QVSVCriteriaSuperview::drawDragAndDropAnimationWithRect(QPainter& painter, const QRectF& rect) const
{
    const QVSVSearchScroll* scroll = nullptr;
    for (QWidget* w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<const QVSVSearchScroll*>(w);
    if (!scroll || !scroll->dragAndDropIsWorking())
        return;
    QRectF r = rect;
    painter.fillRect(r, QColor::fromRgbF(0.0f, 0.384f, 0.808f, 0.1f));
    painter.save();
    r.setWidth(r.width() - 7.0);  // the pane's width leaves out a shown scroller already
    QPainterPath outline;
    outline.addRoundedRect(r.adjusted(5.0, 5.0, -5.0, -5.0), 6.0, 6.0);
    QPen pen(Qt::white, 3.0);
    pen.setDashPattern({10.0 / 3.0, 6.0 / 3.0});
    pen.setDashOffset(scroll->dashPhase() / 3.0);
    painter.setPen(pen);
    painter.drawPath(outline);
    painter.restore();
}

void QVSVCriteriaSuperview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateAllCheckButtons();
}

namespace {
// Between a pane's title and the top of its frame.
constexpr int kTitleGap = 2;
}  // namespace

void QVSVCriteriaSuperview::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const std::optional<QColor> color = paneColor();
    const auto* title = findChild<const QLabel*>(QStringLiteral("viewNameFld"));
    if (!color || !title) {
        drawDragAndDropAnimationWithRect(painter, rect());
        return;
    }
    const float red = color->redF(), green = color->greenF(), blue = color->blueF();
    painter.save();
    CocoaGeometry::flipPainter(painter, height());
    // The frame starts below the whole title, its top margin included, and a little below it.
    const int titleBottom = title->geometry().bottom() + 1 + kTitleGap;
    drawTitleBackRect(painter, QRectF(0, 0, width(), titleBottom), red, green, blue);
    for (const PaneRow& row : paneRows()) {
        if (!row.box || row.box->isHidden())
            continue;
        const QRect boxRect(row.box->mapTo(this, QPoint(0, 0)), row.box->size());
        drawBackgroundBox(painter, CocoaGeometry::fromQt(QRectF(boxRect), qreal(height())), red, green, blue);
    }
    painter.restore();
    drawDragAndDropAnimationWithRect(painter, QRectF(0, titleBottom, width(), height() - titleBottom));
}
