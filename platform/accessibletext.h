#pragma once
#include "platform/strings.h"

// Names and descriptions that assistive technology reads for controls that show no text of their own
// (an icon, a check box beside a separate label, a list): resources/strings/Accessibility.strings.
namespace pl {

inline const QString kAccessibilityStringsTable = QStringLiteral("Accessibility");

inline QString accessibleText(const QString& key)
{
    return localizedString(key, kAccessibilityStringsTable);
}

}  // namespace pl
