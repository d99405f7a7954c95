/*
 * Plays sound and video through a GStreamer playbin that is driven by one detached thread per
 * source. The window's thread puts play, pause and seek orders in the Session's queue;
 * Session::run carries them out, polls the pipeline and posts Reports back, which apply turns into
 * members and signals. The media data comes from Source, whose callbacks feed the pipeline's
 * appsrc, and pictures leave through an appsink to offerFrame and then showFrame. Changing the
 * source or destroying the player never joins the old thread: letGoOfSession clears the owner and
 * raises a shared flag, and the thread tears its pipeline down by itself. Shared pointers keep the
 * Session and Source alive until the last callback or queued report is gone.
 */
#include "platform/ui/mediaplayer.h"

#include "platform/outsidefile.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace pl {

namespace {

std::mutex& hookLock()
{
    static std::mutex lock;
    return lock;
}

MediaPlayer::ReadHook& readHook()
{
    // Not destroyed at exit, because a detached player thread may still call the hook then.
    static MediaPlayer::ReadHook& hook = *new MediaPlayer::ReadHook;
    return hook;
}

MediaPlayer::TeardownHook& teardownHook()
{
    static MediaPlayer::TeardownHook& hook = *new MediaPlayer::TeardownHook;
    return hook;
}

void callReadHook(const QString& nativePath, qint64 bytes)
{
    MediaPlayer::ReadHook hook;
    {
        // The hook is copied under the lock and called outside it, so a hook that blocks does not
        // hold up setReadHook or other player threads.
        std::lock_guard guard(hookLock());
        hook = readHook();
    }
    if (hook)
        hook(nativePath, bytes);
}

void callTeardownHook()
{
    MediaPlayer::TeardownHook hook;
    {
        std::lock_guard guard(hookLock());
        hook = teardownHook();
    }
    if (hook)
        hook();
}

// Player threads still running when the process ends. The process does not end under one that is loading
// GStreamer's modules: the end's unloading of libraries would meet that loading half done. Kept for the
// whole process: a thread stuck on its volume may outlive the wait.
struct LiveThreads {
    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock. It is raised before a thread starts and lowered after its run has returned.
    int count = 0;
    std::atomic<bool> processEnding{false};
};

LiveThreads& liveThreads()
{
    static auto* threads = new LiveThreads;
    return *threads;
}

constexpr auto kEndingWait = std::chrono::milliseconds(1500);

// Registered with atexit by the first start. Nothing is notified here: each run loop sees
// processEnding at the latest when its own short wait times out, then tears down and lowers the
// count.
void waitForPlayerThreadsAtTheEnd()
{
    LiveThreads& threads = liveThreads();
    threads.processEnding.store(true);
    std::unique_lock guard(threads.lock);
    // A thread stuck on a volume that stops answering loads nothing: it is not waited for past the bound.
    threads.ended.wait_for(guard, kEndingWait, [&] { return threads.count == 0; });
}

void initGStreamer()
{
    // Each player thread calls this first; call_once makes the later ones wait until the first
    // initialisation is complete.
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// What the source element reads from: bytes in memory, or a file opened on the player thread. Its
// callbacks run on GStreamer's threads and never wait for another thread: they take from the bytes or
// read the file themselves.
struct Source {
    QByteArray bytes;
    QString nativePath;
    std::unique_ptr<OutsideFile> file;
    qint64 size = 0;
    // Next byte to deliver. seekData moves it and next() advances it, so reading carries on from
    // wherever the demuxer last jumped.
    std::atomic<qint64> offset{0};
    // The same flag as the Session's, so letting go of the session also stops reads on GStreamer's
    // threads.
    std::shared_ptr<std::atomic<bool>> letGo;

    bool isFile() const { return !nativePath.isEmpty(); }

    // On the player thread, while the pipeline starts.
    void open()
    {
        if (!isFile()) {
            size = bytes.size();
            return;
        }
        // Zero bytes tells the hook that this is the opening, not a read. The flag is tested
        // afterwards because the hook may have taken long enough for the source to be dropped.
        callReadHook(nativePath, 0);
        if (letGo->load())
            return;
        // No limit of its own: what is played is read a bounded stretch at a time.
        auto opened = std::make_unique<OutsideFile>(std::numeric_limits<qint64>::max() / 2);
        // When opening fails, size stays 0 and file stays null, so the first request for data ends
        // the stream.
        if (opened->openForReading(nativePath)) {
            size = opened->size();
            file = std::move(opened);
        }
    }

    // On a streaming thread: the next stretch, or nothing at the end (or once let go).
    GstBuffer* next(guint asked)
    {
        const qint64 at = offset.load();
        if (letGo->load() || at >= size)
            return nullptr;
        // appsrc may ask without naming a length; 64 KiB is used then. With 150000 bytes in memory
        // and the offset at 131072, such a request is cut to the 18928 that remain, the offset
        // becomes 150000 and the following request ends the stream.
        qint64 length = asked == 0 || asked == std::numeric_limits<guint>::max() ? 64 * 1024 : qint64(asked);
        length = std::min(length, size - at);
        QByteArray held;
        qsizetype start = 0;
        if (isFile()) {
            length = std::min(length, MediaPlayer::kReadBytes);
            callReadHook(nativePath, length);
            // Checked again after the hook, so that a source let go in the meantime is not read
            // once more.
            if (letGo->load() || !file || !file->seek(at))
                return nullptr;
            held = file->read(length);
            // An empty read, whether an error or an early end of the file, ends the stream like a
            // normal end.
            if (held.isEmpty())
                return nullptr;
            length = held.size();
        } else {
            // The array is shared, not copied, so the buffer wraps all of it and start marks where
            // this stretch begins. A file's stretch is an array of its own and starts at 0.
            held = bytes;
            start = qsizetype(at);
        }
        // The buffer keeps its bytes alive by a shared copy of the array: nothing is copied.
        auto* keeper = new QByteArray(std::move(held));
        // The buffer owns keeper and deletes it when its memory is released, on whichever thread
        // that happens. The memory is flagged read-only because the array may be shared with the
        // player's own copy.
        GstBuffer* buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, const_cast<char*>(keeper->constData()), gsize(keeper->size()), gsize(start),
            gsize(length), keeper, [](gpointer data) { delete static_cast<QByteArray*>(data); });
        GST_BUFFER_OFFSET(buffer) = guint64(at);
        offset.store(at + length);
        return buffer;
    }
};

void needData(GstAppSrc* appsrc, guint length, gpointer data)
{
    // Each request is answered with either one buffer or the end of the stream; with neither, the
    // pipeline would go on waiting. The push takes over the buffer's reference.
    Source& source = **static_cast<std::shared_ptr<Source>*>(data);
    if (GstBuffer* buffer = source.next(length))
        gst_app_src_push_buffer(appsrc, buffer);
    else
        gst_app_src_end_of_stream(appsrc);
}

gboolean seekData(GstAppSrc*, guint64 offset, gpointer data)
{
    Source& source = **static_cast<std::shared_ptr<Source>*>(data);
    // Only the offset moves here; the file itself is positioned by the next read.
    source.offset.store(qint64(offset));
    return TRUE;
}

void deleteSourceRef(gpointer data)
{
    delete static_cast<std::shared_ptr<Source>*>(data);
}

void setUpSource(GstElement*, GstElement* element, gpointer data)
{
    const std::shared_ptr<Source>& source = *static_cast<std::shared_ptr<Source>*>(data);
    if (!GST_IS_APP_SRC(element))
        return;
    source->open();
    // The size is set after open(), which finds it out. Random access in bytes lets demuxers jump,
    // for instance to an index at the end of the file.
    g_object_set(element, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "format", GST_FORMAT_BYTES, "size",
                 gint64(source->size), nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = needData;
    callbacks.seek_data = seekData;
    // The callbacks get a shared pointer of their own, which appsrc frees through deleteSourceRef,
    // so the Source outlives any callback still running.
    gst_app_src_set_callbacks(GST_APP_SRC(element), &callbacks, new std::shared_ptr<Source>(source), deleteSourceRef);
}

// True when the automatic output found nothing better than one that plays nowhere.
bool choseNoDevice(GstElement* automatic)
{
    bool none = false;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(automatic));
    // The automatic sink is a bin whose child is the output it picked, so this is meaningful only
    // once the sink has reached READY.
    GValue child = G_VALUE_INIT;
    if (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
        none = factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") == 0;
        g_value_unset(&child);
    }
    gst_iterator_free(children);
    return none;
}

// The desktop's sound output, or one that only keeps time where there is none (a machine without a
// sound device): a sound then plays silently at its pace. The desktop's is looked for once.
GstElement* makeAudioSink()
{
    // -1 means not yet tried, 0 no usable output, 1 usable. After the first result later players
    // skip the trial, so a sound device that appears afterwards is not noticed.
    static std::atomic<int> usable{-1};
    if (usable.load() != 0) {
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (sink && usable.load() == 1)
            return sink;
        if (sink) {
            const bool works = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE && !choseNoDevice(sink);
            // Back to NULL after the trial: a rejected sink must be in that state before it is
            // released, and a good one is handed over unstarted.
            gst_element_set_state(sink, GST_STATE_NULL);
            usable.store(works ? 1 : 0);
            if (works)
                return sink;
            gst_object_unref(sink);
        } else {
            usable.store(0);
        }
    }
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    // Without sync, fakesink swallows data as fast as it is decoded, and the sound would end
    // almost at once.
    if (fake)
        g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

}  // namespace

// What a player thread tells the window's thread.
struct MediaPlayer::Report {
    // An unset optional means the value was not measured this time, and apply leaves the player's
    // member alone.
    std::optional<qint64> position;
    quint64 seeksDone = 0;  // the position counts from the window's thread's latest seek on
    std::optional<qint64> duration;
    std::optional<bool> seekable;
    std::optional<bool> hasVideo;
    bool ended = false;
    bool ready = false;  // the source is loaded: what is asked of it now is done at once
    QString error;
};

// One source's player thread and what it shares with the window's thread. The thread holds it for as
// long as it runs; a thread let go touches nothing else and reports to nobody.
struct MediaPlayer::Session : std::enable_shared_from_this<MediaPlayer::Session> {
    enum class Command { play, pause, seek };
    struct Order {
        Command command;
        qint64 ms = 0;
        quint64 seek = 0;
    };

