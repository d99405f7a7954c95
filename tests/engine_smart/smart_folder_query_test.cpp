/*
 * Runs saved searches from end to end: a test writes a property list, gives its path to a
 * QVMDQuery, waits for the delegate to be told of the end, and compares the results with a small
 * folder tree. Most tests follow the path writeSavedSearch, runQuery, relative. The query finishes
 * on another thread, and the promise in RecordingDelegate carries it back to the test. The last
 * test needs no runner and checks how scope words become folders.
 */
#include "engine/walk/QVMDQuery.h"
#include "engine/walk/SavedSearch.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <utime.h>

namespace {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Collects the end of a query; a hang fails the test through the timeout of wait().
class RecordingDelegate : public QVMDQueryDelegate {
public:
    bool respondsToQueryDoneQvQuery() const override { return true; }
    void queryDoneQvQuery(const SmartFolderQueryRef& query, QVMDQuery* runner) override
    {
        // The count and the runner are stored before set_value, so they are visible to the test
        // once wait() has returned the query. A second report would make set_value throw, because
        // a promise can be fulfilled only once.
        ++m_calls;
        m_runner = runner;
        m_done.set_value(query);
    }

    // May be called once per delegate, since get_future throws the second time. Returns null when
    // nothing was reported within 20 seconds.
    SmartFolderQueryRef wait()
    {
        auto future = m_done.get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return nullptr;
        return future.get();
    }
    int calls() const { return m_calls; }
    QVMDQuery* runner() const { return m_runner; }

private:
    std::promise<SmartFolderQueryRef> m_done;
    std::atomic<int> m_calls{0};
    QVMDQuery* m_runner = nullptr;
};

// Puts the query and its scopes into the inner dictionary under kRawQueryDictKey. A failed write
// is recorded as a test failure, but the path is returned all the same.
QString writeSavedSearch(const QString& folder, const QString& name, const QString& rawQuery, const QStringList& scopes,
                         pl::PlistFormat format = pl::PlistFormat::Xml)
{
    const QString path = folder + u'/' + name;
    const QVariantMap dict{{kRawQueryKey, rawQuery}, {kSearchScopesKey, QVariant(scopes)}};
    EXPECT_TRUE(pl::writePlistFile(path, QVariantMap{{kRawQueryDictKey, dict}}, nullptr, format));
    return path;
}

// Returns the paths in the order of the results. An empty list means no matches or no end in time;
// the latter also fails the test, and finished then receives null.
QStringList runQuery(const QString& savedSearchPath, SmartFolderQueryRef* finished = nullptr)
{
    auto runner = QVMDQuery::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    runner->queryWithSmartFolderPath(savedSearchPath, delegate);
    runner.reset();  // the running thread keeps the runner alive
    const SmartFolderQueryRef query = delegate->wait();
    EXPECT_TRUE(query) << "the query never reported its end";
    // After a timeout no call is expected, so that one fault is not reported a second time here.
    EXPECT_EQ(delegate->calls(), query ? 1 : 0);
    if (finished)
        *finished = query;
    QStringList paths;
    for (qsizetype i = 0; query && i < query->resultCount(); ++i)
        paths.append(query->resultAt(i).path);
    return paths;
}

// Sets access and modification time to that many days of 86400 seconds before the real present, as
// the queries run against the real clock here. Returns void because the ASSERT macros need it.
void setAge(const QString& path, int days)
{
    const time_t when = time(nullptr) - time_t(days) * 86400;
    struct utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Builds the tree afresh before each test and keeps the saved searches in a scratch folder of
// their own, apart from the tree that is searched.
class SmartFolderQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = makeScratchFolder(QStringLiteral("smart"));
        m_searches = makeScratchFolder(QStringLiteral("searches"));
        // The file sizes sit on both sides of the limits in the queries: ">= 2000 && < 3000" takes
        // the 2000 bytes of the draft but not the 3000 bytes of Café.JPG.
        ASSERT_TRUE(writeFile(m_root + "/Annual Report.pdf", QByteArray(10, 'x')));
        ASSERT_TRUE(writeFile(m_root + "/photos/Holiday.jpg", QByteArray(4000, 'x')));
        ASSERT_TRUE(writeFile(m_root + "/photos/tiny.png", QByteArray(10, 'x')));
        ASSERT_TRUE(writeFile(m_root + "/photos/old/Café.JPG", QByteArray(3000, 'x')));
        ASSERT_TRUE(writeFile(m_root + "/notes/report-draft.txt", QByteArray(2000, 'x')));
        ASSERT_TRUE(writeFile(m_root + "/elsewhere/linked report.txt", "x"));
        ASSERT_TRUE(QDir(m_root + "/Reports").mkpath("."));
        // Puts one file outside the seven days the date queries ask for and one inside; the others
        // keep the time of their creation, which is now.
        setAge(m_root + "/photos/old/Café.JPG", 30);
        setAge(m_root + "/notes/report-draft.txt", 2);
        // A link to a folder is a result by its own name but never walked into.
        ASSERT_EQ(symlink(QFile::encodeName(m_root + "/elsewhere").constData(),
                          QFile::encodeName(m_root + "/photos/link").constData()),
                  0);
    }

