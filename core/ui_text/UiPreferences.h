#pragma once
#include <QString>
#include <QVariant>

// The application's preferences object as the alerts and the interface utilities use it.
namespace ui_prefs {

// The value in force for key, or a null QVariant when there is no preferences object yet.
QVariant objectForKey(const QString& key);
void setObject(const QVariant& value, const QString& key);
void saveDefaults();

}  // namespace ui_prefs
