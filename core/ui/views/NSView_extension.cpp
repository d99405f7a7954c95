/*
 * Gives Qt widgets bottom-up frames and autoresizing masks, and builds on them an options pane
 * whose boxes open and close in an animation. A size change in setFrame goes to
 * resizeSubviewsWithOldSize, which places the children through SetViewFrame, so it runs down
 * through nested panes. showHideBox replaces masks and animates the frames, animationDidEnd puts
 * the masks back, and viewIsAnimating_ keeps a second run out in between. The rest fills a list of
 * kinds from a chosen application, read on another thread, turns a table's selection into
 * comma-separated text, and paints shadowed boxes.
 */
#include "core/ui/views/NSView_extension.h"

#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/QVGradientFunctions.h"
#include "core/ui/views/QVKindsTableDelegate.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "core/ui/views/ViewHandles.h"
#include "core/ui/views/ViewServices.h"
#include "platform/backgroundlook.h"
#include "platform/notify.h"
#include "platform/system.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCache>
#include <QComboBox>
#include <QDataStream>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr char kAutoresizingMaskProperty[] = "autoresizingMask";
constexpr char kTagProperty[] = "tag";
const QString kPanelHeaderFormat = QStringLiteral("%@ - [image] %@ -");
const QString kImagePlaceholder = QStringLiteral("[image]");
const QString kPlaceholder = QStringLiteral("%@");

// Child windows are left out: a dialog owned by the view is placed on the screen, not inside the
// view, and must not move or stretch with it.
QList<QWidget*> directSubviews(const QWidget* view)
{
    QList<QWidget*> subviews;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow())
            subviews.append(widget);
    }
    return subviews;
}

// One axis of the autoresizing rules: the change is shared by the flexible parts (low margin, size,
// high margin) in proportion to their present lengths, equally when they are all zero.
void resizeAxis(int& position, int& length, int oldParentLength, int change, bool flexLow, bool flexSize,
                bool flexHigh)
{
    if (change == 0 || !(flexLow || flexSize || flexHigh))
        return;
    // With position 20, length 100, an old parent of 200, a change of 30, and a flexible low
    // margin and size, the total is 120: the margin takes 5 and the size 25. The result is
    // position 25 and length 125, and the high margin stays 80 in the new parent of 230.
    const double low = position;
    const double size = length;
    const double high = oldParentLength - position - length;
    double total = (flexLow ? low : 0) + (flexSize ? size : 0) + (flexHigh ? high : 0);
    const int parts = int(flexLow) + int(flexSize) + int(flexHigh);
    auto share = [&](bool flexible, double part) {
        if (!flexible)
            return 0.0;
        // A view that reaches past its parent has a negative high margin, so the total can be zero
        // or less; the equal split then avoids a division by zero or shares of the wrong sign.
        return total > 0 ? change * part / total : double(change) / parts;
    };
    // The share of the high margin is not worked out: it is whatever the parent has left once
    // position and length are set.
    const double lowChange = share(flexLow, low);
    const double sizeChange = share(flexSize, size);
    position = static_cast<int>(std::lround(position + lowChange));
    length = std::max(0, static_cast<int>(std::lround(length + sizeChange)));
}

// In a bottom-up frame the origin is the lower edge, so changing only the height keeps the bottom
// in place and moves the top.
QRect withHeightChange(QRect frame, int change)
{
    frame.setHeight(frame.height() + change);
    return frame;
}

QRect withOriginYChange(QRect frame, int change)
{
    frame.moveTop(frame.y() + change);
    return frame;
}

