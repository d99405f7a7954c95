#pragma once
#include "platform/processes.h"

#include <QList>
#include <QString>

class QObject;
class QVSVPreferences;

// Process-wide values shared by the whole application (those of its windows, menus and images are in
// core/ui/state/ApplicationWindows.h). The application object sets most of them
// once at start-up; the window controllers that own the matter set the rest. Not locked: writers
// and most readers run on the main thread (the preferences pointer may be read from any thread).

inline const QString kOpenFirstWindowNotification = QStringLiteral("openFirstWindow");
inline const QString kLanguageStringKey = QStringLiteral("language");

// The system version in the packed form (0x1058 for 10.5.8), and the factor between size units:
// 1000 from 0x1060 on, else 1024.
int SystemVersion();
int SizeDivider();

// The one preferences object; nullptr until the application has finished launching. Not owned.
QVSVPreferences* GetGlobalPrefs();
void SetGlobalPrefs(QVSVPreferences* prefs);

// Open search-window controllers and the counters of windows.
QList<QObject*>& WindowsArray();
void AddSearchController(QObject* controller);
// Lowers the count and removes that very controller (by identity) from the list.
void DecrementSearchWindowCount(QObject* controller);
void IncrementWindowCount();
int SearchWindowCount();
void IncrementAllCreatedCount();
int AllCreatedCount();
void IncrementDupeWindowsCount();
int DupeWindowsCount();
void IncrementUniqueWindowsCount();
int UniqueWindowsCount();
void IncrementCustomWindowsCount();
int CustomWindowsCount();
void IncrementEmptyFoldersWindowsCount();
int EmptyFoldersWindowsCount();

// Quick Look flags.
void SetQuickLook(bool available);
bool QuickLook();
void SetQuickLookIsAsleep(bool asleep);
bool QuickLookIsAsleep();
void SetQuickLookIsActive(bool active);
bool QuickLookIsActive();

// YES once the application has accepted to quit.
void SetApplicationTerminatedNow(bool terminated);
bool ApplicationTerminatedNow();

// The text of "language" in the default strings table (empty when missing), read once.
QString CurrAppLanguage();

// Ids of the temporary location baskets added in this run.
void AddBasketId(qint64 basketId);
QList<qint64> TemporaryBasketIds();
void ReleaseBasketIds();

void SetDefaultVolumeName(const QString& name);
QString DefaultVolumeName();

// Posts "openFirstWindow" (object: the bundle identifier) when makeKey is true.
void SetMakeKey(bool makeKey);

// Running applications.
bool FindAProcess(const QString& bundleIdentifier, pl::ProcessSerialNumber& psn);
bool IsThisTheFrontProcess();