    // Guards orders, frame, displaySize and framePosted. The two flags are atomic, so GStreamer's
    // callbacks can set or test them without taking it.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Order> orders;
    std::atomic<bool> busSaidSomething{false};
    std::shared_ptr<std::atomic<bool>> letGo = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Source> source = std::make_shared<Source>();
    // The newest picture not yet taken by the window's thread.
    QImage frame;
    QSize displaySize;
    bool framePosted = false;
    // On the window's thread only.
    MediaPlayer* owner = nullptr;

    void order(Order order)
    {
        {
            std::lock_guard guard(lock);
            orders.push_back(order);
        }
        wake.notify_all();
    }

    // Queued on the application object, not on the player, which may be gone by delivery. The
    // queued call holds the session, keeps the order of posting and runs on the application's
    // thread.
    void post(Report report)
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || letGo->load())
            return;
        QMetaObject::invokeMethod(
            application,
            [self = shared_from_this(), report = std::move(report)] {
                // letGoOfSession clears owner on this same thread, so a report queued before the
                // source changed is dropped here.
                if (self->owner)
                    self->owner->apply(report);
            },
            Qt::QueuedConnection);
    }

    // On a streaming thread.
    void offerFrame(GstSample* sample)
    {
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
            return;
        GstVideoFrame mapped;
        if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ))
            return;
        const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
        const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
        QImage picture(width, height, QImage::Format_RGB32);
        const auto* bits = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
        // Rows are copied one by one because the frame's stride may be wider than the picture's.
        // The image is null when its memory could not be had; the frame is still unmapped before
        // leaving.
        if (!picture.isNull())
            for (int y = 0; y < height; ++y)
                std::memcpy(picture.scanLine(y), bits + qsizetype(y) * stride, size_t(width) * 4);
        gst_video_frame_unmap(&mapped);
        if (picture.isNull())
            return;
        // Shown as wide as its pixels' shape says.
        QSize display(width, height);
        // A 720 x 576 picture with pixels of shape 16/15 is shown 768 wide: 720 * 16 / 15. The
        // product is taken in 64 bits so that it does not overflow.
        if (GST_VIDEO_INFO_PAR_N(&info) > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
            display.setWidth(int(qint64(width) * GST_VIDEO_INFO_PAR_N(&info) / GST_VIDEO_INFO_PAR_D(&info)));
        bool post = false;
        {
            std::lock_guard guard(lock);
            frame = std::move(picture);
            displaySize = display;
            // At most one delivery is queued at a time. If three frames arrive before the window's
            // thread gets to it, the first posts the call, the others replace frame, and only the
            // third is shown.
            post = !framePosted;
            framePosted = true;
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!post || !application || letGo->load())
            return;
        QMetaObject::invokeMethod(
            application,
            [self = shared_from_this()] {
                QImage taken;
                QSize size;
                {
                    std::lock_guard guard(self->lock);
                    // The frame is taken and framePosted cleared under one lock, so a frame
                    // arriving just after posts a new delivery instead of being stranded.
                    taken = std::move(self->frame);
                    size = self->displaySize;
                    self->framePosted = false;
                }
                if (self->owner && !taken.isNull())
                    self->owner->showFrame(taken, size);
            },
            Qt::QueuedConnection);
    }

    static void run(std::shared_ptr<Session> self);
};

