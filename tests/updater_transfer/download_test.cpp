/*
 * Downloads files over HTTPS from a server on this machine and checks what is reported and what
 * stays on disk. The fixture starts the server, makes its certificate authority known and shortens
 * the stall timeout. A test then sets a route, builds a request with requestFor() and passes it to
 * run(), which turns the event loop and gathers the callbacks into an Outcome. Authority and
 * timeout are settings of the whole download class, so they are cleared after each test. The
 * checks of file names, user agent, private folder and size limits need no server.
 */
#include "tests/common/test_support.h"
#include "tests/updater_transfer/support/LocalHttpsServer.h"
#include "updater/check/UpdateFeed.h"
#include "updater/download/QVDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QTimer>
#include <cmath>

#include <gtest/gtest.h>

using updater_test::LocalHttpsServer;
using updater_test::Route;

namespace {

// Short, so that the stalled cases end quickly. The time limit for failures and the wait after a
// cancellation are derived from it.
constexpr int kStallTimeoutMs = 1500;

// What the callbacks of one download brought. It keeps its defaults when the request is refused or
// nothing finishes in time, so tests assert finished before they rely on the rest.
struct Outcome {
    bool finished = false;
    // Has to end at 1, for a failed download as well as for a good one.
    int finishCalls = 0;
    // True when the error was reported while no finishing call had yet been made.
    bool errorBeforeFinish = false;
    std::optional<DownloadErrorInfo> error;
    QString fileName;
    QString destPath;
    // Pairs of bytes received and bytes expected, in the order they were reported.
    QList<QPair<qint64, qint64>> progress;
};

// Repeatable content in which a lost or shifted piece shows. The values start 0, 138, 25 and come
// round again after 251 bytes.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, '\0');
    // Widened before multiplying: near the end of 300000 bytes the product passes 2.3 thousand
    // million, more than a 32-bit int holds.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((qint64(i) * 7919) % 251);
    return bytes;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a server that did not start.
        ASSERT_TRUE(server.start());
        // Without this the connection would depend on the authorities the system already knows.
        QVDownload::setExtraCertificateAuthoritiesForTests({server.certificateAuthority()});
        QVDownload::setStallTimeoutForTests(kStallTimeoutMs);
        folder = testing_support::makeScratchFolder(QStringLiteral("downloads"));
    }
    void TearDown() override
    {
        QVDownload::setExtraCertificateAuthoritiesForTests({});
        QVDownload::setStallTimeoutForTests(0);
    }

    DownloadRequest requestFor(const QString& path)
    {
        // Only what a request cannot do without: address, caller and folder. run() adds the
        // callbacks, and a test sets whatever else it is about.
        DownloadRequest request;
        request.URL = server.url(path);
        request.caller = &caller;
        request.destPath = folder;
        return request;
    }

    // Starts the download and runs the event loop until its finishing callback (or 20 s).
    Outcome run(DownloadRequest request, QProgressBar* bar = nullptr)
    {
        Outcome outcome;
        QEventLoop loop;
        // Declared after outcome and loop, so it is destroyed before them. After a timeout the
        // download therefore goes first, while the objects its callbacks refer to still exist.
        std::unique_ptr<QVDownload> download;
        request.notifyErrorSel = [&](const DownloadErrorInfo& info) {
            outcome.error = info;
            outcome.errorBeforeFinish = outcome.finishCalls == 0;
        };
        request.finishingSEL = [&](QVDownload* finished, const QString& name) {
            ++outcome.finishCalls;
            outcome.finished = true;
            outcome.fileName = name;
            // Read before the reset below, which destroys the very object making this call;
            // neither finished nor the download's own code may use it afterwards.
            outcome.destPath = finished->destPath();
            download.reset();  // the caller releases it here
            loop.quit();
        };
        request.progressIndicator = [bar] { return bar; };
        request.progressIndicatorExpectedLenght = [&](qint64 received, qint64 expected) {
            outcome.progress.append({received, expected});
        };
        download = QVDownload::initWithDict(request);
        // A refused request gives no object and no callbacks, so waiting would only run into the
        // time limit.
        if (!download)
            return outcome;
        // A safety net against a download that never finishes; the loop then ends with finished
        // still false.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        // A second finishing call would show here.
        QCoreApplication::processEvents();
        return outcome;
    }

    // Hidden files are listed too, so a leftover whose name starts with a dot does not go
    // unnoticed.
    QStringList filesInFolder() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    // The object a request has to name as its caller; one without it is refused.
    QObject caller;
    LocalHttpsServer server;
    QString folder;
};

