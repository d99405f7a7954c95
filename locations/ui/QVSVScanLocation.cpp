/*
 * Draws one row of the location list, lays out its controls and reports its clicks. The superview
 * class holds the drawing primitives, which take y-up rectangles and turn them to Qt's coordinates
 * through toPaint; the row's paintEvent picks among them by its open, selected, animating and
 * small states. A new width enters through setRowWidth or a resize; on a disk row it leads to the
 * size line being placed first and the size texts shortened to the resulting widths second. Clicks
 * change the row's own state and then go out as signals or as notifications whose object is the
 * window's id.
 */
#include "locations/ui/QVSVScanLocation.h"

#include "core/files/QVFilesUtilities.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/ConnectToggled.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/ShortenedText.h"
#include "locations/LocationPaths.h"
#include "locations/ui/QVSVLocationOutlineView.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "search_window/SearchWindowMessages.h"
#include "ui_ScanLocation.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {
// The unformatted size stays on the field under this property, so the text is made anew from the
// number at a new width and never from an already shortened text.
constexpr char kSizeProperty[] = "representedSize";
const QString kLocationSizePreference = QStringLiteral("Location Size");
}  // namespace

// ---- QVSVScanListSuperview ----

QRectF QVSVScanListSuperview::toPaint(const QRectF& rect) const
{
    // The flag is virtual: this base class reports flipped and passes rectangles through, while
    // the row class reports unflipped and has them converted with the current height.
    return isFlipped() ? rect : CocoaGeometry::toQt(rect, height());
}

// Spans the row's full width at the height of the given control, which must be a child of this
// view for the two frames to fit together.
QRectF QVSVScanListSuperview::hilightRectFromControl(const QWidget* view) const
{
    const QRect own = ViewFrame(this);
    const QRect control = ViewFrame(view);
    return QRectF(own.x(), control.y(), own.width(), control.height());
}

// Grows the band by a quarter of its height below and above, keeping its centre: y 40 with height
// 32 becomes y 32 with height 48.
QRectF QVSVScanListSuperview::closedRectWithRect(const QRectF& rect, bool)
{
    return QRectF(rect.x(), rect.y() - rect.height() / 4, rect.width(), rect.height() * 1.5);
}

qreal QVSVScanListSuperview::cardWhite()
{
    return SystemVersion() >= 0x1060 ? 0.84 : 0.80;
}

// A smaller fraction gives a lighter line: 1.0 gives 0.58, 0.8 gives 0.725, and 0.58 or less ends
// at pure white. The lower bound keeps a zero fraction from dividing by zero, the upper one keeps
// the result within the range of a colour component.
qreal QVSVScanListSuperview::lineWhite(float fraction)
{
    return qMin(1.0, 0.58 / qMax(0.001f, fraction));
}

void QVSVScanListSuperview::drawOpenBackgroundRect(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.fillRect(toPaint(rect), QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.2f));
    painter.restore();
}

// The order matters: the translucent background goes first, then the shadow, then the opaque card,
// which hides the shadow's middle and leaves just its rim.
void QVSVScanListSuperview::drawLocationRect(QPainter& painter, const QRectF& cardRect, const QRectF& openRect) const
{
    drawOpenBackgroundRect(painter, openRect);
    painter.save();
    const QRectF card = toPaint(cardRect);
    // The shadow below the card (offset 0, -2 upwards in y-up is 2 points down here), softly spread.
    for (int i = 6; i >= 1; --i) {
        // The six rectangles reach from 3 points beyond the card down to half a point. Their faint
        // layers add up where they overlap, so the shadow is darkest next to the card and fades
        // outwards.
        QColor shade = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.06f);
        painter.fillRect(card.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), shade);
    }
    const qreal w = cardWhite();
    painter.fillRect(card, QColor::fromRgbF(w, w, w, 1.0));
    painter.restore();
}

