#include "results/ResultPreferences.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"

namespace result_prefs {

QVariant value(const QString& key, const QVariant& fallback)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return fallback;
    const QVariant stored = prefs->objectForKey(key);
    return stored.isValid() ? stored : fallback;
}

bool boolValue(const QString& key, bool fallback)
{
    return value(key, fallback).toBool();
}

void setValue(const QString& key, const QVariant& newValue)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(newValue, key);
        prefs->saveDefaults();
    }
}

}  // namespace result_prefs
