#include "results/QVSVMediaFeed.h"

#include "platform/outsidefile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace {

std::mutex& hookLock()
{
    static std::mutex lock;
    return lock;
}

QVSVMediaFeed::ReadHook& readHook()
{
    static QVSVMediaFeed::ReadHook hook;
    return hook;
}

void callReadHook(const QString& nativePath)
{
    QVSVMediaFeed::ReadHook hook;
    {
        std::lock_guard guard(hookLock());
        hook = readHook();
    }
    if (hook)
        hook(nativePath);
}

}  // namespace

// What the device and its worker share; the worker holds it for as long as it runs, the device until it
// goes.
struct QVSVMediaFeed::Shared {
    std::mutex lock;
    std::condition_variable room;
    std::deque<QByteArray> chunks;  // the bytes brought in, in the file's order
    qsizetype takenOfFirst = 0;     // of the first chunk, what the player took already
    qint64 buffered = 0;            // what the player can still take
    bool ended = false;             // the worker read to the end, or could read no more
    bool letGo = false;             // the device went: the worker touches nothing more
    bool reportPosted = false;
    // On the window's thread only.
    QVSVMediaFeed* device = nullptr;

    // On the worker, under the lock: tells the window's thread, once until it has looked.
    void report(std::shared_ptr<Shared> self)
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (reportPosted || !application)
            return;
        reportPosted = true;
        QMetaObject::invokeMethod(
            application,
            [self = std::move(self)] {
                {
                    std::lock_guard guard(self->lock);
                    self->reportPosted = false;
                }
                if (self->device)
                    self->device->arrived();
            },
            Qt::QueuedConnection);
    }
};

void QVSVMediaFeed::setReadHook(ReadHook hook)
{
    std::lock_guard guard(hookLock());
    readHook() = std::move(hook);
}

QVSVMediaFeed::QVSVMediaFeed(const QString& nativePath, QObject* parent)
    : QIODevice(parent), shared_(std::make_shared<Shared>())
{
    shared_->device = this;
    // The device keeps no buffer of its own: what is available is what the worker brought in.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::thread(&QVSVMediaFeed::feed, shared_, nativePath).detach();
}

QVSVMediaFeed::~QVSVMediaFeed()
{
    std::lock_guard guard(shared_->lock);
    shared_->device = nullptr;
    shared_->letGo = true;
    shared_->chunks.clear();
    shared_->buffered = 0;
    shared_->room.notify_all();
}

void QVSVMediaFeed::feed(std::shared_ptr<Shared> shared, QString nativePath)
{
    auto end = [&shared] {
        std::lock_guard guard(shared->lock);
        if (shared->letGo)
            return;
        shared->ended = true;
        shared->report(shared);
    };
    // The open waits on the volume as much as a read does: both are this thread's.
    callReadHook(nativePath);
    // No limit of its own: the player takes what it plays, a bounded stretch at a time.
    pl::OutsideFile file(std::numeric_limits<qint64>::max() / 2);
    if (!file.openForReading(nativePath)) {
        end();
        return;
    }
    for (;;) {
        {
            std::unique_lock guard(shared->lock);
            shared->room.wait(guard, [&shared] { return shared->letGo || shared->buffered < kAheadBytes; });
            if (shared->letGo)
                return;
        }
        callReadHook(nativePath);
        QByteArray chunk = file.read(kChunkBytes);
        if (chunk.isEmpty()) {
            end();
            return;
        }
        std::lock_guard guard(shared->lock);
        if (shared->letGo)
            return;
        shared->buffered += chunk.size();
        shared->chunks.push_back(std::move(chunk));
        shared->report(shared);
    }
}

qint64 QVSVMediaFeed::bytesAvailable() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->buffered + QIODevice::bytesAvailable();
}

bool QVSVMediaFeed::atEnd() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->ended && shared_->buffered == 0;
}

qint64 QVSVMediaFeed::readData(char* data, qint64 maxSize)
{
    qint64 given = 0;
    bool over = false;
    {
        std::lock_guard guard(shared_->lock);
        Shared& s = *shared_;
        while (given < maxSize && !s.chunks.empty()) {
            const QByteArray& first = s.chunks.front();
            const qint64 n = std::min<qint64>(maxSize - given, first.size() - s.takenOfFirst);
            std::memcpy(data + given, first.constData() + s.takenOfFirst, size_t(n));
            given += n;
            s.takenOfFirst += qsizetype(n);
            if (s.takenOfFirst == first.size()) {
                s.chunks.pop_front();
                s.takenOfFirst = 0;
            }
        }
        s.buffered -= given;
        if (given > 0)
            s.room.notify_all();
        over = s.ended && s.buffered == 0;
    }
    // The player is inside its read: it hears of the end after it.
    if (over)
        QMetaObject::invokeMethod(this, &QVSVMediaFeed::tellIfDrained, Qt::QueuedConnection);
    if (given == 0 && over)
        return -1;
    return given;
}

void QVSVMediaFeed::arrived()
{
    // The player takes a small block for each readyRead: it is told again while it takes some, until it
    // has enough or has taken all.
    constexpr int kMostTellings = 256;
    for (int told = 0; told < kMostTellings; ++told) {
        const qint64 before = bytesAvailable();
        if (before == 0)
            break;
        emit readyRead();
        if (bytesAvailable() == before)
            break;
    }
    tellIfDrained();
}

void QVSVMediaFeed::tellIfDrained()
{
    if (drainedTold_ || !atEnd())
        return;
    drainedTold_ = true;
    emit drained();
}