// Three box blurs approach a gaussian whose spread is the radius; only the alpha of the black shadow counts.
void blurShadow(QImage& shadow, int radius)
{
    const int w = shadow.width();
    const int h = shadow.height();
    // The pixels are written straight through QRgb pointers, which needs a format of 32 bits per
    // pixel. Black with any alpha is a valid premultiplied value, so the colour channels can stay
    // 0.
    uchar* bits = shadow.bits();
    const qsizetype stride = shadow.bytesPerLine();
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int lines = horizontal ? h : w;
            const int length = horizontal ? w : h;
            line.assign(length, 0);
            for (int l = 0; l < lines; ++l) {
                auto pixel = [&](int i) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(bits + l * stride)[i]
                                      : reinterpret_cast<QRgb*>(bits + i * stride)[l];
                };
                // The alphas are copied first, because the loop below overwrites the pixels while
                // the moving window still needs the old values behind it.
                for (int i = 0; i < length; ++i)
                    line[i] = qAlpha(pixel(i));
                // The sum covers 2 * radius + 1 pixels and slides by one each step, so the cost
                // does not grow with the radius. Pixels beyond the ends count as transparent. With
                // radius 1, the alphas 0, 90, 0 become 30, 30, 30.
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += (i >= 0 && i < length) ? line[i] : 0;
                for (int i = 0; i < length; ++i) {
                    const int alpha = sum / (2 * radius + 1);
                    pixel(i) = qRgba(0, 0, 0, alpha);
                    const int out = i - radius;
                    const int in = i + radius + 1;
                    sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
                }
            }
        }
    }
}

// What a shadow's picture depends on: the path's shape where it falls on the device (not where it is), the
// blur and the pixel ratio. A pane paints the same shadow at each repaint and scroll; it is blurred once.
QByteArray shadowKey(const QPainterPath& devicePath, const QRect& bounds, qreal blur, qreal ratio)
{
    QByteArray key;
    QDataStream stream(&key, QIODevice::WriteOnly);
    // The shift is by whole units, so a fractional position of the path stays in the key: two
    // shadows that fall differently on the pixel grid are not taken for the same picture.
    stream << blur << ratio << bounds.size() << devicePath.translated(-bounds.topLeft());
    return key;
}

// The black shadow of a path (in device coordinates) over bounds, blurred.
QImage blurredShadowOf(const QPainterPath& devicePath, const QRect& bounds, qreal blur, qreal ratio)
{
    QImage shadow(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(Qt::transparent);
    {
        // This painter has to end before blurShadow writes to the image's bits, hence the block
        // around it.
        QPainter shadowPainter(&shadow);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        shadowPainter.translate(-bounds.topLeft());
        shadowPainter.fillPath(devicePath, QColor(0, 0, 0, 85));  // the platform's default: black at 1/3
    }
    // A blur of 3 gives radius 2 at ratio 1 (1.5 rounded up) and radius 3 at ratio 2. The lower
    // limit of 1 keeps a very small blur from turning into none.
    blurShadow(shadow, std::max(1, static_cast<int>(std::lround(blur * ratio / 2))));
    return shadow;
}

// Fills a path with colour under a blurred black shadow at offset (in the painter's coordinates).
void fillPathWithShadow(QPainter& painter, const QPainterPath& path, const QColor& color, const QPointF& offset,
                        qreal blur)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPainterPath shadowPath = painter.combinedTransform().map(path.translated(offset));
    // The margin must hold what the blur spreads outwards, or the shadow would end in a hard edge.
    // Three passes of radius 2, for a blur of 3 at ratio 1, reach 6 pixels; the margin is 7.
    const int margin = static_cast<int>(std::ceil(blur * 2)) + 1;
    const QRect bounds = shadowPath.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (!bounds.isEmpty()) {
        // The last shadows, by what they look like, up to some 48 MB; painting happens on the window's thread only.
        static QCache<QByteArray, QImage> shadows(48 * 1024);
        const QByteArray key = shadowKey(shadowPath, bounds, blur, ratio);
        QImage shadow;
        if (const QImage* kept = shadows.object(key)) {
            shadow = *kept;
        } else {
            shadow = blurredShadowOf(shadowPath, bounds, blur, ratio);
            const qsizetype kilobytes = shadow.sizeInBytes() / 1024 + 1;
            // The cost is counted in kilobytes. A picture of more than half the cache is painted
            // but not kept, as it would push out most of the others. The cache owns the copy it is
            // given, and that copy shares its pixels with the local one.
            if (kilobytes <= shadows.maxCost() / 2)
                shadows.insert(key, new QImage(shadow), kilobytes);
        }
        painter.save();
        // The shadow was already mapped by the painter's transform, so drawing it with that
        // transform still set would apply it twice.
        painter.resetTransform();
        painter.drawImage(bounds.topLeft(), shadow);
        painter.restore();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.restore();
}

// Frames the inside of rect with a line of the given width.
void frameRectWithWidth(QPainter& painter, const QRectF& rect, qreal width, const QColor& color)
{
    painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), width), color);
    painter.fillRect(QRectF(rect.x(), rect.bottom() - width, rect.width(), width), color);
    // The side strips leave out the corners that the top and bottom strips have painted. A
    // translucent colour, such as the one drawTitleBackRect uses, would otherwise be darker there.
    painter.fillRect(QRectF(rect.x(), rect.y() + width, width, rect.height() - 2 * width), color);
    painter.fillRect(QRectF(rect.right() - width, rect.y() + width, width, rect.height() - 2 * width), color);
}

