/*
 * Lays two checkable image buttons side by side and passes their clicks to a callback given at
 * construction. The images set the sizes: the basic image's width is also the advanced button's x,
 * so it is measured first. Which button stays on is not decided here; a click has already toggled
 * its button when the callback runs, and the callback has to set the pair right.
 */
#include "search_window/ui/basic/QVSVModeToolbarView.h"

#include "core/ui/state/ResourceBundle.h"
#include "platform/accessibletext.h"
#include "platform/strings.h"

#include <QIcon>
#include <QToolButton>

namespace {
constexpr char kTagProperty[] = "tag";
const QString kBasicHelpKey = QStringLiteral("Basic_Help");
const QString kAdvancedHelpKey = QStringLiteral("Advanced_Help");

QSize imageSize(const QString& name)
{
    const QIcon icon = ResourceBundle::mainBundle().image(name);
    const QList<QSize> sizes = icon.availableSizes();
    // An icon that lists no sizes, as scalable images may do, is asked for the size it would take
    // within 40 by 28.
    return sizes.isEmpty() ? icon.actualSize(QSize(40, 28)) : sizes.first();
}
}  // namespace

QVSVModeToolbarView::QVSVModeToolbarView(const QRect& frame, ToggleModeAction toggleModeAction, QWidget* parent)
    : QWidget(parent), toggleModeAction_(std::move(toggleModeAction))
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    const int basicWidth = imageSize(QStringLiteral("BasicMode")).width();
    baseModeBtn_ = btnWithDict({QStringLiteral("BasicMode"), QStringLiteral("BasicModeAlt"), 0, kBasicModeTag,
                                pl::localizedString(kBasicHelpKey)});
    advancedModeBtn_ = btnWithDict({QStringLiteral("AdvancedMode"), QStringLiteral("AdvancedModeAlt"), basicWidth,
                                    kAdvancedModeTag, pl::localizedString(kAdvancedHelpKey)});
    baseModeBtn_->setAccessibleName(pl::accessibleText(QStringLiteral("mode_basic")));
    advancedModeBtn_->setAccessibleName(pl::accessibleText(QStringLiteral("mode_advanced")));
    const int totalWidth = basicWidth + imageSize(QStringLiteral("AdvancedMode")).width();
    // Only the position and height of the frame last; the width becomes that of both images, so 40
    // and 42 give 82.
    setFixedSize(totalWidth, frame.height());
}

QToolButton* QVSVModeToolbarView::btnWithDict(const ButtonDescription& description)
{
    const ResourceBundle& bundle = ResourceBundle::mainBundle();
    const QSize size = imageSize(description.image);
    QIcon icon;
    icon.addFile(bundle.imagePath(description.image), size, QIcon::Normal, QIcon::Off);
    // The On image shows while the button is checked, so switching the mode needs no change of
    // icon.
    icon.addFile(bundle.imagePath(description.imageAlt), size, QIcon::Normal, QIcon::On);
    auto* button = new QToolButton(this);
    // The callback receives just the button and can tell the two apart by this property.
    button->setProperty(kTagProperty, description.tag);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(size);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setToolTip(description.toolTip);
    button->setGeometry(description.x, 0, size.width(), size.height());
    connect(button, &QToolButton::clicked, this, [this, button] {
        if (toggleModeAction_)
            toggleModeAction_(button);
    });
    return button;
}

// Hides QWidget's method of the same name, which is not virtual, so it must be called through this
// type. The two buttons are switched and the state remembered, while the toolbar widget itself
// stays as it was.
void QVSVModeToolbarView::setEnabled(bool enabled)
{
    currActiveState_ = enabled;
    for (QAbstractButton* button : btnsArray())
        button->setEnabled(enabled);
}

QList<QAbstractButton*> QVSVModeToolbarView::btnsArray() const { return {baseModeBtn_, advancedModeBtn_}; }
