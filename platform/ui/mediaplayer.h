#pragma once
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace pl {

// Plays a movie or a sound with GStreamer. The window's thread only posts commands and hears of the
// player's state in queued signals: every call that can block (building the pipeline, opening and
// reading the file, changing state, seeking, tearing down) is made on a thread of the player's own, or
// on GStreamer's streaming threads under it. Each source gets a new player thread. The one of a source
// let go ends by itself once its pipeline is torn down; one stuck there (a volume that stops answering,
// a teardown that never returns) is left alone, never waited for, and reports to nobody.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class PlaybackState { Stopped, Playing, Paused };
    // What one read of a file asks at most.
    static constexpr qint64 kReadBytes = 256 * 1024;
    // How long a source may take to show its start (its first picture, or that it is ready to play):
    // past it, it cannot be played. Bytes in memory come at once; a file waits on its volume.
    static constexpr int kStartBudgetMs = 6000;
    static constexpr int kFileStartBudgetMs = 20000;

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Plays bytes read whole elsewhere; `url` only names what they are.
    void setSourceBytes(const QByteArray& bytes, const QUrl& url);
    // Plays a file the player thread opens and reads as it plays, never the window's thread.
    void setSourceFile(const QString& nativePath, const QUrl& url);
    // Lets go of the source (and of its player thread, without waiting for it).
    void clearSource();

    void play();
    void pause();
    void setPosition(qint64 ms);

    QUrl source() const { return url_; }
    // True while the source is bytes in memory; they are what is played.
    bool playsFromMemory() const { return hasSource_ && nativePath_.isEmpty(); }
    const QByteArray& sourceBytes() const { return bytes_; }
    PlaybackState playbackState() const { return state_; }
    qint64 position() const { return position_; }
    qint64 duration() const { return duration_; }
    bool hasVideo() const { return hasVideo_; }
    QSize videoSize() const { return videoSize_; }
    QString errorString() const { return error_; }
    // The source is loaded (its first picture or sound is ready): a play asked now starts at once.
    bool isReady() const { return ready_; }

    // Test seams, called on the thread that is about to wait.
    // Before a file is opened (`bytes` 0) and before each of its reads (the bytes asked), with the file's
    // path: a test blocks in it as a volume that stops answering would, or counts what is read.
    using ReadHook = std::function<void(const QString& nativePath, qint64 bytes)>;
    static void setReadHook(ReadHook hook);  // empty: none
    // On a player thread before it tears its pipeline down: a test blocks in it as a teardown that never
    // returns would.
    using TeardownHook = std::function<void()>;
    static void setTeardownHook(TeardownHook hook);  // empty: none

signals:
    void sourceChanged(const QUrl& url);
    void playbackStateChanged(pl::MediaPlayer::PlaybackState state);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void seekableChanged(bool seekable);
    void hasVideoChanged(bool hasVideo);
    // Played to its end: the player stopped, and Play plays it again from its start.
    void endOfMedia();
    // The source given last is loaded; once per source.
    void ready();
    void errorOccurred(const QString& error);
    void videoFrameChanged(const QImage& frame);

public:
    // Kept in mediaplayer.cpp: one source's player thread, and what it tells the window's thread.
    struct Session;
    struct Report;

private:
    // On the window's thread, from the session it owns.
    void apply(const Report& report);
    void showFrame(const QImage& frame, const QSize& displaySize);
    // Lets go of the source played so far and shows nothing played yet of the one given.
    void takeSource(const QByteArray& bytes, const QString& nativePath, const QUrl& url, bool hasSource);
    void start(const QByteArray& bytes, const QString& nativePath, const QUrl& url);
    void letGoOfSession();
    void setState(PlaybackState state);
    void setSeekable(bool seekable);
    void setHasVideo(bool hasVideo);

    std::shared_ptr<Session> session_;
    QByteArray bytes_;
    QString nativePath_;
    QUrl url_;
    bool hasSource_ = false;
    PlaybackState state_ = PlaybackState::Stopped;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    bool seekable_ = false;
    bool hasVideo_ = false;
    QSize videoSize_;
    QString error_;
    bool ready_ = false;
    quint64 seeksAsked_ = 0;
};

}  // namespace pl
