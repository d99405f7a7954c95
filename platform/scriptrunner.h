#pragma once
#include <QString>
#include <QStringList>
#include <QMutex>
#include <memory>

// Runs a script text for another application (iTunes, iPhoto, Aperture, Mail). Those applications do
// not run on Linux: the installed runner answers "application not running" and executes nothing.
namespace pl {

inline constexpr qint16 kScriptAppNotRunning = -600;

// What a script run reports when it fails to compile or to run.
struct ScriptErrorInfo {
    qint16 number = 0;
    QString message;
};

struct ScriptRunResult {
    bool succeeded = false;  // compiled and ran without error
    QString result;          // the script's result as text
    ScriptErrorInfo error;   // set when !succeeded
};

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // Compiles and runs the text; never throws. Safe to call from any thread.
    virtual ScriptRunResult run(const QString& scriptText) = 0;
};

// The Linux runner: the scripted application is never running, so nothing is executed.
class UnavailableScriptRunner final : public ScriptRunner {
public:
    static inline const QString kNotRunningMessage = QStringLiteral("Application isn't running.");
    ScriptRunResult run(const QString& scriptText) override;
};

// For tests: records every script text and answers a chosen result.
class RecordingScriptRunner final : public ScriptRunner {
public:
    ScriptRunResult run(const QString& scriptText) override;
    QStringList scripts() const;
    // The answers, taken in order; once used up, the last one repeats (a success when none was given).
    void setAnswers(QList<ScriptRunResult> answers);

private:
    mutable QMutex mutex_;
    QStringList scripts_;
    QList<ScriptRunResult> answers_;
};

// The runner every script goes to; the unavailable runner unless one was installed.
std::shared_ptr<ScriptRunner> scriptRunner();
// Installs a runner (nullptr: back to the unavailable runner).
void setScriptRunner(std::shared_ptr<ScriptRunner> runner);

}  // namespace pl
