#pragma once
#include "results/QVSVFoundItem.h"

#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

class QVSVFoundItemsModel;

// The found list: a flat view of uniform rows (only the visible ones are drawn) that shades the rows of
// alternate duplicate groups and rules a line above the first row of each group.
class QVSVFoundListView : public QTreeView {
    Q_OBJECT
public:
    static inline const QColor kLineColor = QColor::fromRgbF(0.78f, 0.78f, 0.78f);
    static inline const QColor kDarkShade = QColor::fromRgbF(0.86f, 0.86f, 0.86f);
    static inline const QColor kLightShade = QColor::fromRgbF(0.96f, 0.96f, 0.96f);

    explicit QVSVFoundListView(QWidget* parent = nullptr);

    void setFoundItemsModel(QVSVFoundItemsModel* model);
    QVSVFoundItemsModel* foundItemsModel() const { return itemsModel; }
    // The found items of the selected rows, in row order.
    QVSVFoundItemList selectedRows() const;
    void setShadingEnabled(bool enabled) { shading = enabled; viewport()->update(); }
    // The width the widest cell text of that column asks for, among the rows shown.
    int contentWidthOfColumn(int column) const { return sizeHintForColumn(column); }
    bool shadingEnabled() const { return shading; }

    // The colour of a row by its shade and whether a rule is drawn above it (row == count: the row after
    // the last item).
    static QColor shadeColor(int shade) { return shade % 2 == 1 ? kDarkShade : kLightShade; }
    static bool ruleAboveRow(const std::vector<uint8_t>& shades, const std::vector<int32_t>& groups, size_t row);

signals:
    void spaceBarPressed();
    void rowDoubleClicked(int row);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QVSVFoundItemsModel* itemsModel = nullptr;
    bool shading = true;
};

// The cells: dates written by the column's width, the group bullet beside the group number of the
// selected group, the name's icon dimmed for invisible items.
class QVSVFoundListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The date style for a cell width: 4 (full, with time) from 160, 3 (long) from 100, else 1 (short).
    static int dateStyleForWidth(int width);
    // The room a cell leaves on either side of its text, together.
    static int textMargins(const QWidget* view);
    // The texts of the Path (or Parent) cells of the rows of index's group next to it.
    static QStringList groupNeighbours(const QModelIndex& index);
    void setShowBullet(bool show) { showBullet = show; }
    void setSelectedGroup(int group) { selectedGroup = group; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Every row is tall enough for an icon and a check box, whichever columns are shown: the rows are of
    // one height, taken from the first row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool showBullet = false;
    int selectedGroup = 0;
};