QString selectionList(const QAbstractItemView* table, const QStringList& array, const QVariantMap& dict,
                      bool extensions)
{
    QString list;
    const QItemSelectionModel* selection = table ? table->selectionModel() : nullptr;
    if (!selection)
        return list;
    // Rows are matched to kinds by index alone, so the table must show its rows in the order of
    // the array. A kind that is missing from the dictionary gives an empty record and adds
    // nothing.
    for (int row = 0; row < array.size(); ++row) {
        if (!selection->isRowSelected(row, table->rootIndex()))
            continue;
        const QVariantMap record = dict.value(array.at(row)).toMap();
        const QStringList entries =
            record.value(extensions ? NSView_extension::kExtensionsKey : NSView_extension::kTypesKey).toStringList();
        for (const QString& entry : entries) {
            if (extensions)
                list += QLatin1Char('"') + entry + QStringLiteral("\",");
            else
                list += entry + QLatin1Char(',');
        }
    }
    // Each entry brings its own trailing comma, and the last one is cut here: the extensions txt
    // and md give "txt","md" with their quotes, while types are joined without quotes.
    if (!list.isEmpty())
        list.chop(1);
    return list;
}

}  // namespace

// The mask is a dynamic property, so plain widgets can carry one as well as panes. A view that was
// never given one reads as 0; resizeAxis then changes nothing, and the view keeps its size and its
// distance from the low edges.
unsigned AutoresizingMaskOf(const QWidget* view)
{
    return view ? view->property(kAutoresizingMaskProperty).toUInt() : 0;
}

void SetAutoresizingMask(QWidget* view, unsigned mask)
{
    if (view)
        view->setProperty(kAutoresizingMaskProperty, mask);
}

// Only a pane can count y from the bottom. Any other widget, and a null one, counts as flipped,
// which is Qt's own top-down order.
bool IsFlippedView(const QWidget* view)
{
    if (auto* pane = qobject_cast<const NSView_extension*>(view))
        return pane->isFlipped();
    return true;
}

// The parent's orientation decides how the frame is expressed, not the view's own. A window or a
// view without a parent keeps its Qt geometry.
QRect ViewFrame(const QWidget* view)
{
    if (!view)
        return {};
    const QWidget* parent = view->parentWidget();
    if (parent && !view->isWindow() && !IsFlippedView(parent))
        return CocoaGeometry::fromQt(view->geometry(), parent->height());
    return view->geometry();
}

// The counterpart of ViewFrame. A pane must go through setFrame, because a bare setGeometry would
// resize it without applying the masks of its subviews.
void SetViewFrame(QWidget* view, const QRect& frame)
{
    if (!view)
        return;
    if (auto* pane = qobject_cast<NSView_extension*>(view)) {
        pane->setFrame(frame);
        return;
    }
    const QWidget* parent = view->parentWidget();
    if (parent && !view->isWindow() && !IsFlippedView(parent))
        view->setGeometry(CocoaGeometry::toQt(frame, parent->height()));
    else
        view->setGeometry(frame);
}

NSView_extension::NSView_extension(QWidget* parent) : QWidget(parent)
{
    // A QStandardItemModel refuses header data for a column that does not exist, so the column is
    // there before any row is.
    kindsModel_.setColumnCount(1);
    // The foot of a row box's shading is about as dark as the platform's greyed text: greyed texts in these
    // views are darker, still lighter than enabled ones.
    QPalette colours = palette();
    const QColor greyed = QColor::fromRgbF(0.47f, 0.47f, 0.47f);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, greyed);
    setPalette(colours);
}

