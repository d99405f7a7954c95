#pragma once

class QAbstractItemView;

// The strategy panes that show a kinds table: shows or hides the table (growing or shrinking the pane)
// once the table has been filled with the kinds of a chosen application.
class QVKindsTableDelegate {
public:
    virtual ~QVKindsTableDelegate() = default;
    virtual void showTable(QAbstractItemView* table, bool showFlag) = 0;

    // The delegate of a kinds table: the nearest ancestor of the table that implements this interface.
    static QVKindsTableDelegate* delegateForTable(const QAbstractItemView* table);
};
