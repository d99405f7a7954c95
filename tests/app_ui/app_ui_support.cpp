#include "tests/app_ui/app_ui_support.h"

#include "core/state/ApplicationState.h"
#include "platform/checkedfilewriter.h"
#include "platform/mainthread.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"

#include <QFile>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace app_ui_testing {

ScopedAppPrefs::ScopedAppPrefs(const QVariantMap& stored)
    : domain_(QStringLiteral("org.sorvane.appui.") + QUuid::createUuid().toString(QUuid::Id128).left(10))
{
    // The values reach the file before the preferences object is built, so it meets them as stored
    // values and not as later changes.
    if (!stored.isEmpty()) {
        pl::PreferenceDomain raw(domain_);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            raw.setValue(it.key(), it.value());
        raw.synchronize();
    }
    prefs_ = QVSVPreferences::initWithApplication({domain_}, &defaults_);
    SetGlobalPrefs(prefs_.get());
}

ScopedAppPrefs::~ScopedAppPrefs()
{
    // This runs before the members are destroyed, so the shared pointer is cleared while prefs_
    // still exists.
    SetGlobalPrefs(nullptr);
}

QVariantMap ScopedAppPrefs::storedValues() const
{
    const auto contents = pl::readPlistFile(pl::PreferenceDomain::filePath(domain_));
    return contents ? contents->toMap() : QVariantMap();
}

int RecordingAlerts::runModal(AlertRequest& request)
{
    shown.append({request.title, request.message});
    return 1;
}

void RecordingAlerts::beginSheet(AlertRequest request, QWidget*)
{
    shown.append({request.title, request.message});
}

ScopedAlerts::ScopedAlerts()
{
    auto alerts = std::make_unique<RecordingAlerts>();
    // The presenter passes to the error delegate below; this plain pointer serves the test until
    // the destructor installs another presenter.
    alerts_ = alerts.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(alerts));
}

ScopedAlerts::~ScopedAlerts()
{
    QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<MessageBoxPresenter>());
}

// The hook holds its own reference to the gate, so a writer still waking up after HeldWrite is
// gone finds a live mutex.
struct HeldWrite::Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool released = false;
    std::atomic<bool> reached{false};
    std::atomic<bool> onMainThread{false};
};

HeldWrite::HeldWrite(QString path) : gate_(std::make_shared<Gate>())
{
    pl::checked_write_faults::setOpenHook([gate = gate_, path = std::move(path)](const QString& opened) {
        if (opened != path)
            return;
        // Stored before reached, so a test that sees reached as true also reads the right thread.
        gate->onMainThread = pl::isMainThread();
        gate->reached = true;
        if (gate->onMainThread)
            return;  // held there, the test itself would hang: the test sees the thread instead
        std::unique_lock lock(gate->lock);
        gate->opened.wait(lock, [&] { return gate->released; });
    });
}

HeldWrite::~HeldWrite()
{
    // Release comes first: a writer already waiting would not be woken by removing the hook.
    release();
    pl::checked_write_faults::setOpenHook({});
}

bool HeldWrite::reached() const
{
    return gate_->reached;
}

bool HeldWrite::openedOnMainThread() const
{
    return gate_->onMainThread;
}

void HeldWrite::release()
{
    {
        const std::lock_guard lock(gate_->lock);
        gate_->released = true;
    }
    gate_->opened.notify_all();
}

QString writeFakeUpdater(const QString& folder, double lifeSeconds)
{
    const QString path = folder + QStringLiteral("/QVUpdate");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    // printf repeats its format for each argument, giving one per line. The arguments file is
    // overwritten at each start while starts grows by a line, so its lines count the starts.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/arguments'\necho started >> '%1/starts'\nsleep %2\n")
                     .arg(folder)
                     .arg(lifeSeconds)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace app_ui_testing
