// Copies rewritten after the search with their size and modification time put back, met by the Trash and
// the Move of a result window: ext4 and a FUSE volume that passes the host's change time tell them by
// that time; a volume whose change time is its modification time (FAT, exFAT) tells nothing, and the job
// reads each file against another copy of its group before it goes. What stays is named with why.
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVMoveProgressSheet.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/folder_panels.h"
#include "tests/common/refusing_volume.h"
#include "tests/results/result_window_fixture.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include <QListWidget>
#include "ui_MoveOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

class ReportingQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString& description) override { stops << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        for (const QVSVErrorReportLine& line : lines) {
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
            names.insert(line.titleKey, line.names);
        }
    }
    QStringList report;
    QHash<QString, QStringList> names;
    QStringList stops;
};

// Where the files lie: the host's own file system, or the tests' FUSE volume passing the host's change
// time through, or answering the modification time as the change time, as a stick does, and also giving
// a new inode number at every lookup, as sshfs does once the kernel forgot an item.
enum class Where { Ext4, Fuse, FuseChangeTimeIsModificationTime, FuseNewNumberAtEveryLookup };

QString nameOf(Where where)
{
    switch (where) {
    case Where::Ext4: return QStringLiteral("ext4");
    case Where::Fuse: return QStringLiteral("FUSE");
    case Where::FuseChangeTimeIsModificationTime: return QStringLiteral("FUSE, change time = modification time");
    case Where::FuseNewNumberAtEveryLookup: return QStringLiteral("FUSE, a new inode number at every lookup");
    }
    return {};
}

// A folder to write the files in, on the volume asked for; empty (and why) where it cannot be had.
struct Place {
    explicit Place(Where where)
    {
        if (where == Where::Ext4) {
            base = testing_support::makeScratchFolder(QStringLiteral("rewritten copies"));
            return;
        }
        const QString acts = where == Where::Fuse                             ? QString{}
                             : where == Where::FuseNewNumberAtEveryLookup ? QStringLiteral("lookupinodes,ctimeismtime")
                                                                          : QStringLiteral("ctimeismtime");
        volume = std::make_unique<RefusingVolume>(QString{}, acts);
        if (volume->mounted())
            base = volume->path();
        else
            skipReason = volume->skipReason();
    }
    std::unique_ptr<RefusingVolume> volume;
    QString base;
    QString skipReason;
};

QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 % 251);
    return bytes;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Other bytes of the same length written into the file itself, its modification time put back.
void rewriteKeepingItsDate(const QString& path)
{
    const QByteArray native = pl::encodeNativePath(path);
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    QByteArray bytes = contentOf(path);
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

class RewrittenCopies : public AnsweredResultWindowTest {
protected:
    // A duplicates search over the roots, shown in a real window, its Trash answered by the test.
    void showSearch(const QStringList& roots, int rows)
    {
        ASSERT_NO_FATAL_FAILURE(AnsweredResultWindowTest::showSearch(roots, rows));
        QVSVMoveSettings settings;
        settings.writeLog = false;
        settings.securityTrash = 0;
        list->moveActions()->moveDel()->setSettings(settings);
        list->moveActions()->setQuestions(&questions);
    }
    void selectPaths(const QStringList& paths)
    {
        QItemSelectionModel* selection = list->list()->selectionModel();
        selection->clearSelection();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (const QVSVFoundItemPtr item = list->model()->itemAtRow(row); item && paths.contains(item->storedRef().path()))
                selection->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(list->list()->selectedRows().size(), size_t(paths.size()));
    }
    // The sheet the command brought up, answered by its Continue button.
    void continueInTheSheet()
    {
        QVSVMovePanel* sheet = list->moveActions()->movePanel();
        ASSERT_TRUE(waitUntil([&] { return sheet->panel()->isVisible(); }, 10000));
        QTest::mouseClick(sheet->ui()->continueBtn, Qt::LeftButton);
    }
    // What the basket whose title starts so holds, as its row in the column shows it when clicked.
    QStringList pathsInBasket(const QString& start)
    {
        auto& column = *static_cast<QVSVBasketCntrl*>(panel->basketCntrl());
        settleResultPanel(*panel);
        int index = -1;
        for (int i = 0; i < column.basketsCount() && index < 0; ++i)
            if (column.basketTitleAtIndex(i).startsWith(start))
                index = i;
        EXPECT_GE(index, 0);
        QListWidget* rows = column.basketList();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(index)).center());
        EXPECT_TRUE(waitUntil([&] { return column.currSelected() == index; }));
        settleResultPanel(*panel);
        QStringList paths;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            paths << list->model()->itemAtRow(row)->storedRef().path();
        return paths;
    }
    bool jobEnded()
    {
        return waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }, 60000);
    }

    ReportingQuestions questions;
};

}  // namespace

