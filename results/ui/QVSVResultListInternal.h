#pragma once
// What the files of QVSVResultList share; nothing outside the result list uses it.
#include "core/ui_text/QVNumberUtilities.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QVariant>

namespace result_list_internal {

inline const QString kCalculateFoldersSizeNote = QStringLiteral("calculateFoldersSize");

inline QAction* menuItemWithTag(const QMenu* menu, int tag)
{
    for (QAction* item : menu->actions()) {
        const QVariant value = item->property("tag");
        if (value.isValid() && value.toInt() == tag)
            return item;
    }
    return nullptr;
}

inline QString formattedNumber(double number)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(number);
}

}  // namespace result_list_internal
