/*
 * Holds process-wide state behind free functions: the preferences pointer, the open search windows
 * and their counters, Quick Look flags, basket ids and a default volume name. The preferences
 * pointer and the quit flag are atomic and the volume name has a lock; the other variables are
 * plain and rely on use from one thread. The last functions look up running processes by bundle
 * identifier.
 */
#include "core/state/ApplicationState.h"

#include "core/prefs/QVSVPreferences.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QMutex>
#include <QPointer>
#include <atomic>

namespace {

constexpr int kFirstSnowLeopardVersion = 0x1060;

std::atomic<QVSVPreferences*> globalPrefs{nullptr};

// Allocated once and never freed, so code that runs during static destruction can still use the
// list.
QList<QObject*>& searchWindows = *new QList<QObject*>;
// Kept apart from the list's size: IncrementWindowCount and AddSearchController are separate
// calls, while DecrementSearchWindowCount undoes both.
int searchWindowCount = 0;
int allCreatedCount = 0;
int dupeWindowsCount = 0;
int uniqueWindowsCount = 0;
int customWindowsCount = 0;
int emptyFoldersWindowsCount = 0;

bool quickLookAvailable = false;
bool quickLookAsleep = false;
bool quickLookActive = false;
std::atomic<bool> terminatedNow{false};

QList<qint64>& temporaryBasketIds = *new QList<qint64>;
// Set by whichever thread lists the volumes, read by every thread that writes a location's stored form.
QMutex defaultVolumeNameLock;
QString& defaultVolumeName = *new QString;

// Canonically equivalent texts match; case matters.
bool sameIdentifier(const QString& a, const QString& b)
{
    // An "é" stored as one code point equals an "e" followed by a combining acute accent once both
    // are composed.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

int SystemVersion() { return pl::systemVersion(); }

// The test amounts to at least 0x1060: 0x1058 gives 1024, 0x1060 gives 1000.
int SizeDivider() { return SystemVersion() > kFirstSnowLeopardVersion - 1 ? 1000 : 1024; }

QVSVPreferences* GetGlobalPrefs() { return globalPrefs.load(); }
void SetGlobalPrefs(QVSVPreferences* prefs) { globalPrefs.store(prefs); }

// Hands out the list itself, so a caller looping over it must not add or remove controllers
// meanwhile.
QList<QObject*>& WindowsArray() { return searchWindows; }
void AddSearchController(QObject* controller) { searchWindows.append(controller); }

void DecrementSearchWindowCount(QObject* controller)
{
    --searchWindowCount;
    searchWindows.removeOne(controller);
}

void IncrementWindowCount() { ++searchWindowCount; }
int SearchWindowCount() { return searchWindowCount; }
void IncrementAllCreatedCount() { ++allCreatedCount; }
int AllCreatedCount() { return allCreatedCount; }
void IncrementDupeWindowsCount() { ++dupeWindowsCount; }
int DupeWindowsCount() { return dupeWindowsCount; }
void IncrementUniqueWindowsCount() { ++uniqueWindowsCount; }
int UniqueWindowsCount() { return uniqueWindowsCount; }
void IncrementCustomWindowsCount() { ++customWindowsCount; }
int CustomWindowsCount() { return customWindowsCount; }
void IncrementEmptyFoldersWindowsCount() { ++emptyFoldersWindowsCount; }
int EmptyFoldersWindowsCount() { return emptyFoldersWindowsCount; }

void SetQuickLook(bool available) { quickLookAvailable = available; }
bool QuickLook() { return quickLookAvailable; }
void SetQuickLookIsAsleep(bool asleep) { quickLookAsleep = asleep; }
bool QuickLookIsAsleep() { return quickLookAsleep; }
void SetQuickLookIsActive(bool active) { quickLookActive = active; }
bool QuickLookIsActive() { return quickLookActive; }

void SetApplicationTerminatedNow(bool terminated) { terminatedNow.store(terminated); }
bool ApplicationTerminatedNow() { return terminatedNow.load(); }

QString CurrAppLanguage()
{
    // Looked up at the first call and kept for the whole run, so a later change of language is not
    // seen.
    static const QString& language = *new QString([] {
        const QString text = pl::localizedString(kLanguageStringKey);
        return text == kLanguageStringKey ? QString() : text;  // the key itself means the table lacks it
    }());
    return language;
}

void AddBasketId(qint64 basketId) { temporaryBasketIds.append(basketId); }
QList<qint64> TemporaryBasketIds() { return temporaryBasketIds; }
void ReleaseBasketIds() { temporaryBasketIds.clear(); }

void SetDefaultVolumeName(const QString& name)
{
    const QMutexLocker locker(&defaultVolumeNameLock);
    defaultVolumeName = name;
}

QString DefaultVolumeName()
{
    // The result is copied while the lock is held; a returned reference would be read outside it.
    const QMutexLocker locker(&defaultVolumeNameLock);
    return defaultVolumeName;
}

void SetMakeKey(bool makeKey)
{
    if (makeKey)
        pl::NotificationCenter::distributedCenter().post(kOpenFirstWindowNotification, pl::bundleIdentifier());
}

bool FindAProcess(const QString& bundleIdentifier, pl::ProcessSerialNumber& psn)
{
    // psn serves as cursor and answer: it is cleared to search from the beginning, and on success
    // it is left on the first match.
    psn = {};
    while (pl::getNextProcess(psn)) {
        const std::optional<QString> identifier = pl::processBundleIdentifier(psn);
        if (identifier && sameIdentifier(*identifier, bundleIdentifier))
            return true;
    }
    return false;
}

bool IsThisTheFrontProcess()
{
    pl::ProcessSerialNumber front;
    if (!pl::getFrontProcess(front))
        return false;
    const std::optional<QString> identifier = pl::processBundleIdentifier(front);
    // Matches by identifier, so another running copy of this program in front also gives true; a
    // front process without an identifier gives false.
    return identifier && sameIdentifier(*identifier, pl::bundleIdentifier());
}
