#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QAbstractButton>
#include <QTimer>
#include <utility>

namespace {
constexpr char kTagProperty[] = "tag";
}

QVSVJobMatrix::QVSVJobMatrix(QWidget* parent) : QWidget(parent)
{
    group_.setExclusive(true);
    ConnectChosen(&group_, this, [this](int) {
        // A click toggles first and is then reported as clicked: the choice is taken once.
        chosenByToggle_ = true;
        QTimer::singleShot(0, this, [this] { chosenByToggle_ = false; });
        emit action(this);
    }, settingCells_);
    connect(&group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton*) {
        if (!std::exchange(chosenByToggle_, false))
            emit action(this);
    });
}

void QVSVJobMatrix::awakeFromNib()
{
    for (QAbstractButton* cell : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (group_.id(cell) == -1 && cell->property(kTagProperty).isValid())
            group_.addButton(cell, cell->property(kTagProperty).toInt());
    }
}

int QVSVJobMatrix::tag() const { return property(kTagProperty).toInt(); }

bool QVSVJobMatrix::selectCellWithTag(int tag)
{
    QAbstractButton* cell = group_.button(tag);
    if (!cell)
        return false;
    ToggleHold hold(settingCells_);
    cell->setChecked(true);
    return true;
}

void QVSVJobMatrix::deselectAllCells()
{
    // An exclusive group keeps one button on; it lets go only while it is not exclusive.
    ToggleHold hold(settingCells_);
    group_.setExclusive(false);
    for (QAbstractButton* cell : group_.buttons())
        cell->setChecked(false);
    group_.setExclusive(true);
}