// The rectangle is widened by one point on each side before the conversion; being symmetric, this
// works the same in flipped and unflipped views.
void QVSVScanListSuperview::drawHilitedRect(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(toPaint(rect.adjusted(-1, -1, 1, 1)), 3, 3);
    painter.fillPath(path, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
    painter.setPen(QPen(QColor(0, 0, 0), 0.7));
    painter.drawPath(path);
    painter.restore();
}

void QVSVScanListSuperview::drawHorizontalLine(QPainter& painter, const QRectF& rect, float fraction) const
{
    painter.save();
    const qreal white = lineWhite(fraction);
    // A half-point line along the rectangle's y edge, kept on the view's last pixel row.
    QRectF line = toPaint(QRectF(rect.x(), rect.y(), rect.width(), 0.5));
    // With a height of 60 and y 0 the converted top is 59.5, and this moves it to 59, the last
    // row. Setting the top leaves the bottom edge where it was, so the height has to be set again
    // afterwards.
    line.setTop(qBound(0.0, line.top() - 0.5, height() - 1.0));
    line.setHeight(1.0);
    painter.fillRect(line, QColor::fromRgbF(white, white, white, 1.0));
    painter.restore();
}

// ---- QVSVScanLocation ----

QVSVScanLocation::QVSVScanLocation(QWidget* parent) : QVSVScanListSuperview(parent), ui_(std::make_unique<Ui::ScanLocation>())
{
    // Comes first, since the controls used below exist only after it.
    ui_->setupUi(this);
    // The box goes hidden below the marker.
    addViewWithDictionary({this, ui_->invisibleBox, float(ViewFrame(ui_->invisibleFld).y())});
    // The box widens with the row, and its flexible bottom margin keeps it at a fixed distance
    // from the top when the row grows taller.
    SetAutoresizingMask(ui_->invisibleBox, kViewWidthSizable | kViewMinYMargin);
    OptionBoxRecord record;
    record.box = ui_->invisibleBox;
    record.check = ui_->invisibleFld;
    record.others = {ui_->triangle};
    // The record's key and the triangle's tag are the same number, 0. Keep them equal: showHideBox
    // is given the triangle and this table together.
    dictViews_.emplace(0, record);
    ui_->triangle->setProperty("tag", 0);
    bigSize_ = ViewFrame(this);
    connect(ui_->locImage, &QToolButton::clicked, this, [this] { locImageAction(); });
    // The new state is not passed on, because triangleAction reads it from the button itself.
    ConnectToggled(ui_->triangle, this, [this](bool) { triangleAction(ui_->triangle); });
}

// Defined here because the header only forward declares the form class, and the unique pointer
// needs its full type to delete it.
QVSVScanLocation::~QVSVScanLocation() = default;

// The controls behind these accessors are children of the row, so callers must not delete them or
// keep them beyond the row's life.
QCheckBox* QVSVScanLocation::locCheck() const { return ui_->locCheck; }
QToolButton* QVSVScanLocation::locImage() const { return ui_->locImage; }
QLabel* QVSVScanLocation::locInfoFld() const { return ui_->locInfoFld; }
QLabel* QVSVScanLocation::locInfoFld2() const { return ui_->locInfoFld2; }
QVDisclosureButton* QVSVScanLocation::triangle() const { return ui_->triangle; }
QWidget* QVSVScanLocation::invisibleBox() const { return ui_->invisibleBox; }
QLabel* QVSVScanLocation::lockedImg() const { return ui_->lockedImg; }
QLabel* QVSVScanLocation::locCapacityFld() const { return ui_->locCapacityFld; }
QLabel* QVSVScanLocation::locFreeSizeFld() const { return ui_->locFreeSizeFld; }
QLabel* QVSVScanLocation::invisibleFld() const { return ui_->invisibleFld; }
QToolButton* QVSVScanLocation::excludedPopup() const { return ui_->excludedPopup; }
QVSVLocationOutlineView* QVSVScanLocation::locContentList() const { return ui_->locContentList; }
QCheckBox* QVSVScanLocation::excludeSystemCheck() const { return ui_->excludeSystemCheck; }
QCheckBox* QVSVScanLocation::showInvisiblesCheck() const { return ui_->showInvisiblesCheck; }

// Posts no notification, unlike locImageAction, so the list can mark rows from code without it
// looking like a click.
void QVSVScanLocation::setIsSelected(bool selected)
{
    if (isSelected_ == selected)
        return;
    isSelected_ = selected;
    update();
}

// No repaint is asked for, since painting does not depend on this mark; the second argument is
// ignored.
void QVSVScanLocation::setImLastDisk(bool mark, bool)
{
    imLastDisk_ = mark;
}

// Repaints because the selection highlight is left out while the row is animating.
void QVSVScanLocation::setIsAnimating(bool animating)
{
    isAnimating_ = animating;
    update();
}

// Painting uses the value just for the line of a closed row that is animating.
void QVSVScanLocation::setAnimatioProgress(float progress)
{
    progress_ = progress;
    update();
}

void QVSVScanLocation::setPath(const QString& path)
{
    path_ = path;
    setToolTip(pl::displayPath(path));
}

// Read from the preferences at each call and not cached, so the next repaint follows a change.
// Without a preferences object the rows are big.
bool QVSVScanLocation::smallRowsPreferred()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs && prefs->objectForKey(kLocationSizePreference).toBool();
}