namespace {

// A missing sample is skipped and the flow stays OK, so a picture that cannot be shown does not
// stop the sound.
GstFlowReturn takeSample(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        (*static_cast<std::shared_ptr<MediaPlayer::Session>*>(data))->offerFrame(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// The preroll is the picture the pipeline holds when it pauses; passing it on shows a first frame
// before play, and the new one after a seek while paused.
GstFlowReturn takePreroll(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
        (*static_cast<std::shared_ptr<MediaPlayer::Session>*>(data))->offerFrame(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void deleteSessionRef(gpointer data)
{
    delete static_cast<std::shared_ptr<MediaPlayer::Session>*>(data);
}

// Runs on whichever thread posts the message, so it only raises the flag and wakes the player
// thread. PASS leaves the message on the bus for run to pop.
GstBusSyncReply wakeOnMessage(GstBus*, GstMessage*, gpointer data)
{
    auto& session = **static_cast<std::shared_ptr<MediaPlayer::Session>*>(data);
    session.busSaidSomething.store(true);
    session.wake.notify_all();
    return GST_BUS_PASS;
}

GstElement* makeVideoSink(const std::shared_ptr<MediaPlayer::Session>& session)
{
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink)
        return nullptr;
    // Pixels as a QImage keeps them in memory: blue, green, red and a padding byte.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // With drop set, a full queue loses its oldest picture instead of blocking the pipeline; sync
    // hands each picture over at its playing time.
    g_object_set(sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, "enable-last-sample", FALSE,
                 nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = takeSample;
    callbacks.new_preroll = takePreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<MediaPlayer::Session>(session),
                               deleteSessionRef);
    return sink;
}

QString errorText(GstMessage* message)
{
    // The parse hands over both the error and the debug text, and both are freed here; the result
    // is its own copy and is never empty unless the error's message is.
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("error");
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

}  // namespace

// Body of the player thread: build the pipeline, pause it so that it loads, loop over orders, bus
// messages and position until let go or the process ends, then tear down. State changes and seeks
// of the pipeline are made here alone, so orders take effect in the order they were given.
void MediaPlayer::Session::run(std::shared_ptr<Session> self)
{
    initGStreamer();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        Report report;
        report.error = QStringLiteral("GStreamer's playbin is missing");
        self->post(std::move(report));
        return;
    }
    // The source element is ours: it reads the bytes or the file as the pipeline asks.
    g_object_set(playbin, "uri", "appsrc://", nullptr);
    // The handler owns a shared pointer to the Source, deleted when the signal is disconnected or
    // playbin is destroyed.
    g_signal_connect_data(playbin, "source-setup", G_CALLBACK(setUpSource), new std::shared_ptr<Source>(self->source),
                          [](gpointer data, GClosure*) { deleteSourceRef(data); }, GConnectFlags(0));
    if (GstElement* video = makeVideoSink(self))
        g_object_set(playbin, "video-sink", video, nullptr);
    if (GstElement* audio = makeAudioSink())
        g_object_set(playbin, "audio-sink", audio, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, wakeOnMessage, new std::shared_ptr<Session>(self), deleteSessionRef);

    bool prerolled = false;
    // Only sets how often the loop wakes; the state the user sees is kept by the MediaPlayer.
    bool playing = false;
    bool failed = false;
    // A damaged file may leave the pipeline waiting for ever without an error: a demuxer's error can be
    // swallowed while the decoder is still being chosen.
    const auto startBudget = std::chrono::milliseconds(self->source->isFile() ? kFileStartBudgetMs : kStartBudgetMs);
    // Taken before the pipeline starts, so time spent opening a slow file counts against the
    // budget.
    const auto started = std::chrono::steady_clock::now();
    // -1 stands for nothing reported yet, so that a first position or length of 0 still differs
    // and is sent.
    qint64 lastPosition = -1;
    qint64 lastDuration = -1;
    quint64 seeksDone = 0;
    // Pausing loads the source without playing it; the bus says ASYNC_DONE once that is finished.
    gst_element_set_state(playbin, GST_STATE_PAUSED);

    // Sends length, seekability and presence of video together. A query the pipeline cannot answer
    // yet leaves its field unset. Times are nanoseconds in GStreamer and milliseconds here:
    // 2500000000 becomes 2500.
    auto tellFacts = [&](bool ready = false) {
        Report report;
        report.ready = ready;
        gint64 duration = 0;
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration >= 0) {
            report.duration = duration / GST_MSECOND;
            lastDuration = *report.duration;
        }
        GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
        if (gst_element_query(playbin, query)) {
            gboolean seekable = FALSE;
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
            report.seekable = seekable != FALSE;
        }
        gst_query_unref(query);
        gint videos = 0;
        g_object_get(playbin, "n-video", &videos, nullptr);
        report.hasVideo = videos > 0;
        report.seeksDone = seeksDone;
        self->post(std::move(report));
    };

    while (!self->letGo->load() && !liveThreads().processEnding.load()) {
        std::deque<Order> orders;
        {
            std::unique_lock guard(self->lock);
            // While playing, the 40 ms timeout gives about 25 position checks a second. The
            // timeout also bounds how late processEnding is seen, since nobody notifies for it.
            self->wake.wait_for(guard, std::chrono::milliseconds(playing ? 40 : 100), [&] {
                return !self->orders.empty() || self->letGo->load() || self->busSaidSomething.load()
                       || liveThreads().processEnding.load();
            });
            // The orders are carried out after the lock is released, so the window's thread does
            // not wait on GStreamer when it adds another.
            orders.swap(self->orders);
        }
        if (self->letGo->load())
            break;
        for (const Order& order : orders) {
            // After a failure the thread stays until it is let go, but orders are discarded.
            if (failed)
                break;
            switch (order.command) {
            case Command::play:
                playing = gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
                break;
            case Command::pause:
                playing = false;
                gst_element_set_state(playbin, GST_STATE_PAUSED);
                break;
            case Command::seek:
                // FLUSH throws away data already queued, so the jump is felt at once; ACCURATE
                // aims for the exact time rather than a nearby key frame.
                gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        std::max<qint64>(0, order.ms) * GST_MSECOND);
                // Reports from here on carry this seek's number, which tells apply they were
                // measured after it. Forgetting lastPosition makes the next one go out even if the
                // value is the same.
                seeksDone = order.seek;
                lastPosition = -1;
                break;
            }
        }
        // Cleared before the bus is drained: a message that arrives during the draining raises the
        // flag again and wakes the next wait.
        self->busSaidSomething.store(false);
        while (GstMessage* message = gst_bus_pop(bus)) {
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
                // One failure can put several errors on the bus; only the first is reported.
                if (!failed) {
                    failed = true;
                    playing = false;
                    Report report;
                    report.error = errorText(message);
                    self->post(std::move(report));
                }
                break;
            case GST_MESSAGE_EOS: {
                // Ready to be played again from its start.
                playing = false;
                gst_element_set_state(playbin, GST_STATE_PAUSED);
                gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
                Report report;
                report.ended = true;
                report.position = 0;
                report.seeksDone = seeksDone;
                // The report already says 0, so the position check below does not send it again.
                lastPosition = 0;
                self->post(std::move(report));
                break;
            }
            case GST_MESSAGE_ASYNC_DONE:
                // This message also follows later flushing seeks, so ready is passed only the
                // first time, while the facts are refreshed each time.
                tellFacts(!prerolled);
                prerolled = true;
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                // Before the preroll the length is not sent by itself; it comes with the first
                // facts.
                if (prerolled)
                    tellFacts();
                break;
            default:
                break;
            }
            gst_message_unref(message);
        }
        if (!prerolled && !failed && std::chrono::steady_clock::now() - started > startBudget) {
            failed = true;
            playing = false;
            Report report;
            report.error = QStringLiteral("It did not start in time");
            self->post(std::move(report));
        }
        if (prerolled && !failed) {
            gint64 now = 0;
            // Compared in whole milliseconds, so a paused pipeline, whose position stands still,
            // sends nothing.
            if (gst_element_query_position(playbin, GST_FORMAT_TIME, &now) && now >= 0 && now / GST_MSECOND != lastPosition) {
                lastPosition = now / GST_MSECOND;
                Report report;
                report.position = lastPosition;
                report.seeksDone = seeksDone;
                // An MP3 without an index learns its length as it goes.
                gint64 duration = 0;
                if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration >= 0
                    && duration / GST_MSECOND != lastDuration) {
                    lastDuration = duration / GST_MSECOND;
                    report.duration = lastDuration;
                }
                self->post(std::move(report));
            }
        }
    }
    callTeardownHook();
    // Going to NULL stops the streaming threads, so no read is using the source's file when it is
    // closed at the end. An element must also be in this state before its last reference goes.
    gst_element_set_state(playbin, GST_STATE_NULL);
    // Removing the handler frees the session reference it held.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    // Closed here: the session's last holder may be a report on the window's thread, and a close on a
    // volume that stops answering waits as a read does.
    self->source->file.reset();
}

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

