#pragma once
#include "core/ui/views/ConnectToggled.h"

#include <QButtonGroup>
#include <QList>
#include <QWidget>

class QAbstractButton;

// One radio matrix of basic-mode jobs: its cells are the radio buttons inside it, each with the job's tag
// as its "tag" property and as its id in the matrix's button group; the matrix's own "tag" is its
// collection's tag. At most one cell is selected; the matrix may also have none.
class QVSVJobMatrix : public QWidget {
    Q_OBJECT
public:
    explicit QVSVJobMatrix(QWidget* parent = nullptr);

    // Gathers the cells (after the window file has made them).
    void awakeFromNib();

    int tag() const;
    QList<QAbstractButton*> cells() const { return group_.buttons(); }
    QAbstractButton* cellWithTag(int tag) const { return group_.button(tag); }
    // The selected cell, or nullptr.
    QAbstractButton* selectedCell() const { return group_.checkedButton(); }
    int selectedTag() const { return selectedCell() ? group_.id(selectedCell()) : 0; }

    // Selects the cell with the tag, when the matrix has one; the others lose their selection.
    bool selectCellWithTag(int tag);
    void deselectAllCells();

signals:
    // The user chose a cell, by a click, the keyboard or assistive technology (the cell's selection has
    // already changed); a click on the chosen cell chooses it again.
    void action(QVSVJobMatrix* matrix);

private:
    QButtonGroup group_;
    ToggleFlag settingCells_ = MakeToggleFlag();
    bool chosenByToggle_ = false;
};
