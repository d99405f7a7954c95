// The road from a result window to the Trash meets files that changed or went after the search: each is
// left alone and said once, under its path.
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "results/QVSVPathChecks.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

class ReportingQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString& name, int) override
    {
        asked << name;
        return {};
    }
    void showStopExecutionError(const QString& description) override { stops << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        ++reports;
        for (const QVSVErrorReportLine& line : lines)
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
    }
    int reports = 0;
    QStringList asked;
    QStringList report;
    QStringList stops;
};

class TrashSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(pl::dataFolder() + QStringLiteral("/Trash")).removeRecursively();
        QDir(pl::logsFolder()).removeRecursively();
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    std::unique_ptr<QVSVResultPanel> showSearch(const QString& root)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    AnsweringAlerts* presenter = nullptr;
};

void setModified(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), times, 0), 0);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString allLogs()
{
    QString text;
    QDirIterator logs(pl::logsFolder(), QDir::Files);
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

}  // namespace

TEST_F(TrashSafety, FilesChangedOrGoneSinceTheSearchStayAndAreSaidOnceUnderTheirPaths)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c/two.txt", QByteArray(200, 'y')}, {"d/two.txt", QByteArray(200, 'y')},
                                   {"e/three.txt", QByteArray(300, 'z')}, {"f/three.txt", QByteArray(300, 'z')},
                                   {"g/four.txt", QByteArray(400, 'v')}, {"h/four.txt", QByteArray(400, 'v')}});
    const QString path = root + QLatin1Char('/');
    // The search sees files last written long ago; an edit after it gives them today's date.
    for (const char* name : {"a/one.txt", "b/one.txt", "c/two.txt", "d/two.txt", "e/three.txt", "f/three.txt",
                             "g/four.txt", "h/four.txt"})
        setModified(path + QLatin1String(name), 1577836800);
    std::unique_ptr<QVSVResultPanel> panel = showSearch(root);
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 8; }));
    panel->setShowWindowTerminated(true);
    // Drawn only when a test asks: what the list says of an item happens where the test says. The
    // window's own looks at the rows it drew are over before anything changes: each found its item.
    list->list()->window()->hide();
    ASSERT_TRUE(waitUntil([] { return QVSVPathChecks::shared().atRest(); }));

    // Rewritten with other bytes of the same size; both copies of a pair grown; one file deleted.
    ASSERT_TRUE(testing_support::writeFile(path + QStringLiteral("b/one.txt"), QByteArray(100, 'w')));
    for (const char* name : {"e/three.txt", "f/three.txt"}) {
        QFile file(path + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    setModified(path + QStringLiteral("e/three.txt"), 1577836800);  // a date put back cannot hide it
    ASSERT_TRUE(QFile::remove(path + QStringLiteral("c/two.txt")));
    // Another one deleted is found gone by the list (its path drawn), which says so.
    ASSERT_TRUE(QFile::remove(path + QStringLiteral("g/four.txt")));
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->itemAtRow(row)->storedRef().path().endsWith(QStringLiteral("g/four.txt")))
            list->model()->itemAtRow(row)->path();
    // The alert comes after the asking thread has gone on.
    ASSERT_TRUE(waitUntil([&] { return presenter->titles.size() == 1; }));

    list->list()->selectAll();
    ReportingQuestions questions;
    QVSVResultListActions* actions = list->moveActions();
    actions->setQuestions(&questions);
    ASSERT_TRUE(list->trashSelection());
    actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));

    EXPECT_EQ(contentOf(path + QStringLiteral("b/one.txt")), QByteArray(100, 'w'));
    EXPECT_EQ(contentOf(path + QStringLiteral("e/three.txt")), QByteArray(300, 'z') + "more");
    EXPECT_EQ(contentOf(path + QStringLiteral("f/three.txt")), QByteArray(300, 'z') + "more");
    // The unchanged copies are now the last of their content: the user is asked about each (and keeps it).
    questions.asked.sort();
    EXPECT_EQ(questions.asked, (QStringList{"four.txt", "one.txt", "two.txt"}));
    for (const char* name : {"a/one.txt", "d/two.txt", "h/four.txt"})
        EXPECT_TRUE(QFileInfo::exists(path + QLatin1String(name))) << name;
    // Each deleted file is said once: the one the list found gone by the list, the other by the job's report.
    EXPECT_EQ(presenter->titles.size(), 1) << presenter->titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(questions.reports, 1);
    EXPECT_EQ(questions.report, (QStringList{"Not_Found_Sing=1", "Changed_Plur=3"}));
    EXPECT_TRUE(questions.stops.isEmpty());
    const QString logs = allLogs();
    for (const char* name : {"b/one.txt", "c/two.txt", "e/three.txt", "f/three.txt", "g/four.txt"})
        EXPECT_TRUE(logs.contains(QStringLiteral(" ") + path + QLatin1String(name) + QLatin1Char('\n')))
            << name << " not named in the logs:\n" << logs.toStdString();
    // What went leaves the list; what stays is still there.
    QStringList listed;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        listed << list->model()->itemAtRow(row)->storedRef().path().mid(path.size());
    EXPECT_FALSE(listed.contains(QStringLiteral("c/two.txt")));
    EXPECT_FALSE(listed.contains(QStringLiteral("g/four.txt")));
    EXPECT_TRUE(listed.contains(QStringLiteral("a/one.txt")));
}
