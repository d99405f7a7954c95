/*
 * Forwards reads, writes and saves to the global preferences object, looked up anew on every call,
 * so a write or save made before that object exists is silently dropped.
 */
#include "core/ui_text/UiPreferences.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"

namespace ui_prefs {

QVariant objectForKey(const QString& key)
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs ? prefs->objectForKey(key) : QVariant();
}

void setObject(const QVariant& value, const QString& key)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->setObject(value, key);
}

void saveDefaults()
{
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        prefs->saveDefaults();
}

}  // namespace ui_prefs
