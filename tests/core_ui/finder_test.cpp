/*
 * Checks how items are revealed and opened through AESendEvent by either of two routes: the file
 * manager's D-Bus service when one answers, or the URL opener when none does. ScopedOpener records
 * what takes the second route and FakeFileManager what takes the first, while reveal turns the
 * later reply into a plain return value. Apart from the missing-item test, the tests skip when a
 * file manager is already present, since it would receive the requests they want to observe.
 */
#include "core/ui/bridges/AESendEvent.h"
#include "platform/paths.h"
#include "platform/ui/finder.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QMutex>
#include <QThread>
#include <QTest>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Records the URLs handed to the opener and reports each as accepted or refused, as the
// constructor was told. The installed lambda holds this object's address, so the destructor
// replaces it with an empty opener before the members go. The mutex allows the opener to be called
// from another thread while the test reads the list.
class ScopedOpener {
public:
    explicit ScopedOpener(bool accepts = true)
    {
        pl::setUrlOpener([this, accepts](const QUrl& url) {
            QMutexLocker lock(&mutex);
            opened << url;
            return accepts;
        });
    }
    ~ScopedOpener() { pl::setUrlOpener({}); }
    QList<QUrl> urls()
    {
        QMutexLocker lock(&mutex);
        return opened;
    }

private:
    QMutex mutex;
    QList<QUrl> opened;
};

}  // namespace

// Stands for the desktop's file manager on the private test bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownItems() const
    {
        QMutexLocker lock(&mutex_);
        return items_;
    }
    QStringList shownFolders() const
    {
        QMutexLocker lock(&mutex_);
        return folders_;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString&)
    {
        QMutexLocker lock(&mutex_);
        items_ << uris;
    }
    void ShowFolders(const QStringList& uris, const QString&)
    {
        QMutexLocker lock(&mutex_);
        folders_ << uris;
    }

private:
    // The slots run on the service thread while the test reads from its own, so both sides lock
    // and the getters return copies.
    mutable QMutex mutex_;
    QStringList items_;
    QStringList folders_;
};

namespace {

// Reveal as the window asks it: the item looked at on a worker, the answer back on this thread.
qint16 reveal(const QString& path)
{
    QObject context;
    // Empty until the reply comes, which keeps a status of 0 distinct from no reply at all.
    std::optional<qint16> answer;
    AESendEvent::revealLater(path, &context, [&answer](qint16 status) { answer = status; });
    // Waiting here keeps this thread's event loop turning so the reply can be delivered. After 10
    // seconds the result is -1, so a test expecting 0 fails instead of hanging.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        return qint16(-1);
    return *answer;
}

TEST(FinderEvents, MissingItemFailsBeforeAnythingIsSent)
{
    ScopedOpener opener;
    auto sender = AESendEvent::init();
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->finderTarget(), AESendEvent::kFinderCreator);
    const QString missing = testing_support::privateHome() + "/no such file";
    EXPECT_EQ(reveal(missing), pl::kFinderFileNotFound);
    const QString folder = testing_support::makeScratchFolder("open");
    ASSERT_TRUE(testing_support::writeFile(folder + "/a.txt", "a"));
    // One missing item fails the whole request: a.txt exists, yet the opener must not receive it
    // either.
    EXPECT_EQ(sender->finderLaunchItems({folder + "/a.txt", missing}), pl::kFinderFileNotFound);
    EXPECT_TRUE(opener.urls().isEmpty());
    EXPECT_EQ(sender->finderLaunchItems({}), 0);
}

TEST(FinderEvents, RevealWithoutFileManagerOpensTheParentFolder)
{
    if (pl::fileManagerAvailable())
        GTEST_SKIP() << "a file manager answers on this session bus";
    const QString folder = testing_support::makeScratchFolder("reveal with space");
    // The space in the folder's name and the '#' in the item's are characters a URL has to escape;
    // an unescaped '#' would start a fragment.
    const QString item = folder + "/song #1.mp3";
    ASSERT_TRUE(testing_support::writeFile(item, "x"));
    auto sender = AESendEvent::init();
    pl::ProcessSerialNumber psn;
    EXPECT_EQ(sender->findAProcessWithType(AESendEvent::kFinderProcessType, AESendEvent::kFinderCreator, psn), -600);
    {
        ScopedOpener opener;
        EXPECT_EQ(reveal(item), 0);
        ASSERT_EQ(opener.urls().size(), 1);
        EXPECT_EQ(opener.urls().first(), QUrl::fromLocalFile(folder));
    }
    // With the opener refusing as well, neither route can show the item, and the caller gets an
    // error instead of 0.
    ScopedOpener refusing(false);
    EXPECT_EQ(reveal(item), pl::kFinderProcNotFound);
}