// Resizes the row first, then passes on to the box's direct children the amount by which the box
// itself grew. With a change of 60, a child of width 200 with a sizable width becomes 260, and one
// at x 180 with just a flexible left margin moves to 240.
void QVSVScanLocation::setRowWidth(int width)
{
    QWidget* box = ui_->invisibleBox;
    const int oldBoxWidth = box->width();
    QRect rowFrame = frame();
    rowFrame.setWidth(width);
    setFrame(rowFrame);
    // The box is a plain view: its outline and check boxes are fitted here, by their masks.
    const int change = box->width() - oldBoxWidth;
    if (change == 0)
        return;
    for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const unsigned mask = AutoresizingMaskOf(child);
        QRect geometry = child->geometry();
        // A sizable width wins over the margins; children with neither of the two masks stay where
        // they are.
        if (mask & kViewWidthSizable)
            geometry.setWidth(geometry.width() + change);
        else if ((mask & kViewMinXMargin) && !(mask & kViewMaxXMargin))
            geometry.translate(change, 0);
        child->setGeometry(geometry);
    }
}

bool QVSVScanLocation::isOpen() const
{
    // Asks for the box's own hidden flag and not its visibility, which would also be false while
    // the row or its window is not on screen.
    return !ui_->invisibleBox->isHidden();
}

void QVSVScanLocation::setInfoFldFormattedValue()
{
    QLabel* const values[] = {ui_->locCapacityFld, ui_->locFreeSizeFld};
    QString texts[2];
    for (int i = 0; i < 2; ++i) {
        const QVariant size = values[i]->property(kSizeProperty);
        // A field without the property leaves its text empty here: it takes no width in a disk's
        // size line, and its label text is not touched below.
        if (size.isValid())
            texts[i] = QVNumberUtilities::sharedControl().sizeToFormatString(size.toULongLong(), 4, true);
    }
    // Must precede the shortening, which cuts the texts to the widths set here. Other rows keep
    // the field widths they have.
    if (isDisk_)
        layOutInfoLine(texts[0], texts[1]);
    // Shortened, if at all, in the font the field draws in: a wider font would cut a text that fits.
    for (int i = 0; i < 2; ++i)
        if (!texts[i].isEmpty())
            SetShortenedText(values[i], texts[i], values[i]->width());
}