NSView_extension::~NSView_extension()
{
    // The group is a child of the pane and would go only with QObject's destructor, after this
    // class's own members; stopping it here keeps its handlers from running that late.
    if (animation_)
        animation_->stop();
}

void NSView_extension::setFrame(const QRect& frame)
{
    const QSize oldSize = size();
    const QWidget* parent = parentWidget();
    if (parent && !isWindow() && !IsFlippedView(parent))
        setGeometry(CocoaGeometry::toQt(frame, parent->height()));
    else
        setGeometry(frame);
    // The size is read back rather than taken from the frame, since Qt holds a widget within its
    // minimum and maximum size. A mere move leaves the subviews alone.
    if (size() != oldSize)
        resizeSubviewsWithOldSize(oldSize);
}

void NSView_extension::resizeSubviewsWithOldSize(const QSize& oldSize)
{
    const int widthChange = width() - oldSize.width();
    const int heightChange = height() - oldSize.height();
    for (QWidget* subview : directSubviews(this)) {
        const unsigned mask = AutoresizingMaskOf(subview);
        // The frame as it was in the old size, y-up (or y-down when this view is flipped).
        QRect frame = isFlipped() ? subview->geometry() : CocoaGeometry::fromQt(subview->geometry(), oldSize.height());
        int x = frame.x(), w = frame.width(), y = frame.y(), h = frame.height();
        resizeAxis(x, w, oldSize.width(), widthChange, mask & kViewMinXMargin, mask & kViewWidthSizable,
                   mask & kViewMaxXMargin);
        // kViewMinYMargin stands for the bottom margin whichever way y runs. In a flipped view the
        // low end is the top, so the two vertical margins change places.
        const bool lowIsBottom = !isFlipped();
        resizeAxis(y, h, oldSize.height(), heightChange, mask & (lowIsBottom ? kViewMinYMargin : kViewMaxYMargin),
                   mask & kViewHeightSizable, mask & (lowIsBottom ? kViewMaxYMargin : kViewMinYMargin));
        frame = QRect(x, y, w, h);
        SetViewFrame(subview, frame);
    }
}

// Null is accepted, because a record may lack a view or outlive it. The new mask is set even if
// the old one is already on the list, so a view met twice gets the later mask now and its first
// one back at the end.
void NSView_extension::saveMask(QWidget* view, unsigned newMask)
{
    if (!view)
        return;
    // A view saved twice would get back the mask set here, not its own.
    const bool saved = std::any_of(oldResizingMasks_.cbegin(), oldResizingMasks_.cend(),
                                   [view](const SavedMask& entry) { return entry.control == view; });
    if (!saved)
        oldResizingMasks_.append({view, AutoresizingMaskOf(view)});
    SetAutoresizingMask(view, newMask);
}

QAbstractAnimation* NSView_extension::viewAnimation() const
{
    return animation_;
}

