// Quitting never hangs on a job: a termination signal ends the program while a Trash job waits for its
// last-member question and a window refuses to close.
#include "actions/QVSVMoveToTrash.h"
#include "app/ui/QVSorvaneApp.h"
#include "core/state/ApplicationState.h"
#include "platform/fileref.h"
#include "platform/prefdomain.h"
#include "platform/quitsignals.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// Shows nothing and answers nothing: the job waits as it would for a person who is away.
class UnansweredQuestions : public QVSVMoveQuestions {
public:
    void askNoLog(Answer) override { ++asked; }
    void askShared(Answer) override { ++asked; }
    void askSecurity(const QString&, int, SecurityReply) override { ++asked; }
    void withdrawQuestions() override { ++withdrawn; }
    void showStopExecutionError(const QString&) override {}
    void showErrorReport(const QList<QVSVErrorReportLine>&) override { ++reports; }
    int asked = 0;
    int withdrawn = 0;
    int reports = 0;
};

// A window that will not close, as a result window with a running job.
class RefusingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST(QuitFromOutside, ATerminationSignalEndsTheProgramWhileAJobWaitsForAnAnswer)
{
    app_ui_testing::ScopedAlerts alerts;
    QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
    auto app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    pl::quitOnTerminationSignals();
    RefusingWindow window;
    window.show();

    const QString path = testing_support::makeScratchFolder(QStringLiteral("quit")) + QStringLiteral("/last.txt");
    ASSERT_TRUE(testing_support::writeFile(path, "the last copy"));
    QVSVMoveItem item;
    item.id = 1;
    item.path = path;
    item.ref = pl::makeFSRef(path);
    item.name = QStringLiteral("last.txt");
    item.groupCount = 1;
    item.itemsInGroup = [](int) { return qint64(1); };  // the only member left
    QVSVMoveRequest request;
    request.items = {item};
    request.isTrash = true;
    request.isSameSearch = true;
    request.excludeFolder = true;
    UnansweredQuestions questions;
    QVSVMoveToTrash engine;
    engine.setQuestions(&questions);
    QVSVMoveSettings settings;
    settings.writeLog = false;
    settings.securityTrash = 1;
    engine.setSettings(settings);
    ASSERT_TRUE(engine.moveWithDict(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.asked == 1; }, 5000));

    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });  // the test's own way out
    EXPECT_EQ(QApplication::exec(), 0) << "the signal ended the event loop";
    EXPECT_FALSE(engine.isBusy());
    EXPECT_TRUE(engine.lastResult().stopped);
    EXPECT_GE(questions.withdrawn, 1);
    EXPECT_EQ(questions.reports, 0);
    EXPECT_TRUE(QFileInfo::exists(path)) << "the unanswered last member stays";
    app.reset();
    SetApplicationTerminatedNow(false);
}
