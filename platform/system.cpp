#include "platform/system.h"

#include "platform/mainthread.h"

#include <QApplication>
#include <QMutex>
#include <atomic>

Q_LOGGING_CATEGORY(lcSorvane, "sorvane")

namespace pl {
namespace {
std::atomic<int> currentSystemVersion{kDefaultSystemVersion};
QMutex identifierMutex;
QString currentBundleIdentifier = QStringLiteral("org.sorvane.Sorvane");
}  // namespace

int systemVersion() { return currentSystemVersion.load(); }
void setSystemVersion(int version) { currentSystemVersion.store(version); }

void beep()
{
    performOnMainThread([] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    });
}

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