// Opens or closes the box that belongs to the sender's tag, following the sender's checked state.
// It only records the start and end frames, swaps the masks and starts the animation;
// onAnimationTick then shows or hides the box on the way, and animationDidEnd finishes the job. An
// unknown tag or a deleted box returns before viewIsAnimating_ is set, so it cannot block later
// calls.
void NSView_extension::showHideBox(QAbstractButton* sender, const OptionBoxTable& proprieties, float showAfterPixels)
{
    if (!sender)
        return;
    const int state = sender->isChecked() ? 1 : 0;
    const int tag = sender->property(kTagProperty).toInt();
    QWidget* superview = parentWidget();
    const QRect frameBefore = frame();

    if (viewIsAnimating_) {
        pl::beep();
        // The click has already changed the button, so it is turned back to agree with the box,
        // which is still moving for the earlier click.
        sender->setChecked(state != 1);
        return;
    }
    const auto found = proprieties.find(tag);
    if (found == proprieties.end() || !found->second.box)
        return;
    const OptionBoxRecord& record = found->second;
    QWidget* box = record.box;

    viewIsAnimating_ = true;
    animatedView_ = box;
    viewIsShown_ = state == 1;
    oldBoxRect_ = ViewFrame(box);
    oldDescriptionControl_ = record.check;
    showAfterSize_ = showAfterPixels;
    extraOriginY_ = record.deltaOriginY.value_or(0.0f);

    oldResizingMasks_.clear();
    saveMask(box, kViewNotSizable);
    // With only the top margin flexible, the contents keep their height and their distance from
    // the bottom while the box shrinks to nothing. Contents that stretch with the box would be
    // squeezed to 0 and lose their proportions.
    for (QWidget* subview : directSubviews(box))
        saveMask(subview, kViewMaxYMargin);

    // The 2 extra pixels are the gap beside the box: a box 60 high makes the pane and its
    // containers 62 higher or lower.
    const int delta = oldBoxRect_.height() + 2;
    const int x = oldBoxRect_.x(), y = oldBoxRect_.y(), w = oldBoxRect_.width(), h = oldBoxRect_.height();
    struct Step {
        QWidget* view;
        QRect from;
        QRect to;
    };
    QList<Step> steps;
    // Containers first, so that a view is placed after its parent has its size of the moment.
    auto grow = [&](QWidget* view) {
        if (view)
            steps.append({view, ViewFrame(view), withHeightChange(ViewFrame(view), viewIsShown_ ? delta : -delta)});
    };
    if (superview && !isWindow())
        grow(superview);
    grow(this);
    grow(record.boxSuperview);
    if (viewIsShown_) {
        // A closed box is parked just below its control, so its top, y + h, is where the opening
        // starts. With a parked box at y 140, 60 high, it grows from y 200 to 260, while a control
        // at 200 that keeps its distance from the top rises by 62 to 262.
        SetViewFrame(box, QRect(x, y + h, w, 0));
        steps.append({box, QRect(x, y + h, w, 0), QRect(x, y + h, w, h)});
    } else {
        steps.append({box, oldBoxRect_, QRect(x, y, w, 0)});
    }
    if (superview && !isWindow()) {
        for (QWidget* sibling : directSubviews(superview)) {
            const QRect siblingFrame = ViewFrame(sibling);
            // Only visible siblings above the pane have to make room. The pane itself has an equal
            // y, so this test skips it too; its own step is already on the list.
            if (sibling->isHidden() || siblingFrame.y() <= frameBefore.y())
                continue;
            steps.append({sibling, siblingFrame, withOriginYChange(siblingFrame, viewIsShown_ ? delta : -delta)});
        }
    }
    // The table is ordered by tag, and upper_bound starts at the first record after this one. Its
    // views get a flexible top margin, so they stay at their distance from the bottom while the
    // pane changes its height above them.
    for (auto it = proprieties.upper_bound(tag); it != proprieties.end(); ++it) {
        const OptionBoxRecord& below = it->second;
        saveMask(below.box, kViewMaxYMargin);
        saveMask(below.check, kViewMaxYMargin);
        saveMask(below.boxSuperview, kViewMaxYMargin);
        for (const QPointer<QWidget>& other : below.others)
            saveMask(other, kViewMaxYMargin);
    }

    const bool slow = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    const int duration = slow ? kSlowAnimationDuration : kDefaultAnimationDuration;
    QEasingCurve easeInEaseOut(QEasingCurve::BezierSpline);
    easeInEaseOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));

    // The group of the last run is kept after it ends, so viewAnimation() can still return it; it
    // goes only when the next run replaces it.
    if (animation_)
        animation_->deleteLater();
    animation_ = new QParallelAnimationGroup(this);
    for (const Step& step : steps) {
        auto* move = new QVariantAnimation(animation_);
        move->setStartValue(step.from);
        move->setEndValue(step.to);
        move->setDuration(duration);
        move->setEasingCurve(easeInEaseOut);
        QPointer<QWidget> view = step.view;
        connect(move, &QVariantAnimation::valueChanged, this, [view](const QVariant& value) {
            // A view may be deleted while the animation runs; its step then does nothing and the
            // others go on.
            if (view)
                SetViewFrame(view, value.toRect());
        });
        animation_->addAnimation(move);
    }
    // Runs last in every frame, once every view has its place: the progress marks.
    auto* marks = new QVariantAnimation(animation_);
    marks->setStartValue(0.0);
    marks->setEndValue(1.0);
    marks->setDuration(duration);
    connect(marks, &QVariantAnimation::valueChanged, this, &NSView_extension::onAnimationTick);
    animation_->addAnimation(marks);
    nextProgressMark_ = kProgressMarkStep;
    QPointer<QParallelAnimationGroup> group = animation_;
    connect(animation_, &QAbstractAnimation::finished, this, [this, group] { animationDidEnd(group); });
    animation_->start();
}

