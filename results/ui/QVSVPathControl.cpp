/*
 * Shows a path as one line of checkable buttons with separators between them. setComponents
 * rebuilds the whole line, while the picked index survives only if the paths are the same as
 * before. Plain clicks arrive through the buttons' own signal; double clicks and context menus are
 * caught by an event filter. All of them go through pick() first, so that clickedPath() is already
 * right when a listener is told.
 */
#include "results/ui/QVSVPathControl.h"

#include "core/files/QVVolumes.h"
#include "platform/accessibletext.h"
#include "platform/paths.h"
#include "platform/volumes.h"

#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {
constexpr int kIconSize = 16;
// A long name is cut in its middle so that the whole path stays on the one line.
constexpr int kLongestNameWidth = 180;
}  // namespace

QVSVPathControl::QVSVPathControl(QWidget* parent) : QWidget(parent)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(2, 0, 2, 0);
    layout_->setSpacing(0);
    layout_->addStretch(1);
    setAccessibleName(pl::accessibleText(QStringLiteral("path_control")));
    setFixedHeight(kIconSize + 6);
}

void QVSVPathControl::setComponents(const QList<Component>& components)
{
    // Deleting a button also takes its item out of the layout, so the loop below meets only
    // separators and stretches.
    for (QToolButton* cell : std::as_const(cells_))
        delete cell;
    cells_.clear();
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The same components again (their icons told better) keep the one clicked.
    bool same = components.size() == components_.size();
    // Only the paths count here: a changed name, folder flag or alias flag redraws the line but
    // keeps the pick.
    for (qsizetype i = 0; same && i < components.size(); ++i)
        same = components.at(i).path == components_.at(i).path;
    components_ = components;
    if (!same)
        clicked_ = -1;
    for (qsizetype i = 0; i < components_.size(); ++i) {
        const Component& component = components_.at(i);
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral("\u203A"), this);
            separator->setContentsMargins(2, 0, 2, 0);
            layout_->addWidget(separator);
        }
        auto* cell = new QToolButton(this);
        cell->setAutoRaise(true);
        cell->setCheckable(true);
        cell->setChecked(i == clicked_);
        cell->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        cell->setIconSize(QSize(kIconSize, kIconSize));
        const QString name = pl::displayPath(component.name);
        // Only the visible text is cut; the accessible name keeps the full one.
        cell->setText(cell->fontMetrics().elidedText(name, Qt::ElideMiddle, kLongestNameWidth));
        cell->setAccessibleName(name);
        const QString native = pl::nativePathFromVolumesPath(component.path);
        cell->setToolTip(pl::displayPath(native));
        // From the names: a volume that stops answering would hold the window in a status call.
        cell->setIcon(i == 0 ? QFileIconProvider().icon(QAbstractFileIconProvider::Drive)
                             : QIcon(QPixmap::fromImage(QVVolumes().iconOfNamedItem(
                                   component.name, component.isFolder, component.isAlias, QSizeF(kIconSize, kIconSize)))));
        // The captured index fits the cell for its whole life, because a new set of components
        // replaces every cell.
        const int index = int(i);
        connect(cell, &QToolButton::clicked, this, [this, index] { pick(index); });
        cell->installEventFilter(this);
        layout_->addWidget(cell);
        cells_.append(cell);
    }
    layout_->addStretch(1);
}

QString QVSVPathControl::clickedPath() const
{
    return clicked_ >= 0 && clicked_ < components_.size() ? components_.at(clicked_).path : QString();
}

QToolButton* QVSVPathControl::cellAt(int index) const
{
    return index >= 0 && index < cells_.size() ? cells_.at(index) : nullptr;
}

void QVSVPathControl::pick(int index)
{
    // A checkable button toggles itself when clicked, so a second click on the picked cell would
    // uncheck it; setting every cell puts that right. setChecked() doesn't emit clicked(), so this
    // can't call itself.
    clicked_ = index;
    for (qsizetype i = 0; i < cells_.size(); ++i)
        cells_.at(i)->setChecked(i == index);
}

bool QVSVPathControl::eventFilter(QObject* watched, QEvent* event)
{
    // The cast pointer is only compared, not used, so other watched objects are harmless: they
    // give -1 and go to the base class.
    const int index = int(cells_.indexOf(static_cast<QToolButton*>(watched)));
    if (index >= 0) {
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pick(index);
            emit componentDoubleClicked();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            // Picks before the signal, because the pane enables its menu items from clickedPath().
            // The event ends here, so no parent shows a menu of its own.
            pick(index);
            emit contextMenuRequestedAt(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