// Does not wait for the player thread, which may be stuck in a read; it finishes on its own.
MediaPlayer::~MediaPlayer()
{
    letGoOfSession();
}

void MediaPlayer::setReadHook(ReadHook hook)
{
    std::lock_guard guard(hookLock());
    readHook() = std::move(hook);
}

void MediaPlayer::setTeardownHook(TeardownHook hook)
{
    std::lock_guard guard(hookLock());
    teardownHook() = std::move(hook);
}

void MediaPlayer::letGoOfSession()
{
    if (!session_)
        return;
    // Owner is cleared first, on the thread that delivers reports, so nothing already queued
    // reaches this player. The thread holds its own reference, so the reset does not destroy a
    // session still running.
    session_->owner = nullptr;
    session_->letGo->store(true);
    session_->wake.notify_all();
    session_.reset();
}

// Lets go of the old session first, then brings every member back to its empty value, signalling
// only those that differ. sourceChanged comes last, when the rest is already reset.
void MediaPlayer::takeSource(const QByteArray& bytes, const QString& nativePath, const QUrl& url, bool hasSource)
{
    letGoOfSession();
    // Clearing a player that had no source is not a change and stays silent.
    const bool changed = hasSource || hasSource_;
    bytes_ = bytes;
    nativePath_ = nativePath;
    url_ = url;
    hasSource_ = hasSource;
    error_.clear();
    ready_ = false;
    // The new source's thread counts its seeks from none: the count of the last one would make every
    // position it measures look older than a seek it never had.
    seeksAsked_ = 0;
    videoSize_ = QSize();
    setState(PlaybackState::Stopped);
    if (position_ != 0)
        emit positionChanged(position_ = 0);
    if (duration_ != 0)
        emit durationChanged(duration_ = 0);
    setSeekable(false);
    setHasVideo(false);
    if (changed)
        emit sourceChanged(url_);
}

