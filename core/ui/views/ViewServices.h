#pragma once
#include <QIcon>
#include <QString>
#include <QVariantMap>

#include <functional>

// What the pane views ask of the date, file-kind and icon services, in one place.
namespace ViewServices {

// The short date of the day that lies days days before today, in the default time zone.
QString shortDateDaysBeforeToday(int days);
// Kind name -> {"types": [...], "extensions": [...]} for a type list and an extension list.
QVariantMap kindNamesWithTypes(const QString& types, const QString& extensions);
// The document type codes (kindOfType) or extensions (!kindOfType) of an application, as a list text.
QString multiTypesFromPath(const QString& path, bool kindOfType);
QIcon iconForItemPath(const QString& path);
// The name an application goes by: a desktop entry's Name, else the file's name without its extension.
QString applicationName(const QString& path);

// Called on the reading thread before a chosen application is read; tests hold a read back with it.
void setApplicationReadHookForTesting(std::function<void(const QString& path)> hook);
void applicationWillBeRead(const QString& path);

}  // namespace ViewServices