TEST_F(DownloadTest, FetchesFileWithProgressAndUserAgent)
{
    const QByteArray body = patternBytes(300000);
    Route route;
    route.body = body;
    server.setRoute(QStringLiteral("/files/Sorvane-2.0.tar.gz"), route);

    DownloadRequest request = requestFor(QStringLiteral("/files/Sorvane-2.0.tar.gz"));
    request.progressInd = true;
    request.UIAllowed = true;
    request.hasApplicationName = true;
    request.applicationName = QStringLiteral("Sorvane");
    request.Version = QStringLiteral("1.4");
    QProgressBar bar;
    const Outcome outcome = run(request, &bar);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.finishCalls, 1);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.fileName, QStringLiteral("Sorvane-2.0.tar.gz"));
    EXPECT_EQ(outcome.destPath, QDir(folder).filePath(QStringLiteral("Sorvane-2.0.tar.gz")));
    QFile file(outcome.destPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);

    EXPECT_EQ(server.lastRequestHeaders(QStringLiteral("/files/Sorvane-2.0.tar.gz")).value("user-agent"),
              "QVUpdatev" + QCoreApplication::applicationVersion().toUtf8() + ":Sorvanev1.4");
    ASSERT_FALSE(outcome.progress.isEmpty());
    // The last report has to reach the full size, not stop at the last piece before it.
    EXPECT_EQ(outcome.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    // The bar counts in hundreds of bytes: 3000 steps for 300000 bytes.
    EXPECT_EQ(bar.maximum(), body.size() / 100);
}

TEST_F(DownloadTest, FollowsHttpsRedirect)
{
    Route route;
    route.body = "archive";
    server.setRoute(QStringLiteral("/files/a.zip"), route);
    server.setRedirect(QStringLiteral("/a.zip"), server.url(QStringLiteral("/files/a.zip")));
    const Outcome outcome = run(requestFor(QStringLiteral("/a.zip")));
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error.has_value());
    // The 7 bytes of "archive", so the saved file is the redirect's target and not the answer that
    // pointed to it.
    EXPECT_EQ(QFileInfo(outcome.destPath).size(), 7);
}

// A server that sends the download to an address with a user name would have the name sent on: the
// redirect is not followed.
TEST_F(DownloadTest, ARedirectToAnAddressWithAUserNameIsRefused)
{
    Route route;
    route.body = "archive";
    server.setRoute(QStringLiteral("/files/a.zip"), route);
    // A user name alone is enough for the refusal; the second form adds a password.
    for (const QString& userInfo : {QStringLiteral("reader"), QStringLiteral("reader:s3cret-h9")}) {
        SCOPED_TRACE(userInfo.toStdString());
        QUrl target = server.url(QStringLiteral("/files/a.zip"));
        target.setUserInfo(userInfo);
        server.setRedirect(QStringLiteral("/a.zip"), target);
        const Outcome outcome = run(requestFor(QStringLiteral("/a.zip")));
        ASSERT_TRUE(outcome.finished);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->error.code, QVDownload::kUserInfoError);
        // The message may be shown to the user, so the password must not be part of it.
        EXPECT_FALSE(outcome.error->error.localizedDescription.contains(QStringLiteral("s3cret")));
        // The refusal comes before the target is contacted, not after its answer.
        EXPECT_EQ(server.requestCount(QStringLiteral("/files/a.zip")), 0);
        EXPECT_TRUE(filesInFolder().isEmpty());
    }
}