void MediaPlayer::start(const QByteArray& bytes, const QString& nativePath, const QUrl& url)
{
    takeSource(bytes, nativePath, url, true);
    auto session = std::make_shared<Session>();
    // Set before the thread exists, so its first report finds the player.
    session->owner = this;
    session->source->bytes = bytes;
    session->source->nativePath = nativePath;
    // Replaces the pointer with the session's flag; next() and open() test it without knowing the
    // session.
    session->source->letGo = session->letGo;
    session_ = session;
    try {
        static std::once_flag waitAtTheEnd;
        // The exit handler is registered once, however many players and sources there are.
        std::call_once(waitAtTheEnd, [] {
            liveThreads();
            std::atexit(waitForPlayerThreadsAtTheEnd);
        });
        {
            std::lock_guard guard(liveThreads().lock);
            // Counted before the thread is created, so a process ending at that moment already
            // waits for it. If creation throws, the inner catch takes the count back.
            ++liveThreads().count;
        }
        try {
            std::thread([session] {
                Session::run(session);
                LiveThreads& threads = liveThreads();
                {
                    std::lock_guard guard(threads.lock);
                    --threads.count;
                }
                // The LiveThreads object is never destroyed, so this detached thread may still use
                // it while the process ends.
                threads.ended.notify_all();
            }).detach();
        } catch (...) {
            std::lock_guard guard(liveThreads().lock);
            --liveThreads().count;
            throw;
        }
    } catch (const std::system_error& error) {
        // Without a thread nothing would empty the queue; with no session, play, pause and
        // setPosition return at once.
        session_.reset();
        error_ = QString::fromLocal8Bit(error.what());
        emit errorOccurred(error_);
    }
}

