#pragma once
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// A sound or a movie too large to be read whole, handed to the player as a stream. A worker of its own
// opens the file and reads it ahead in chunks into a bounded buffer; the player's reads, which come on
// the window's thread, take only what the worker has brought in and never wait for the file. A volume
// that stops answering leaves the player waiting for bytes and the window live.
//
// The stream is sequential: the player cannot ask for another part of the file without a read on its
// own thread. Its end (the file read to the end, or a read that failed) is told once all its bytes were
// taken, by `drained`: the player learns that a stream ended only when its device goes.
//
// Destroying the device lets go of its worker without waiting for it: a worker stuck in the kernel keeps
// only the state it shares with the device and, should it ever come back, ends without reporting.
class QVSVMediaFeed : public QIODevice {
    Q_OBJECT
public:
    static constexpr qint64 kChunkBytes = 256 * 1024;
    // What the worker reads ahead of the player at most.
    static constexpr qint64 kAheadBytes = 4 * 1024 * 1024;

    explicit QVSVMediaFeed(const QString& nativePath, QObject* parent = nullptr);
    ~QVSVMediaFeed() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

    // Called on the worker before it opens the file and before each of its reads, with the file's path. A
    // test blocks in it as a volume that stops answering would, or counts the reads.
    using ReadHook = std::function<void(const QString& nativePath)>;
    static void setReadHook(ReadHook hook);  // empty: none

signals:
    // Every byte of the file was taken (or the worker could read no more): the stream is over.
    void drained();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Shared;
    static void feed(std::shared_ptr<Shared> shared, QString nativePath);
    // On the window's thread, when the worker brought bytes in or ended.
    void arrived();
    void tellIfDrained();

    std::shared_ptr<Shared> shared_;
    bool drainedTold_ = false;
};