TEST(FinderEvents, OpenSendsDocumentsToTheirApplicationsAndFoldersToTheFileManager)
{
    if (pl::fileManagerAvailable())
        GTEST_SKIP() << "a file manager answers on this session bus";
    const QString folder = testing_support::makeScratchFolder("launch");
    ASSERT_TRUE(testing_support::writeFile(folder + "/one.txt", "1"));
    ASSERT_TRUE(testing_support::writeFile(folder + "/two.txt", "2"));
    QDir().mkpath(folder + "/sub");
    ScopedOpener opener;
    auto sender = AESendEvent::init();
    EXPECT_EQ(sender->finderLaunchItems({folder + "/one.txt", folder + "/sub", folder + "/two.txt"}), 0);
    // Without a file manager the folder goes to the opener too, so two documents and one folder
    // make three URLs. Their order is not checked.
    const QList<QUrl> urls = opener.urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_TRUE(urls.contains(QUrl::fromLocalFile(folder + "/sub")));
}

TEST(FinderEvents, ADocumentOpensInTheDesktopsDefaultApplicationForItsType)
{
    if (pl::fileManagerAvailable())
        GTEST_SKIP() << "a file manager answers on this session bus";
    // An application of the private home, the default for plain text: it writes down what it was given.
    const QString folder = testing_support::makeScratchFolder("default-app");
    const QString opened = folder + "/opened.txt";
    const QString program = folder + "/sorvane-notes.sh";
    ASSERT_TRUE(testing_support::writeFile(program, ("#!/bin/sh\necho \"$1\" > '" + opened + "'\n").toUtf8()));
    // The desktop entry runs this script directly, so its owner needs execute permission.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    QDir().mkpath(data + "/applications");
    QDir().mkpath(config);
    ASSERT_TRUE(testing_support::writeFile(data + "/applications/sorvane-notes.desktop",
                                           ("[Desktop Entry]\nType=Application\nName=Notes\nExec=" + program
                                            + " %f\nMimeType=text/plain;\n").toUtf8()));
    ASSERT_TRUE(testing_support::writeFile(data + "/applications/mimeinfo.cache",
                                           "[MIME Cache]\ntext/plain=sorvane-notes.desktop;\n"));
    ASSERT_TRUE(testing_support::writeFile(config + "/mimeapps.list",
                                           "[Default Applications]\ntext/plain=sorvane-notes.desktop\n"));
    // Clears any test opener, so the request takes the real launching route.
    pl::setUrlOpener({});
    // No xdg-open to fall back on: the desktop's own launcher starts the application.
    const QByteArray path = qgetenv("PATH");
    // The folder named here is never created, so no program can be found through PATH. The script
    // still runs, because the desktop entry gives its full path and its first line names /bin/sh
    // in full.
    qputenv("PATH", QFile::encodeName(folder + "/no-programs"));
    auto sender = AESendEvent::init();
    // The application is given the document's own bytes, a name that is not UTF-8 included.
    for (const QByteArray& name : {QByteArray("note.txt"), QByteArray("n\xf6te.txt")}) {
        SCOPED_TRACE(name.toHex().constData());
        // Removes the previous round's output, which would otherwise satisfy the wait below before
        // the application had started.
        QFile::remove(opened);
        const QByteArray note = pl::encodeNativePath(folder) + '/' + name;
        // Created through the system call with raw bytes, so that no text conversion alters the
        // name: the lone byte F6 in the second one is not valid UTF-8.
        const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "plain text\n", 11), 11);
        ::close(fd);
        EXPECT_EQ(sender->finderLaunchItems({pl::decodeNativePath(note)}), 0);
        // The shell creates the output file before echo fills it, so existence alone is not enough
        // and the size is checked too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened) && QFileInfo(opened).size() > 0; }, 5000))
            << "the default application was not started";
        QFile written(opened);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Trimming drops the newline echo adds; what remains must match the path byte for byte.
        EXPECT_EQ(written.readAll().trimmed(), note);
    }
    // The environment belongs to the whole process, so later tests need the old PATH back.
    qputenv("PATH", path);
}