TEST_F(RewrittenCopies, TheTrashAndTheMoveLeaveEveryCopyRewrittenWithItsDatePutBackAndSayWhy)
{
    enum class Job { Trash, Move };
    const struct {
        Where where;
        Job job;
        QStringList report;
        bool lonelyGoes;  // a copy whose kept copy was deleted since the search
    } cases[] = {
        {Where::Ext4, Job::Trash, {"Changed_Plur=2"}, true},
        {Where::Ext4, Job::Move, {"Changed_Plur=2"}, true},
        // The change time moves through this FUSE volume, but no FUSE volume is trusted to move it.
        {Where::Fuse, Job::Trash, {"Changed_Plur=2", "Not_Compared_Sing=1"}, false},
        {Where::FuseChangeTimeIsModificationTime, Job::Trash, {"Not_Same_As_Copies_Plur=2", "Not_Compared_Sing=1"}, false},
        {Where::FuseChangeTimeIsModificationTime, Job::Move, {"Not_Same_As_Copies_Plur=2", "Not_Compared_Sing=1"}, false},
        {Where::FuseNewNumberAtEveryLookup, Job::Trash, {"Not_Same_As_Copies_Plur=2", "Not_Compared_Sing=1"}, false},
        {Where::FuseNewNumberAtEveryLookup, Job::Move, {"Not_Same_As_Copies_Plur=2", "Not_Compared_Sing=1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.where).toStdString() + (c.job == Job::Trash ? ", Trash" : ", Move"));
        Place place(c.where);
        if (place.base.isEmpty())
            GTEST_SKIP() << place.skipReason.toStdString();
        const QString root = place.base + QStringLiteral("/tree");
        const QString destination = place.base + QStringLiteral("/moved");
        ASSERT_TRUE(QDir().mkpath(destination));
        const std::map<QString, QByteArray> files{
            {"one/kept.bin", pattern(9000, 'a')},   {"one/rewritten.bin", pattern(9000, 'a')},
            {"two/kept.bin", pattern(7000, 'b')},   {"two/copy.bin", pattern(7000, 'b')},
            {"three/first.bin", pattern(5000, 'c')}, {"three/second.bin", pattern(5000, 'c')},
            {"three/rewritten.bin", pattern(5000, 'c')}, {"four/deleted.bin", pattern(3000, 'd')},
            {"four/lonely.bin", pattern(3000, 'd')}};
        for (const auto& [relative, bytes] : files)
            ASSERT_TRUE(testing_support::writeFile(root + QLatin1Char('/') + relative, bytes));
        ASSERT_NO_FATAL_FAILURE(showSearch({root}, int(files.size())));
        // What the kernel knew of the items goes before the job, as during a long search.
        RefusingVolume::dropKernelCaches();
        const auto at = [&](const char* relative) -> QString { return root + QLatin1Char('/') + QLatin1String(relative); };

        ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(at("one/rewritten.bin")));
        ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(at("three/rewritten.bin")));
        ASSERT_TRUE(QFile::remove(at("four/deleted.bin")));
        const QByteArray rewrittenOne = contentOf(at("one/rewritten.bin"));
        // The copies of the first two groups; the third group whole, as one who wants none of it.
        ASSERT_NO_FATAL_FAILURE(selectPaths({at("one/rewritten.bin"), at("two/copy.bin"), at("three/first.bin"),
                                             at("three/second.bin"), at("three/rewritten.bin"), at("four/lonely.bin")}));
        questions.report.clear();
        questions.names.clear();
        if (c.job == Job::Trash) {
            ASSERT_TRUE(list->trashSelection());
        } else {
            testing_support::FolderPanelAnswer answer(destination);
            ASSERT_TRUE(list->moveSelection());
            ASSERT_TRUE(answer.answered());
        }
        ASSERT_NO_FATAL_FAILURE(continueInTheSheet());
        ASSERT_TRUE(jobEnded());

        EXPECT_EQ(questions.report.join(' ').toStdString(), c.report.join(' ').toStdString());
        EXPECT_TRUE(questions.stops.isEmpty()) << questions.stops.join('|').toStdString();
        QStringList named = questions.names.value(c.report.first().section('=', 0, 0));
        named.sort();
        EXPECT_EQ(named.join('\n').toStdString(), QString(at("one/rewritten.bin") + '\n' + at("three/rewritten.bin")).toStdString());
        // What is no copy any more stays whole where it was; the true copies went.
        EXPECT_TRUE(contentOf(at("one/rewritten.bin")) == rewrittenOne);
        EXPECT_TRUE(QFileInfo::exists(at("three/rewritten.bin")));
        for (const char* gone : {"two/copy.bin", "three/first.bin", "three/second.bin"})
            EXPECT_FALSE(QFileInfo::exists(at(gone))) << gone;
        EXPECT_EQ(QFileInfo::exists(at("four/lonely.bin")), !c.lonelyGoes);
        for (const char* kept : {"one/kept.bin", "two/kept.bin"})
            EXPECT_TRUE(QFileInfo::exists(at(kept))) << kept;
        if (c.job == Job::Move) {
            EXPECT_TRUE(contentOf(destination + QStringLiteral("/second.bin")) == pattern(5000, 'c'));
            EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/rewritten.bin")));
        }
        // The window keeps what stayed and drops what went.
        QStringList listed;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            listed << list->model()->itemAtRow(row)->storedRef().path();
        EXPECT_TRUE(listed.contains(at("one/rewritten.bin")));
        EXPECT_FALSE(listed.contains(at("two/copy.bin")));
        // What is known to be no copy any more is out of its group, and so out of "All but one"; its
        // former kept copy is alone and stays out too.
        if (c.where == Where::FuseChangeTimeIsModificationTime) {
            const QStringList allButOne = pathsInBasket(QStringLiteral("All but one"));
            for (const char* out : {"one/rewritten.bin", "three/rewritten.bin", "one/kept.bin"})
                EXPECT_FALSE(allButOne.contains(at(out))) << out << ": " << allButOne.join(", ").toStdString();
        }
        panel.reset();
    }
}

