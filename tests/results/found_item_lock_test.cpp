// A worker held in a call on a found item's file (a volume that stopped answering) holds no lock that
// the window takes to draw a row: the rows of the item itself and of the items that share its lock are
// answered while the worker still waits.
#include "engine/records/TreeToCheck.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "results/QVSVFoundItem.h"
#include "results/QVSVFoundItemInternal.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVPathChecks.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Holds the first look of one kind at one path taken by another thread than the window's, until let go
// or until the bound passes (so that a test that finds the lock held fails instead of hanging).
class HeldLook {
public:
    HeldLook(pl::FileAccess access, const QString& nativePath) : access_(access), path_(pl::encodeNativePath(nativePath))
    {
        pl::setFileAccessWatcher([this](pl::FileAccess access, const QByteArray& path) {
            if (access != access_ || path != path_ || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            std::unique_lock guard(lock_);
            if (entered_)
                return;
            entered_ = waiting_ = true;
            changed_.notify_all();
            changed_.wait_for(guard, std::chrono::seconds(5), [this] { return letGo_; });
            waiting_ = false;
        });
    }
    ~HeldLook()
    {
        letGo();
        pl::setFileAccessWatcher({});
    }
    HeldLook(const HeldLook&) = delete;
    HeldLook& operator=(const HeldLook&) = delete;

    bool waitUntilHeld()
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return entered_; });
    }
    // True while the look still waits: it was neither let go nor gave up.
    bool stillHeld()
    {
        std::lock_guard guard(lock_);
        return waiting_;
    }
    void letGo()
    {
        std::lock_guard guard(lock_);
        letGo_ = true;
        changed_.notify_all();
    }

private:
    pl::FileAccess access_;
    QByteArray path_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool waiting_ = false;
    bool letGo_ = false;
};

TreeToCheck nodeOf(const QString& nativePath, const QString& name, uint64_t size, bool folder = false)
{
    TreeToCheck node;
    node.info.originalName = name;
    node.info.dataSize = size;
    node.info.isDirectory = folder;
    node.info.ref = pl::makeFSRef(nativePath);
    return node;
}

// The neighbours are never on disk: the checks that find them gone say nothing.
class QuietServices : public QVSVFoundItemServices {
public:
    QuietServices() { QVSVFoundItemServices::install(this); }
    ~QuietServices() override { QVSVFoundItemServices::install(nullptr); }
    void showPathError(const QString&) const override {}
};

}  // namespace

TEST(FoundItemLocks, AWorkerHeldInACallOnAnItemsFileHoldsNoLockTheRowsAreDrawnWith)
{
    enum class Then { stays, renamed };
    const struct {
        const char* name;
        pl::FileAccess held;
        Then then;
        void (*work)(QVSVFoundItem&);
    } cases[] = {
        // The check of its path: the status call.
        {"status.txt", pl::FileAccess::Status, Then::stays, [](QVSVFoundItem& item) { item.checkedPath(); }},
        // The following of a folder renamed in its folder: the listing of the folder that holds it.
        {"renamed", pl::FileAccess::FolderListing, Then::renamed, [](QVSVFoundItem& item) { item.checkedPath(); }},
        // The read of its content: kind, tags, image properties.
        {"content.txt", pl::FileAccess::Content, Then::stays, [](QVSVFoundItem& item) { item.readContentValues(); }},
        // Whether its file is still there (a kept copy, a burn, a basket's record): the status call.
        {"present.txt", pl::FileAccess::Status, Then::stays, [](QVSVFoundItem& item) { item.presentRef(); }},
    };
    QuietServices services;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testing_support::makeScratchFolder(QStringLiteral("held"));
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.name);
        const bool isFolder = c.then == Then::renamed;
        ASSERT_TRUE(isFolder ? QDir().mkdir(file) : testing_support::writeFile(file, QByteArray(c.name)));

        QVSVFoundItemsController controller(nullptr, nullptr);
        // Items that share the held one's lock: where an item lies in memory decides its lock, so the
        // neighbours come first and the held item is made again until three of them share its lock.
        std::vector<QVSVFoundItemPtr> neighbours;
        for (int i = 0; i < 4000; ++i) {
            const QString name = QStringLiteral("neighbour %1.txt").arg(i);
            neighbours.push_back(controller.addFoundItem(nodeOf(folder + QLatin1Char('/') + name, name, 1)));
        }
        QVSVFoundItemPtr held;
        std::vector<QVSVFoundItemPtr> sharing;
        for (int attempt = 0; attempt < 2000 && sharing.size() < 3; ++attempt) {
            held = controller.addFoundItem(nodeOf(file, QLatin1String(c.name), isFolder ? 0 : qstrlen(c.name), isFolder));
            sharing.clear();
            for (const QVSVFoundItemPtr& item : neighbours)
                if (sharing.size() < 3 && &found_item_internal::lockOf(item.get()) == &found_item_internal::lockOf(held.get()))
                    sharing.push_back(item);
        }
        ASSERT_EQ(sharing.size(), 3u);
        controller.displayCurrentList(0);
        QVSVFoundItemsModel model(&controller);
        model.reload();
        model.setColumnIdentifiers({QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Kind"),
                                    QStringLiteral("Extension"), QStringLiteral("Size")});
        const QString shownPath = held->recordedPath();

        if (c.then == Then::renamed)
            ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/now named otherwise")));
        HeldLook look(c.held, c.held == pl::FileAccess::FolderListing ? folder : file);
        std::thread worker([&] { c.work(*held); });
        ASSERT_TRUE(look.waitUntilHeld()) << "the worker never looked";

        // What the window reads to draw the rows and the drawer.
        std::vector<QVSVFoundItemPtr> read = sharing;
        read.push_back(held);
        for (const QVSVFoundItemPtr& item : read) {
            const int row = model.rowOfItem(item.get());
            ASSERT_GE(row, 0);
            for (int column = 0; column < model.columnCount(); ++column) {
                model.data(model.index(row, column), Qt::DisplayRole);
                model.data(model.index(row, column), Qt::ToolTipRole);
            }
            item->name();
            item->storedPath();
            item->kindToShow();
            item->wasFoundGone();
        }
        EXPECT_EQ(model.data(model.index(model.rowOfItem(held.get()), 0), Qt::DisplayRole).toString(),
                  QLatin1String(c.name));
        EXPECT_EQ(model.data(model.index(model.rowOfItem(held.get()), 1), Qt::DisplayRole).toString(),
                  pl::displayPath(shownPath));
        EXPECT_TRUE(look.stillHeld()) << "the window's reads waited for the worker";

        look.letGo();
        worker.join();
        if (c.then == Then::renamed)
            EXPECT_EQ(held->name(), QStringLiteral("now named otherwise")) << "followed once let go";
        else
            EXPECT_EQ(held->storedPath(), shownPath);
        // The checks the window asked for meanwhile end before the next case.
        for (int waited = 0; waited < 6000 && !QVSVPathChecks::shared().atRest(); ++waited) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_TRUE(QVSVPathChecks::shared().atRest());
    }
}

