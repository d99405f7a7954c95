#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QAbstractButton>

namespace {
constexpr char kTagProperty[] = "tag";
}

QVSVJobMatrix::QVSVJobMatrix(QWidget* parent) : QWidget(parent)
{
    group_.setExclusive(true);
    connect(&group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton*) { emit action(this); });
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
    cell->setChecked(true);
    return true;
}

void QVSVJobMatrix::deselectAllCells()
{
    // An exclusive group keeps one button on; it lets go only while it is not exclusive.
    group_.setExclusive(false);
    for (QAbstractButton* cell : group_.buttons())
        cell->setChecked(false);
    group_.setExclusive(true);
}
