/*
 * Holds process-wide settings that programs and tests may replace: the system version, the sounds
 * and the bundle identifier. The plain values are atomics, while the identifier, a string, needs a
 * mutex. Sounds are passed to the main thread, whichever thread asks.
 */
#include "platform/system.h"

#include "platform/mainthread.h"

#include <QCoreApplication>
#include <QMutex>
#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcSorvane, "sorvane")

namespace pl {
namespace {
std::atomic<int> currentSystemVersion{kDefaultSystemVersion};
QMutex identifierMutex;
QString currentBundleIdentifier = QStringLiteral("org.sorvane.Sorvane");
std::atomic<void (*)()> beepSound{nullptr};
std::atomic<void (*)()> trashSound{nullptr};
}  // namespace

int systemVersion() { return currentSystemVersion.load(); }
void setSystemVersion(int version) { currentSystemVersion.store(version); }

// Does nothing with a C library other than glibc.
void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void beep()
{
    // Loaded once into a local, so that a setBeepSound(nullptr) from another thread cannot come
    // between the test and the use.
    if (const auto sound = beepSound.load())
        performOnMainThread(sound);
}

void setBeepSound(void (*sound)()) { beepSound.store(sound); }

void playTrashSound()
{
    if (const auto sound = trashSound.load())
        performOnMainThread(sound);
}

void setTrashSound(void (*sound)()) { trashSound.store(sound); }

void systemLog(const QString& line) { qCInfo(lcSorvane).noquote() << line; }

QString bundleIdentifier()
{
    QMutexLocker lock(&identifierMutex);
    return currentBundleIdentifier;
}

void setBundleIdentifier(const QString& identifier)
{
    QMutexLocker lock(&identifierMutex);
    currentBundleIdentifier = identifier;
}

}  // namespace pl