// Example: the check box at x 40, its title at 60, a visible lock 12 wide and 219 points needed. A
// row 290 wide ends the text at 269, so one line fits and starts at 50, left of the title. At 270
// the end is 249, the 209 points left are too few, and two lines are used.
void QVSVScanLocation::layOutInfoLine(const QString& capacity, const QString& free)
{
    // The size line follows the row's width: each field as wide as its text in its own font, the lock at the
    // right edge. When the row is too narrow for it, the line starts below the name's check box rather than
    // under its title; when it is narrower still, the free space takes a second line below the capacity.
    constexpr int kLabelGap = 3;
    constexpr int kPairGap = 8;
    constexpr int kEdge = 6;
    constexpr int kLineBelowCheck = 23;  // one line: its top below the check box's top
    constexpr int kFirstOfTwoBelowCheck = 17;
    constexpr int kSecondOfTwoBelowFirst = 13;
    QLabel* lock = ui_->lockedImg;
    int right = width() - kEdge;
    // Placed here alone: the lock keeps its distance to the top, not to a right edge the masks would move.
    SetAutoresizingMask(lock, kViewMinYMargin);
    lock->move(right - lock->width(), lock->y());
    // A hidden lock gives its room to the texts.
    if (!lock->isHidden())
        right = lock->x() - kLabelGap;
    const auto textWidth = [](const QLabel* field, const QString& text) {
        // Rounded up, as a width cut to whole points could be a fraction too narrow for the text.
        return int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text)));
    };
    const struct Part {
        QLabel* field;
        QString text;
        int gapAfter;
    } parts[] = {{ui_->locInfoFld, ui_->locInfoFld->text(), kLabelGap},
                 {ui_->locCapacityFld, capacity, kPairGap},
                 {ui_->locInfoFld2, ui_->locInfoFld2->text(), kLabelGap},
                 {ui_->locFreeSizeFld, free, 0}};
    int needed = 0;
    for (const Part& part : parts)
        needed += textWidth(part.field, part.text) + part.gapAfter;
    QStyleOptionButton option;
    option.initFrom(ui_->locCheck);
    // The style decides how wide the check indicator is, so the title's start is asked from it.
    // The answer is relative to the check box, hence its x is added.
    const int underTitle = ui_->locCheck->x()
        + ui_->locCheck->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, ui_->locCheck).left();
    const int checkTop = ui_->locCheck->y();
    const auto place = [&](const Part& part, int x, int y) {
        const int room = std::max(0, right - x);
        // The field is cut at the right limit and gets width 0 when it would start beyond it. The
        // returned position builds on the width the field really has.
        part.field->setGeometry(x, y, std::min(textWidth(part.field, part.text), room), part.field->height());
        return x + part.field->width() + part.gapAfter;
    };
    if (right - ui_->locCheck->x() >= needed) {
        // Starts under the title if the line fits there, otherwise as far left as needed, but not
        // before the check box.
        int x = std::max(ui_->locCheck->x(), std::min(underTitle, right - needed));
        for (const Part& part : parts)
            x = place(part, x, checkTop + kLineBelowCheck);
        return;
    }
    // Two lines, the values one above the other.
    const int valuesAt = underTitle + std::max(textWidth(parts[0].field, parts[0].text), textWidth(parts[2].field, parts[2].text))
        + kLabelGap;
    // Both values start at one x, behind the wider label, so the positions returned by place are
    // not needed here.
    const int first = checkTop + kFirstOfTwoBelowCheck;
    place(parts[0], underTitle, first);
    place(parts[1], valuesAt, first);
    place(parts[2], underTitle, first + kSecondOfTwoBelowFirst);
    place(parts[3], valuesAt, first + kSecondOfTwoBelowFirst);
}

QString QVSVScanLocation::pathTextToDraw() const
{
    if (smallRowsPreferred() || isDisk_)
        return {};
    // The path as this system names it (the stored form's volume part left out).
    QString shown = location_paths::nativePath(path_);
    const QString home = QDir::homePath();
    // The slash keeps a neighbour with the same beginning out: with the home /home/me,
    // /home/me/Docs becomes ~/Docs but /home/me2 stays whole.
    if (shown == home || shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return shown;
}

// The selection is switched before the notification goes out, so whoever handles it reads the new
// state from the row.
void QVSVScanLocation::locImageAction()
{
    isSelected_ = !isSelected_;
    update();
    pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId_);
}

void QVSVScanLocation::checkAction(QAbstractButton* sender)
{
    auto* check = qobject_cast<QCheckBox*>(sender);
    // For a check box with a mixed state isChecked would be true as well; comparing the state
    // counts mixed as off. The sender must not be null.
    const bool on = check ? check->checkState() == Qt::Checked : sender->isChecked();
    QVariantMap info;
    info.insert(search_messages::kTagKey, tag_);
    info.insert(search_messages::kIsCheckedKey, on);
    pl::NotificationCenter::defaultCenter().post(search_messages::kCheckLocationWasTouched, windowId_, info);
}

