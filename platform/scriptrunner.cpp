/*
 * Holds one process-wide script runner behind a mutex and hands it out as a shared pointer, so a
 * caller still running a script keeps its runner alive while another is installed. An empty slot
 * is filled with the unavailable runner when it is next asked for.
 */
#include "platform/scriptrunner.h"

namespace pl {
namespace {

QMutex runnerMutex;
std::shared_ptr<ScriptRunner>& runnerSlot()
{
    // Allocated and never freed, so code that runs during static destruction still finds a valid
    // slot.
    static std::shared_ptr<ScriptRunner>& runner = *new std::shared_ptr<ScriptRunner>;
    return runner;
}

}  // namespace

ScriptRunResult UnavailableScriptRunner::run(const QString&)
{
    ScriptRunResult answer;
    answer.succeeded = false;
    answer.error.number = kScriptAppNotRunning;
    answer.error.message = kNotRunningMessage;
    return answer;
}

ScriptRunResult RecordingScriptRunner::run(const QString& scriptText)
{
    QMutexLocker lock(&mutex_);
    const int index = int(scripts_.size());
    scripts_ << scriptText;
    if (answers_.isEmpty()) {
        ScriptRunResult success;
        success.succeeded = true;
        return success;
    }
    // With two answers, runs 0, 1 and 2 get answers 0, 1 and 1.
    return answers_.at(qMin(index, int(answers_.size()) - 1));
}

QStringList RecordingScriptRunner::scripts() const
{
    QMutexLocker lock(&mutex_);
    return scripts_;
}

void RecordingScriptRunner::setAnswers(QList<ScriptRunResult> answers)
{
    QMutexLocker lock(&mutex_);
    answers_ = std::move(answers);
}

std::shared_ptr<ScriptRunner> scriptRunner()
{
    QMutexLocker lock(&runnerMutex);
    if (!runnerSlot())
        runnerSlot() = std::make_shared<UnavailableScriptRunner>();
    return runnerSlot();
}

void setScriptRunner(std::shared_ptr<ScriptRunner> runner)
{
    QMutexLocker lock(&runnerMutex);
    runnerSlot() = std::move(runner);
}

}  // namespace pl
