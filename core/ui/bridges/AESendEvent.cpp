/*
 * Turns stored item paths into native ones and has the platform layer reveal or open the items.
 * The two Later methods split a request: a worker from a small pool resolves the paths and looks
 * at the items, then the result is queued to the application object's thread, which shows or opens
 * them and calls done. finderLaunchItems does its whole job on the calling thread instead.
 */
#include "core/ui/bridges/AESendEvent.h"

#include "platform/fileref.h"
#include "platform/ui/finder.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

// Where the items' status is asked: a volume that stops answering holds one of these, never the window.
// Never deleted: a look stuck there may still run when the application quits.
QThreadPool& finderLooks()
{
    static QThreadPool* pool = [] {
        // The destructor of a QThreadPool waits for its running jobs, so a pool destroyed at exit
        // would hang behind a stuck look.
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

// The native path of an item in either form, and 0; else the status of the failed look.
qint16 lookUp(const QString& path, QString* nativePath)
{
    int status = 0;
    const pl::FSRef ref = pl::makeFSRef(pl::nativePathFromVolumesPath(path), &status);
    // An invalid reference that brings no status of its own must still answer nonzero, because
    // callers take 0 as found.
    if (!ref.isValid())
        return qint16(status != 0 ? status : pl::kFinderFileNotFound);
    *nativePath = ref.path();
    return 0;
}

template <typename Then>
void backOnWindowThread(QObject* context, Then then)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard = QPointer<QObject>(context), then] {
        if (guard)
            then();
    }, Qt::QueuedConnection);
}

}  // namespace

void AESendEvent::revealLater(const QString& path, QObject* context, std::function<void(qint16)> done)
{
    finderLooks().start([path, context, done = std::move(done)] {
        QString native;
        qint16 status = lookUp(path, &native);
        if (status == 0)
            status = pl::lookAtItemToReveal(native);
        // A failed look goes straight to done; the reveal is tried only after status 0, and then
        // its own answer is passed on.
        backOnWindowThread(context, [status, native, done] { done(status != 0 ? status : pl::revealLookedAtItem(native)); });
    });
}

void AESendEvent::launchItemsLater(const QStringList& paths, QObject* context, std::function<void(qint16)> done)
{
    finderLooks().start([paths, context, done = std::move(done)] {
        QStringList natives;
        pl::ItemsToOpen looked;
        for (const QString& path : paths) {
            QString native;
            // The first item that can't be resolved ends the loop. Its status travels on inside
            // looked, and the platform's look at the items is skipped.
            if (const qint16 status = lookUp(path, &native); status != 0) {
                looked.status = status;
                break;
            }
            natives << native;
        }
        if (looked.status == 0)
            looked = pl::lookAtItemsToOpen(natives);
        backOnWindowThread(context, [looked, done] { done(pl::openLookedAtItems(looked)); });
    });
}

std::unique_ptr<AESendEvent> AESendEvent::init()
{
    // The constructor is private, so std::make_unique can't be used here.
    std::unique_ptr<AESendEvent> sender(new AESendEvent);
    if (sender->initFinderAE() != 0)
        return nullptr;
    return sender;
}

qint16 AESendEvent::initFinderAE()
{
    finderTarget_ = kFinderCreator;
    return 0;
}

qint16 AESendEvent::findAProcessWithType(quint32 processType, quint32 creator, pl::ProcessSerialNumber& psn)
{
    psn = {};
    // The desktop's file manager is the only process known by these codes.
    if (processType == kFinderProcessType && creator == kFinderCreator) {
        // A process id of 0 counts as no file manager running and falls through to -600, with psn
        // left cleared.
        if (const quint32 pid = pl::fileManagerProcessId()) {
            psn.lowLongOfPSN = pid;
            return 0;
        }
    }
    return kProcNotFound;
}

qint16 AESendEvent::finderLaunchItems(const QStringList& paths)
{
    QStringList nativePaths;
    // All paths are resolved before openItems is called, so one missing item means that none is
    // opened.
    for (const QString& path : paths) {
        int status = 0;
        const pl::FSRef ref = pl::makeFSRef(pl::nativePathFromVolumesPath(path), &status);
        if (!ref.isValid())
            return qint16(status != 0 ? status : pl::kFinderFileNotFound);
        nativePaths << ref.path();
    }
    return pl::openItems(nativePaths);
}