    // Cuts off the root and the slash after it, so paths must lie below m_root: with the root
    // "/tmp/s", "/tmp/s/notes" becomes "notes".
    QStringList relative(const QStringList& paths) const
    {
        QStringList names;
        for (const QString& path : paths)
            names.append(path.mid(m_root.size() + 1));
        return names;
    }

    QString m_root;
    QString m_searches;
};

TEST_F(SmartFolderQueryTest, TypicalQueriesFindTheirItems)
{
    // The first two queries differ in the folder "Reports", which the type condition of the second
    // one removes. "linked report.txt" is expected under elsewhere only, not a second time through
    // photos/link.
    const struct {
        const char* query;
        QStringList expected;  // in walk order
    } cases[] = {
        {"kMDItemFSName == \"*report*\"cd",
         {"Annual Report.pdf", "Reports", "elsewhere/linked report.txt", "notes/report-draft.txt"}},
        {"kMDItemFSName == \"report*\"cdw && kMDItemContentTypeTree != \"public.folder\"",
         {"Annual Report.pdf", "elsewhere/linked report.txt", "notes/report-draft.txt"}},
        {"kMDItemContentTypeTree == \"public.image\"",
         {"photos/Holiday.jpg", "photos/tiny.png", "photos/old/Café.JPG"}},
        {"kMDItemContentTypeTree == \"public.image\" && kMDItemFSSize > 1000",
         {"photos/Holiday.jpg", "photos/old/Café.JPG"}},
        {"(kMDItemFSName == \"*cafe*\"cd) || (kMDItemFSSize >= 2000 && kMDItemFSSize < 3000)",
         {"notes/report-draft.txt", "photos/old/Café.JPG"}},
        {"InRange(kMDItemFSContentChangeDate,$time.today(-7),$time.today(+1)) && kMDItemFSSize > 1000",
         {"notes/report-draft.txt", "photos/Holiday.jpg"}},
        {"kMDItemFSContentChangeDate < $time.today(-7)", {"photos/old/Café.JPG"}},
        {"kMDItemFSName == \"link\"", {"photos/link"}},
        {"kMDItemAuthors == \"*\"", {}},
    };
    for (const auto& t : cases) {
        const QString path = writeSavedSearch(m_searches, QStringLiteral("q.savedSearch"), QString::fromUtf8(t.query),
                                              {m_root});
        QStringList found = relative(runQuery(path));
        QStringList expected = t.expected;
        // Folder listing order is the file system's; what must hold is the set and folder-first.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        // Sorted lists are compared rather than sets, so an item found twice fails the case.
        EXPECT_EQ(found, expected) << t.query;
    }
}

TEST_F(SmartFolderQueryTest, FoldersComeBeforeTheirContentAndLinksAreNotFollowed)
{
    const QString path = writeSavedSearch(m_searches, QStringLiteral("all.savedSearch"), QStringLiteral("kMDItemFSName == \"*\""),
                                          {m_root, m_root + "/photos"}, pl::PlistFormat::Binary);
    SmartFolderQueryRef query;
    const QStringList found = relative(runQuery(path, &query));
    ASSERT_TRUE(query);
    // The second scope lies inside the first one: its items are found twice, as the system's index does
    // not do, but the engine drops nested results; here only the order matters.
    EXPECT_FALSE(found.contains(QStringLiteral("photos/link/linked report.txt")));
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Drops the last name: "photos/old/Café.JPG" gives "photos/old". An item directly below
        // the root gives an empty string and has no parent to check.
        const QString parent = found[i].section(u'/', 0, -2);
        if (!parent.isEmpty())
            EXPECT_LT(found.indexOf(parent), i) << found[i].toStdString();
    }
    const qsizetype folderIndex = found.indexOf(QStringLiteral("photos"));
    ASSERT_GE(folderIndex, 0);
    // The paths were appended in the order of resultAt(), so an index into found is also an index
    // into the query.
    EXPECT_TRUE(query->resultAt(folderIndex).isAFolder);
    // The link counts as an item of its own, not as a folder, although its target is one.
    EXPECT_FALSE(query->resultAt(found.indexOf(QStringLiteral("photos/link"))).isAFolder);
}

TEST_F(SmartFolderQueryTest, UnreadableFoldersAreSkipped)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ASSERT_EQ(chmod(QFile::encodeName(m_root + "/notes").constData(), 0), 0);
    const QString path = writeSavedSearch(m_searches, QStringLiteral("r.savedSearch"),
                                          QStringLiteral("kMDItemFSName == \"*report*\"c"), {m_root});
    const QStringList found = relative(runQuery(path));
    // Restored before the checks, so the folder is readable again whatever they find.
    chmod(QFile::encodeName(m_root + "/notes").constData(), 0755);
    EXPECT_TRUE(found.contains(QStringLiteral("Annual Report.pdf")));
    EXPECT_FALSE(found.contains(QStringLiteral("notes/report-draft.txt")));
}

