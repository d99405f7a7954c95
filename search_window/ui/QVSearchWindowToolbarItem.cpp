/*
 * Stacks a toolbar control above its label and enables both together. validate() asks
 * viewEnabledInState() for a verdict from the item's tag and the window's state, then applies it
 * to control and label; no verdict leaves them as they are.
 */
#include "search_window/ui/QVSearchWindowToolbarItem.h"

#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"

#include <QVBoxLayout>

QVSearchWindowToolbarItem::QVSearchWindowToolbarItem(int tag, const QString& label, const QString& toolHelp,
                                                     QWidget* view, QWidget* parent)
    : QWidget(parent), tag_(tag), view_(view)
{
    setObjectName(QStringLiteral("toolbarItem%1").arg(tag));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(view, 0, Qt::AlignHCenter);
    labelFld_ = new QLabel(label, this);
    labelFld_->setAlignment(Qt::AlignHCenter);
    QFont small = labelFld_->font();
    // The label is set at nine tenths of the default size, for example 9 points instead of 10.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    labelFld_->setFont(small);
    layout->addWidget(labelFld_, 0, Qt::AlignHCenter);
    if (!toolHelp.isEmpty())
        view->setToolTip(toolHelp);
}

// While the strategy assistant is shown in an active window, tags 7, 9, 10 and 12 are enabled but
// 8 and 11 are not. In basic mode only 7 and 10 remain. During a mode animation nothing changes,
// which avoids flicker between two states.
std::optional<bool> QVSearchWindowToolbarItem::viewEnabledInState(int tag, const State& state)
{
    if (state.modeIsAnimating)
        return std::nullopt;
    const bool active = state.windowIsActive;
    const bool advanced = !state.isStrategyVisible && !state.isBasicMode;
    switch (tag) {
    case 7:
    case 10:
        return active;
    case 8:
    case 11:
        return active && advanced;
    case 9:
    case 12:
        return active && !state.isBasicMode;
    default:
        return std::nullopt;
    }
}

void QVSearchWindowToolbarItem::validate(const State& state)
{
    const std::optional<bool> enabled = viewEnabledInState(tag_, state);
    if (!enabled || !view_)
        return;
    // QWidget::setEnabled() is not virtual, so these two views are called through their own types
    // to reach a version they may declare themselves.
    if (auto* bar = qobject_cast<QVSVCPVisibilityToolbarView*>(view_))
        bar->setEnabled(*enabled);
    else if (auto* modes = qobject_cast<QVSVModeToolbarView*>(view_))
        modes->setEnabled(*enabled);
    else
        view_->setEnabled(*enabled);
    labelFld_->setEnabled(*enabled);
}