void NSView_extension::onAnimationTick()
{
    if (!animation_ || nextProgressMark_ < 0)
        return;
    // Progress is the share of time gone by, not the eased value. A late frame that jumps over
    // several marks causes one call, since the next mark is counted from the progress really
    // reached.
    const int duration = animation_->duration();
    const float progress = duration > 0 ? float(animation_->currentTime()) / float(duration) : 1.0f;
    if (progress < nextProgressMark_)
        return;
    nextProgressMark_ = -1;  // the mark is used up; the handler adds the next one
    animationDidReachProgressMark(animation_, progress);
}

void NSView_extension::animationDidReachProgressMark(QAbstractAnimation*, float progress)
{
    QWidget* box = animatedView_;
    if (!box)
        return;
    // The moves of this frame have already run, so this is the box's present height, not that of
    // the frame before.
    const int height = ViewFrame(box).height();
    // With a limit of 30, an opening box stays hidden until it is 30 high, and a closing one is
    // hidden once it is down to 30. Until then a new mark is set, so the height is looked at again
    // a little later.
    if (viewIsShown_) {
        if (height < showAfterSize_)
            nextProgressMark_ = progress + kProgressMarkStep;
        else
            box->setVisible(true);
    } else {
        if (height > showAfterSize_)
            nextProgressMark_ = progress + kProgressMarkStep;
        else
            box->setVisible(false);
    }
}

void NSView_extension::animationDidEnd(QAbstractAnimation*)
{
    QWidget* box = animatedView_;
    if (!viewIsShown_) {
        pl::NotificationCenter::defaultCenter().post(kAnimationDidEndNotification, HandleForView(box));
        if (box) {
            // The closed box gets its full height back while hidden, ready for the next opening.
            // Its place is worked out from the control, which has moved: a control at y 200 with
            // no extra offset puts a box 60 high at y 140.
            const QRect control = ViewFrame(oldDescriptionControl_);
            const int top = static_cast<int>(std::lround(control.y() - extraOriginY_));
            SetViewFrame(box, QRect(oldBoxRect_.x(), top - oldBoxRect_.height(), oldBoxRect_.width(),
                                    oldBoxRect_.height()));
        }
    } else if (box) {
        // The last mark can lie beyond the end of the animation and never come, so an opened box
        // is shown here in any case.
        box->setVisible(true);
    }
    // The masks come back only after the box has its height again. That resize must still run with
    // the temporary masks, so that the contents return to the places they had before closing.
    for (const SavedMask& saved : std::as_const(oldResizingMasks_))
        SetAutoresizingMask(saved.control, saved.mask);
    oldResizingMasks_.clear();
    // The key-view loop follows the widgets' order by itself.
    viewIsAnimating_ = false;
}

void NSView_extension::makeHiddenAndAppendView(QWidget* view, float afterYPosition, float width)
{
    if (!view)
        return;
    const int height = view->height();
    view->resize(static_cast<int>(width) - 38, height);
    view->hide();
    view->setParent(this);
    // afterYPosition is the upper edge of the view in a bottom-up pane: 300 with a height of 40
    // gives y 260. The parent is set before this, because SetViewFrame needs its height. The
    // margins are 20 on the left and 18 on the right, together the 38 taken off the width.
    const int y = static_cast<int>(std::lround(afterYPosition)) - height;
    SetViewFrame(view, QRect(20, y, view->width(), height));
}