void MediaPlayer::setSourceBytes(const QByteArray& bytes, const QUrl& url)
{
    // The empty path makes the Source read from memory, as isFile looks at the path alone.
    start(bytes, QString(), url);
}

void MediaPlayer::setSourceFile(const QString& nativePath, const QUrl& url)
{
    start(QByteArray(), nativePath, url);
}

void MediaPlayer::clearSource()
{
    takeSource(QByteArray(), QString(), QUrl(), false);
}

void MediaPlayer::play()
{
    // After an error play and pause do nothing until a new source is set, which clears error_.
    if (!session_ || !error_.isEmpty())
        return;
    session_->order({Session::Command::play});
    // The state changes at once, without waiting for the thread; if the pipeline fails later,
    // apply sets it to Stopped.
    setState(PlaybackState::Playing);
}

void MediaPlayer::pause()
{
    if (!session_ || !error_.isEmpty())
        return;
    session_->order({Session::Command::pause});
    setState(PlaybackState::Paused);
}

void MediaPlayer::setPosition(qint64 ms)
{
    // Seeks are ignored until the pipeline has reported that it can seek.
    if (!session_ || !seekable_)
        return;
    // With a length of 5000, 7200 becomes 5000 and -20 becomes 0. A length of 0 means it is not
    // known, and then there is no upper bound.
    ms = std::clamp<qint64>(ms, 0, duration_ > 0 ? duration_ : std::numeric_limits<qint64>::max());
    // The number lets apply tell old positions from new. After two quick seeks seeksAsked_ is 2,
    // and a report with seeksDone 1 does not pull the position back.
    session_->order({Session::Command::seek, ms, ++seeksAsked_});
    if (position_ != ms)
        emit positionChanged(position_ = ms);
}

