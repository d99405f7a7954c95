#include "app/updates/QVSVUpdaterLauncher.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QUrl>

namespace {
// Names QVUpdate posts to us; the object is our bundle identifier.
const QString kCheckDidTerminateForUI = QStringLiteral("QVUpdateCheckDidTerminateForUI");
const QString kNoUpdates = QStringLiteral("QVUpdateNoUpdates");
const QString kNoUpdatesStringKey = QStringLiteral("string");

// Updaters still running when their launcher went away: a QProcess kills its program when deleted, so
// these stay until the process ends, and the program goes on installing.
QList<QProcess*>& updatersLeftRunning()
{
    static auto* processes = new QList<QProcess*>;  // never destroyed: the processes outlive us
    return *processes;
}

bool isHttpsAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
}  // namespace

QVSVUpdaterLauncher::QVSVUpdaterLauncher(QObject* parent)
    : QObject(parent), updaterPath_(defaultUpdaterPath()), feedFolder_(feedFolder())
{
}

QVSVUpdaterLauncher::~QVSVUpdaterLauncher()
{
    pl::NotificationCenter::distributedCenter().removeObservers(&observerContext_);
    if (process_ && process_->state() != QProcess::NotRunning) {
        // Deleting the QProcess would kill the updater; it must outlive us to install.
        process_->disconnect();
        updatersLeftRunning().append(process_.release());
    }
}

QStringList QVSVUpdaterLauncher::updaterCommandLine(const QString& language, const QString& identifier,
                                                    const QString& feedFolder, const QString& version)
{
    return {kInstallMode, language, identifier, feedFolder, kNoWindowFlag, kFeedItemName, version};
}

QString QVSVUpdaterLauncher::feedFolder()
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        const QString value = prefs->objectForKey(kFeedFolderPreference).toString();
        if (isHttpsAddress(value))
            return value;
    }
    return kDefaultFeedFolder;
}

QString QVSVUpdaterLauncher::defaultUpdaterPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kUpdaterProgram);
}

bool QVSVUpdaterLauncher::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

bool QVSVUpdaterLauncher::fromOurUpdater(const pl::Notification& notification) const
{
    return updaterPid_ > 0 && notification.senderPid == updaterPid_;
}

bool QVSVUpdaterLauncher::startCheckUpdate()
{
    if (isRunning())
        return true;
    const QString identifier = pl::bundleIdentifier();
    pl::NotificationCenter& center = pl::NotificationCenter::distributedCenter();
    center.removeObservers(&observerContext_);
    // Listening before the start, so that an early answer is not missed.
    center.addObserver(&observerContext_, kCheckDidTerminateForUI, identifier, [this](const pl::Notification& n) {
        if (fromOurUpdater(n))
            emit checkDidTerminateForUI();
    });
    center.addObserver(&observerContext_, kNoUpdates, identifier, [this](const pl::Notification& n) {
        if (fromOurUpdater(n))
            emit noUpdates(n.userInfo.value(kNoUpdatesStringKey).toString());
    });

    process_ = std::make_unique<QProcess>();
    // No pipes: the updater keeps writing its log after we have quit.
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    process_->setInputChannelMode(QProcess::ForwardedInputChannel);
    process_->setProgram(updaterPath_);
    process_->setArguments(updaterCommandLine(pl::localizedString(kLanguageKey), identifier, feedFolder_,
                                              QCoreApplication::applicationVersion()));
    connect(process_.get(), &QProcess::finished, this, [this] { emit updaterFinished(); });
    process_->start();
    if (!process_->waitForStarted()) {
        pl::systemLog(QStringLiteral("The updater %1 could not be started: %2").arg(updaterPath_, process_->errorString()));
        process_.reset();
        updaterPid_ = 0;
        center.removeObservers(&observerContext_);
        return false;
    }
    updaterPid_ = process_->processId();
    return true;
}
