/*
 * Runs the updater's check against a local HTTPS server and compares what comes out of it: the
 * outcome, the notifications, the alerts, the window and the exit code. A test sets the routes for
 * its feeds, builds an argument list and hands it to the fixture's check(), which makes a new
 * delegate and turns the event loop until the check ends. Notifications and the exit code gather
 * in the fixture, so a test that runs several checks clears what it looks at between them. The
 * download settings changed in SetUp hold beyond one test and are put back in TearDown.
 */
#include "core/ui_text/FillPlaceholders.h"
#include "tests/updater_app/updater_app_support.h"
#include "tests/updater_transfer/support/LocalHttpsServer.h"
#include "updater/QVUDelegate.h"
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace updater_app_test;
using updater_test::LocalHttpsServer;
using updater_test::Route;

namespace {

// The argument lines and the fixture's observer both use this identifier, so the two sides cannot
// drift apart.
const QString kClient = QStringLiteral("org.sorvane.Sorvane");

// Members are destroyed in reverse order, so the delegate goes before the list its notifications
// are gathered in, the prepared answers and the server it talks to.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be started first; its certificate authority is then made known to the
        // downloader, without which the HTTPS requests would not be accepted.
        ASSERT_TRUE(server.start());
        QVDownload::setExtraCertificateAuthoritiesForTests({server.certificateAuthority()});
        // With 400 ms a stalled transfer fails long before the 15 seconds that check() waits.
        QVDownload::setStallTimeoutForTests(400);
        pl::NotificationCenter::distributedCenter().addObserver(&context, {}, kClient, [this](const pl::Notification& n) {
            posted.append(n);
        });
    }
    void TearDown() override
    {
        QVDownload::setStallTimeoutForTests(QVDownload::kDefaultStallTimeoutMs);
        QVDownload::setExtraCertificateAuthoritiesForTests({});
    }

    // Only the version differs between feeds. The direct link has no route behind it, because
    // these tests end with the check and download nothing.
    void serveFeed(const QString& name, const QString& version)
    {
        Route route;
        route.body = feedBytes({{kQVUName, "Sorvane"}, {kQVUVersion, version}, {kQVUFileSize, "3 MB"},
                                {kQVUDirectLink, server.url("/Sorvane.tar.gz").toString()}});
        server.setRoute("/Receipts/" + name, route);
    }

    // Builds the long form with window flag "0". The items are names and versions in turn, so one
    // item gives five fixed arguments and two more, seven in all.
    QStringList line(const QStringList& items) const
    {
        return QStringList{"1", "en", kClient, server.url("/Receipts/").toString(), "0"} + items;
    }

    // Runs a check to its end; the exit code it quit with, -1 when it did not quit.
    QVUDelegate::CheckOutcome check(const QStringList& arguments)
    {
        // The new delegate is built before the assignment destroys the one from an earlier check.
        // Results read through delegate therefore belong to the latest check only.
        delegate = std::make_unique<QVUDelegate>(SetCurrentRequestVariables(arguments), 0);
        // The handler records the code in place of ending the process, which is also the test
        // runner's.
        delegate->quitHandler = [this](int code) { exitCode = code; };
        std::optional<QVUDelegate::CheckOutcome> outcome;
        // Connected before the launch call, so that an outcome reported during that call is not
        // missed.
        QObject::connect(delegate.get(), &QVUDelegate::checkEnded, [&](QVUDelegate::CheckOutcome o) { outcome = o; });
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 15000));
        runUntil([] { return false; }, 50);  // lets the posts arrive
        // Without an outcome the expectation above has already failed. Stopped only fills the
        // return value, and no test that calls check() expects it.
        return outcome.value_or(QVUDelegate::CheckOutcome::Stopped);
    }

    QStringList postedNames() const
    {
        QStringList names;
        for (const pl::Notification& n : posted)
            names.append(n.name);
        return names;
    }

    LocalHttpsServer server;
    ScopedAnswers answers;
    QObject context;
    QList<pl::Notification> posted;
    std::unique_ptr<QVUDelegate> delegate;
    // The tests expect 0 or 1 from a check that quits, so -1 cannot be taken for a real code.
    int exitCode = -1;
};