void NSView_extension::addViewWithDictionary(const InstallRequest& request)
{
    if (!request.superView || !request.viewToInstall)
        return;
    QWidget* view = request.viewToInstall;
    request.superView->makeHiddenAndAppendView(view, request.afterYPosition, static_cast<float>(view->width()));
    const QRect frame = ViewFrame(view);
    // Of the first placement only the y, the height, the parent and the hidden state remain; the
    // view now spans the whole width of its pane.
    SetViewFrame(view, QRect(0, frame.y(), request.superView->width(), frame.height()));
}

QString NSView_extension::performMacro(const QString& macro, int count) const
{
    if (macro != kDaysSubtractFromTodayMacro)
        return {};
    return ViewServices::shortDateDaysBeforeToday(count);
}

void NSView_extension::dataToShowWithTypes(const QString& types, const QString& extensions)
{
    kindsDict_ = ViewServices::kindNamesWithTypes(types, extensions);
    // This order is also the order of the model's rows, and selectionList finds the kind of a
    // selected row by its index. The array and the model must therefore change together.
    kindsArray_ = kindsDict_.keys();
    std::sort(kindsArray_.begin(), kindsArray_.end());
    reloadKindsModel();
}

void NSView_extension::reloadKindsModel()
{
    kindsModel_.setColumnCount(1);
    kindsModel_.setRowCount(0);  // keeps the header
    for (const QString& kind : std::as_const(kindsArray_)) {
        auto* item = new QStandardItem(kind);
        item->setEditable(false);
        kindsModel_.appendRow(item);
    }
}

QString NSView_extension::typesFromSelection(const QAbstractItemView* table) const
{
    return ::selectionList(table, kindsArray_, kindsDict_, false);
}

QString NSView_extension::extensionsFromSelection(const QAbstractItemView* table) const
{
    return ::selectionList(table, kindsArray_, kindsDict_, true);
}

QString NSView_extension::kindFromSelection(const QAbstractItemView* table, const QVariantMap& kinds, bool extension)
{
    // The given table in its own order stands for ours during the call.
    return ::selectionList(table, kinds.keys(), kinds, extension);
}

void NSView_extension::multipleTypesPanelWillEnd(const QStringList& chosen, int returnCode, const QVariant& contextInfo)
{
    const MultipleTypesPanelContext context = contextInfo.value<MultipleTypesPanelContext>();
    // A later end of the panel makes an answer still on its way one nobody waits for.
    const ApplicationQuestion question{++applicationQuestions_, context.popup ? context.popup->currentData() : QVariant()};
    if (returnCode != 1) {
        if (context.popup) {
            // Any code but 1 leaves the table as it is and puts the popup back on its earlier
            // entry, unless that entry is gone.
            const int index = context.popup->findData(context.oldPopupMenuItemTag);
            if (index >= 0)
                context.popup->setCurrentIndex(index);
        }
        return;
    }
    const QString path = chosen.value(0);
    // The chosen application is the user's file and may lie on a volume that does not answer: its types,
    // extensions, name and icon are read on a thread, and the table follows when they come, while the
    // pane stands. A read that never returns is let go, never joined.
    pl::lookOffMainThread(
        this,
        [path] {
            ViewServices::applicationWillBeRead(path);
            return ApplicationTypes{ViewServices::multiTypesFromPath(path, true),
                                    ViewServices::multiTypesFromPath(path, false), ViewServices::iconForItemPath(path),
                                    ViewServices::applicationName(path)};
        },
        [context, question](NSView_extension& view, const ApplicationTypes& read) {
            view.applicationTypesWereRead(context, question, read);
        });
}

