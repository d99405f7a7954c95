/*
 * Builds cleaned folder paths from environment variables read afresh on each call, falling back to
 * places below the home folder; none of the folders is created here. The state folder is the base
 * of the log and crash report folders. The only shared state, the override of the Mac home, is
 * read and set under a mutex.
 */
#include "platform/folders.h"

#include <QDir>
#include <QMutex>

namespace pl {
namespace {

QString environmentFolder(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value counts as unset: XDG_STATE_HOME=state gives .local/state below the home
    // folder.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeFolder() + QLatin1Char('/') + fallbackBelowHome);
}

QMutex macHomeMutex;
QString& macHomeOverride = *new QString;

}  // namespace

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

QString preferencesFolder()
{
    return environmentFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Sorvane");
}

QString stateFolder()
{
    return environmentFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Sorvane");
}

QString logsFolder()
{
    return stateFolder() + QStringLiteral("/Logs");
}

QString crashReportsFolder()
{
    return stateFolder() + QStringLiteral("/crash-reports");
}

QString dataFolder()
{
    return environmentFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString macHomeFolder()
{
    QMutexLocker lock(&macHomeMutex);
    return macHomeOverride.isEmpty() ? homeFolder() : macHomeOverride;
}

void setMacHomeFolder(const QString& folder)
{
    QMutexLocker lock(&macHomeMutex);
    macHomeOverride = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

}  // namespace pl
