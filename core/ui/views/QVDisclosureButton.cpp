/*
 * Draws a disclosure triangle and toggles it by mouse or keyboard. The button passes left-button
 * events to its cell, which tracks whether the pointer is inside, picks the image and flips its
 * state on a release inside. The cell's action then copies that state into the button's checked
 * state and emits clicked(). Changes that start at the button travel the other way through
 * checkStateSet(), so the two copies of the state stay equal.
 */
#include "core/ui/views/QVDisclosureButton.h"

#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/state/ResourceBundle.h"
#include "platform/system.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// These values go to DisclosureImages() as plain numbers, so they have to agree with the slots it
// uses.
enum DisclosureSlot {
    kEastWhite = 1,
    kSouthEastWhite = 2,
    kSouthWhite = 3,
    kEastGray = 4,
    kSouthEastGray = 5,
    kSouthGray = 6,
};

QIcon disclosureImage(int slot)
{
    return DisclosureImages(slot, &ResourceBundle::mainBundle());
}

// Serves both as the preferred widget size and as the size at which validateImage() tries an
// image.
constexpr int kTriangleSize = 13;

}  // namespace

// Only the white images are loaded here; the gray ones wait until colour change is switched on.
QVDisclosureCell::QVDisclosureCell()
    : eastImage_(disclosureImage(kEastWhite)),
      southImage_(disclosureImage(kSouthWhite)),
      southEastImage_(disclosureImage(kSouthEastWhite))
{
}

void QVDisclosureCell::setState(int value, QWidget* view)
{
    // Only 1 means open. Other values, such as 0, 2 or -1, close the triangle.
    state_ = value == 1;
    showAdeguateFinalImageForView(view);
}

void QVDisclosureCell::setSuperviewIsHighlighted(bool highlighted, QWidget* view)
{
    isHighlighted_ = highlighted;
    showAdeguateFinalImageForView(view);
}

// Loads or drops the gray images but does not choose the shown one again; a caller that wants the
// change visible follows with showAdeguateFinalImageForView().
void QVDisclosureCell::setChangeColorWhenHighlighted(bool change)
{
    isChangeColorWhenHighlighted_ = change;
    if (change) {
        if (eastGrayImage_.isNull())
            eastGrayImage_ = disclosureImage(kEastGray);
        if (southGrayImage_.isNull())
            southGrayImage_ = disclosureImage(kSouthGray);
        if (southEastGrayImage_.isNull())
            southEastGrayImage_ = disclosureImage(kSouthEastGray);
    } else {
        eastGrayImage_ = QIcon();
        southGrayImage_ = QIcon();
        southEastGrayImage_ = QIcon();
    }
}

QIcon QVDisclosureCell::validateImage(const QIcon& image) const
{
    // An icon can be non-null and still yield no pixmap, so both are tested. The image is returned
    // even when invalid; paintEvent() skips a null one.
    if (image.isNull() || image.pixmap(kTriangleSize).isNull()) {
        pl::systemLog(kInvalidImageMessage);
        pl::beep();
    }
    return image;
}

// With colour change on and the row not highlighted, an open triangle gets the gray south image;
// highlighting the row switches it to the white one.
QIcon QVDisclosureCell::restingImage() const
{
    if (useWhiteImages())
        return state_ ? southImage_ : eastImage_;
    return state_ ? southGrayImage_ : eastGrayImage_;
}

QIcon QVDisclosureCell::pressedImage() const
{
    return useWhiteImages() ? southEastImage_ : southEastGrayImage_;
}

void QVDisclosureCell::showAdeguateFinalImageForView(QWidget* view)
{
    image_ = validateImage(restingImage());
    if (view)
        view->update();
}

