#pragma once
#include "core/state/ResourceBundle.h"
#include "platform/processes.h"

#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QString>

class QMenu;
class QObject;
class QWidget;
class QVSVPreferences;

// Process-wide values shared by the whole application. The application object sets most of them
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
void SetLastServedWindow(QWidget* window);  // not owned
QWidget* LastServedWindow();

// YES once the application has accepted to quit.
void SetApplicationTerminatedNow(bool terminated);
bool ApplicationTerminatedNow();

// The text of "language" in the default strings table (empty when missing), read once.
QString CurrAppLanguage();

// Ids of the temporary location baskets added in this run.
void AddBasketId(qint64 basketId);
QList<qint64> TemporaryBasketIds();
void ReleaseBasketIds();

// Menus of the menu bar (not owned; nullptr once destroyed).
void SetFileMenu(QMenu* menu);
QMenu* FileMenu();
void SetBasketWithFolderMenu(QMenu* menu);
QMenu* BasketWithFolderMenu();
void SetBasketWithParentMenu(QMenu* menu);
QMenu* BasketWithParentMenu();

void SetDefaultVolumeName(const QString& name);
QString DefaultVolumeName();

void SetColumnResizable(QHeaderView* header, int column, QHeaderView::ResizeMode resizingMask);

// Posts "openFirstWindow" (object: the bundle identifier) when makeKey is true.
void SetMakeKey(bool makeKey);

// Images loaded once from the application's bundle and shared.
// The eight label images, "Orange_O_Label" … "Black_O_Label", in that order.
QList<QIcon> Labelmages();
inline const QStringList kLabelImageNames = {
    QStringLiteral("Orange_O_Label"), QStringLiteral("Red_O_Label"),    QStringLiteral("Yellow_O_Label"),
    QStringLiteral("Green_O_Label"),  QStringLiteral("Blue_O_Label"),   QStringLiteral("Purple_O_Label"),
    QStringLiteral("Gray_O_Label"),   QStringLiteral("Black_O_Label")};
inline const QString kFlagImageName = QStringLiteral("Flag");
inline const QStringList kDisclosureImageNames = {
    QStringLiteral("DisclosureEast_white"), QStringLiteral("DisclosureSouthEast_white"),
    QStringLiteral("DisclosureSouth_white"), QStringLiteral("DisclosureEast_Gray"),
    QStringLiteral("DisclosureSouthEast_Gray"), QStringLiteral("DisclosureSouth_Gray")};
QIcon FlagImage(const ResourceBundle* bundle);
// index 1 to 6: east, south-east, south in white, then the same in gray; a null icon otherwise.
QIcon DisclosureImages(int index, const ResourceBundle* bundle);

// Running applications.
bool FindAProcess(const QString& bundleIdentifier, pl::ProcessSerialNumber& psn);
bool IsThisTheFrontProcess();