void NSView_extension::applicationTypesWereRead(const MultipleTypesPanelContext& context,
                                                const ApplicationQuestion& question, const ApplicationTypes& read)
{
    // The user chose another application or another entry meanwhile: that choice owns the table.
    if (question.number != applicationQuestions_)
        return;
    // The number catches a later end of the panel; this catches an entry picked in the popup
    // without the panel.
    if (context.popup && context.popup->currentData() != question.popupTag)
        return;
    QAbstractItemView* table = context.list;
    if (table && table->model()) {
        // "%@ - [image] %@ -": the header text, the application's icon, its name.
        const QString& name = read.name;
        // The format is split before the names go in, so a placeholder that happens to be in a
        // name is not replaced. With "Kinds" and "Editor" the halves become "Kinds - " and "
        // Editor -". The plain text drops one of the two spaces that meet where the icon would be:
        // "Kinds - Editor -".
        const qsizetype image = kPanelHeaderFormat.indexOf(kImagePlaceholder);
        QString before = kPanelHeaderFormat.left(image);
        QString after = kPanelHeaderFormat.mid(image + kImagePlaceholder.size());
        before.replace(before.indexOf(kPlaceholder), kPlaceholder.size(), context.string);
        after.replace(after.indexOf(kPlaceholder), kPlaceholder.size(), name);
        const QIcon& icon = read.icon;
        QVAttributedString header(before);
        header.append(QVInterfaceUtilities::sharedControl().attributedImageFromIcon(icon, QSize(14, 14), -3));
        header.appendText(after);
        QAbstractItemModel* model = table->model();
        model->setHeaderData(0, Qt::Horizontal, QString(before + after.mid(1)), Qt::DisplayRole);
        model->setHeaderData(0, Qt::Horizontal, icon, Qt::DecorationRole);
        model->setHeaderData(0, Qt::Horizontal, QVariant::fromValue(header), kAttributedHeaderRole);
    }
    if (table)
        table->clearSelection();
    dataToShowWithTypes(read.types, read.extensions);
    if (QVKindsTableDelegate* delegate = QVKindsTableDelegate::delegateForTable(table))
        delegate->showTable(table, true);
    if (table)
        table->viewport()->update();

    // The old selection was cleared above, so only a row selected since then enables the button.
    const bool enable = table && table->selectionModel() && table->selectionModel()->hasSelection();
    pl::NotificationCenter::defaultCenter().post(kUpdateContinueBtnNotification, HandleForView(window()),
                                                 {{kEnableKey, enable}});
}

QVAttributedString NSView_extension::attributedItemForTableView(const QString& path) const
{
    return QVInterfaceUtilities::sharedControl().attributedItemForTableView(path);
}

QVAttributedString NSView_extension::attributedItemWithLabelForTableView(const QString& path, const QIcon& label) const
{
    return QVInterfaceUtilities::sharedControl().attributedItemWithLabelForTableView(path, label);
}

void NSView_extension::drawBackgroundBox(QPainter& painter, const QRectF& rect, float red, float green,
                                         float blue) const
{
    // The box is 4 narrower on each side, so a rect 200 wide gives a box of 192.
    const QRectF box(rect.x() + 4, rect.y(), rect.width() - 8, rect.height() + 1);
    QPainterPath path;
    CreateSquarePathAndAddInContext(path, box, true, true, true, true, 8);

    painter.save();
    painter.translate(box.x(), box.y());
    fillPathWithShadow(painter, path, QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1.0f), QPointF(2, -2), 3);
    painter.restore();

    painter.save();
    painter.translate(box.x(), box.y());
    // The clip keeps the shading inside the rounded shape. It is lifted before the outline is
    // drawn, as the clip would cut off the outer half of the line.
    painter.setClipPath(path, Qt::IntersectClip);
    DrawLigthGrayShadingForContext(painter, box, false);
    painter.restore();

    painter.save();
    painter.translate(box.x(), box.y());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(red, green, blue, 1.0f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

QRectF NSView_extension::titleFrameRect(const QRectF& titleRect) const
{
    // The view sits in its scroll view's viewport: a shown scroller already takes its width from the view.
    return QRectF(0, 0, width() - 5.5, height() - titleRect.height());
}

void NSView_extension::drawTitleBackRect(QPainter& painter, const QRectF& rect, float red, float green,
                                         float blue) const
{
    const QRectF bounds(0, 0, width(), height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(bounds, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
    const QRectF frameRect = titleFrameRect(rect);
    // The frame is drawn only in an active window; its colour is translucent, so the grey fill
    // must come first.
    if (WindowIsActive(this))
        frameRectWithWidth(painter, frameRect, 2, QColor::fromRgbF(red, green, blue, 0.35f));
    painter.restore();
}