TEST_F(SmartFolderQueryTest, BadSavedSearchesEndAsDoneWithNothing)
{
    // Each file below fails at a different stage: reading it, parsing the property list, finding
    // the inner dictionary or the query in it, parsing the query, or getting a folder to walk from
    // the scopes.
    const QString unreadable = m_searches + "/unreadable.savedSearch";
    writeSavedSearch(m_searches, QStringLiteral("unreadable.savedSearch"), QStringLiteral("kMDItemFSName == \"*\""),
                     {m_root});
    chmod(QFile::encodeName(unreadable).constData(), 0);
    ASSERT_TRUE(writeFile(m_searches + "/garbage.savedSearch", "not a property list <<<"));
    // The query is present but at the top level, outside the inner dictionary where it is looked
    // for.
    ASSERT_TRUE(pl::writePlistFile(m_searches + "/nodict.savedSearch",
                                   QVariantMap{{kRawQueryKey, QStringLiteral("kMDItemFSName == \"*\"")}}));
    ASSERT_TRUE(pl::writePlistFile(m_searches + "/noquery.savedSearch",
                                   QVariantMap{{kRawQueryDictKey, QVariantMap{{kSearchScopesKey, QVariantList{m_root}}}}}));
    ASSERT_TRUE(pl::writePlistFile(m_searches + "/array.savedSearch", QVariantList{1, 2}));
    const QString nested = QString(200, u'(') + QStringLiteral("kMDItemFSName == \"*\"") + QString(200, u')');
    writeSavedSearch(m_searches, QStringLiteral("deep.savedSearch"), nested, {m_root});
    writeSavedSearch(m_searches, QStringLiteral("broken.savedSearch"), QStringLiteral("kMDItemFSName == "), {m_root});
    writeSavedSearch(m_searches, QStringLiteral("noscope.savedSearch"), QStringLiteral("kMDItemFSName == \"*\""), {});
    writeSavedSearch(m_searches, QStringLiteral("badscope.savedSearch"), QStringLiteral("kMDItemFSName == \"*\""),
                     {m_root + "/missing", QStringLiteral("relative/path"), QStringLiteral("kMDQueryScopeNowhere")});
    // The first name is never written, which covers a path that does not exist.
    for (const char* name : {"missing.savedSearch", "unreadable.savedSearch", "garbage.savedSearch", "nodict.savedSearch",
                             "noquery.savedSearch", "array.savedSearch", "deep.savedSearch", "broken.savedSearch",
                             "noscope.savedSearch", "badscope.savedSearch"}) {
        // Root can read the file despite its mode 0, and the search in it would then find the
        // whole tree.
        if (geteuid() == 0 && QLatin1String(name) == QLatin1String("unreadable.savedSearch"))
            continue;
        // runQuery also expects exactly one report with a query, so a bad file has to end normally
        // and not just yield nothing.
        EXPECT_TRUE(runQuery(m_searches + u'/' + QLatin1String(name)).isEmpty()) << name;
    }
}

TEST_F(SmartFolderQueryTest, AQueryDoneDelegateGetsOnlyThatOneAndTheRunnerForgetsIt)
{
    // Still answers true for the callback with two arguments, which it inherits, so the runner has
    // both to choose from.
    struct DoneOnly : RecordingDelegate {
        bool respondsToQueryDone() const override { return true; }
        // Passes null as the runner, so a null runner() afterwards shows that the end came through
        // this callback and not the other.
        void queryDone(const SmartFolderQueryRef& query) override { queryDoneQvQuery(query, nullptr); }
    };
    auto delegate = std::make_shared<DoneOnly>();
    // Held until the end of the test, so the delegate's count can fall only because the runner let
    // go of it, not because the runner was destroyed.
    auto runner = QVMDQuery::create();
    runner->queryWithSmartFolderPath(writeSavedSearch(m_searches, QStringLiteral("d.savedSearch"),
                                                      QStringLiteral("kMDItemFSName == \"tiny.png\""), {m_root}),
                                     delegate);
    const SmartFolderQueryRef query = delegate->wait();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->resultCount(), 1);
    EXPECT_EQ(delegate->runner(), nullptr);
    // wait() can return before the runner's thread has dropped its reference, so the count is
    // polled for up to 100 times 10 ms, about a second.
    for (int i = 0; i < 100 && delegate.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(delegate.use_count(), 1);  // released by the runner once the end is delivered
    EXPECT_EQ(QVMDQuery::sharedControl(), QVMDQuery::sharedControl());
}

TEST(SavedSearchScopes, MapScopeWordsAndPaths)
{
    // The relative path and the unknown word are dropped, the trailing slash goes, and the home
    // folder, given twice, appears once at its first place.
    const QStringList folders = nativeScopeFolders({kMDQueryScopeHome, kMDQueryScopeComputer, QStringLiteral("/srv/x/"),
                                                    QStringLiteral("relative"), QStringLiteral("kMDQueryScopeOther"),
                                                    kMDQueryScopeHome});
    EXPECT_EQ(folders, (QStringList{QDir::cleanPath(pl::homeFolder()), QStringLiteral("/"), QStringLiteral("/srv/x")}));
}

}  // namespace