// Opening is signalled here, right after showHideBox returns; closing is signalled in
// animationDidEnd, once the box's animation is over.
void QVSVScanLocation::triangleAction(QAbstractButton* sender)
{
    showHideBox(sender, dictViews_, kShowAfterPixels);
    if (sender->isChecked())
        emit triangleDidOpen();
}

void QVSVScanLocation::animationDidEnd(QAbstractAnimation* animation)
{
    NSView_extension::animationDidEnd(animation);
    if (!ui_->triangle->isChecked())
        emit triangleDidClose();
    // Sent after opening and closing alike, and after triangleDidClose in the second case.
    emit boxDidSettle();
}

void QVSVScanLocation::resizeEvent(QResizeEvent* event)
{
    QVSVScanListSuperview::resizeEvent(event);
    // A change of height alone, as when the box opens, does not affect the size line. Laying it
    // out moves the row's children but does not resize the row, so this does not call itself
    // again.
    if (isDisk_ && event->oldSize().width() != event->size().width())
        setInfoFldFormattedValue();
    emit frameDidChange();
}

void QVSVScanLocation::moveEvent(QMoveEvent* event)
{
    QVSVScanListSuperview::moveEvent(event);
}

// The base class is not called, so the event counts as handled here and does not travel on to the
// parent.
void QVSVScanLocation::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuAsked(event->globalPos());
}

// Paints from back to front: open background and card, selection highlight, line, and the path
// text last.
void QVSVScanLocation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool small = smallRowsPreferred();
    const bool open = isOpen();
    const QRectF bounds(0, 0, width(), height());
    const QRect icon = ViewFrame(ui_->locImage);
    if (open)
        drawLocationRect(painter, closedRectWithRect(hilightRectFromControl(ui_->locImage), small), bounds);
    if (isSelected_ && !isAnimating_) {
        QRectF hilite(icon.x() - 2, icon.y(), icon.width() + 4, icon.height());
        if (small) {
            const QRect check = ViewFrame(ui_->locCheck);
            // Small rows have the highlight run from the icon to the check box's right edge: with
            // the icon at 10 and the check box from 30 to 180, it starts at 8 and is 172 wide.
            hilite.setWidth(check.x() + check.width() - hilite.x());
            hilite.setHeight(hilite.height() + 1);
            hilite.moveTop(hilite.y() - 1);
        } else {
            hilite.setHeight(hilite.height() + 4);
            // In y-up coordinates the rectangle's top value is its lower edge, so lowering it by 2
            // after adding 4 to the height leaves 2 points on both sides.
            hilite.moveTop(hilite.y() - 2);
        }
        drawHilitedRect(painter, hilite);
    }
    // Small rows that are closed and at rest are the one case without a line.
    if (!(small && !open && !isAnimating_)) {
        float fraction = 1.0f;
        if (isAnimating_ && !open)
            fraction = qMax(0.8f, progress_);
        // While a closed row animates, the line darkens with the progress: up to 0.8 its white is
        // 0.725, and at 1.0 it reaches the resting 0.58.
        drawHorizontalLine(painter, bounds, fraction);
    }
    const QString text = pathTextToDraw();
    if (!text.isEmpty()) {
        // Qt's geometry is used here, not ViewFrame, because the text is drawn directly without
        // toPaint.
        const QRect check = ui_->locCheck->geometry();
        QFont font = QVInterfaceUtilities::themeFont(QVInterfaceUtilities::kThemeSmallSystemFont);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
        // With the check box at x 30 and a row 300 wide, the text runs from 34 to 292, which
        // leaves 8 points at the right. Longer paths lose their middle, so the start and the last
        // folder name stay readable.
        const QRect area(check.x() + 4, check.bottom() + 1, width() - check.x() - 12, QFontMetrics(font).height());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(pl::displayPath(text), Qt::ElideMiddle, area.width()));
    }
}