// Signals only a real change, with the member already set, so a slot that reads the state sees the
// new one.
void MediaPlayer::setState(PlaybackState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit playbackStateChanged(state);
}

void MediaPlayer::setSeekable(bool seekable)
{
    if (seekable_ == seekable)
        return;
    seekable_ = seekable;
    emit seekableChanged(seekable);
}

void MediaPlayer::setHasVideo(bool hasVideo)
{
    if (hasVideo_ == hasVideo)
        return;
    hasVideo_ = hasVideo;
    emit hasVideoChanged(hasVideo);
}

// Runs on the window's thread for each report of the current session. An error ends it early;
// otherwise the length is applied before the position, so a listener knows the range first.
void MediaPlayer::apply(const Report& report)
{
    if (!report.error.isEmpty()) {
        error_ = report.error;
        setState(PlaybackState::Stopped);
        emit errorOccurred(error_);
        return;
    }
    if (report.duration && *report.duration != duration_)
        emit durationChanged(duration_ = *report.duration);
    if (report.seekable)
        setSeekable(*report.seekable);
    if (report.hasVideo)
        setHasVideo(*report.hasVideo);
    // A position measured before the latest seek was asked is old news.
    if (report.position && report.seeksDone >= seeksAsked_ && *report.position != position_)
        emit positionChanged(position_ = *report.position);
    if (report.ended) {
        // Stopped is set before endOfMedia, so a slot that calls play there is not overwritten
        // afterwards.
        setState(PlaybackState::Stopped);
        emit endOfMedia();
    }
    // Comes after the facts above, so a slot on ready can already seek. It fires once per source,
    // until takeSource clears ready_.
    if (report.ready && !ready_) {
        ready_ = true;
        emit ready();
    }
}

void MediaPlayer::showFrame(const QImage& frame, const QSize& displaySize)
{
    // Stored before the signal, so a slot that asks for the size gets the one belonging to this
    // frame.
    videoSize_ = displaySize;
    emit videoFrameChanged(frame);
}

}  // namespace pl
