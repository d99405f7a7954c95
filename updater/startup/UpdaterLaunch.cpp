/*
 * Runs the updater inside the QApplication that main has made: parses the arguments, hands the
 * state to a QVUDelegate, starts it from the event loop and returns the exit code. A start error
 * is printed here and still goes to the delegate with the state. The test switch is read while
 * setting up, so it must be set before runUpdater is called.
 */
#include "updater/startup/UpdaterLaunch.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/system.h"
#include "updater/QVUDelegate.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace updater_launch {
namespace {

bool answerForUser = false;

// Answers with the default button, after a line on stderr so that a test log shows what was asked, and
// in the file QVUPDATE_TEST_ALERTS names, where the program standing in for Sorvane learns that it is
// asked to quit.
class DefaultAnswerPresenter final : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        std::fprintf(stderr, "QVUpdate alert: %s | %s\n", qPrintable(request.title), qPrintable(request.message));
        // An unset variable gives an empty file name and nothing is written. Appending keeps the
        // titles of earlier alerts.
        if (QFile asked(qEnvironmentVariable("QVUPDATE_TEST_ALERTS")); !asked.fileName().isEmpty() && asked.open(QIODevice::Append))
            asked.write(request.title.toUtf8() + '\n');
        return 1;
    }
    void beginSheet(AlertRequest request, QWidget*) override { runModal(request); }
};

}  // namespace

// Asked before QApplication is made, since Qt ends the process when it finds no usable platform. A
// platform such as "offscreen" needs no display, hence the third variable.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void setAnswerForUserForTests(bool answer)
{
    answerForUser = answer;
}

int runUpdater(const QStringList& argumentsAfterProgram)
{
    UpdaterRunState state = SetCurrentRequestVariables(argumentsAfterProgram);
    if (state.startErr)
        std::fprintf(stderr, "QVUpdate: %s: %s.\n", qPrintable(updaterString(kLaunchDirectlyErrKey)),
                     qPrintable(state.startErrDescription));
    if (answerForUser)
        QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<DefaultAnswerPresenter>());

    // The parent's id is taken at the start, because getppid() names another process once the
    // parent has ended.
    QVUDelegate delegate(std::move(state), qint64(::getppid()));
    if (answerForUser)
        delegate.locateHandler = [](const QString& prompt) {
            std::fprintf(stderr, "QVUpdate locate panel: %s\n", qPrintable(prompt));
            return QString();
        };
    int exitCode = 0;
    bool quitRequested = false;
    // Keeps the code apart from exec()'s result, so that the end of the function can tell a quit
    // by the delegate from any other end of the loop.
    delegate.quitHandler = [&](int code) {
        exitCode = code;
        quitRequested = true;
        QCoreApplication::exit(code);
    };
    if (answerForUser) {
        QObject::connect(&delegate, &QVUDelegate::checkEnded, &delegate, [&delegate](QVUDelegate::CheckOutcome outcome) {
            // The zero timer lets the code that emitted checkEnded return before the download
            // begins.
            if (outcome == QVUDelegate::CheckOutcome::FoundNewer)
                QTimer::singleShot(0, &delegate, &QVUDelegate::downloadUAction);
        });
    }
    // Deferred until the loop runs, because QCoreApplication::exit() has no effect before exec().
    QTimer::singleShot(0, &delegate, &QVUDelegate::applicationDidFinishLaunching);
    const int result = QApplication::exec();
    // The loop ended without quitHandler, so the delegate has not yet been told of the
    // termination.
    if (!quitRequested)
        delegate.applicationWillTerminate();
    return quitRequested ? exitCode : result;
}

}  // namespace updater_launch
