#pragma once
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QCheckBox>
#include <QMutex>
#include <functional>
#include <memory>

// A preferences object with a small table of defaults, installed as the application's one.
class ScopedTestPrefs : public QVSVPreferencesDelegate {
public:
    explicit ScopedTestPrefs(const QVariantMap& defaults);
    ~ScopedTestPrefs() override;
    QVSVPreferences& prefs() { return *prefs_; }

    void defaultValues(QVariantMap& defaults) override;
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override;
    void savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs) override;

private:
    QVariantMap defaults_;
    std::unique_ptr<QVSVPreferences> prefs_;
};

// Answers alerts for the user: records what was shown and runs a chosen action on the check box.
class RecordingPresenter : public AlertPresenter {
public:
    struct Shown {
        AlertRequest::Style style;
        QString title;
        QString message;
        QStringList buttons;
        QString checkBoxTitle;  // empty without a check box
        bool onMainThread;
        bool asSheet;
    };

    int runModal(AlertRequest& request) override;
    void beginSheet(AlertRequest request, QWidget* window) override;

    int answer = 1;
    std::function<void(QCheckBox*)> onCheckBox;  // e.g. click it once
    std::function<void()> whileShown;            // runs while the alert is "open"
    QList<Shown> shown;
};

// Installs a presenter on the alert object for one test and restores the real one afterwards.
class ScopedPresenter {
public:
    ScopedPresenter();
    ~ScopedPresenter();
    RecordingPresenter* operator->() { return presenter_; }
    RecordingPresenter& get() { return *presenter_; }

private:
    RecordingPresenter* presenter_;
};