// A press inside sets the flag and shows the half-turned image, dragging out clears it, and
// dragging back in sets it again. Only the position at release decides whether the state flips. A
// null event just records the view.
bool QVDisclosureCell::trackMouse(const QMouseEvent* event, const QRect& cellFrame, QWidget* view)
{
    controlView_ = view;
    if (!event)
        return true;
    const bool inside = cellFrame.contains(event->position().toPoint());
    if (event->type() == QEvent::MouseButtonRelease) {
        if (inside) {
            // The flag is cleared first, so displayedImage() goes back to the resting image chosen
            // below. The state flips before the action runs, because the action reads it.
            isMouseDownInButton_ = false;
            state_ = !state_;
            showAdeguateFinalImageForView(view);
            if (action_)
                action_();
        } else {
            isMouseDownInButton_ = false;
            if (view)
                view->update();
        }
        return true;
    }
    if (inside != isMouseDownInButton_) {
        isMouseDownInButton_ = inside;
        alternateImage_ = inside ? pressedImage() : restingImage();
        if (view)
            view->update();
    }
    return true;
}

QVDisclosureButton::QVDisclosureButton(QWidget* parent) : QAbstractButton(parent)
{
    // setChecked() has no effect on a button that is not checkable, so this comes before any state
    // is set.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    awakeFromNib();
    // Keyboard clicks change the checked state without checkStateSet(): follow toggled() as well.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) { checkStateSet(); });
}

QVDisclosureButton::~QVDisclosureButton() = default;

void QVDisclosureButton::awakeFromNib()
{
    cell_ = std::make_unique<QVDisclosureCell>();
    cell_->setImage(ResourceBundle::mainBundle().image(kEastWhiteImage));
    cell_->setAction([this] {
        // The cell already holds the new state, so the checkStateSet() this triggers changes
        // nothing. clicked() is emitted by hand because the mouse handlers do not call those of
        // QAbstractButton.
        setChecked(cell_->state() == 1);
        emit clicked(isChecked());
    });
    // The colour mode goes first, since the highlight call below picks the image and needs the
    // gray ones loaded by then.
    cell_->setChangeColorWhenHighlighted(isChangeColorWhenHighlighted_);
    cell_->setSuperviewIsHighlighted(isHighlighted_, this);
}

void QVDisclosureButton::setState(int value)
{
    setChecked(value == 1);
    cell_->setState(value, this);
}

void QVDisclosureButton::setChangeColorWhenHighlighted(bool change)
{
    isChangeColorWhenHighlighted_ = change;
    cell_->setChangeColorWhenHighlighted(change);
    // The gray images take effect at once.
    cell_->showAdeguateFinalImageForView(this);
}

void QVDisclosureButton::setSuperviewIsHighlighted(bool highlighted)
{
    isHighlighted_ = highlighted;
    cell_->setSuperviewIsHighlighted(highlighted, this);
}

QSize QVDisclosureButton::sizeHint() const
{
    return {kTriangleSize, kTriangleSize};
}

void QVDisclosureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QIcon image = cell_->displayedImage();
    if (image.isNull())
        return;
    // The image keeps a centred square: a 20 by 13 widget gives side 13 at x 3, y 0.
    const int side = std::min(width(), height());
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    image.paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void QVDisclosureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setDown(true);
    cell_->trackMouse(event, rect(), this);
}

void QVDisclosureButton::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no single button, so the set of held buttons is tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    cell_->trackMouse(event, rect(), this);
}

void QVDisclosureButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setDown(false);
    cell_->trackMouse(event, rect(), this);
}

void QVDisclosureButton::checkStateSet()
{
    // This is reached both from setChecked() and from toggled(). The comparison keeps the second
    // call from choosing the image again, which could log and beep twice.
    if (cell_ && cell_->state() != (isChecked() ? 1 : 0))
        cell_->setState(isChecked() ? 1 : 0, this);
}

// QAbstractButton emits clicked() itself after this call, so it is not emitted here.
void QVDisclosureButton::nextCheckState()
{
    // Keyboard activation: the same toggle as a click.
    setChecked(!isChecked());
}