TEST_F(UpdateCheck, ANewerVersionIsListedTickedAndAnnounced)
{
    serveFeed("SorvaneUpdate.xml", "1.3");
    EXPECT_EQ(check(line({"SorvaneUpdate.xml", "1.2"})), QVUDelegate::CheckOutcome::FoundNewer);
    ASSERT_EQ(delegate->foundItems()->foundItemsArray().size(), 1);
    EXPECT_TRUE(delegate->foundItems()->itemAt(0).value(kIsCheckedKey).toBool());
    // The whole list is compared, so a second notification, such as the one announcing the end of
    // the program, would fail here.
    EXPECT_EQ(postedNames(), QStringList{kQVUpdateCheckDidTerminateForUI});
    EXPECT_EQ(exitCode, -1);  // the window is shown instead
    EXPECT_TRUE(delegate->updatePanel()->isVisible());
    EXPECT_FALSE(delegate->updatePanel()->headerLabel()->isHidden());
    EXPECT_EQ(delegate->updatePanel()->downloadUBtn()->text(), updaterString(kInstallKey));
    EXPECT_TRUE(server.lastRequestHeaders("/Receipts/SorvaneUpdate.xml").value("user-agent").startsWith("QVUpdatev"));
}

TEST_F(UpdateCheck, NothingNewerIsReportedWithAnEmptyString)
{
    // The equal and the older version are joined by 1.2.1, which also does not count as newer than
    // 1.2. A version comparison that took the third part into account would fail on it.
    for (const char* version : {"1.2", "1.2.1", "1.1"}) {
        SCOPED_TRACE(version);
        posted.clear();
        exitCode = -1;
        serveFeed("SorvaneUpdate.xml", QString::fromLatin1(version));
        EXPECT_EQ(check(line({"SorvaneUpdate.xml", "1.2"})), QVUDelegate::CheckOutcome::NothingNewer);
        ASSERT_EQ(postedNames(), (QStringList{kQVUpdateNoUpdates, kQVUpdateWillTerminate}));
        // The same notification reports failures, and then it carries a reason. The empty string
        // is what tells the client that the check went well.
        EXPECT_EQ(posted.first().userInfo.value(kNoUpdatesStringKey), QString());
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(UpdateCheck, AFailedFetchIsACheckErrorNeverNoUpdates)
{
    Route notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    notFound.body = "<html>missing</html>";
    Route malformed;
    malformed.body = "<html>this is no feed</html>";
    Route notADictionary;
    // An empty feed is written as an empty dictionary, which is swapped for an array. The result
    // still parses as a property list but has the wrong type at its root.
    notADictionary.body = feedBytes({}).replace("<dict/>", "<array/>");
    Route stalls;
    // The feeds that are cut short name version 9.0, so taking one of them as usable could not
    // pass for "nothing newer" than 1.2.
    stalls.body = feedBytes({{kQVUVersion, "9.0"}});
    // Ten bytes are sent and then the connection stays silent, so the downloader's stall timeout
    // has to end this case. The truncated route below has no stall set.
    stalls.truncateAt = 10;
    stalls.stall = true;
    Route truncated;
    truncated.body = feedBytes({{kQVUVersion, "9.0"}});
    truncated.truncateAt = 20;
    const QList<std::pair<const char*, Route>> table = {
        {"404", notFound}, {"an error page with status 200", malformed}, {"an array", notADictionary},
        {"a server that stalls", stalls}, {"a truncated feed", truncated}};
    for (const auto& [what, route] : table) {
        SCOPED_TRACE(what);
        posted.clear();
        exitCode = -1;
        server.setRoute("/Receipts/SorvaneUpdate.xml", route);
        EXPECT_EQ(check(line({"SorvaneUpdate.xml", "1.2"})), QVUDelegate::CheckOutcome::Failed);
        ASSERT_FALSE(posted.isEmpty());
        EXPECT_EQ(posted.first().name, kQVUpdateNoUpdates);
        EXPECT_FALSE(posted.first().userInfo.value(kNoUpdatesStringKey).toString().isEmpty());
        EXPECT_EQ(exitCode, 1);
    }
}

TEST_F(UpdateCheck, AFailedFirstItemEndsTheCheck)
{
    // First.xml gets no route, so its fetch fails. Second.xml would offer a newer version, and the
    // request counts show that the check never got that far.
    serveFeed("Second.xml", "9.0");
    EXPECT_EQ(check(line({"First.xml", "1.0", "Second.xml", "1.0"})), QVUDelegate::CheckOutcome::Failed);
    EXPECT_EQ(server.requestCount("/Receipts/First.xml"), 1);
    EXPECT_EQ(server.requestCount("/Receipts/Second.xml"), 0);
}

TEST_F(UpdateCheck, ItemsAreCheckedInOrder)
{
    // The first item is equal to the installed 1.0, so the check goes on. The second offers 2.5
    // against 2.0 and is the only one listed.
    serveFeed("First.xml", "1.0");
    serveFeed("Second.xml", "2.5");
    EXPECT_EQ(check(line({"First.xml", "1.0", "Second.xml", "2.0"})), QVUDelegate::CheckOutcome::FoundNewer);
    EXPECT_EQ(server.requestCount("/Receipts/First.xml"), 1);
    EXPECT_EQ(delegate->foundItems()->foundItemsArray().size(), 1);
    EXPECT_EQ(delegate->foundItems()->itemAt(0).value(kQVUVersion).toString(), QStringLiteral("2.5"));
}

TEST_F(UpdateCheck, WindowModeShowsTheAlertsInsteadOfPosting)
{
    Route notFound;
    notFound.status = 404;
    server.setRoute("/Receipts/SorvaneUpdate.xml", notFound);
    // The short form: identifier, feed folder, window flag, then the items, with no mode or
    // language in front.
    EXPECT_EQ(check({kClient, server.url("/Receipts/").toString(), "1", "SorvaneUpdate.xml", "1.2"}),
              QVUDelegate::CheckOutcome::Failed);
    EXPECT_EQ(answers->titles.size(), 1);
    EXPECT_TRUE(answers->titles.first().contains(updaterString(kCheckErrKey)));
    EXPECT_FALSE(postedNames().contains(kQVUpdateNoUpdates));  // short form, window flag "1"
}

// The window shown from the start: an older or equal version in the feed leaves the list empty, and
// nothing above it says that new versions are there.
TEST_F(UpdateCheck, AnOlderVersionInTheWindowLeavesNoWordOfNewVersions)
{
    for (const char* version : {"1.1", "1.2"}) {
        SCOPED_TRACE(version);
        answers->titles.clear();
        serveFeed("SorvaneUpdate.xml", QString::fromLatin1(version));
        EXPECT_EQ(check({kClient, server.url("/Receipts/").toString(), "1", "SorvaneUpdate.xml", "1.2"}),
                  QVUDelegate::CheckOutcome::NothingNewer);
        // Comparing the whole list also shows that just one alert came up in this pass.
        EXPECT_EQ(answers->titles, QStringList{updaterString(kNoUpdateFoundKey)});
        EXPECT_EQ(delegate->foundItems()->rowCount(), 0);
        EXPECT_TRUE(delegate->updatePanel()->isVisible());
        EXPECT_TRUE(delegate->updatePanel()->headerLabel()->isHidden());
    }
}

// A feed folder with a user name, with or without a password: nothing is asked of the server, and the
// check fails with the reason, in the window and to the client.
TEST_F(UpdateCheck, AFeedAddressWithAUserNameIsRefusedWithItsReason)
{
    // The feed is there and names a newer version, so a request sent in spite of the user name
    // would end in FoundNewer and not in Failed.
    serveFeed("SorvaneUpdate.xml", "9.0");
    const QUrl plain = server.url("/Receipts/");
    for (const QString& userInfo : {QStringLiteral("reader"), QStringLiteral("reader:s3cret-h9")}) {
        SCOPED_TRACE(userInfo.toStdString());
        QUrl folder = plain;
        folder.setUserInfo(userInfo);
        // The expected text is built from the folder without user information, so the message has
        // to name the address without the user name or the password.
        const QString expected = FillPlaceholders(updaterString(kAddressWithUserNameKey),
                                                  {plain.toString() + QStringLiteral("SorvaneUpdate.xml")});
        // In the long form the reason is posted to the client with either flag; flag "1" shows it
        // in an alert as well.
        for (const QString& windowFlag : {QStringLiteral("1"), QStringLiteral("0")}) {
            SCOPED_TRACE(windowFlag.toStdString());
            answers->titles.clear();
            answers->messages.clear();
            posted.clear();
            exitCode = -1;
            EXPECT_EQ(check({"1", "en", kClient, folder.toString(), windowFlag, "SorvaneUpdate.xml", "1.2"}),
                      QVUDelegate::CheckOutcome::Failed);
            // The count is not reset between passes, so it has to stay zero over all four
            // combinations.
            EXPECT_EQ(server.requestCount("/Receipts/SorvaneUpdate.xml"), 0);
            ASSERT_FALSE(posted.isEmpty());
            EXPECT_EQ(posted.first().name, kQVUpdateNoUpdates);
            EXPECT_EQ(posted.first().userInfo.value(kNoUpdatesStringKey).toString(), expected);
            if (windowFlag == QLatin1String("1")) {
                ASSERT_EQ(answers->messages.size(), 1);
                EXPECT_TRUE(answers->titles.first().contains(updaterString(kCheckErrKey)));
                EXPECT_EQ(answers->messages.first(), expected);
            } else {
                EXPECT_TRUE(answers->messages.isEmpty());
            }
            EXPECT_EQ(exitCode, 1);
        }
    }
}

TEST_F(UpdateCheck, AStopIsNotReportedAsNoUpdates)
{
    Route stalls;
    stalls.body = feedBytes({{kQVUVersion, "9.0"}});
    stalls.truncateAt = 0;  // the length is announced, nothing comes
    stalls.stall = true;
    server.setRoute("/Receipts/SorvaneUpdate.xml", stalls);
    // Raised to 20 seconds, far above the 3 seconds allowed below, so that the end of the check
    // can only come from the stop button.
    QVDownload::setStallTimeoutForTests(20000);
    // check() would wait for the end by itself, while this test has to click in the middle of the
    // transfer, so the delegate is set up by hand.
    delegate = std::make_unique<QVUDelegate>(
        SetCurrentRequestVariables({"1", "en", kClient, server.url("/Receipts/").toString(), "1", "SorvaneUpdate.xml", "1"}), 0);
    delegate->quitHandler = [this](int code) { exitCode = code; };
    std::optional<QVUDelegate::CheckOutcome> outcome;
    QObject::connect(delegate.get(), &QVUDelegate::checkEnded, [&](QVUDelegate::CheckOutcome o) { outcome = o; });
    delegate->applicationDidFinishLaunching();
    // The click waits until the server has seen the request, so that the stop meets a running
    // fetch.
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/Receipts/SorvaneUpdate.xml") == 1; }));
    delegate->updatePanel()->stopPBtn()->click();
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }, 3000));
    EXPECT_EQ(*outcome, QVUDelegate::CheckOutcome::Stopped);
    runUntil([] { return false; }, 50);
    EXPECT_FALSE(postedNames().contains(kQVUpdateNoUpdates));
    EXPECT_TRUE(answers->titles.isEmpty());
    // A stopped check quits with the same code as a failed one; the missing notification and alert
    // are what set it apart.
    EXPECT_EQ(exitCode, 1);
}

}  // namespace
