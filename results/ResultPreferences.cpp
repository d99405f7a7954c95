/*
 * Reads and writes single preferences through the global preferences object, fetched anew on each
 * call, so that one created later is picked up; the typed readers all go through value.
 */
#include "results/ResultPreferences.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/QVNumberUtilities.h"

namespace result_prefs {

QVariant value(const QString& key, const QVariant& fallback)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return fallback;
    // An invalid variant means nothing is stored; a stored false or zero is valid and wins over
    // the fallback.
    const QVariant stored = prefs->objectForKey(key);
    return stored.isValid() ? stored : fallback;
}

bool boolValue(const QString& key, bool fallback)
{
    return value(key, fallback).toBool();
}

QString formattedSize(quint64 bytes)
{
    return QVNumberUtilities::sharedControl().sizeToFormatString(
        bytes, qint16(value(sizeScale, 4).toInt()), boolValue(doublePrecision, true));
}

void setValue(const QString& key, const QVariant& newValue)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(newValue, key);
        prefs->saveDefaults();
    }
}

}  // namespace result_prefs