TEST_F(DownloadTest, NoProgressWithoutLength)
{
    Route route;
    route.body = patternBytes(5000);
    route.sendContentLength = false;
    server.setRoute(QStringLiteral("/nolength.zip"), route);
    DownloadRequest request = requestFor(QStringLiteral("/nolength.zip"));
    request.progressInd = true;
    request.UIAllowed = true;
    QProgressBar bar;
    // A range of 0 to 0 makes a QProgressBar show activity without an amount. With no announced
    // length there is nothing to scale by, so the download must leave it so.
    bar.setRange(0, 0);
    const Outcome outcome = run(request, &bar);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(QFileInfo(outcome.destPath).size(), 5000);
    EXPECT_TRUE(outcome.progress.isEmpty());
    EXPECT_EQ(bar.maximum(), 0);  // stays indeterminate
}

TEST_F(DownloadTest, TakenNameGetsNumberAndOldFileStays)
{
    ASSERT_TRUE(testing_support::writeFile(QDir(folder).filePath(QStringLiteral("Sorvane-2.0.tar.gz")), "mine"));
    Route route;
    route.body = "new";
    server.setRoute(QStringLiteral("/Sorvane-2.0.tar.gz"), route);
    const Outcome outcome = run(requestFor(QStringLiteral("/Sorvane-2.0.tar.gz")));
    ASSERT_TRUE(outcome.finished);
    // The number goes before the whole ".tar.gz". Put before ".gz" alone, or at the dot in "2.0",
    // it would spoil the ending or the version.
    EXPECT_EQ(QFileInfo(outcome.destPath).fileName(), QStringLiteral("Sorvane-2.0 2.tar.gz"));
    QFile mine(QDir(folder).filePath(QStringLiteral("Sorvane-2.0.tar.gz")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
}

// One way for a download to fail. The expected code is the HTTP status when the server answers
// with an error, otherwise one of the download's own codes. With redirectToHttp set the route is
// not used.
struct FailureCase {
    const char* label;
    Route route;
    bool redirectToHttp;
    int expectedCode;
    const char* messagePart;
};

TEST_F(DownloadTest, FailuresReportErrorAndLeaveNoFile)
{
    Route notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    notFound.body = "<html>missing</html>";
    Route serverError;
    serverError.status = 500;
    serverError.reason = "Internal Server Error";
    serverError.body = "oops";
    // Falls silent after 1000 of 10000 bytes, so only the stall timeout can end it. The truncated
    // route below ends after 4000 bytes instead and is told by the missing length.
    Route stalled;
    stalled.body = patternBytes(10000);
    stalled.truncateAt = 1000;
    stalled.stall = true;
    Route truncated;
    truncated.body = patternBytes(10000);
    truncated.truncateAt = 4000;
    const FailureCase cases[] = {
        {"404", notFound, false, 404, "404"},
        {"500", serverError, false, 500, "500"},
        {"stall", stalled, false, QVDownload::kStalledError, "No data came"},
        {"truncated", truncated, false, QVDownload::kTruncatedError, "4000 of 10000"},
        {"http redirect", Route{}, true, QVDownload::kInsecureAddressError, "not secure"},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.label);
        // Gives each case its own path, such as "/http_redirect/update.zip", while the last part
        // stays the same, so one file name can be expected for all.
        const QString path = QStringLiteral("/%1/update.zip").arg(QString::fromLatin1(failure.label).replace(' ', '_'));
        if (failure.redirectToHttp)
            server.setRedirect(path, QUrl(QStringLiteral("http://127.0.0.1:%1/plain.zip").arg(server.port())));
        else
            server.setRoute(path, failure.route);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run(requestFor(path));
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.finishCalls, 1);
        // At most 6 seconds before stretching, well under the 20 that run() allows, so a failure
        // noticed only by that safety net does not pass.
        EXPECT_LT(clock.elapsed(), testing_support::stretchedMs(4 * kStallTimeoutMs));
        // Fatal on purpose: the lines below read the error and would have nothing to read.
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_TRUE(outcome.errorBeforeFinish);
        EXPECT_EQ(outcome.error->fName, QStringLiteral("update.zip"));
        EXPECT_EQ(outcome.error->error.code, failure.expectedCode);
        EXPECT_TRUE(outcome.error->error.localizedDescription.contains(QLatin1String(failure.messagePart)))
            << outcome.error->error.localizedDescription.toStdString();
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(',').toStdString();
    }
}

