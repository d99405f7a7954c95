/*
 * Finds the delegate by climbing from the table's parent upwards, so the table itself never
 * matches; a null table gives nullptr.
 */
#include "core/ui/views/QVKindsTableDelegate.h"

#include <QAbstractItemView>

QVKindsTableDelegate* QVKindsTableDelegate::delegateForTable(const QAbstractItemView* table)
{
    for (QWidget* view = table ? table->parentWidget() : nullptr; view; view = view->parentWidget()) {
        if (auto* delegate = dynamic_cast<QVKindsTableDelegate*>(view))
            return delegate;
    }
    return nullptr;
}
