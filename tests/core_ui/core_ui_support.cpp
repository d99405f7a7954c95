/*
 * Gives core UI tests preferences and alerts they control. The two scoped classes install their
 * object when constructed and take it out when destroyed, so each must outlive the code under test
 * that uses it. Loading and saving preferences passes through the delegate methods, while alerts
 * end up as entries in a list.
 */
#include "tests/core_ui/core_ui_support.h"

#include "core/state/ApplicationState.h"
#include "platform/mainthread.h"

#include <QUuid>

ScopedTestPrefs::ScopedTestPrefs(const QVariantMap& defaults) : defaults_(defaults)
{
    // The fresh UUID gives each instance its own domain, so values stored by one test do not reach
    // another.
    const QString domain = QStringLiteral("org.sorvane.test.") + QUuid::createUuid().toString(QUuid::Id128);
    prefs_ = QVSVPreferences::initWithApplication({domain}, this);
    SetGlobalPrefs(prefs_.get());
}

ScopedTestPrefs::~ScopedTestPrefs()
{
    // Members are destroyed after this body, so the global pointer is cleared while prefs_ still
    // exists.
    SetGlobalPrefs(nullptr);
}

void ScopedTestPrefs::defaultValues(QVariantMap& defaults)
{
    defaults = defaults_;
}

void ScopedTestPrefs::loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs)
{
    for (auto it = defaults_.begin(); it != defaults_.end(); ++it) {
        const QVariant stored = prefs.cfPreferences().objectForKey(it.key());
        values.insert(it.key(), stored.isValid() ? stored : it.value());
    }
}

void ScopedTestPrefs::savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A value equal to its default is removed, not stored, so the next load falls back to
        // defaults_.
        if (defaults_.value(it.key()) == it.value())
            prefs.cfPreferences().removeObjectForKey(it.key());
        else
            prefs.cfPreferences().setObject(it.value(), it.key());
    }
}

namespace {
RecordingPresenter::Shown describe(const AlertRequest& request, bool asSheet)
{
    RecordingPresenter::Shown shown{request.style, request.title, request.message, {}, {}, pl::isMainThread(), asSheet};
    for (const AlertRequest::Button& button : request.buttons)
        shown.buttons << button.title;
    if (request.checkBox)
        shown.checkBoxTitle = request.checkBox->text();
    return shown;
}
}  // namespace

int RecordingPresenter::runModal(AlertRequest& request)
{
    // Recorded before the callbacks run, so whileShown can already inspect this alert.
    shown << describe(request, false);
    if (onCheckBox && request.checkBox)
        onCheckBox(request.checkBox.get());
    if (whileShown)
        whileShown();
    return answer;
}

void RecordingPresenter::beginSheet(AlertRequest request, QWidget*)
{
    shown << describe(request, true);
}

ScopedPresenter::ScopedPresenter()
{
    auto presenter = std::make_unique<RecordingPresenter>();
    presenter_ = presenter.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
}

ScopedPresenter::~ScopedPresenter()
{
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
}