TEST_F(DownloadTest, CancelRemovesPartialFileWithoutCallbacks)
{
    Route stalled;
    stalled.body = patternBytes(10000);
    stalled.truncateAt = 2000;
    stalled.stall = true;
    server.setRoute(QStringLiteral("/slow.zip"), stalled);
    DownloadRequest request = requestFor(QStringLiteral("/slow.zip"));
    int calls = 0;
    // The callbacks are set here and run() is not used, because it waits for a finishing call, and
    // after a cancellation none may come.
    request.finishingSEL = [&](QVDownload*, const QString&) { ++calls; };
    request.notifyErrorSel = [&](const DownloadErrorInfo&) { ++calls; };
    auto download = QVDownload::initWithDict(request);
    ASSERT_TRUE(download);
    const QString path = download->destPath();
    // The file exists as soon as the download is made, before any data has come.
    EXPECT_TRUE(QFileInfo::exists(path));
    QEventLoop loop;
    // Long enough for the first bytes to arrive, yet well below the stall timeout of 1500 ms, so
    // the download is still under way when it is cancelled.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    download->cancel();
    // Waits 1800 ms, past the stall timeout, so a timer that outlived the cancellation would fire
    // and be counted.
    QTimer::singleShot(kStallTimeoutMs + 300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(DownloadTest, RefusesBadRequests)
{
    // Every request here differs from a usable one in a single point, so each refusal has one
    // cause.
    DownloadRequest plain = requestFor(QStringLiteral("/a.zip"));
    plain.URL = QUrl(QStringLiteral("http://127.0.0.1/a.zip"));
    DownloadRequest noCaller = requestFor(QStringLiteral("/a.zip"));
    noCaller.caller = nullptr;
    DownloadRequest noUrl = requestFor(QStringLiteral("/a.zip"));
    noUrl.URL = QUrl();
    DownloadRequest badName = requestFor(QStringLiteral("/a.zip"));
    badName.fileName = QStringLiteral("../a.zip");
    // An address ending in "/" has no last part to name the file by, and the request gives no name
    // itself.
    DownloadRequest noName = requestFor(QStringLiteral("/"));
    DownloadRequest missingFolder = requestFor(QStringLiteral("/a.zip"));
    missingFolder.destPath = folder + QStringLiteral("/absent");
    DownloadRequest userName = requestFor(QStringLiteral("/a.zip"));
    userName.URL.setUserName(QStringLiteral("reader"));
    DownloadRequest userAndPassword = requestFor(QStringLiteral("/a.zip"));
    userAndPassword.URL.setUserInfo(QStringLiteral("reader:s3cret-h9"));
    for (const DownloadRequest& request :
         {plain, noCaller, noUrl, badName, noName, missingFolder, userName, userAndPassword})
        EXPECT_EQ(QVDownload::initWithDict(request), nullptr) << request.URL.toString().toStdString();
    // A refusal must come before a file is created.
    EXPECT_TRUE(filesInFolder().isEmpty());
}

// The name is judged after percent-decoding: "%2E%2E" is refused as "..", and "a%2Fb.zip" for the
// slash it hides. A plain encoded space is kept as a space. An empty answer means that the address
// gives no usable name.
TEST(DownloadNames, SafeFileNameFromUrl)
{
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://h/files/Sorvane-2.0.tar.gz", "Sorvane-2.0.tar.gz"},
        {"https://h/files/Sorvane%202.zip", "Sorvane 2.zip"},
        {"https://h/", ""},
        {"https://h/.", ""},
        {"https://h/files/..", ""},
        {"https://h/files/%2E%2E", ""},
        {"https://h/files/a%2Fb.zip", ""},
        {"https://h/files/a%5Cb.zip", ""},
        {"https://h/files/.hidden.zip", ""},
        {"https://h/files/a%0Ab.zip", ""},
        {"https://h/files/a%00b.zip", ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(QVDownload::safeFileName(QUrl(QString::fromLatin1(item.url))), QString::fromLatin1(item.expected))
            << item.url;
}

TEST(DownloadNames, UserAgentParts)
{
    // The colon stays even when no application name follows it.
    const QByteArray prefix = "QVUpdatev" + QCoreApplication::applicationVersion().toUtf8() + ':';
    DownloadRequest request;
    EXPECT_EQ(QVDownload::userAgentFor(request), prefix);
    request.Version = QStringLiteral("1.4");
    EXPECT_EQ(QVDownload::userAgentFor(request), prefix);  // no name: no version either
    request.hasApplicationName = true;
    request.applicationName = QStringLiteral("Sorvane");
    EXPECT_EQ(QVDownload::userAgentFor(request), prefix + "Sorvanev1.4");
    // Without a version the "v" before it goes as well.
    request.Version.clear();
    EXPECT_EQ(QVDownload::userAgentFor(request), prefix + "Sorvane");
    // Line breaks are dropped, since in a request they would end this header and start another
    // one.
    request.applicationName = QStringLiteral("Sor\r\nX-Evil: 1");
    EXPECT_EQ(QVDownload::userAgentFor(request), prefix + "SorX-Evil: 1");
}

TEST(DownloadFolder, PrivateAndOwnerOnly)
{
    const QString folder = QVDownload::privateDownloadFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(testing_support::privateHome()));
    // In Qt's permission bits 0x0070 stands for the group and 0x0007 for others; none of them may
    // be set.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
}

}  // namespace

// A download may bring no more than its request allows (the size its feed states): a longer announced
// length stops it at once, and a body without length is stopped as soon as it passes the bound.
TEST_F(DownloadTest, ADownloadPastItsStatedSizeIsStopped)
{
    Route announced;
    announced.body = patternBytes(300000);
    Route unannounced;
    unannounced.body = patternBytes(300000);
    // Without an announced length the excess can only be noticed by counting the bytes as they
    // come.
    unannounced.sendContentLength = false;
    Route withinBound;
    withinBound.body = patternBytes(2000);
    const struct {
        const char* label;
        Route route;
        bool stopped;
    } cases[] = {{"announced", announced, true}, {"unannounced", unannounced, true}, {"within", withinBound, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = QStringLiteral("/%1/update.tar.gz").arg(QLatin1String(c.label));
        server.setRoute(path, c.route);
        DownloadRequest request = requestFor(path);
        // Lies between the 2000 bytes of the case that passes and the 300000 of the two that are
        // stopped.
        request.maxBytes = 4096;
        const Outcome outcome = run(request);
        ASSERT_TRUE(outcome.finished);
        if (!c.stopped) {
            EXPECT_FALSE(outcome.error.has_value());
            // The good download leaves its file; it is removed so that the check for an empty
            // folder would also hold for a case after it.
            QFile::remove(outcome.destPath);
            continue;
        }
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->error.code, QVDownload::kTooLargeError);
        EXPECT_TRUE(outcome.error->error.localizedDescription.contains(QLatin1String("4096 bytes")))
            << outcome.error->error.localizedDescription.toStdString();
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(',').toStdString();
    }
}

// A plain number is taken as exact bytes. A size with a unit is rounded for reading, so one whole
// unit is added: "1 KB" allows (1 + 1) * 1024 = 2048 bytes, and "18.4 MB" allows 19.4 MB, rounded
// up to 20342375 bytes. Capital or small letters in the unit make no difference.
TEST(DownloadLimits, TheFeedsStatedSizeBoundsTheDownload)
{
    EXPECT_EQ(downloadLimitForSize(QStringLiteral("1234")), 1234);
    EXPECT_EQ(downloadLimitForSize(QStringLiteral("1 KB")), 2048);
    EXPECT_EQ(downloadLimitForSize(QStringLiteral("18.4 MB")), qint64(std::ceil(19.4 * 1024 * 1024)));
    EXPECT_EQ(downloadLimitForSize(QStringLiteral("240 kb")), 241 * 1024);
    // Empty text, a missing or negative number and an unknown unit all give 0 instead of a guessed
    // limit.
    for (const char* unreadable : {"", "big", "-3 MB", "3 parsecs"})
        EXPECT_EQ(downloadLimitForSize(QString::fromLatin1(unreadable)), 0) << unreadable;
}