TEST_F(RewrittenCopies, TheSheetSaysAFileIsReadAgainstItsCopyAndStopThenLeavesItInPlace)
{
    Place place(Where::FuseChangeTimeIsModificationTime);
    if (place.base.isEmpty())
        GTEST_SKIP() << place.skipReason.toStdString();
    const QString root = place.base + QStringLiteral("/tree");
    const QString copy = root + QStringLiteral("/b/large.bin");
    for (const QString& path : QStringList{root + QStringLiteral("/a/large.bin"), copy})
        ASSERT_TRUE(testing_support::writeFile(path, pattern(3 << 20, 'l')));
    ASSERT_NO_FATAL_FAILURE(showSearch({root}, 2));

    // The read of the copy waits in the volume until the person has pressed Stop.
    struct Held {
        std::mutex lock;
        std::condition_variable wake;
        bool reading = false;
        bool letGo = false;
    };
    auto held = std::make_shared<Held>();
    pl::setFileAccessWatcher([held, path = pl::encodeNativePath(copy)](pl::FileAccess access, const QByteArray& at) {
        if (access != pl::FileAccess::Content || at != path || QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        std::unique_lock guard(held->lock);
        held->reading = true;
        held->wake.wait_for(guard, std::chrono::seconds(20), [&] { return held->letGo; });
    });
    const auto letGo = [held] {
        std::lock_guard guard(held->lock);
        held->letGo = true;
        held->wake.notify_all();
    };
    ASSERT_NO_FATAL_FAILURE(selectPaths({copy}));
    ASSERT_TRUE(list->trashSelection());
    ASSERT_NO_FATAL_FAILURE(continueInTheSheet());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(held->lock);
        return held->reading;
    }, 20000));
    QDialog* sheet = list->moveActions()->progressSheet()->panel();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }, 10000));
    auto* info = sheet->findChild<QLabel*>(QStringLiteral("infoFld"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(waitUntil([&] { return info->text() == pl::localizedString(QStringLiteral("Comparing_With_Copies")); }, 5000))
        << info->text().toStdString();
    auto* stop = sheet->findChild<QPushButton*>(QStringLiteral("stopBtn"));
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list->moveActions()->moveDel()->wasStopped(); }, 5000));
    letGo();
    const bool ended = jobEnded();
    pl::setFileAccessWatcher({});
    ASSERT_TRUE(ended);

    const QVSVMoveResult& result = list->moveActions()->moveDel()->lastResult();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.handledCount, 0);
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(contentOf(copy) == pattern(3 << 20, 'l'));
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(questions.report.isEmpty()) << questions.report.join('|').toStdString();
}