TEST(FinderEvents, ANameThatIsNotUtf8IsFoundShownAndOpenedByItsBytes)
{
    if (pl::fileManagerAvailable())
        GTEST_SKIP() << "a file manager answers on this session bus";
    const QByteArray folder = pl::encodeNativePath(testing_support::makeScratchFolder("bytes"));
    const QByteArray name = QByteArray("caf\xe9 #2.txt");
    const QByteArray item = folder + '/' + name;
    const int fd = ::open(item.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = pl::decodeNativePath(item);
    // Built from the raw bytes, with only the slashes left unescaped: byte E9 becomes %E9, the
    // space %20 and '#' %23. Going through UTF-8 text would give %C3%A9 for the same letter and
    // name a different file.
    const QString expected = QString::fromLatin1("file://" + item.toPercentEncoding("/"));

    ScopedOpener opener;
    auto sender = AESendEvent::init();
    EXPECT_EQ(sender->finderLaunchItems({path}), 0);
    EXPECT_EQ(reveal(path), 0);
    const QList<QUrl> urls = opener.urls();
    // The launch comes first and gives the item's own URL; the reveal comes second and, with no
    // file manager, gives the parent folder's.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toString(QUrl::FullyEncoded), expected);
    EXPECT_TRUE(urls[0].toString(QUrl::FullyEncoded).contains(QLatin1String("caf%E9%20%232.txt")));
    EXPECT_EQ(urls[1].toString(QUrl::FullyEncoded), QString::fromLatin1("file://" + folder.toPercentEncoding("/")));
}

TEST(FinderEvents, RevealAsksTheFileManagerWithFileUris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    if (pl::fileManagerAvailable())
        GTEST_SKIP() << "a real file manager answers on this session bus";
    // The fake lives on a thread with its own event loop, so it can answer even while the test's
    // thread is blocked in a call.
    QThread serviceThread;
    serviceThread.start();
    auto* fake = new FakeFileManager;
    fake->moveToThread(&serviceThread);
    // A separate named connection, so that requests sent over the ordinary session connection
    // travel across the bus as they would to another program.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "sorvane-fake-file-manager");
    ASSERT_TRUE(service.registerObject(pl::kFileManagerPath, fake, QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is registered, so whoever sees the service finds its
    // object already there.
    ASSERT_TRUE(service.registerService(pl::kFileManagerService));

    const QString folder = testing_support::makeScratchFolder("shown");
    const QString item = folder + "/a b.txt";
    ASSERT_TRUE(testing_support::writeFile(item, "x"));
    ScopedOpener opener;
    auto sender = AESendEvent::init();
    pl::ProcessSerialNumber psn;
    EXPECT_EQ(sender->findAProcessWithType(AESendEvent::kFinderProcessType, AESendEvent::kFinderCreator, psn), 0);
    // The fake service is owned by this very process, so the process found must carry the test's
    // own id.
    EXPECT_EQ(psn.lowLongOfPSN, quint32(QCoreApplication::applicationPid()));
    EXPECT_EQ(reveal(item), 0);
    EXPECT_EQ(sender->finderLaunchItems({folder}), 0);
    const QByteArray odd = pl::encodeNativePath(folder) + "/d\xe9j\xe0";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(reveal(pl::decodeNativePath(odd)), 0);
    // Both reveals arrive in the order they were made, the second with its bytes escaped singly,
    // such as %E9 and %E0.
    EXPECT_EQ(fake->shownItems(), (QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded),
                                               QString::fromLatin1("file://" + odd.toPercentEncoding("/"))}));
    // Opening a folder reaches ShowFolders, not ShowItems, so the folder itself is opened instead
    // of being selected in its parent.
    EXPECT_EQ(fake->shownFolders(), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    // While a file manager answers, nothing may go to the opener as well.
    EXPECT_TRUE(opener.urls().isEmpty());

    // The name is given up first so that later tests no longer find a file manager on the bus.
    service.unregisterService(pl::kFileManagerService);
    service.unregisterObject(pl::kFileManagerPath);
    QDBusConnection::disconnectFromBus("sorvane-fake-file-manager");
    // The fake belongs to the service thread, so its deletion is requested there and not done from
    // this one.
    QMetaObject::invokeMethod(fake, &QObject::deleteLater);
    serviceThread.quit();
    // A QThread must not be destroyed while it runs, so the test waits for it to finish before
    // leaving the scope.
    serviceThread.wait();
}

}  // namespace

#include "finder_test.moc"
