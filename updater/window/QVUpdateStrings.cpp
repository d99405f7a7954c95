/*
 * Resolves updater keys in their own table, skipping empty ones.
 */
#include "updater/window/QVUpdateStrings.h"

#include "platform/strings.h"

QString updaterString(const QString& key)
{
    return key.isEmpty() ? QString() : pl::localizedString(key, kUpdaterStringsTable);
}