// The copy that goes lies on the home disk, its kept copy on a stick that was rewritten with its date put
// back: the home disk's copy is now the only one of its content and stays, said as no longer the same as
// its copies. A group whose copies both lie on the home disk goes as before.
TEST_F(RewrittenCopies, TheHomeDisksCopyStaysWhenItsKeptCopyOnAStickWasRewrittenWithItsDatePutBack)
{
    for (const char* acts : {"ctimeismtime", "lookupinodes,ctimeismtime"}) {
        SCOPED_TRACE(acts);
        RefusingVolume stick(QString{}, QString::fromLatin1(acts));
        if (!stick.mounted())
            GTEST_SKIP() << stick.skipReason().toStdString();
        const QString home = testing_support::makeScratchFolder(QStringLiteral("home copies"));
        const QString onDisk = home + QStringLiteral("/song.mp3");
        const QString onStick = stick.filePath(QStringLiteral("Music/song.mp3"));
        const QString other = home + QStringLiteral("/other.mp3");
        const QString otherCopy = home + QStringLiteral("/other copy.mp3");
        ASSERT_TRUE(testing_support::writeFile(onDisk, pattern(6000, 's')));
        ASSERT_TRUE(testing_support::writeFile(onStick, pattern(6000, 's')));
        ASSERT_TRUE(testing_support::writeFile(other, pattern(4000, 'o')));
        ASSERT_TRUE(testing_support::writeFile(otherCopy, pattern(4000, 'o')));
        ASSERT_NO_FATAL_FAILURE(showSearch({home, stick.path()}, 4));
        RefusingVolume::dropKernelCaches();

        ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(onStick));
        ASSERT_NO_FATAL_FAILURE(selectPaths({onDisk, otherCopy}));
        questions.report.clear();
        questions.names.clear();
        ASSERT_TRUE(list->trashSelection());
        ASSERT_NO_FATAL_FAILURE(continueInTheSheet());
        ASSERT_TRUE(jobEnded());

        EXPECT_EQ(questions.report.join(' ').toStdString(), "Not_Same_As_Copies_Sing=1");
        EXPECT_EQ(questions.names.value(QStringLiteral("Not_Same_As_Copies_Sing")), QStringList{onDisk});
        EXPECT_TRUE(contentOf(onDisk) == pattern(6000, 's'));
        EXPECT_FALSE(QFileInfo::exists(otherCopy));
        EXPECT_TRUE(contentOf(other) == pattern(4000, 'o'));
        panel.reset();
    }
}
