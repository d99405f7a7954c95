// The drawer of a result window, reached through the toolbar, the menus, the keys and the selection:
// the information it shows, its previews of every kind (damaged files included), rename, folder size and
// the Quick Look window.
#include "actions/QVSVFoundItemMoves.h"
#include "core/prefs/QVSVPreferences.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/claimnotes.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "platform/handles.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/fileaccess.h"
#include "results/QVSVPathChecks.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/ui/finder.h"
#include "platform/ui/mediaplayer.h"
#include "results/ClassicSound.h"
#include "results/QVSVDrawerFolderSize.h"
#include "results/QVSVDrawerLogic.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVPreviewLoader.h"
#include "results/QVSVPreviewReaders.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathControl.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVPreviewViews.h"
#include "results/ui/QVSVQuickLookWindow.h"
#include "results/ui/QVSVResultDrawer.h"
#include "core/ui/views/QVTitleTextField.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "results/ui/QVSVVideoFrameView.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/window_thread_looks.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"
#include "tests/engine_readers/xiph_bytes.h"
#include "tests/results/results_support.h"
#include "tests/results_ui/id3_songs.h"
#include "ui_ResultPanel.h"

#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#include <QApplication>
#include <QMimeDatabase>
#include <QtEndian>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QSignalSpy>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <vector>

#include <sys/xattr.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace results_testing;
using Shown = QVSVPreviewController::Shown;

namespace {

// Big-endian pieces of classic Mac data.
QByteArray be16(quint16 value)
{
    // The parameter's type sets how many bytes qToBigEndian stores, so the buffer's two bytes have
    // to match quint16. The result does not depend on the host's byte order: be16(0x8051) gives
    // the bytes 80 51.
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The four-byte counterpart of be16, used for the lengths, offsets and fixed-point rates of the
// resource builders below. Values are added to a resource by concatenation, so a field written
// with the wrong one of the two shifts what follows it and breaks the offsets computed from the
// size so far.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Chooses the header sndResource writes. The last two values share one 64-byte layout of 16-bit
// stereo and differ in the encode byte alone, 0xFF for the extended and 0xFE for the compressed
// header; standard8 has a 22-byte header of its own.
enum class SoundHeader { standard8, extended16Stereo, compressed };

// A 'snd ' resource: one sampled-sound modifier (format 1) or none (format 2), one buffer command
// pointing at the sound header, the samples after it.
QByteArray sndResource(int format, SoundHeader kind, const QByteArray& samples)
{
    // Builds the resource front to back: format, modifier list, command list, sound header,
    // samples. The header's place follows from the size so far, so nothing may be put in between
    // without correcting headerOffset.
    QByteArray snd = be16(quint16(format));
    // Format 1 lists one modifier and takes 10 bytes with the format number: 2 + 2 + 2 + 4. The
    // other branch writes a zero word after the format and takes 4 bytes.
    if (format == 1)
        snd += be16(1) + be16(5) + be32(0x80);
    else
        snd += be16(0);
    // Taken before the commands are appended, so it adds their size: 2 bytes for the command count
    // and 8 for the one command. Format 1 gives 10 + 2 + 8 = 20, format 2 gives 4 + 2 + 8 = 14,
    // and in both cases that is where the header written next begins.
    const quint32 headerOffset = quint32(snd.size() + 2 + 8);
    snd += be16(1) + be16(0x8051) + be16(0) + be32(headerOffset);
    // The rate is a 16.16 fixed-point number, so the whole hertz go into the upper half: 22050 <<
    // 16 is 0x56220000. The unsigned literal keeps the shift out of signed overflow.
    const quint32 rate = 22050u << 16;
    if (kind == SoundHeader::standard8) {
        // In the short header the second field counts samples, which are bytes here. The header
        // takes 22 bytes, and the samples follow at once because the return line appends them
        // directly behind it.
        snd += be32(0) + be32(quint32(samples.size())) + be32(rate) + be32(0) + be32(0) + QByteArray(1, '\0') +
               QByteArray(1, char(60));
    } else {
        // A frame is one sample of both channels, 2 × 2 bytes, so the 8 bytes the stereo cases
        // pass make 2 frames. Bytes left over from a division by four would stay in the resource
        // without being counted.
        const quint32 frames = quint32(samples.size() / 4);
        snd += be32(0) + be32(2) + be32(rate) + be32(0) + be32(0) +
               QByteArray(1, char(kind == SoundHeader::compressed ? 0xFE : 0xFF)) + QByteArray(1, char(60));
        // These 42 bytes bring the header to 64, the same length compressedSndResource writes.
        // Read as a compressed header, the fields that name the format, the compression number and
        // the sample size all come out zero, so SoundHeader::compressed describes a sound that
        // names no known compression.
        snd += be32(frames) + QByteArray(10, '\0') + be32(0) + be32(0) + be32(0) + be16(16) + QByteArray(14, '\0');
    }
    return snd + samples;
}

// A resource fork holding one resource of the given type.
QByteArray resourceFork(const char (&type)[5], const QByteArray& resource)
{
    // A resource in the data section is preceded by its own 4-byte length. Taking the type as a
    // reference to an array of five chars lets the compiler refuse a literal that is not exactly
    // four characters long, such as "snd" without its blank.
    const QByteArray data = be32(quint32(resource.size())) + resource;
    const quint32 dataOffset = 256;
    const quint32 mapOffset = dataOffset + quint32(data.size());
    // The map's fixed part is 28 bytes: 16 reserved for a copy of the header, then 4 + 2 + 2 and
    // the two offsets. The type list therefore starts at 28, and the name list at 50, which is the
    // map's end, because the one resource has no name.
    QByteArray map = QByteArray(16, '\0') + be32(0) + be16(0) + be16(0) + be16(28) + be16(50);
    // The count of types is stored less one, so zero means one type, and the zero after the type's
    // four characters means one resource of it. The 10 is the distance from the type list's start
    // to the reference list: 2 + 4 + 2 + 2 bytes.
    map += be16(0) + QByteArray(type, 4) + be16(0) + be16(10);
    // The single reference takes 12 bytes: resource number 128, 0xFFFF for no name, and a zero
    // offset because the resource is the first in the data section. With the 28 and 10 bytes
    // before it the map is 50 bytes long, the value given as the name list's offset.
    map += be16(128) + be16(0xFFFF) + be32(0) + be32(0);
    QByteArray fork = be32(dataOffset) + be32(mapOffset) + be32(quint32(data.size())) + be32(quint32(map.size()));
    // The header is 16 bytes long and the data section was declared to start at 256, so 240 zero
    // bytes fill the gap. Both offsets in the header count from the fork's first byte, and a
    // change of dataOffset is picked up here and in mapOffset.
    fork += QByteArray(int(dataOffset) - fork.size(), '\0');
    return fork + data + map;
}

// The format fields of a WAV stream: channels, sample rate, bits per sample, and its samples.
struct WavFields {
    // The zeros are placeholders until readWav fills them. Whether there is a sound at all is told
    // by the optional that readWav returns, not by these values.
    int channels = 0;
    quint32 rate = 0;
    int bits = 0;
    QByteArray samples;
};

// Reads the one WAV layout these tests expect: a 44-byte header with the format chunk directly
// after WAVE and the data chunk directly after that. Other bytes, the empty result of a refused
// conversion among them, give nullopt, which is how the classic sound tests tell "no sound" from a
// sound with no samples.
std::optional<WavFields> readWav(const QByteArray& wav)
{
    // The length is tested first because the fields below are read through raw pointers at offsets
    // up to 43. The format chunk has to have its 16-byte form, or "data" would not stand at offset
    // 36.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data")
        return std::nullopt;
    WavFields fields;
    fields.channels = qFromLittleEndian<quint16>(wav.constData() + 22);
    fields.rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    fields.bits = qFromLittleEndian<quint16>(wav.constData() + 34);
    // The data chunk's own length decides how much is taken, so bytes after the chunk are left
    // out. When the length claims more than there is, mid() stops at the end of the bytes, and
    // comparing the sample count with the expected one then shows the shortage.
    fields.samples = wav.mid(44, qFromLittleEndian<quint32>(wav.constData() + 40));
    return fields;
}

// A 'snd ' resource whose buffer command points at a compressed sound header (encode 0xFE).
struct CompressedHeader {
    // A pointer to a literal keeps the struct an aggregate, so a case can be written as {"ima4",
    // -1, 1, 10, 16} and copied cheaply before one field is changed.
    const char* format;  // four characters, or "" for none
    qint16 compressionId;
    quint32 channels;
    // For the packed formats this counts packets rather than samples: the 640 samples of an ima4
    // tone are 10 here, and each MACE packet stands for six samples a channel. For plain samples
    // under a compressed header it is the number of sample frames.
    quint32 frames;
    quint16 sampleSize;
    // The default lets the five-value initialisers leave the rate out and get 22050 Hz in 16.16
    // form. It is the last field for that reason; the case with a rate of zero sets it by name.
    quint32 rateFixed = 22050u << 16;
};

QByteArray compressedSndResource(const CompressedHeader& h, const QByteArray& data)
{
    // The same format 1 prologue as in sndResource, so the sound header again begins at byte 20.
    // The damaged-sound cases rely on that when they cut the resource at 20 + 50.
    QByteArray snd = be16(1) + be16(1) + be16(5) + be32(0x80);
    const quint32 headerOffset = quint32(snd.size() + 2 + 8);
    snd += be16(1) + be16(0x8051) + be16(0) + be32(headerOffset);
    // A name that is not exactly four characters long becomes four zero bytes, so the reader has
    // to go by the compression number instead. The empty name in the MACE cases uses this.
    const QByteArray format = qstrlen(h.format) == 4 ? QByteArray(h.format, 4) : QByteArray(4, '\0');
    snd += be32(0) + be32(h.channels) + be32(h.rateFixed) + be32(0) + be32(0) + QByteArray(1, char(0xFE)) +
           QByteArray(1, char(60));
    // With the 22 bytes before it this makes a 64-byte header. The compression number is passed
    // through quint16 so that -1 is stored as FF FF, its two's complement form.
    snd += be32(h.frames) + QByteArray(10, '\0') + be32(0) + format + be32(0) + be32(0) + be32(0) +
           be16(quint16(h.compressionId)) + be16(0) + be16(0) + be16(h.sampleSize);
    return snd + data;
}

// Per channel, a tone of its own pitch, rising from silence as ADPCM encoders expect at the start.
std::vector<std::vector<qint16>> tones(int channels, int samples)
{
    // The sine's argument is 0.05 × (c + 1) × i, so channel 0 repeats about every 126 samples and
    // channel 1 about every 63. The different pitches make swapped or mixed channels show up as a
    // large difference, and the peak of 8000 stays well inside 16 bits.
    std::vector<std::vector<qint16>> out(size_t(channels), std::vector<qint16>(size_t(samples), 0));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            out[size_t(c)][size_t(i)] = qint16(8000 * std::sin(0.05 * (c + 1) * i));
    return out;
}

// IMA 4:1 packets of the tones, as libavcodec's QuickTime encoder lays them out.
QByteArray ima4Packets(const std::vector<std::vector<qint16>>& channels)
{
    // Returns no bytes when this FFmpeg build lacks the encoder or when the encoder cannot be
    // opened. The callers assert the packet length first, so such a build fails there with a plain
    // size mismatch and not later inside the sound reader.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_QT);
    if (!codec)
        return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Layout, rate and sample format have to be set before avcodec_open2, which checks them and
    // then fills in frame_size. The planar format S16P gives each channel a buffer of its own, as
    // the input vectors have.
    av_channel_layout_default(&context->ch_layout, int(channels.size()));
    context->sample_rate = 22050;
    context->sample_fmt = AV_SAMPLE_FMT_S16P;
    QByteArray out;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        const size_t length = channels.front().size();
        // frame_size is what the encoder packs at once, 64 samples a channel for this codec. A
        // 640-sample tone therefore takes ten rounds, and each round yields one 34-byte packet a
        // channel.
        for (size_t start = 0; start < length; start += size_t(context->frame_size)) {
            // av_frame_get_buffer sizes its allocation from the sample count, the format and the
            // layout, so the three are set again in each round; the av_frame_unref below clears
            // them together with the buffer.
            frame->nb_samples = context->frame_size;
            frame->format = context->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            av_frame_get_buffer(frame, 0);
            // Past the end of the tone the frame is filled with silence, since the buffer is not
            // cleared when it is allocated. A tone of 70 samples would go out as two frames, the
            // second with 6 samples and 58 zeros.
            for (size_t c = 0; c < channels.size(); ++c)
                for (int i = 0; i < frame->nb_samples; ++i)
                    reinterpret_cast<qint16*>(frame->extended_data[c])[i] =
                        start + size_t(i) < length ? channels[c][start + size_t(i)] : 0;
            avcodec_send_frame(context, frame);
            av_frame_unref(frame);
            // The packets of a frame are collected before the next frame is sent, which keeps them
            // in playing order and keeps the encoder from refusing input because its output is
            // still waiting.
            while (avcodec_receive_packet(context, packet) == 0) {
                out.append(reinterpret_cast<const char*>(packet->data), packet->size);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    avcodec_free_context(&context);
    return out;
}

// One channel of a WAV stream's 16-bit samples.
std::vector<qint16> channelOf(const WavFields& wav, int channel)
{
    // WAV samples of several channels are interleaved, so one channel is found by starting at its
    // own sample and stepping a whole frame. Channel 1 of a stereo sound is read at bytes 2, 6, 10
    // and so on; the bound at + 1 stops before half a sample at the end.
    std::vector<qint16> out;
    for (qsizetype at = qsizetype(channel) * 2; at + 1 < wav.samples.size(); at += qsizetype(wav.channels) * 2)
        out.push_back(qFromLittleEndian<qint16>(wav.samples.constData() + at));
    return out;
}

// The root-mean-square difference of two signals of the same length.
double rmsDifference(const std::vector<qint16>& a, const std::vector<qint16>& b)
{
    // Expects b to be at least as long as a, because the loop runs over a's length and indexes
    // both. The samples are widened to double before the subtraction, so two samples of opposite
    // sign cannot overflow. Two empty signals differ by 0 instead of dividing by zero.
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return a.empty() ? 0 : std::sqrt(sum / double(a.size()));
}

// Draws a blue picture with a yellow upper left quarter, so that it is not one flat colour, and
// encodes it in memory. The size asked for is what the drawer must later report, for example "(40
// x 30)".
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::yellow);
    // The painter has to be finished before the image is saved, as QPainter may still hold drawing
    // for it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Produces a real one-page document in memory. Its head and its length are also used to make a
// damaged one: the tests cut it to a third, which removes the tail where a PDF keeps its
// cross-reference table.
QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.drawText(QPointF(200, 400), QStringLiteral("First page"));
    // Ending the painter makes QPdfWriter write the page and the document's closing tables into
    // the buffer. Without it the bytes copied out on return would be an unfinished document.
    painter.end();
    return bytes;
}

// A silent sound in a RIFF/WAVE file: a quarter of a second of 8000 8-bit samples a second, or
// `sampleBytes` of samples in the format given.
QByteArray wavBytes(qsizetype sampleBytes = 0, quint32 rate = 8000, quint16 channels = 1, quint16 bits = 8)
{
    // Eight-bit WAV samples are unsigned with their middle at 0x80, wider ones are signed with
    // their middle at 0, so silence needs a different fill byte. The default length of rate / 4
    // bytes is a quarter of a second only for one byte a frame: 8000 / 4 = 2000 bytes.
    const QByteArray samples(sampleBytes > 0 ? sampleBytes : rate / 4, bits == 8 ? char(0x80) : char(0));
    QByteArray bytes;
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    bytes.append("RIFF");
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's head make the 36 added to the samples.
    u32(36 + quint32(samples.size()));
    bytes.append("WAVEfmt ");
    // Bytes in one frame across the channels. The sound of 8 channels at 32 bits has 32-byte
    // frames, and at 192000 frames a second that comes to 6144000 bytes a second, which is why a
    // large file of it plays through quickly.
    const quint16 frame = quint16(channels * bits / 8);
    u32(16); u16(1); u16(channels); u32(rate); u32(rate * frame); u16(frame); u16(bits);
    bytes.append("data");
    u32(quint32(samples.size()));
    bytes.append(samples);
    return bytes;
}

// A movie in an AVI file of uncompressed 24-bit frames, at 25 frames a second, grey and getting lighter.
QByteArray aviBytes(int width, int height, int frames)
{
    // Nested chunks carry their size in front of their content, so a zero is written first, its
    // place remembered, and the true size filled in by sizeAt once the content is complete.
    QByteArray bytes;
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    // A chunk's size excludes the four bytes that hold it, hence the extra - 4. It measures to the
    // current end of the bytes, so it has to be called after the chunk's last byte and before
    // anything that follows the chunk.
    auto sizeAt = [&](qsizetype at) { qToLittleEndian(quint32(bytes.size() - at - 4), bytes.data() + at); };
    // Rows of uncompressed AVI frames are padded to multiples of four bytes. This leaves padding
    // out, so the width has to be divisible by four; the widths used here, 160 and 320, give rows
    // of 480 and 960 bytes.
    const quint32 frameBytes = quint32(width * height * 3);
    bytes.append("RIFF");
    const qsizetype riff = bytes.size();
    u32(0);
    bytes.append("AVI LIST");
    const qsizetype hdrl = bytes.size();
    u32(0);
    bytes.append("hdrlavih");
    u32(56);
    // The first number is the time of one frame in microseconds: 40000 makes 25 frames a second.
    // It has to agree with the stream header below, where the rate 25 over the scale 1 says the
    // same.
    u32(40000); u32(frameBytes * 25); u32(0); u32(0); u32(quint32(frames)); u32(0); u32(1); u32(frameBytes);
    u32(quint32(width)); u32(quint32(height)); u32(0); u32(0); u32(0); u32(0);
    bytes.append("LIST");
    const qsizetype strl = bytes.size();
    u32(0);
    bytes.append("strlstrh");
    u32(56);
    bytes.append("vidsDIB ");
    u32(0); u16(0); u16(0); u32(0); u32(1); u32(25); u32(0); u32(quint32(frames)); u32(frameBytes); u32(0xffffffff); u32(0);
    u16(0); u16(0); u16(quint16(width)); u16(quint16(height));
    bytes.append("strf");
    u32(40);
    u32(40); u32(quint32(width)); u32(quint32(height)); u16(1); u16(24); u32(0); u32(frameBytes); u32(0); u32(0); u32(0); u32(0);
    // The header list and the stream list inside it end at the same byte, so both sizes are taken
    // here, before the next LIST is appended.
    sizeAt(strl);
    sizeAt(hdrl);
    bytes.append("LIST");
    const qsizetype movi = bytes.size();
    u32(0);
    bytes.append("movi");
    for (int frame = 0; frame < frames; ++frame) {
        bytes.append("00db");
        u32(frameBytes);
        // One value for all three colour bytes makes the frame grey. Brightness starts at 64 and
        // rises by one a frame up to 191, then starts over, so even the first frame is clearly
        // lighter than a black margin.
        bytes.append(QByteArray(frameBytes, char(64 + frame % 128)));
    }
    sizeAt(movi);
    sizeAt(riff);
    return bytes;
}

// A PNG whose header claims 100000 × 100000 pixels.
QByteArray hugePngHeader()
{
    // Starts from a real small picture so that the signature and the chunk structure still look
    // like a PNG. The width and height follow the 8-byte signature and the 4-byte length and
    // 4-byte name of the first chunk, at bytes 16 and 20. Decoded at four bytes a pixel, the
    // claimed size would need 40 GB.
    QByteArray bytes = pngBytes(4, 4);
    qToBigEndian<quint32>(100000, bytes.data() + 16);
    qToBigEndian<quint32>(100000, bytes.data() + 20);
    return bytes;
}

// A song of silent MPEG frames (26 ms each) with a title and a cover picture, written with TagLib.
QByteArray songWithCover(const QString& scratchPath, int frameCount = 20)
{
    // The callback fills the tag that id3Song writes into the file at scratchPath; the song's
    // bytes come back as the result. At 26 ms a frame the default 20 frames last about half a
    // second and 400 frames about 10.4 seconds.
    return testing_support::id3Song(scratchPath, frameCount, [](TagLib::ID3v2::Tag& tag) {
        tag.setTitle("Harbour Song");
        tag.setArtist("The Testers");
        // Created with new and not deleted here, because addFrame hands the frame to the tag,
        // which frees it with its other frames.
        auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
        cover->setMimeType("image/png");
        cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        const QByteArray png = pngBytes(16, 16);
        cover->setPicture(TagLib::ByteVector(png.constData(), unsigned(png.size())));
        tag.addFrame(cover);
    });
}

// A sound or a movie whose content a worker read, or one made of a classic sound: the player gets bytes in
// memory, never a file of the user's to open.
bool playsFromMemory(const pl::MediaPlayer& player)
{
    // Both halves matter: the player has to say that it plays from memory and has to hold bytes.
    // The tests of files too large to be read whole use the opposite answer to tell that the file
    // is fed to the player instead.
    return player.playsFromMemory() && !player.sourceBytes().isEmpty();
}

bool isPlaying(const pl::MediaPlayer& player)
{
    // Paused and stopped both count as not playing, so the tests that wait for a pause and those
    // that wait for the end can use the same question.
    return player.playbackState() == pl::MediaPlayer::PlaybackState::Playing;
}

// A web page of `depth` tables, each inside a cell of the one before, with a word at the bottom.
QByteArray nestedTablesPage(int depth)
{
    // The word lies inside the innermost cell and the closing tags match the opening ones, so
    // finding "deep" in the preview shows that the whole nesting was read. A depth of 0 gives a
    // page with the word alone.
    QByteArray page("<html><body>");
    for (int i = 0; i < depth; ++i)
        page += "<table><tr><td>";
    page += "deep";
    for (int i = 0; i < depth; ++i)
        page += "</td></tr></table>";
    return page + "</body></html>";
}

// A one-page PDF whose content stream is small on disk and inflates to `inflatedBytes` of drawing
// operators.
QByteArray deflateBombPdf(qint64 inflatedBytes)
{
    // The line's 28 bytes are repeated until the chunk reaches a megabyte, which makes 37450 lines
    // or 1048600 bytes. Repetition is what lets deflate shrink the stream to a small part of its
    // size while the renderer still has to carry out the drawing.
    const QByteArray line("0 0 m 600 800 l 300 0 l h S\n");
    QByteArray chunk;
    while (chunk.size() < 1 << 20)
        chunk += line;
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    QByteArray packed;
    char out[1 << 16];
    // The same chunk is fed again and again, so the real size is rounded up to whole chunks: 300
    // MiB takes 300 of them. The size has to be above zero, since it is the last round that
    // finishes the stream.
    for (qint64 fed = 0; fed < inflatedBytes; fed += chunk.size()) {
        zs.next_in = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_in = uInt(chunk.size());
        // Z_FINISH goes with the last chunk and makes deflate write the stream's end. The earlier
        // chunks leave the compressor free to hold output back for better packing.
        const int flush = fed + chunk.size() >= inflatedBytes ? Z_FINISH : Z_NO_FLUSH;
        // Repeats while the output buffer came back full, because more output may then be waiting.
        // Room left in the buffer means the chunk has been used up, and the next round may point
        // next_in at it again.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            packed.append(out, int(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // Numbers the objects in the order of the calls, beginning with 1, and notes where each one
    // starts. The references such as "2 0 R" are written by hand, so the four calls below have to
    // keep their order.
    auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>");
    object("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
    const qsizetype xref = pdf.size();
    // Entries of the cross-reference table are 20 bytes long by the PDF format, which is why the
    // offsets are padded to ten digits and a blank stands before the line end. The five entries
    // are the free entry 0 and the four objects.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        pdf += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

// How long a call queued on the window's thread waits before it runs.
qint64 queuedCallDelayMs()
{
    // Measures whether the event loop is free: a call with no delay runs as soon as the loop gets
    // to it, so the time it waited is the time other work held the thread. The long limit also
    // keeps the locals alive for the call, which captures them by reference.
    QElapsedTimer timer;
    timer.start();
    qint64 delay = -1;
    QTimer::singleShot(0, [&] { delay = timer.elapsed(); });
    waitUntil([&] { return delay >= 0; }, 60000);
    return delay;
}

// The messages of no category of their own (Poppler's among them) written while it lives.
class CapturedMessages {
public:
    // Swaps in its own handler and keeps the old one for the destructor, so objects of this class
    // have to end in the reverse order of their making. While one lives, messages go to capture
    // and are not passed on to the earlier handler.
    CapturedMessages() { previous_ = qInstallMessageHandler(&CapturedMessages::capture); }
    ~CapturedMessages() { qInstallMessageHandler(previous_); }
    // Static because Qt's message handler is a plain function and has no object to write to. The
    // list outlives the object and is not emptied by a new one, so a test clears it at the point
    // from which the messages matter.
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // A message logged without a category carries "default", and a missing category is treated
        // the same way. Messages of named categories are dropped, which keeps Qt's own modules
        // from disturbing a test that expects silence.
        if (!context.category || qstrcmp(context.category, "default") == 0)
            lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

// Gives a test preferences of its own under a separate application name and makes them the global
// ones for as long as the object lives.
class WithPreferences {
public:
    WithPreferences()
    {
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.result-drawer-test")}, nullptr);
        SetGlobalPrefs(prefs.get());
    }
    // The global pointer is cleared in the destructor's body, before the member that owns the
    // preferences is destroyed, so it does not point at freed preferences in between.
    ~WithPreferences() { SetGlobalPrefs(nullptr); }
    std::unique_ptr<QVSVPreferences> prefs;
};

// Common ground of the drawer tests: a known set of preferences, alerts that are answered and
// recorded instead of shown, and helpers that write files, search them, open the result window and
// select rows in it. A test usually calls showFiles, then select with paths such as "a/pic.png",
// then looks at the drawer.
class ResultDrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plain pointer is taken before the presenter is moved into the error delegate. The
        // tests read the alert titles through it, while the delegate owns the object until
        // TearDown replaces it.
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        // The two Quick Look flags belong to the process and not to a window, so what an earlier
        // case left in them would otherwise decide whether this case's selection opens the shared
        // window.
        SetQuickLookIsActive(false);
        SetQuickLookIsAsleep(false);
        // Each case starts from the defaults: an open drawer, open sections, previews on.
        result_prefs::setValue(drawer_logic::kResultDrawerSettingsKey,
                               QVariantMap{{drawer_logic::kDrawerSizeKey, QStringLiteral("260, 0")}, {drawer_logic::kIsOpenKey, true}});
        for (const QString& key : {drawer_logic::kAttributesOpenedKey, drawer_logic::kExifOpenedKey,
                                   drawer_logic::kOptionsOpenedKey, drawer_logic::kShowPreviewKey})
            result_prefs::setValue(key, true);
        // The value counts megabytes of a million bytes, so files of 5000000 bytes and up wait for
        // the user's word unless they are media. Tests that need another limit set it themselves.
        result_prefs::setValue(drawer_logic::kMaxSizeToPreviewKey, 5);
    }
    void TearDown() override
    {
        // The Quick Look window is shared by the whole process and outlives the result window of
        // the case, so it is hidden here. Dropping the presenter then destroys the object that
        // presenter points to.
        QVSVQuickLookWindow::shared().hidePanel();
        SetQuickLookIsActive(false);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }

    // Every file twice, so that a duplicates search lists it.
    // beforeSearch gets the tree's folder once the files are written.
    std::unique_ptr<QVSVResultPanel> showFiles(const std::map<QString, QByteArray>& files,
                                               const std::function<void(const QString&)>& beforeSearch = {},
                                               const QVariantMap& criteria = duplicateCriteria())
    {
        // Each name is written below a/ and b/ with the same bytes, so {"one.txt"} becomes
        // a/one.txt and b/one.txt, a group of two duplicates. The tests address the copies by
        // these relative paths.
        std::map<QString, QByteArray> tree;
        for (const auto& [name, bytes] : files) {
            tree.emplace(QStringLiteral("a/") + name, bytes);
            tree.emplace(QStringLiteral("b/") + name, bytes);
        }
        // With treeBase set, the tree is made there instead, which is how the rename tests get
        // their files onto a special volume. In both cases root ends up naming the tree's folder,
        // and the next call replaces it.
        if (treeBase.isEmpty()) {
            root = makeTree(tree);
        } else {
            root = treeBase;
            for (const auto& [relative, bytes] : tree)
                testing_support::writeFile(root + QLatin1Char('/') + relative, bytes);
        }
        // Runs after the files exist and before the search sees them. The tests use it to add
        // attributes, to swap files for pipes, to stretch them, or to start watching the folder.
        if (beforeSearch)
            beforeSearch(root);
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, {testing_support::folderLocation(root)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        // The panel takes over the engine that made the result, so the result stays usable after
        // the local search objects of this function have gone.
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1200, 760);
        panel->panel()->show();
        QApplication::setActiveWindow(panel->panel());
        // An ended job is not enough: the list also has to have rows, since the tests go on to
        // look rows up at once. A search that finds nothing fails here and not in a later
        // selection.
        EXPECT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() > 0; }));
        panel->setShowWindowTerminated(true);
        // The drawer slides out with a new window; the tests start once it is out.
        EXPECT_TRUE(waitUntil([&] { return panel->drawer()->drawerState() != QVSVResultDrawer::DrawerState::Opening; }));
        return panel;
    }

    // Compares whole native paths below the current root and gives -1 when no row matches, so it
    // also serves to wait until a renamed file's row carries its new path. After a second
    // showFiles the root is the newer tree's, and rows of the earlier panel are no longer found.
    int rowOf(QVSVResultPanel& panel, const QString& relative)
    {
        QVSVFoundItemsModel* model = panel.resultList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == root + QLatin1Char('/') + relative)
                return row;
        return -1;
    }

    // Selects the rows of the files and returns at once: their previews are read on a worker.
    void startSelecting(QVSVResultPanel& panel, const QStringList& relatives)
    {
        // Clears the selection and then adds the rows one by one, so the drawer and Quick Look see
        // an empty selection and then growing ones. The rows are selected through the model and
        // not by clicks, which leaves the focus where it is.
        QVSVFoundListView* list = panel.outlets().list;
        list->clearSelection();
        for (const QString& relative : relatives) {
            const int row = rowOf(panel, relative);
            // A failed ASSERT leaves just this helper; the calling test goes on. The path in the
            // message tells which file was not listed.
            ASSERT_GE(row, 0) << relative.toStdString();
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Selects the rows of the files and waits until the drawer and Quick Look show their previews.
    void select(QVSVResultPanel& panel, const QStringList& relatives)
    {
        // Waits for both previews after starting the selection, so a test can look at the drawer
        // directly. Tests that have to act while a preview is still being read call startSelecting
        // instead.
        startSelecting(panel, relatives);
        EXPECT_TRUE(waitForPreviews(panel));
    }

    // The drawer and the shared Quick Look window load their previews separately, so both have to
    // be at rest. The answer is false after ten seconds, and what was shown is left to the caller
    // to check.
    static bool waitForPreviews(QVSVResultPanel& panel)
    {
        return waitUntil([&] {
            return !panel.drawer()->previewCntrl->isLoading() && !QVSVQuickLookWindow::shared().previewCntrl()->isLoading();
        }, 10000);
    }

    // Gives null when the toolbar's item of that tag is not a tool button, so a test that goes on
    // to use the result relies on the tag being one of the buttons.
    static QToolButton* toolbarButton(QVSVResultPanel& panel, int tag)
    {
        return qobject_cast<QToolButton*>(panel.toolbar()->itemView(tag));
    }

    // Reads the stored setting afresh on each call. The tests compare it with the drawer's own
    // state to see that a change was written at once and not first when the window closes.
    QVariantMap drawerSettings() const
    {
        return result_prefs::value(drawer_logic::kResultDrawerSettingsKey, QVariant()).toMap();
    }

    // Not owned: it points into the error delegate's presenter and is valid between SetUp and
    // TearDown. Its titles pile up over a case, so tests that count alerts clear them first.
    AnsweringAlerts* presenter = nullptr;
    // A member, so it is built before SetUp runs and stores the defaults, and destroyed after
    // TearDown.
    WithPreferences preferences;
    // The tree of the latest showFiles. The helpers join relative names to it, and the one test
    // that builds its result by hand sets it by hand too.
    QString root;
    QString treeBase;  // where showFiles makes its tree, a scratch folder when empty
};

}  // namespace

TEST_F(ResultDrawerTest, InfoButtonMenuAndKeyOpenAndCloseTheDrawerAndKeepTheState)
{
    auto panel = showFiles({{"one.txt", QByteArray("hello\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(drawer->isOpen()) << "opened with the window by default";
    QToolButton* info = toolbarButton(*panel, QVSVResultToolbar::kInfoTag);
    ASSERT_TRUE(info->isEnabled());
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_FALSE(drawerSettings().value(drawer_logic::kIsOpenKey).toBool());

    QTest::keyClick(panel->panel(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(drawerSettings().value(drawer_logic::kIsOpenKey).toBool());

    // The Result menu's Show Info item (tag 11), aimed by the key window.
    QMenu resultMenu;
    QAction* item = resultMenu.addAction(QStringLiteral("Show Info"));
    // The menu looks its items up by tag. The item starts disabled so that the check after
    // setupResultMenu proves that the result list enabled it.
    item->setProperty("tag", 11);
    item->setEnabled(false);
    panel->resultList()->setupResultMenu(&resultMenu);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_FALSE(drawer->isOpen());

    // A closed drawer stays closed in the next window.
    auto next = showFiles({{"two.txt", QByteArray("again\n")}});
    EXPECT_FALSE(next->drawer()->isOpen());
}

// Watches the slide while it happens by sampling the drawer's width inside the waits, since the
// end state alone would look the same without a slide.
TEST_F(ResultDrawerTest, TheInfoButtonSlidesTheDrawerInAndOutAtItsStoredWidth)
{
    using State = QVSVResultDrawer::DrawerState;
    auto panel = showFiles({{"one.txt", QByteArray("hello\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    QWidget* side = drawer->resultDrawer;
    ASSERT_TRUE(waitUntil([&] { return drawer->drawerState() == State::Open; }, 5000));
    const int width = side->width();
    // Also guards the comparisons below: with a drawer of almost no width, neither "narrower than
    // before" nor "starts narrow" would show anything.
    ASSERT_GT(width, 100);
    QToolButton* info = toolbarButton(*panel, QVSVResultToolbar::kInfoTag);

    // Closing: the drawer is still there and narrows before it is gone.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_EQ(drawer->drawerState(), State::Closing);
    EXPECT_FALSE(side->isHidden());
    int narrowest = width;
    // The lambda runs repeatedly while the event loop moves the slide on, and so catches widths in
    // between. A hidden drawer is left out, because its width tells nothing about the slide.
    ASSERT_TRUE(waitUntil([&] {
        if (!side->isHidden())
            narrowest = std::min(narrowest, side->width());
        return drawer->drawerState() == State::Closed;
    }, 5000));
    EXPECT_TRUE(side->isHidden());
    EXPECT_LT(narrowest, width);

    // Opening: it starts narrow and ends at the width it had.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_EQ(drawer->drawerState(), State::Opening);
    EXPECT_TRUE(drawer->isOpen()) << "an opening drawer counts as open";
    EXPECT_FALSE(side->isHidden());
    int widest = 0;
    bool sawNarrow = false;
    ASSERT_TRUE(waitUntil([&] {
        sawNarrow = sawNarrow || side->width() < width;
        widest = std::max(widest, side->width());
        return drawer->drawerState() == State::Open;
    }, 5000));
    EXPECT_TRUE(sawNarrow);
    // Two pixels of room allow for the splitter's rounding when the sizes are shared out again.
    EXPECT_NEAR(side->width(), width, 2);
    EXPECT_GE(side->minimumWidth(), 100) << "the user cannot drag an open drawer away";

    // Closing the window while the drawer slides leaves it closed, with no slide running on.
    QTest::mouseClick(info, Qt::LeftButton);
    ASSERT_EQ(drawer->drawerState(), State::Closing);
    // Called directly in the middle of the closing slide, and the state is checked with no wait
    // after it, so the slide has to be ended inside this call and not by a later timer.
    drawer->windowWillClose();
    EXPECT_EQ(drawer->drawerState(), State::Closed);
    EXPECT_TRUE(side->isHidden());
}

// Goes through the drawer's states in one window: one text, one picture, several items, none. The
// order matters, because each step also shows that the fields of the item before were cleared.
TEST_F(ResultDrawerTest, TheSelectionFillsTheFieldsOrShowsItsMessage)
{
    auto panel = showFiles({{"note.txt", QByteArray("some words\n")}, {"pic.png", pngBytes(40, 30)}});
    QVSVResultDrawer* drawer = panel->drawer();
    const QString unknown = pl::localizedString(QStringLiteral("unknown"));

    select(*panel, {"a/note.txt"});
    EXPECT_FALSE(drawer->isEmptyView());
    EXPECT_EQ(drawer->nameFld->text(), QStringLiteral("note.txt"));
    EXPECT_FALSE(drawer->kindFld->text().isEmpty());
    EXPECT_NE(drawer->modifiedFld->text(), unknown);
    // "some words" and its line end make 11 bytes. Just the number is looked for, since the text
    // around it depends on the number format and the language.
    EXPECT_TRUE(drawer->sizeFld->text().contains(QLatin1String("11"))) << drawer->sizeFld->text().toStdString();
    for (QLabel* field : {drawer->dateTakenFld, drawer->pixelsFld, drawer->orientationFld, drawer->latitudeFld,
                          drawer->longitudeFld, drawer->cameraFld})
        EXPECT_EQ(field->text(), unknown) << "a text has no photo fields";
    EXPECT_FALSE(drawer->exifView->isVisibleTo(drawer->previewView)) << "nor a photo block of unknowns";

    select(*panel, {"a/pic.png"});
    EXPECT_EQ(drawer->pixelsFld->text(), QStringLiteral("(40 x 30)"));
    EXPECT_TRUE(drawer->exifView->isVisibleTo(drawer->previewView));

    select(*panel, {"a/pic.png", "b/note.txt"});
    // With several items the view counts as empty and the fields say "unknown", yet the drawer
    // still holds the items, as currItems shows two lines below.
    EXPECT_TRUE(drawer->isEmptyView());
    EXPECT_EQ(drawer->infoDescrFld->text(), pl::localizedString(QVSVResultDrawer::kMultipleSelectionKey));
    for (QLabel* field : {drawer->kindFld, drawer->createdFld, drawer->modifiedFld, drawer->sizeFld})
        EXPECT_EQ(field->text(), unknown);
    EXPECT_EQ(drawer->currItems().size(), 2u);

    panel->outlets().list->clearSelection();
    EXPECT_EQ(drawer->infoDescrFld->text(), pl::localizedString(QVSVResultDrawer::kEmptySelectionKey));
}

// Every file is selected in turn in the same window, so a preview also has to take the place of
// the one before it, whatever its kind. The flag `cannot` separates a file that should have had a
// preview and is damaged from one like data.bin, which gets its icon without that message.
TEST_F(ResultDrawerTest, EachKindOfFileGetsItsPreviewAndDamagedFilesSayTheyCannotBePreviewed)
{
    const QByteArray png = pngBytes(64, 48);
    const QByteArray pdf = pdfBytes();
    // The damaged files are cut at telling places: 24 bytes end a WAV inside its format chunk, and
    // 200 bytes end the AVI inside its stream format, which would run to byte 212. Their
    // beginnings still look like a sound and a movie, so the failure is met on reading the
    // content.
    auto panel = showFiles({{"pic.png", png},
                            {"doc.pdf", pdf},
                            {"readme.txt", QByteArray("Plain words\nsecond line\n")},
                            {"page.html", QByteArray("<h1>Title</h1><img src=\"http://127.0.0.1:9/x.png\">")},
                            {"sound.wav", wavBytes()},
                            {"broken.wav", wavBytes().left(24)},
                            {"broken.avi", aviBytes(160, 120, 4).left(200)},
                            {"broken.png", png.left(png.size() / 2)},
                            {"broken.pdf", pdf.left(pdf.size() / 3)},
                            {"huge.png", hugePngHeader()},
                            {"data.bin", QByteArray(300, '\x07')}});
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    struct Case {
        const char* file;
        Shown shown;
        bool cannot;
    };
    const Case cases[] = {
        {"a/pic.png", Shown::image, false},     {"a/doc.pdf", Shown::image, false},
        {"a/readme.txt", Shown::text, false},    {"a/page.html", Shown::text, false},
        {"a/sound.wav", Shown::media, false},    {"a/broken.png", Shown::icon, true},
        {"a/broken.pdf", Shown::icon, true},     {"a/huge.png", Shown::icon, true},
        {"a/data.bin", Shown::icon, false},      {"a/broken.wav", Shown::icon, true},
        {"a/broken.avi", Shown::icon, true},
    };
    for (const Case& c : cases) {
        select(*panel, {QString::fromLatin1(c.file)});
        // A damaged sound or movie is known so once the player has read it.
        waitUntil([&] { return preview->shown() == c.shown; }, 20000);
        // The wait above does not assert, because a wrong kind is reported here together with the
        // file's name. The box for playing at once is expected exactly when the preview is a sound
        // or a movie.
        EXPECT_EQ(preview->shown(), c.shown) << c.file;
        EXPECT_EQ(preview->cannotPreviewFld()->isVisibleTo(preview->previewView()), c.cannot) << c.file;
        EXPECT_EQ(panel->drawer()->autoPlayCheck->isVisibleTo(panel->drawer()->previewView), c.shown == Shown::media) << c.file;
    }
    select(*panel, {"a/readme.txt"});
    EXPECT_TRUE(preview->textFld()->toPlainText().startsWith(QLatin1String("Plain words")));
    select(*panel, {"a/page.html"});
    EXPECT_TRUE(preview->textFld()->toPlainText().contains(QLatin1String("Title")));
    select(*panel, {"a/sound.wav"});
    EXPECT_TRUE(panel->drawer()->autoPlayCheck->isVisibleTo(panel->drawer()->previewView));
    // The next selection stops the sound and hides the player.
    select(*panel, {"a/pic.png"});
    EXPECT_TRUE(preview->mediaView()->moviePreview()->isHidden());
}

// The song carries its tags and a PNG cover in an ID3v2 tag made in a scratch folder first;
// showFiles then gets the finished bytes. The panel, the artist and the cover all have to come
// from that tag.
TEST_F(ResultDrawerTest, ASongShowsItsPanelWithTagsAndCover)
{
    const QString scratch = makeTree({{"keep", QByteArray()}});
    const QByteArray song = songWithCover(scratch + QStringLiteral("/song.mp3"));
    ASSERT_FALSE(song.isEmpty());
    auto panel = showFiles({{"song.mp3", song}});
    select(*panel, {"a/song.mp3"});
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    ASSERT_EQ(preview->shown(), Shown::media);
    QVSVPreviewMedia* media = preview->mediaView();
    EXPECT_FALSE(media->mp3View()->isHidden());
    EXPECT_FALSE(media->coverSongView()->pixmap().isNull()) << "the cover from the ID3v2 tag";
    EXPECT_EQ(media->artistFld->text().isEmpty(), false);
}

// Drives the player the way a person would: reach the button with Tab, press it with the keyboard
// and then the mouse, and move the sound with the slider's arrow keys. The song's 400 frames last
// about 10 seconds, long enough not to end between the presses.
TEST_F(ResultDrawerTest, TheSoundPlayerIsPlayedAndPausedByItsButtonWithTheMouseAndTheKeyboard)
{
    const QString scratch = makeTree({{"keep", QByteArray()}});
    const QByteArray song = songWithCover(scratch + QStringLiteral("/song.mp3"), 400);
    ASSERT_FALSE(song.isEmpty());
    auto panel = showFiles({{"song.mp3", song}});
    select(*panel, {"a/song.mp3"});
    QVSVPreviewMedia* media = panel->drawer()->previewCntrl->mediaView();
    QPushButton* button = media->playButton();
    pl::MediaPlayer* player = media->player();
    ASSERT_TRUE(button->isVisibleTo(panel->panel()));
    // The worker read the song: the player takes it from memory, and never opens the file on the window's
    // thread.
    EXPECT_TRUE(playsFromMemory(*player));
    // Comparing the whole content shows that the worker handed over the file unchanged, tags and
    // cover included, and not a shortened copy.
    EXPECT_EQ(player->sourceBytes(), song);
    const QString play = QStringLiteral("Play");
    const QString pause = QStringLiteral("Pause");
    EXPECT_EQ(button->accessibleName(), play);
    EXPECT_EQ(media->elapsedFld()->text(), QVNumberUtilities::sharedControl().secondsToFormatString(0));

    // The keyboard reaches the button from the list, as it reaches every control of the drawer.
    panel->outlets().list->setFocus();
    // Each Tab goes to whichever widget has the focus now, so the loop walks the focus chain. The
    // bound of 40 ends it when the button is not on the chain, and the assertion then fails.
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != button; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << "Tab reaches the play button";

    auto playsOrNot = [&](bool playing) {
        return waitUntil([&] { return isPlaying(*player) == playing; }, 10000);
    };
    struct Press {
        const char* how;
        std::function<void()> press;
    };
    const Press presses[] = {
        {"Space", [&] { QTest::keyClick(button, Qt::Key_Space); }},
        {"a click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
    };
    // Each way of pressing is used twice, once to play and once to pause, so the second way starts
    // from a paused player and the loop leaves the sound paused. The waits are needed because the
    // player changes state on its own thread.
    for (const Press& press : presses) {
        press.press();
        ASSERT_TRUE(playsOrNot(true)) << press.how << " plays";
        EXPECT_EQ(button->accessibleName(), pause) << press.how;
        EXPECT_TRUE(waitUntil([&] { return player->position() > 0; }, 10000)) << press.how << ": the sound goes on";
        press.press();
        ASSERT_TRUE(playsOrNot(false)) << press.how << " pauses";
        EXPECT_EQ(button->accessibleName(), play) << press.how;
    }

    // The arrows move the sound on by a second, and the time played follows.
    QSlider* position = media->positionSlider();
    ASSERT_TRUE(waitUntil([&] { return position->maximum() > 5000; }, 10000))
        << "the slider spans the sound: " << position->maximum() << " of " << player->duration();
    // The sound is paused here, so a change of position comes from the keys. Two presses of a
    // second each should move it by 2000 ms; 1500 is asked for so that a position slightly short
    // of the target still counts.
    const qint64 before = player->position();
    position->setFocus();
    QTest::keyClick(position, Qt::Key_Right);
    QTest::keyClick(position, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return player->position() >= before + 1500; }, 10000)) << player->position();
    EXPECT_TRUE(waitUntil([&] { return media->elapsedFld()->text() != QVNumberUtilities::sharedControl().secondsToFormatString(0); }, 10000));
}

// Three containers carry the same tags in different places, so the expected texts are one set and
// just the length differs. The songs are selected one after another in one window, so a field left
// over from the song before would show in the length.
TEST_F(ResultDrawerTest, SongsOfVorbisCommentFormatsShowTheirTagsAndLength)
{
    using namespace xiph_bytes;
    const QList<QByteArray> tags{"TITLE=Live Track", "ARTIST=Band", "ALBUM=Tides", "GENRE=Folk"};
    const struct {
        const char* name;
        QByteArray bytes;
        int seconds;
    } songs[] = {
        {"song.flac", flacFile(tags, 10), 10},
        {"song.ogg", oggVorbisFile(tags, 2), 2},
        {"song.opus", opusFile(tags, 3), 3},
    };
    std::map<QString, QByteArray> files;
    for (const auto& song : songs)
        files.emplace(song.name, song.bytes);
    auto panel = showFiles(files);
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    QVSVPreviewMedia* media = preview->mediaView();
    for (const auto& song : songs) {
        select(*panel, {QStringLiteral("a/") + song.name});
        ASSERT_EQ(preview->shown(), Shown::media) << song.name;
        EXPECT_FALSE(media->mp3View()->isHidden()) << song.name;
        EXPECT_EQ(media->songNameFld->text(), "Live Track") << song.name;
        EXPECT_EQ(media->artistFld->text(), "Band") << song.name;
        EXPECT_EQ(media->albumFld->text(), "Tides") << song.name;
        EXPECT_EQ(media->genreFld->text(), "Folk") << song.name;
        // The expected text is made with the same formatter the program uses, so the test checks
        // the length that was read and does not depend on how a time is written.
        EXPECT_EQ(media->timeFld->text(), QVNumberUtilities::sharedControl().secondsToFormatString(song.seconds))
            << song.name;
    }
}

// Calls the readers directly, without a window. The small target size does not help such a file:
// the claimed 100000 × 100000 pixels have to be turned down from the header. The PDF reader is
// given the same file and has to answer with an empty picture as well.
TEST_F(ResultDrawerTest, ACraftedHugePictureIsRefusedBeforeDecoding)
{
    const QString folder = makeTree({{"huge.png", hugePngHeader()}});
    EXPECT_TRUE(preview_readers::readImage(folder + QStringLiteral("/huge.png"), QSize(256, 256)).isNull());
    EXPECT_TRUE(preview_readers::renderPdfFirstPage(folder + QStringLiteral("/huge.png"), QSize(256, 256)).isNull());
}

// A limit of 1 means 1000000 bytes, and the two texts lie on either side of it: 999999 bytes are
// shown, exactly 1000000 wait for the button.
TEST_F(ResultDrawerTest, AnItemAboveTheLimitWaitsForShowAnywayUnlessItIsMedia)
{
    result_prefs::setValue(drawer_logic::kMaxSizeToPreviewKey, 1);
    // Builds a text of an exact size. A line end replaces every 80th character, at indexes 79, 159
    // and so on, so the text has ordinary lines and its length stays as asked.
    auto lines = [](int bytes, char letter) {
        QByteArray text(bytes, letter);
        for (int i = 79; i < bytes; i += 80)
            text[i] = '\n';
        return text;
    };
    auto panel = showFiles({{"big.txt", lines(1000000, 'w')}, {"small.txt", lines(999999, 's')},
                            {"big.wav", wavBytes() + QByteArray(1000000, char(0x80))}});
    QVSVResultDrawer* drawer = panel->drawer();
    QVSVPreviewController* preview = drawer->previewCntrl;
    select(*panel, {"a/small.txt"});
    EXPECT_EQ(preview->shown(), Shown::text);
    select(*panel, {"a/big.txt"});
    ASSERT_EQ(preview->shown(), Shown::anyway);
    EXPECT_TRUE(preview->anywayView()->maxSizeReachedFld->text().contains(QLatin1String("1.0 MB")))
        << preview->anywayView()->maxSizeReachedFld->text().toStdString();
    // The button overrides the limit for the item shown. The preview is then read by a worker like
    // others, so its arrival has to be waited for.
    QTest::mouseClick(preview->anywayView()->showAnywayBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForPreviews(*panel));
    EXPECT_EQ(preview->shown(), Shown::text);
    select(*panel, {"a/big.wav"});
    EXPECT_EQ(preview->shown(), Shown::media) << "media are previewed whatever their size";
    result_prefs::setValue(drawer_logic::kMaxSizeToPreviewKey, 5);
}

// Two windows are open at once. The second is used to close its drawer and to switch previews off,
// the first to see that the switch reaches drawers the user did not touch.
TEST_F(ResultDrawerTest, AClosedDrawerOrPreviewsOffBuildNoPreviewAndTheSwitchReachesEveryDrawer)
{
    auto other = showFiles({{"other.png", pngBytes(10, 10)}});
    auto panel = showFiles({{"pic.png", pngBytes(20, 20)}});
    QVSVResultDrawer* drawer = panel->drawer();
    QApplication::setActiveWindow(panel->panel());
    QTest::mouseClick(toolbarButton(*panel, QVSVResultToolbar::kInfoTag), Qt::LeftButton);
    ASSERT_FALSE(drawer->isOpen());
    // With the drawer closed the fields still follow the selection, but no preview is built.
    // Opening the drawer then has to build the one for the current selection, without a new click
    // in the list.
    select(*panel, {"a/pic.png"});
    EXPECT_EQ(drawer->nameFld->text(), QStringLiteral("pic.png"));
    EXPECT_EQ(drawer->previewCntrl->shown(), Shown::nothing);
    QTest::mouseClick(toolbarButton(*panel, QVSVResultToolbar::kInfoTag), Qt::LeftButton);
    ASSERT_TRUE(waitForPreviews(*panel));
    EXPECT_EQ(drawer->previewCntrl->shown(), Shown::image) << "opening builds the preview";

    drawer->previewCheck->click();
    EXPECT_FALSE(result_prefs::boolValue(drawer_logic::kShowPreviewKey, true));
    // The other window learns of the switch through the event loop, hence the wait here and none
    // for the drawer that was clicked.
    EXPECT_TRUE(waitUntil([&] { return !other->drawer()->previewCheck->isChecked(); }, 2000));
    EXPECT_FALSE(other->drawer()->autoPlayCheck->isEnabled());
    select(*panel, {"b/pic.png"});
    EXPECT_EQ(drawer->previewCntrl->shown(), Shown::nothing);
    drawer->previewCheck->click();
    ASSERT_TRUE(waitForPreviews(*panel));
    EXPECT_EQ(drawer->previewCntrl->shown(), Shown::image) << "turning previews on rebuilds the preview";
    EXPECT_TRUE(waitUntil([&] { return other->drawer()->previewCheck->isChecked(); }, 2000));
}

// Checks a collapsed section in three places: the section's view is hidden, the setting is stored,
// and the preview gains the height given up. Opening it again has to bring back the exact height
// of before.
TEST_F(ResultDrawerTest, SectionsCollapseAndTheirStateIsKept)
{
    auto panel = showFiles({{"one.txt", QByteArray("x\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    select(*panel, {"a/one.txt"});
    QWidget* area = drawer->previewCntrl->previewView();
    const int before = area->height();
    QTest::mouseClick(drawer->attributeDisclosure, Qt::LeftButton);
    // Lets the click's layout changes happen before the view is looked at; the height may settle
    // later still and is waited for.
    QApplication::processEvents();
    EXPECT_TRUE(drawer->attributeView->isHidden());
    EXPECT_FALSE(result_prefs::boolValue(drawer_logic::kAttributesOpenedKey, true));
    EXPECT_TRUE(waitUntil([&] { return area->height() > before; }, 2000)) << "the preview takes the room";
    QTest::mouseClick(drawer->attributeDisclosure, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(drawer->attributeView->isHidden());
    EXPECT_TRUE(waitUntil([&] { return area->height() == before; }, 2000));
    EXPECT_TRUE(result_prefs::boolValue(drawer_logic::kAttributesOpenedKey, false));
}

// Looks at the titles as they are drawn, because the shading and the text colour come from a class
// of their own and could be lost if the window file used a plain field. The window of a text file
// may hide the photo title, so hidden titles are checked up to their palette.
TEST_F(ResultDrawerTest, TheSectionTitlesAreDarkShadedFieldsWithTabbedShadowedText)
{
    auto panel = showFiles({{"one.txt", QByteArray("x\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    select(*panel, {"a/one.txt"});
    const struct { const char* name; const char* text; } sections[] = {
        {"attributeFld", "Information"}, {"exifFld", "Photo"}, {"optionFld", "Options"}};
    for (const auto& section : sections) {
        SCOPED_TRACE(section.name);
        auto* title = drawer->resultDrawer->findChild<QVTitleTextFieldBlack*>(QString::fromLatin1(section.name));
        ASSERT_TRUE(title) << "the window file makes the title a dark title field";
        EXPECT_EQ(title->displayedText(), QStringLiteral("\t") + QString::fromLatin1(section.text));
        EXPECT_TRUE(title->hasTextShadow());
        EXPECT_EQ(title->palette().color(QPalette::WindowText).rgb(), QColor::fromRgbF(0.9f, 0.9f, 0.9f).rgb());
        if (title->isHidden())
            continue;
        EXPECT_GE(title->height(), title->fontMetrics().height()) << "the text is not cut";
        // Darker at the bottom edge than at the top, whatever the drawer's own background.
        const QImage shot = title->grab().toImage();
        // A column three pixels from the right edge lies away from the text at the left, so the
        // greys compared belong to the background. The bottom has to be nearly black and the top
        // at least 30 levels lighter.
        const int x = shot.width() - 3;
        const int bottom = qGray(shot.pixel(x, shot.height() - 1));
        const int top = qGray(shot.pixel(x, 0));
        EXPECT_LT(bottom, 45);
        EXPECT_GT(top, bottom + 30);
    }
}

// Moves 60 pixels from the middle part of the splitter to the drawer and expects the next window
// to open with that width. The width is read back after setSizes because the splitter may adjust
// what it was given.
TEST_F(ResultDrawerTest, ResizingTheDrawerIsWhatTheNextWindowOpensWith)
{
    auto panel = showFiles({{"one.txt", QByteArray("x\n")}});
    QSplitter* splitter = panel->outlets().mainSplitter;
    QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 3);
    sizes[1] -= 60;
    sizes[2] += 60;
    splitter->setSizes(sizes);
    const int wanted = splitter->sizes().at(2);
    // setSizes does not tell anyone that a user moved the handle, so the resize is announced to
    // the drawer by hand. That call is what stores the width.
    panel->drawer()->drawerWillResizeContents(panel->drawer()->resultDrawer->size());
    EXPECT_EQ(drawer_logic::sizeFromString(drawerSettings().value(drawer_logic::kDrawerSizeKey).toString()).width(), wanted);
    auto next = showFiles({{"two.txt", QByteArray("y\n")}});
    ASSERT_TRUE(waitUntil([&] { return next->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; }, 5000));
    EXPECT_EQ(next->outlets().mainSplitter->sizes().at(2), wanted);
}

// The volume refuses both the rename that will not replace and the hard link, so the program has
// to take another way to keep an existing file from being overwritten. The results are checked in
// the folder behind the mount, where they do not pass through the volume's own answers.
TEST_F(ResultDrawerTest, RenameOnAVolumeWithoutTheNoReplaceRenameRenamesAndStillRefusesATakenName)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    // Makes showFiles write its files on the volume. The volume is declared before the panel, so
    // it is still mounted while the window exists.
    treeBase = volume.filePath(QStringLiteral("tree"));
    auto panel = showFiles({{"first.txt", QByteArray("same\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    select(*panel, {"a/first.txt"});
    drawer->nameFld->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
    EXPECT_TRUE(presenter->titles.isEmpty()) << presenter->titles.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(volume.backingPath(QStringLiteral("tree/a/renamed.txt"))));
    EXPECT_FALSE(QFileInfo::exists(volume.backingPath(QStringLiteral("tree/a/first.txt"))));
    EXPECT_GE(rowOf(*panel, QStringLiteral("a/renamed.txt")), 0) << "the row follows the file";

    // Written after the search, so the result list knows nothing of this file; the clash has to be
    // found on the disk at the time of the rename.
    testing_support::writeFile(root + QStringLiteral("/b/taken.txt"), QByteArray("keep me"));
    select(*panel, {"b/first.txt"});
    drawer->nameFld->setText(QStringLiteral("taken.txt"));
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
    ASSERT_EQ(presenter->titles.size(), 1);
    EXPECT_TRUE(presenter->titles.front().contains(QStringLiteral("taken.txt")));
    QFile taken(volume.backingPath(QStringLiteral("tree/b/taken.txt")));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The content is compared because a file of that name would also exist had the rename replaced
    // it.
    EXPECT_EQ(taken.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo::exists(volume.backingPath(QStringLiteral("tree/b/first.txt"))));
    panel.reset();
}

// Runs once on a volume that also refuses the safe ways of renaming and once on one that refuses
// nothing, since the two take different ways to the same rule: the file's own name in other
// letters is free, another file's is taken.
TEST_F(ResultDrawerTest, RenameOfTheCaseAloneOnAVolumeThatFoldsCaseRenamesAndStillRefusesAnotherItemsName)
{
    // FAT and exFAT find a name whatever its case: the new name finds the file itself, which is no clash.
    for (const char* refusals : {"noreplace,link", ""}) {
        SCOPED_TRACE(refusals);
        // Reads the names as the backing folder holds them, where case counts. The sort is by
        // character code, so "Photo.JPG" comes before "other.jpg".
        const auto files = [](const QString& folder) {
            QStringList names = QDir(folder).entryList(QDir::Files);
            names.sort();
            return names;
        };
        RefusingVolume volume(QString::fromLatin1(refusals), QStringLiteral("foldcase"));
        if (!volume.mounted())
            GTEST_SKIP() << volume.skipReason().toStdString();
        treeBase = volume.filePath(QStringLiteral("tree"));
        // The presenter serves the whole case, so the alert of the first round would otherwise be
        // counted in the second.
        presenter->titles.clear();
        auto panel = showFiles({{"photo.jpg", QByteArray("same\n")}, {"other.jpg", QByteArray("another\n")}});
        QVSVResultDrawer* drawer = panel->drawer();
        select(*panel, {"a/photo.jpg"});
        drawer->nameFld->setText(QStringLiteral("Photo.JPG"));
        QTest::keyClick(drawer->nameFld, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
        EXPECT_TRUE(presenter->titles.isEmpty()) << presenter->titles.join('|').toStdString();
        EXPECT_EQ(files(volume.backingPath(QStringLiteral("tree/a"))),
                  (QStringList{QStringLiteral("Photo.JPG"), QStringLiteral("other.jpg")}));
        EXPECT_GE(rowOf(*panel, QStringLiteral("a/Photo.JPG")), 0) << "the row follows the file";

        // Another file's name in another case is that file's name.
        select(*panel, {"b/other.jpg"});
        drawer->nameFld->setText(QStringLiteral("PHOTO.jpg"));
        QTest::keyClick(drawer->nameFld, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
        ASSERT_EQ(presenter->titles.size(), 1);
        EXPECT_TRUE(presenter->titles.front().contains(QStringLiteral("PHOTO.jpg")));
        EXPECT_EQ(files(volume.backingPath(QStringLiteral("tree/b"))),
                  (QStringList{QStringLiteral("other.jpg"), QStringLiteral("photo.jpg")}));
        QFile photo(volume.backingPath(QStringLiteral("tree/b/photo.jpg")));
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
        EXPECT_EQ(photo.readAll(), QByteArray("same\n"));
        panel.reset();
    }
}

// Stages the failure in which the new name has been claimed with an empty file and the volume then
// refuses both the rename and the removal of that file. The user has to be told the full path of
// what was left, and the old file has to keep its content.
TEST_F(ResultDrawerTest, RenameThatLeavesTheEmptyItemHoldingTheNewNameSaysSo)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    treeBase = volume.filePath(QStringLiteral("tree"));
    auto panel = showFiles({{"first.txt", QByteArray("same\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    select(*panel, {"a/first.txt"});
    // The volume turns read-only between the claim of the new name and the rename.
    const QByteArray mountPoint = QFile::encodeName(volume.path());
    // The hook runs at the steps of the rename and acts on the one at which the claim has been
    // placed. Turning the mount read-only there makes the next write to the volume fail.
    pl::claim_faults::setHook([&](pl::claim_faults::Step step, const QByteArray&) {
        if (step == pl::claim_faults::Step::Placed)
            ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    });
    drawer->nameFld->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    // The outcome is kept and asserted further down, because the hook and the read-only mount have
    // to be undone first. An assertion here would leave the test with both still in force.
    const bool ended = waitUntil([&] { return !drawer->isRenaming(); });
    pl::claim_faults::clear();
    ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
    ASSERT_TRUE(ended);
    ASSERT_EQ(presenter->titles.size(), 1);
    EXPECT_TRUE(presenter->titles.front().contains(volume.filePath(QStringLiteral("tree/a/renamed.txt"))))
        << presenter->titles.front().toStdString();
    EXPECT_EQ(drawer->nameFld->text(), QStringLiteral("first.txt"));
    QFile first(volume.backingPath(QStringLiteral("tree/a/first.txt")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("same\n"));
    panel.reset();
}

// Starts with a rename that works and then tries five names that must be refused on the other
// copy. Doing both in one window shows that a refused name puts the old one back and leaves the
// row usable for the next try.
TEST_F(ResultDrawerTest, RenameInTheNameFieldRenamesInPlaceAndRefusesClashesAndBadNames)
{
    auto panel = showFiles({{"first.txt", QByteArray("same\n")}, {"other.txt", QByteArray("another\n")}});
    QVSVResultDrawer* drawer = panel->drawer();
    select(*panel, {"a/first.txt"});
    drawer->nameFld->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    // Renamed by a worker: the window goes on meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/a/renamed.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a/first.txt")));
    ASSERT_GE(rowOf(*panel, QStringLiteral("a/renamed.txt")), 0) << "the row follows the file";
    EXPECT_EQ(drawer->nameFld->text().toStdString(), "renamed.txt");
    // The new name moved the file's change time; being this program's own doing, it is no change since
    // the search that would keep the file from the Trash.
    struct stat renamed {};
    // Read with lstat after the rename, so it holds the change time the rename itself caused. The
    // row's recorded time has to equal it to the nanosecond: seconds × 1000000000 plus the rest,
    // which fits into 64 bits.
    ASSERT_EQ(::lstat(pl::encodeNativePath(root + QStringLiteral("/a/renamed.txt")).constData(), &renamed), 0);
    const QVSVMoveItem move =
        moveItemFromFoundItem(panel->resultList()->model()->itemAtRow(rowOf(*panel, QStringLiteral("a/renamed.txt"))));
    EXPECT_EQ(move.foundChangeTime, qint64(renamed.st_ctim.tv_sec) * 1000000000 + renamed.st_ctim.tv_nsec);

    testing_support::writeFile(root + QStringLiteral("/b/taken.txt"), QByteArray("keep me"));
    // The limit on a name counts bytes and not characters: 200 letters of two bytes in UTF-8 and
    // the four of ".txt" make 404, although the name has just 204 characters.
    const QString longName = QString(200, QChar(0x00e9)) + QStringLiteral(".txt");  // 404 bytes
    struct Case {
        QString name;
        QString alertKey;
    };
    const Case cases[] = {{QStringLiteral("taken.txt"), QStringLiteral("FileNameToSaveAlreadyExist")},
                          {QStringLiteral("../escaped.txt"), QStringLiteral("BadFileNameErr")},
                          {QStringLiteral(".."), QStringLiteral("BadFileNameErr")},
                          {QStringLiteral("."), QStringLiteral("BadFileNameErr")},
                          {longName, QStringLiteral("BadFileNameErr")}};
    for (const Case& c : cases) {
        select(*panel, {"b/first.txt"});
        // Cleared after the selection and before the rename, so exactly one title has to come from
        // this name.
        presenter->titles.clear();
        drawer->nameFld->setText(c.name);
        QTest::keyClick(drawer->nameFld, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
        ASSERT_EQ(presenter->titles.size(), 1) << c.name.toStdString();
        // Twenty characters of the name are enough to recognise it and still match if the alert
        // shortens a very long one.
        EXPECT_TRUE(presenter->titles.front().contains(c.name.left(20))) << presenter->titles.front().toStdString();
        EXPECT_EQ(drawer->nameFld->text(), QStringLiteral("first.txt")) << "the old name comes back";
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/b/first.txt")));
    }
    QFile taken(root + QStringLiteral("/b/taken.txt"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep me"));
    // "../escaped.txt" given to a file in b/ would land directly in the root, so this is the place
    // to look for it.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escaped.txt")));
}

// Follows the shared window through its life: opened by the button, following the selection,
// asleep while another window is active, ended when closed by hand. Sleep and end look alike from
// outside, and the difference lies in the flag: an ended window does not come back with the next
// selection.
TEST_F(ResultDrawerTest, QuickLookFollowsTheSelectionSleepsAwayFromResultWindowsAndEndsWhenClosed)
{
    auto panel = showFiles({{"pic.png", pngBytes(30, 30)}, {"note.txt", QByteArray("text\n")}});
    QVSVQuickLookWindow& quickLook = QVSVQuickLookWindow::shared();
    select(*panel, {"a/pic.png"});
    QToolButton* button = toolbarButton(*panel, QVSVResultToolbar::kQuickLookTag);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitForPreviews(*panel));
    ASSERT_TRUE(quickLook.isVisible());
    EXPECT_TRUE(QuickLookIsActive());
    EXPECT_EQ(quickLook.previewCntrl()->shown(), Shown::image);

    select(*panel, {"a/note.txt"});
    EXPECT_EQ(quickLook.previewCntrl()->shown(), Shown::text);
    // Keys pressed in the window move the list's selection, and the window follows it.
    QVSVFoundListView* list = panel->outlets().list;
    // Sets a known current row so that one press of Down has to end on row 1, whichever way the
    // list is sorted. The item is then compared with the model's row and not with a file name.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(&quickLook, Qt::Key_Down);
    ASSERT_TRUE(waitForPreviews(*panel));
    ASSERT_EQ(quickLook.items().size(), 1u);
    EXPECT_EQ(quickLook.items().front(), panel->resultList()->model()->itemAtRow(1));
    select(*panel, {"a/note.txt", "b/note.txt", "b/pic.png"});
    EXPECT_EQ(quickLook.items().size(), 3u) << "every selection is the window's";

    // A window of another kind puts it to sleep; a result window wakes it with its own selection.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    // Checked at once after the change of the active window, so going to sleep and waking again
    // have to happen within that change and not in a later event.
    EXPECT_FALSE(quickLook.isVisible());
    EXPECT_TRUE(QuickLookIsAsleep());
    QApplication::setActiveWindow(panel->panel());
    EXPECT_TRUE(quickLook.isVisible());
    EXPECT_EQ(quickLook.items().size(), 3u);

    // Closing the window is taken as the user's wish to end Quick Look, so the flag goes off and a
    // new selection must not bring the window back.
    quickLook.close();
    EXPECT_FALSE(QuickLookIsActive());
    select(*panel, {"a/pic.png"});
    EXPECT_FALSE(quickLook.isVisible()) << "closed by hand, it stays closed";

    // Ctrl+Y opens it again.
    QTest::keyClick(panel->panel(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(quickLook.isVisible());
}

// Gathers files that would block a careless reader, a pipe with no writer, very deep markup and a
// page that inflates to 300 MiB, and checks two things for each: the window's thread stays free
// while the preview is read, and the preview ends in a text or in an icon with its message.
TEST_F(ResultDrawerTest, PreviewsThatWouldHoldTheWindowAreReadOffItAndRefusedOrAbandoned)
{
    // The 20 bytes of opening tags are repeated until 60 KiB are reached, which makes 3072 nested
    // tables that are not closed. The word at the end shows that the text was read through to the
    // last level.
    QByteArray deepPage("<html><body>");
    while (deepPage.size() < 60 * 1024)
        deepPage += "<div><table><tr><td>";
    deepPage += "bottom";
    auto panel = showFiles({{"pipe.txt", QByteArray()},
                            {"pipe.png", QByteArray()},
                            {"pipe.pdf", QByteArray()},
                            {"nested.html", nestedTablesPage(30)},
                            {"deeper.html", deepPage},
                            {"bomb.pdf", deflateBombPdf(qint64(300) * 1024 * 1024)}},
                           [](const QString& folder) {
                               for (const char* name : {"a/pipe.txt", "a/pipe.png", "a/pipe.pdf", "b/pipe.txt", "b/pipe.png",
                                                        "b/pipe.pdf"}) {
                                   const QString path = folder + QLatin1Char('/') + QLatin1String(name);
                                   // The placeholder has to go first, since mkfifo does not
                                   // replace an existing file. Opening such a pipe for reading
                                   // waits for a writer, and none comes.
                                   ASSERT_TRUE(QFile::remove(path));
                                   ASSERT_EQ(::mkfifo(pl::encodeNativePath(path).constData(), 0600), 0);
                               }
                           },
                           // Found by their names: a named pipe has no content to compare.
                           QVariantMap{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}});
    // Quick Look reads the same previews as the drawer, the same way.
    QTest::mouseClick(toolbarButton(*panel, QVSVResultToolbar::kQuickLookTag), Qt::LeftButton);
    ASSERT_TRUE(QVSVQuickLookWindow::shared().isVisible());
    QVSVPreviewController* previews[] = {panel->drawer()->previewCntrl, QVSVQuickLookWindow::shared().previewCntrl()};
    struct Case {
        const char* file;
        Shown shown;
        bool cannot;
        const char* text;
    };
    const Case cases[] = {
        {"a/pipe.txt", Shown::icon, true, ""},       {"a/pipe.png", Shown::icon, true, ""},
        {"a/pipe.pdf", Shown::icon, true, ""},       {"a/nested.html", Shown::text, false, "deep"},
        {"a/deeper.html", Shown::text, false, "bottom"}, {"a/bomb.pdf", Shown::icon, true, ""},
    };
    for (const Case& c : cases) {
        // Started without waiting, so that the next line measures the event loop while the
        // previews are being read.
        startSelecting(*panel, {QString::fromLatin1(c.file)});
        EXPECT_LT(queuedCallDelayMs(), testing_support::stretchedMs(200)) << c.file << ": the window keeps answering";
        ASSERT_TRUE(waitForPreviews(*panel)) << c.file;
        for (QVSVPreviewController* preview : previews) {
            EXPECT_EQ(preview->shown(), c.shown) << c.file;
            EXPECT_EQ(preview->cannotPreviewFld()->isVisibleTo(preview->previewView()), c.cannot) << c.file;
            if (*c.text)
                EXPECT_TRUE(preview->textFld()->toPlainText().contains(QLatin1String(c.text))) << c.file;
        }
    }
    // A new selection does not wait for the one before: the bomb is left behind at once.
    startSelecting(*panel, {"a/bomb.pdf"});
    // Selected while the document before it may still be in work. The selection's own wait has a
    // limit of ten seconds, so a reader that finished the old document first would show up here.
    select(*panel, {"a/nested.html"});
    EXPECT_EQ(previews[0]->shown(), Shown::text);
}

// Tests the guard in front of rich text without a window. Pages over the limits are turned into
// bare text by htmlText, so both the count of the nesting and that conversion are checked.
TEST(PreviewReaders, AWebPageTooDeepForRichTextIsShownAsItsText)
{
    auto tables = [](int depth) { return QString::fromLatin1(nestedTablesPage(depth)); };
    auto divs = [](int depth) -> QString { return QStringLiteral("<div>").repeated(depth) + QStringLiteral("x"); };
    struct Case {
        QString html;
        bool shallow;
    };
    // Each limit is tried at its own value, which passes, and one above it, which does not. The
    // long rows of closed elements keep the count from being a mere count of opening tags.
    const Case cases[] = {
        {tables(preview_readers::kMaxHtmlTableDepth), true},
        {tables(preview_readers::kMaxHtmlTableDepth + 1), false},
        {divs(preview_readers::kMaxHtmlElementDepth), true},
        {divs(preview_readers::kMaxHtmlElementDepth + 1), false},
        // Closed elements and those whose end may be left out do not add up.
        {QStringLiteral("<div>a</div>").repeated(500) + QStringLiteral("<p>b<li>c<br>").repeated(500), true},
        {QStringLiteral("<table></table>").repeated(100), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview_readers::htmlNestingIsShallow(c.html), c.shallow) << c.html.left(60).toStdString();

    // Content of style and script is dropped, headings and paragraphs go on lines of their own,
    // and entities given by name or by number become their characters, the blank that does not
    // break included.
    EXPECT_EQ(preview_readers::htmlText(QStringLiteral("<html><head><style>p {}</style><script>go()</script></head>"
                                                       "<body><h1>Fish &amp; chips</h1><p>at 5&#x20AC;&nbsp;each</p></body>")),
              QStringLiteral("Fish & chips\nat 5\u20AC\u00A0each"));
    // An entity the reader does not know stays as written, and a tag without its end is left out
    // together with the blank before it.
    EXPECT_EQ(preview_readers::htmlText(QStringLiteral("a &bogus; b <unclosed")), QStringLiteral("a &bogus; b"));
}

// The three files separate name from content: a PDF without the name, the name without a PDF, and
// neither. The first has to be drawn, the second has to say it cannot be previewed.
TEST_F(ResultDrawerTest, OnlyADocumentThatIsAPdfIsOpenedAsOne)
{
    const QByteArray pdf = pdfBytes();
    auto panel = showFiles({{"report.dat", pdf}, {"notes.pdf", QByteArray("only words, no document\n")},
                            {"data.bin", QByteArray(300, '\x07')}});
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    CapturedMessages messages;
    select(*panel, {"a/report.dat"});
    EXPECT_EQ(preview->shown(), Shown::image) << "its content makes it a PDF";
    // Emptied after the real document, whose reading may log something of its own. From here on, a
    // message would mean that a reader was given a file that is no PDF.
    CapturedMessages::lines().clear();
    select(*panel, {"a/notes.pdf"});
    EXPECT_EQ(preview->shown(), Shown::icon);
    EXPECT_TRUE(preview->cannotPreviewFld()->isVisibleTo(preview->previewView()));
    select(*panel, {"a/data.bin"});
    EXPECT_EQ(preview->shown(), Shown::icon);
    EXPECT_TRUE(CapturedMessages::lines().isEmpty()) << "nothing tried to read them as PDFs: "
                                                     << CapturedMessages::lines().join(QLatin1Char('\n')).toStdString();
}

// Browsing in the window and selecting in the list are two things: the arrows move through the
// items the window holds, and after each stretch the list has to have its three rows still
// selected.
TEST_F(ResultDrawerTest, QuickLookBrowsesASelectionOfSeveralItemsAndLeavesTheSelectionAlone)
{
    auto panel = showFiles({{"pic.png", pngBytes(30, 30)}, {"note.txt", QByteArray("text\n")}});
    select(*panel, {"a/pic.png", "a/note.txt", "b/note.txt"});
    QTest::keyClick(panel->panel(), Qt::Key_Y, Qt::ControlModifier);
    QVSVQuickLookWindow& quickLook = QVSVQuickLookWindow::shared();
    ASSERT_TRUE(quickLook.isVisible());
    ASSERT_TRUE(waitForPreviews(*panel));
    ASSERT_EQ(quickLook.items().size(), 3u);
    EXPECT_TRUE(quickLook.title().endsWith(QLatin1String("(1/3)"))) << quickLook.title().toStdString();
    QItemSelectionModel* selection = panel->outlets().list->selectionModel();
    const QVSVFoundItemList& items = quickLook.items();
    // The names are copied in the window's own order, which follows the list and need not be the
    // order in which the rows were selected. The titles below are built from them.
    const QString names[] = {items.at(0)->name(), items.at(1)->name(), items.at(2)->name()};

    // Two steps from the first of three reach the last, so the title has to end in (3/3). What is
    // shown there depends on the order, hence the choice between picture and text in the check.
    QTest::keyClick(&quickLook, Qt::Key_Right);
    QTest::keyClick(&quickLook, Qt::Key_Right);
    ASSERT_TRUE(waitForPreviews(*panel));
    EXPECT_EQ(quickLook.title(), QStringLiteral("%1 (3/3)").arg(names[2]));
    EXPECT_EQ(quickLook.previewCntrl()->shown(), items.at(2)->name() == QLatin1String("pic.png") ? Shown::image : Shown::text);
    EXPECT_EQ(selection->selectedRows().size(), 3) << "the list keeps its selection";
    EXPECT_EQ(quickLook.items().size(), 3u);

    // Past the last comes the first; the left arrow goes back.
    QTest::keyClick(&quickLook, Qt::Key_Right);
    EXPECT_EQ(quickLook.title(), QStringLiteral("%1 (1/3)").arg(names[0]));
    // From the first item, reached by going past the last, one step back has to return to the
    // last, so the round closes in both directions.
    QTest::keyClick(&quickLook, Qt::Key_Left);
    EXPECT_EQ(quickLook.title(), QStringLiteral("%1 (3/3)").arg(names[2]));

    // Back from another window, it shows the item it showed.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    EXPECT_FALSE(quickLook.isVisible());
    QApplication::setActiveWindow(panel->panel());
    ASSERT_TRUE(quickLook.isVisible());
    EXPECT_EQ(quickLook.title(), QStringLiteral("%1 (3/3)").arg(names[2]));
    EXPECT_EQ(selection->selectedRows().size(), 3);
    ASSERT_TRUE(waitForPreviews(*panel));
}

// Builds a result by hand, because the duplicates of showFiles are files and this test needs a row
// that is a folder. The root is set as well, so that select finds the rows by their names.
TEST_F(ResultDrawerTest, TheSizeCheckMeasuresAShownFolderOnAWorker)
{
    root = makeTree({{"box/x.bin", QByteArray(1000, 'x')}, {"box/in/y.bin", QByteArray(500, 'y')},
                     {"file.bin", QByteArray(20, 'f')}});
    // A result holding a folder and a file of one group, as a folder search hands them over.
    auto engine = std::make_shared<QVSVSearchController>();
    // One counter is shared by both nodes and counts up with each, so the group ends with two
    // members as a real search would leave it.
    auto* counter = new GroupCounter;
    ArrayCStyle* head = nullptr;
    for (const QString& name : {QStringLiteral("file.bin"), QStringLiteral("box")}) {
        auto* node = new TreeToCheck;
        node->info.ref = pl::makeFSRef(root + QLatin1Char('/') + name);
        node->info.originalName = name;
        node->info.isDirectory = name == QLatin1String("box");
        node->info.dataSize = name == QLatin1String("box") ? 0 : 20;
        node->groupId = 1;
        ++counter->members;
        node->groupCount = counter;
        // Puts each node in front of the list, so the folder, made last, is its head. The data
        // size of the folder stays 0, which leaves its size to be measured.
        head = new ArrayCStyle{node, head};
    }
    // The list's head and the engine travel in the result's map as numbers from the handle
    // registry and not as pointers. The panel also gets the engine itself, which keeps it alive.
    QVariantMap info{{search_result_keys::result, QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head))},
                     {search_result_keys::resultCount, 2},
                     {search_result_keys::isSameSearch, true},
                     {search_result_keys::isUniqueSearch, false},
                     {search_result_keys::searchDelegate,
                      QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<QVSVSearchController>(engine.get()))}};
    QVSVResultPanel panel;
    panel.showResult(info, engine);
    panel.panel()->show();
    ASSERT_TRUE(waitUntil([&] { return panel.resultList()->jobDidTerminate() && panel.resultList()->model()->rowCount() == 2; }));
    panel.setShowWindowTerminated(true);
    QVSVResultDrawer* drawer = panel.drawer();
    select(panel, {"box"});
    EXPECT_FALSE(drawer->calcSizeCheck->isHidden());
    EXPECT_TRUE(drawer->sizeTxtFld->isHidden());
    EXPECT_EQ(drawer->sizeFld->text(), QStringLiteral("-")) << "not measured unless asked";
    drawer->calcSizeCheck->click();
    EXPECT_TRUE(result_prefs::boolValue(drawer_logic::kCalculateDrawerFolderSizeKey, false));
    // The expected text is built from the program's own pattern and number format. The 1500 bytes
    // are 1000 and 500, and the 3 items are x.bin, the folder "in" and y.bin.
    const QString measured = FillPlaceholders(pl::localizedString(QStringLiteral("%@ - %@ items")),
                                              {QVNumberUtilities::sharedControl().sizeToFormatString(1500, 4, true),
                                               QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return drawer->sizeFld->text() == measured; }, 10000)) << drawer->sizeFld->text().toStdString();
    // The menu brings its items up to date when it is about to show, so the signal is sent by hand
    // before the item is looked up. A menu without the item gives false, like a disabled one.
    auto openWithEnabled = [&] {
        emit drawer->cMenu->aboutToShow();
        for (QAction* item : drawer->cMenu->actions())
            if (item->property("tag").toInt() == QVSVResultDrawer::kOpenWithTag)
                return item->isEnabled();
        return false;
    };
    EXPECT_FALSE(openWithEnabled()) << "no Open With for a plain folder";
    select(panel, {"file.bin"});
    EXPECT_TRUE(drawer->calcSizeCheck->isHidden());
    EXPECT_TRUE(openWithEnabled());
    select(panel, {"box"});
    EXPECT_TRUE(waitUntil([&] { return drawer->sizeFld->text() == measured; }, 10000)) << "measured once, then cached";
    // Unticks the box and stores the setting as off, so folders are not measured in the cases that
    // follow. The panel is then told that its window closes, since here it is a local object and
    // no window is really closed.
    drawer->calcSizeCheck->click();
    result_prefs::setValue(drawer_logic::kCalculateDrawerFolderSizeKey, false);
    panel.windowWillClose();
}

// Uses the measuring object alone. The results come from a worker through the signal, so each
// start is followed by a wait for one more entry in the list.
TEST(DrawerFolderSize, AFolderIsWalkedOnceAndAStoppedWalkReportsStopped)
{
    const QString folder = makeTree({{"d/x.bin", QByteArray(1000, 'x')}, {"d/sub/y.bin", QByteArray(500, 'y')}});
    QVSVDrawerFolderSize measure;
    QList<QVSVDrawerFolderSize::Entry> results;
    QObject::connect(&measure, &QVSVDrawerFolderSize::measured, [&](QVSVFoundItemId, const QVSVDrawerFolderSize::Entry& e) { results.append(e); });
    measure.start(7, folder + QStringLiteral("/d"));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }, 10000));
    EXPECT_EQ(results.front().size, 1500u);
    EXPECT_EQ(results.front().folders + results.front().files, 3);
    // A file of 10 bytes added between the two starts would make a new walk report 1510. The
    // second answer of 1500 for the same number 7 therefore comes from the cache.
    testing_support::writeFile(folder + QStringLiteral("/d/z.bin"), QByteArray(10, 'z'));
    measure.start(7, folder + QStringLiteral("/d"));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }, 10000));
    EXPECT_EQ(results.back().size, 1500u) << "the cached result, without a new walk";
    EXPECT_TRUE(measure.isCached(7));
}

// Pure functions with fixed numbers, no window needed: reading a stored size in both of its
// spellings, placing a movie in its view, turning the limit into bytes and judging a file name.
TEST(DrawerLogic, SizesMovieFramesLimitsAndNames)
{
    EXPECT_EQ(drawer_logic::sizeFromString(QStringLiteral("{300, 420}")), QSize(300, 420));
    EXPECT_EQ(drawer_logic::sizeFromString(QStringLiteral("260, 0")), QSize(260, 0));
    EXPECT_EQ(drawer_logic::sizeFromString(QStringLiteral("wide")), QSize());
    // A 640 × 480 movie with a 16-point bar in a 300 × 300 media view.
    const QRectF frame = drawer_logic::movieFrame(QSizeF(300, 300), QSizeF(640, 480), 16, 0);
    // The view leaves 10 points at either side, so 280 remain for the width. The bar is added to
    // the movie's height before scaling: (480 + 16) × 280 / 640 = 217, and the rest is shared
    // above and below, (300 - 217) / 2 = 41.5.
    EXPECT_DOUBLE_EQ(frame.width(), 280);
    EXPECT_DOUBLE_EQ(frame.height(), 217);
    EXPECT_DOUBLE_EQ(frame.x(), 10);
    EXPECT_DOUBLE_EQ(frame.y(), 41.5);
    const QRectF small = drawer_logic::movieFrame(QSizeF(300, 300), QSizeF(100, 50), 16, 0);
    // A movie smaller than the view is not enlarged: it keeps its width of 100, and its height is
    // 50 plus the bar's 16.
    EXPECT_EQ(small.size(), QSizeF(100, 66));
    const QRectF sound = drawer_logic::movieFrame(QSizeF(300, 300), QSizeF(), 0, 120);
    // Without a picture just the controls are left, 16 points high, and they end where the last
    // argument says: 104 + 16 = 120.
    EXPECT_EQ(sound, QRectF(10, 104, 280, 16));
    EXPECT_EQ(drawer_logic::previewSizeLimit(5), 5000000u);
    EXPECT_EQ(drawer_logic::previewSizeLimit(5, 1024), 5242880u);
    // 5000 × 1000000 is more than the 4294967295 a 32-bit number holds, so the product has to be
    // formed in 64 bits.
    EXPECT_EQ(drawer_logic::previewSizeLimit(5000), 5000000000u) << "no 32-bit wrap";
    EXPECT_TRUE(drawer_logic::isAcceptableFileName(QString(255, QLatin1Char('n'))));
    EXPECT_FALSE(drawer_logic::isAcceptableFileName(QString(256, QLatin1Char('n'))));
    // The length is passed along with the literal, so the zero character stays inside the string;
    // without it the name would end after "a" and be acceptable.
    EXPECT_FALSE(drawer_logic::isAcceptableFileName(QString::fromUtf8("a\0b", 3)));
}

// Feeds whole resource forks to the converter and reads the result back with readWav. The refusals
// are in the same table as the sounds, marked by 0 channels, so that each damaged fork is known to
// differ from a working one in a single respect.
TEST(ClassicSound, SampledSoundsBecomeWavAndEverythingElseNothing)
{
    const QByteArray mono("\x80\x90\xA0\xB0\xC0", 5);
    const QByteArray stereo("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8);
    // The bytes of stereo with each pair swapped: classic sounds store 16-bit samples with the
    // high byte first, WAV with the low byte first. Of 8-bit samples the bytes stay as they are.
    const QByteArray stereoLittle("\x34\x12\x78\x56\xBC\x9A\xF0\xDE", 8);
    const QByteArray standard = resourceFork("snd ", sndResource(1, SoundHeader::standard8, mono));
    // The header's sample count (after format, modifier, command count and command: 20 bytes) set past the end.
    QByteArray claimsMore = sndResource(1, SoundHeader::standard8, mono);
    // The count stands 4 bytes into the header, after the pointer. It now claims 5000 samples
    // where 5 are held, while the resource and the fork still agree in their lengths.
    claimsMore.replace(20 + 4, 4, be32(5000));
    struct Case {
        const char* what;
        QByteArray fork;
        int channels;  // 0: no sound
        int bits;
        QByteArray samples;
    };
    // Cutting 40 bytes off the fork leaves 10 of the map's 50, so the header's offsets point past
    // the end. The noise makes the offsets and lengths as large as 32 bits allow, which tests the
    // sums for wrapping.
    const Case cases[] = {
        {"8-bit mono, format 1", standard, 1, 8, mono},
        {"8-bit mono, format 2", resourceFork("snd ", sndResource(2, SoundHeader::standard8, mono)), 1, 8, mono},
        {"16-bit stereo, extended header", resourceFork("snd ", sndResource(1, SoundHeader::extended16Stereo, stereo)),
         2, 16, stereoLittle},
        {"compressed", resourceFork("snd ", sndResource(1, SoundHeader::compressed, stereo)), 0, 0, {}},
        {"no sound resource", resourceFork("STR ", sndResource(1, SoundHeader::standard8, mono)), 0, 0, {}},
        {"cut short", standard.left(standard.size() - 40), 0, 0, {}},
        {"more samples claimed than held", resourceFork("snd ", claimsMore), 0, 0, {}},
        {"empty", QByteArray(), 0, 0, {}},
        {"noise", QByteArray(600, '\xFF'), 0, 0, {}},
    };
    for (const Case& c : cases) {
        const std::optional<WavFields> wav = readWav(classic_sound::wavFromResourceFork(c.fork));
        if (c.channels == 0) {
            EXPECT_FALSE(wav) << c.what;
            continue;
        }
        ASSERT_TRUE(wav) << c.what;
        EXPECT_EQ(wav->channels, c.channels) << c.what;
        EXPECT_EQ(wav->bits, c.bits) << c.what;
        EXPECT_EQ(wav->rate, 22050u) << c.what;
        EXPECT_EQ(wav->samples, c.samples) << c.what;
    }
}

// Encodes known tones with FFmpeg and has the converter expand them, so the two sides of the test
// do not share a decoder. One and two channels are tried, because the packets of the channels take
// turns.
TEST(ClassicSound, Ima4SoundsAreExpandedChannelByChannel)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<std::vector<qint16>> original = tones(channels, 640);
        const QByteArray packets = ima4Packets(original);
        // 640 samples at 64 a packet are 10 packets of 34 bytes for each channel. This also stops
        // the test when the encoder gave nothing.
        ASSERT_EQ(packets.size(), 10 * 34 * channels);
        const QByteArray fork =
            resourceFork("snd ", compressedSndResource({"ima4", -1, quint32(channels), 10, 16}, packets));
        const std::optional<WavFields> wav = readWav(classic_sound::wavFromResourceFork(fork));
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->channels, channels);
        EXPECT_EQ(wav->bits, 16);
        EXPECT_EQ(wav->rate, 22050u);
        ASSERT_EQ(wav->samples.size(), 640 * 2 * channels);
        // The coding loses detail, so the tone is compared by its mean difference. A limit of 300
        // is small beside the tone's peak of 8000.
        for (int c = 0; c < channels; ++c)
            EXPECT_LT(rmsDifference(channelOf(*wav, c), original[size_t(c)]), 300) << "channel " << c;
        if (channels == 2) {
            // Compares the first channel with the second one's tone. Two tones of different pitch
            // and a peak of 8000 differ by roughly 8000 in this measure, so the limit of 3000
            // separates kept channels from swapped ones.
            EXPECT_GT(rmsDifference(channelOf(*wav, 0), original[1]), 3000) << "the channels kept apart";
        }
    }
}

// There is no encoder to compare with here, so the test uses the sound against itself: a stereo
// sound has to expand to the same samples as its two channels expanded alone.
TEST(ClassicSound, MaceSoundsAreExpandedWhetherNamedByFormatOrByNumber)
{
    struct Case {
        const char* format;
        qint16 compressionId;
        int packetBytes;
    };
    // A format name can come with the number -1 or 0, and an empty name leaves the number to
    // decide: 3 for two bytes a packet, 4 for one byte a packet.
    const Case cases[] = {{"MAC3", -1, 2}, {"", 3, 2}, {"MAC6", -1, 1}, {"", 4, 1}, {"MAC6", 0, 1}};
    const quint32 frames = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.format << "' " << c.compressionId);
        // Two hand-made channels: a mono sound of each, and a stereo one with their packets in turn.
        QByteArray left, right, both;
        // The bytes follow from simple products cut to 8 bits, different for the two channels, so
        // they are the same on each run and the channels cannot be confused.
        for (quint32 frame = 0; frame < frames; ++frame) {
            for (int b = 0; b < c.packetBytes; ++b) {
                left.append(char(frame * 37 + quint32(b) * 11 + 5));
                right.append(char(frame * 91 + quint32(b) * 53 + 200));
            }
            // Takes the packet just added to each channel and puts the left one first. With two
            // bytes a packet the stereo data runs L L R R, not L R L R.
            both += left.right(c.packetBytes) + right.right(c.packetBytes);
        }
        auto expand = [&](quint32 channels, const QByteArray& data) {
            return readWav(classic_sound::wavFromResourceFork(
                resourceFork("snd ", compressedSndResource({c.format, c.compressionId, channels, frames, 8}, data))));
        };
        const std::optional<WavFields> monoLeft = expand(1, left), monoRight = expand(1, right), stereo = expand(2, both);
        ASSERT_TRUE(monoLeft && monoRight && stereo);
        EXPECT_EQ(monoLeft->channels, 1);
        EXPECT_EQ(monoLeft->bits, 16);
        EXPECT_EQ(monoLeft->rate, 22050u);
        // Each packet becomes six samples of two bytes, so 50 packets give 600 bytes, whichever of
        // the two packings was used.
        EXPECT_EQ(monoLeft->samples.size(), qsizetype(frames) * 6 * 2) << "six samples a packet";
        EXPECT_EQ(stereo->channels, 2);
        EXPECT_EQ(channelOf(*stereo, 0), channelOf(*monoLeft, 0));
        EXPECT_EQ(channelOf(*stereo, 1), channelOf(*monoRight, 0));
        EXPECT_NE(channelOf(*monoLeft, 0), channelOf(*monoRight, 0));
    }
}

// A compressed header may hold samples that are not packed at all, and then just their byte order
// or sign changes on the way to WAV. The expected bytes are written out in full.
TEST(ClassicSound, PlainSamplesUnderACompressedHeaderKeepTheirValues)
{
    const QByteArray big("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8);
    const QByteArray little("\x34\x12\x78\x56\xBC\x9A\xF0\xDE", 8);
    struct Case {
        const char* format;
        quint16 sampleSize;
        QByteArray data;
        int bits;
        QByteArray samples;
    };
    // The last case turns signed bytes into the unsigned ones of WAV by moving the middle: 00
    // becomes 80, 7F becomes FF, 80 becomes 00 and FF becomes 7F. The samples of "raw " are
    // unsigned already and stay.
    const Case cases[] = {
        {"twos", 16, big, 16, little},
        {"sowt", 16, little, 16, little},
        {"raw ", 8, QByteArray("\x00\x7F\x80\xFF", 4), 8, QByteArray("\x00\x7F\x80\xFF", 4)},
        {"twos", 8, QByteArray("\x00\x7F\x80\xFF", 4), 8, QByteArray("\x80\xFF\x00\x7F", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.sampleSize);
        // Bytes divided by the sample's width and then by the two channels: 8 / 2 / 2 and 4 / 1 /
        // 2 both give 2 frames.
        const quint32 frames = quint32(c.data.size() / (c.sampleSize / 8) / 2);
        const std::optional<WavFields> wav = readWav(classic_sound::wavFromResourceFork(
            resourceFork("snd ", compressedSndResource({c.format, -1, 2, frames, c.sampleSize}, c.data))));
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->channels, 2);
        EXPECT_EQ(wav->bits, c.bits);
        EXPECT_EQ(wav->samples, c.samples);
    }
}

// Each case changes one thing in a header that works. The undamaged resource is converted first,
// so an empty result below is caused by the change and not by the common part.
TEST(ClassicSound, DamagedOrUnknownCompressedSoundsGiveNothing)
{
    const QByteArray packets = ima4Packets(tones(1, 640));
    ASSERT_EQ(packets.size(), 340);
    const CompressedHeader good{"ima4", -1, 1, 10, 16};
    // Takes the header by value, changes the copy and returns it, so `good` stays as it is for the
    // cases that follow.
    auto with = [](CompressedHeader h, auto change) {
        change(h);
        return h;
    };
    const QByteArray whole = compressedSndResource(good, packets);
    ASSERT_FALSE(classic_sound::wavFromResourceFork(resourceFork("snd ", whole)).isEmpty());
    struct Case {
        const char* what;
        QByteArray resource;
    };
    // The packet counts test the arithmetic as well as the bounds: 11 is one more than the data
    // holds, and 0xFFFFFFFF times 34 bytes does not fit into 32 bits.
    const Case cases[] = {
        // Format, modifier, command count and command take 20 bytes; the header ends 64 bytes later.
        {"header cut short", whole.left(20 + 50)},
        {"one packet more than held", compressedSndResource(with(good, [](auto& h) { h.frames = 11; }), packets)},
        {"huge packet count", compressedSndResource(with(good, [](auto& h) { h.frames = 0xFFFFFFFF; }), packets)},
        {"no packets", compressedSndResource(with(good, [](auto& h) { h.frames = 0; }), packets)},
        {"no channels", compressedSndResource(with(good, [](auto& h) { h.channels = 0; }), packets)},
        {"more channels than held", compressedSndResource(with(good, [](auto& h) { h.channels = 9; }), packets)},
        {"rate of zero", compressedSndResource(with(good, [](auto& h) { h.rateFixed = 0; }), packets)},
        {"unknown format", compressedSndResource(with(good, [](auto& h) { h.format = "XXXX"; }), packets)},
        {"a compression number it has no decoder for", compressedSndResource(with(good, [](auto& h) { h.compressionId = 2; }), packets)},
        {"plain samples of an odd size", compressedSndResource({"twos", -1, 1, 4, 12}, QByteArray(8, '\1'))},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(classic_sound::wavFromResourceFork(resourceFork("snd ", c.resource)).isEmpty()) << c.what;
}

// Tries the limit from both sides with real data: the largest count that fits has to expand in
// full, and one packet more has to give nothing.
TEST(ClassicSound, ASoundThatWouldExpandPastTheCapGivesNothing)
{
    // MACE 6:1 expands one byte a channel into six 16-bit samples.
    const quint32 fits = quint32(classic_sound::kMaxSoundBytes / 12);
    // One byte more than the cap allows is really there, so the second sound is refused for its
    // expanded size and not because packets are missing.
    const QByteArray packets(qsizetype(fits) + 1, '\x5A');
    const std::optional<WavFields> atCap = readWav(classic_sound::wavFromResourceFork(
        resourceFork("snd ", compressedSndResource({"MAC6", -1, 1, fits, 8}, packets.left(fits)))));
    ASSERT_TRUE(atCap);
    EXPECT_EQ(atCap->samples.size(), qsizetype(fits) * 12);
    EXPECT_TRUE(classic_sound::wavFromResourceFork(
                    resourceFork("snd ", compressedSndResource({"MAC6", -1, 1, fits + 1, 8}, packets)))
                    .isEmpty());
}

// The sound lies in extended attributes and the files' own content is a mere word, so a sound in
// the player proves that the resource fork was read and converted.
TEST_F(ResultDrawerTest, AClassicSoundFileIsPlayedFromItsResourceFork)
{
    const QByteArray samples(1000, '\x80');
    // Gives a file the two attributes of a classic Mac file: 32 bytes of Finder information that
    // begin with the type "sfil", and the resource fork. It has to run before the search, hence
    // its use in showFiles' callback.
    auto mark = [&](const QString& path, const QByteArray& fork) {
        QByteArray finderInfo(32, '\0');
        finderInfo.replace(0, 4, "sfil");
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::setxattr(native.constData(), "user.com.apple.FinderInfo", finderInfo.constData(), 32, 0), 0);
        ASSERT_EQ(::setxattr(native.constData(), "user.com.apple.ResourceFork", fork.constData(), size_t(fork.size()), 0), 0);
    };
    auto panel = showFiles({{"Chime", QByteArray("chime")}, {"Silent", QByteArray("silent")}}, [&](const QString& folder) {
        const QByteArray fork = resourceFork("snd ", sndResource(1, SoundHeader::standard8, samples));
        for (const char* side : {"a", "b"}) {
            mark(folder + QStringLiteral("/%1/Chime").arg(QLatin1String(side)), fork);
            mark(folder + QStringLiteral("/%1/Silent").arg(QLatin1String(side)),
                 resourceFork("snd ", sndResource(1, SoundHeader::compressed, samples)));
        }
    });
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    select(*panel, {"a/Chime"});
    ASSERT_EQ(preview->shown(), Shown::media);
    pl::MediaPlayer* player = preview->mediaView()->player();
    ASSERT_TRUE(playsFromMemory(*player)) << "no copy of the sound is left on a disk";
    // A copy of the bytes, kept so that the check after the next selection can tell the player's
    // new content from this sound.
    const QByteArray converted = player->sourceBytes();
    const std::optional<WavFields> wav = readWav(converted);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, samples);
    EXPECT_TRUE(panel->drawer()->autoPlayCheck->isVisibleTo(panel->drawer()->previewView));
    // The converted header was read by the test's own reader above; a duration shows that the real
    // player accepts it too.
    EXPECT_TRUE(waitUntil([&] { return player->duration() > 0; }, 10000)) << "the player reads the converted sound";
    // A sound it cannot convert goes on to the player's own readers; the converted sound goes with its preview.
    select(*panel, {"a/Silent"});
    EXPECT_NE(player->sourceBytes(), converted);
}

// The same way through the window for packed sounds: one of each packing that expands, and one
// whose header claims more than it holds. The sounds are selected one after another, so each also
// has to replace the one before.
TEST_F(ResultDrawerTest, ACompressedClassicSoundIsExpandedForThePlayer)
{
    const std::vector<std::vector<qint16>> original = tones(2, 640);
    // Both channels' packets, 10 × 34 × 2 = 680 bytes. The intact file declares 10 packets and the
    // overrunning one 11 with the same data.
    const QByteArray packets = ima4Packets(original);
    ASSERT_EQ(packets.size(), 10 * 34 * 2);
    auto mark = [&](const QString& path, const QByteArray& fork) {
        QByteArray finderInfo(32, '\0');
        finderInfo.replace(0, 4, "sfil");
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::setxattr(native.constData(), "user.com.apple.FinderInfo", finderInfo.constData(), 32, 0), 0);
        ASSERT_EQ(::setxattr(native.constData(), "user.com.apple.ResourceFork", fork.constData(), size_t(fork.size()), 0), 0);
    };
    auto panel = showFiles({{"Ima", QByteArray("ima")}, {"Mace", QByteArray("mace")}, {"Overrun", QByteArray("overrun")}},
                           [&](const QString& folder) {
                               for (const char* side : {"a", "b"}) {
                                   const QString at = folder + QLatin1Char('/') + QLatin1String(side) + QLatin1Char('/');
                                   mark(at + QStringLiteral("Ima"), resourceFork("snd ", compressedSndResource({"ima4", -1, 2, 10, 16}, packets)));
                                   mark(at + QStringLiteral("Mace"),
                                        resourceFork("snd ", compressedSndResource({"", 3, 1, 40, 8}, QByteArray(80, '\x3C'))));
                                   mark(at + QStringLiteral("Overrun"),
                                        resourceFork("snd ", compressedSndResource({"ima4", -1, 2, 11, 16}, packets)));
                               }
                           });
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    // Looks at the player afresh on each call, because the selection in between gives it new
    // content. Nullopt covers both a player that was given no bytes and bytes that are no plain
    // WAV.
    auto convertedSound = [&]() -> std::optional<WavFields> {
        const pl::MediaPlayer& player = *preview->mediaView()->player();
        if (!playsFromMemory(player))
            return std::nullopt;
        return readWav(player.sourceBytes());
    };
    select(*panel, {"a/Ima"});
    ASSERT_EQ(preview->shown(), Shown::media);
    std::optional<WavFields> wav = convertedSound();
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->bits, 16);
    ASSERT_EQ(wav->samples.size(), 640 * 2 * 2);
    EXPECT_LT(rmsDifference(channelOf(*wav, 1), original[1]), 300);
    EXPECT_TRUE(panel->drawer()->autoPlayCheck->isVisibleTo(panel->drawer()->previewView));

    select(*panel, {"a/Mace"});
    ASSERT_EQ(preview->shown(), Shown::media);
    wav = convertedSound();
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 1);
    // The 80 bytes are 40 packets of two bytes, and each expands to six 16-bit samples: 480 bytes.
    EXPECT_EQ(wav->samples.size(), 40 * 6 * 2);

    // Packets claimed past the fork: nothing is converted, and the player gets the file's bytes as they are.
    select(*panel, {"a/Overrun"});
    // The player's source still names the file, while its bytes are the seven of the file's own
    // content. Sources of this kind go through the worker as well, so the player does not open the
    // file itself.
    const pl::MediaPlayer& player = *preview->mediaView()->player();
    EXPECT_EQ(player.source(), QUrl::fromLocalFile(root + QStringLiteral("/a/Overrun")));
    EXPECT_EQ(player.sourceBytes(), QByteArray("overrun"));
}

using testing_support::WindowThreadLooks;

// A volume that stops answering must not hold the window: rows (the Path and Parent columns among
// them), the drawer, the path pane and quitting never ask the status of, open or read a found item's
// file on the window's thread. The kind shown comes first from the name, then from the content, read
// on a worker.
TEST_F(ResultDrawerTest, TheWindowsThreadNeverOpensOrReadsAFoundItemsFile)
{
    // A real program without an extension: its name tells nothing about its kind, so the kind
    // shown has to come from the content.
    QFile program(QStringLiteral("/usr/bin/true"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // Declared before the panel and made in the callback, when the files are written and the
    // search has not begun. It goes on watching until the end, past the closing of the window.
    std::unique_ptr<WindowThreadLooks> looks;
    auto panel = showFiles({{"notes", QByteArray("plain words, no extension\n")},
                            {"pic.png", pngBytes(40, 30)},
                            {"tool", program.readAll()}},
                           [&](const QString& folder) {
                               ::chmod(pl::encodeNativePath(folder + "/a/tool").constData(), 0755);
                               ::chmod(pl::encodeNativePath(folder + "/b/tool").constData(), 0755);
                               looks = std::make_unique<WindowThreadLooks>(folder);
                           });
    QVSVFoundItemsModel* model = panel->resultList()->model();
    QVSVFoundListView* list = panel->outlets().list;
    // View > Choose Columns...: Path and Parent are ticked there.
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    QVSVColumnsPanel* chooser = panel->resultList()->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    // The click goes to the left end of the cell, where the column's box is, since a click
    // elsewhere in the cell would not be what ticks it.
    for (const char* column : {"Path", "Parent"})
        QTest::mouseClick(chooser->cell(column), Qt::LeftButton, {}, QPoint(6, chooser->cell(column)->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    const int pathColumn = model->columnOf(QStringLiteral("Path"));
    const int parentColumn = model->columnOf(QStringLiteral("Parent"));
    ASSERT_GE(pathColumn, 0);
    ASSERT_GE(parentColumn, 0);
    const int kindColumn = model->columnOf(QStringLiteral("Kind"));
    ASSERT_GE(kindColumn, 0);
    ASSERT_TRUE(panel->drawer()->isOpen());
    // The expected kinds are the descriptions of the same type database, in the language of the
    // machine, so the test does not depend on their wording. The program's kind is a text of the
    // application itself.
    const QString text = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    const QString application = pl::localizedString(QStringLiteral("Application_Kind"));
    const struct {
        const char* file;
        QString kind;
    } cases[] = {{"a/notes", text}, {"b/tool", application}, {"a/pic.png", QMimeDatabase().mimeTypeForName("image/png").comment()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int row = rowOf(*panel, QString::fromLatin1(c.file));
        ASSERT_GE(row, 0);
        const QRect cell = list->visualRect(model->index(row, model->columnOf(QStringLiteral("Name"))));
        // A real click and not the selection helper, because the click also runs what the list
        // does with a pressed row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        // The preview comes in while the row is selected: an icon it falls back on is told from the name,
        // then from the type the worker read from the content (a program without an extension).
        EXPECT_TRUE(waitForPreviews(*panel));
        // For the program two answers follow each other: the name gives a first guess and the
        // worker's reading of the content replaces it. The wait is for the second.
        if (QByteArray(c.file) == "b/tool") {
            // The name's guess first, then the worker's reading of the content.
            const QString fromContent = QMimeDatabase().mimeTypeForFile(root + QStringLiteral("/b/tool")).name();
            EXPECT_TRUE(waitUntil([&] { return panel->drawer()->previewCntrl->iconContentType() == fromContent; }, 10000))
                << panel->drawer()->previewCntrl->iconContentType().toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return panel->drawer()->kindFld->text() == c.kind; }, 10000))
            << panel->drawer()->kindFld->text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return model->index(row, kindColumn).data().toString() == c.kind; }, 10000));
        EXPECT_EQ(model->index(row, pathColumn).data().toString(), root + QLatin1Char('/') + QLatin1String(c.file));
        EXPECT_EQ(model->index(row, parentColumn).data().toString(), QString::fromLatin1(c.file).section('/', 0, 0));
        EXPECT_EQ(panel->resultList()->path(), root + QLatin1Char('/') + QLatin1String(c.file));
        // The path pane's rows: names at once, labels and visibility from a worker.
        EXPECT_TRUE(waitUntil([&] {
            const QList<PathComponentRow> rows = panel->pathCntrl()->pathArray();
            return !rows.isEmpty() && rows.last().path == root + QLatin1Char('/') + QLatin1String(c.file);
        }, 5000));
        // Open With, from the list's contextual menu and from the pane's row of the item: the type that
        // finds its applications is told from the name or by a worker.
        emit panel->resultList()->openWithMenu()->aboutToShow();
        // The pane's last row is the item itself, the rows before it are its folders. Selecting it
        // makes the pane's Open With menu speak about the same file as the list's.
        QListWidget* paneRows = panel->pathCntrl()->list();
        paneRows->clearSelection();
        paneRows->item(paneRows->count() - 1)->setSelected(true);
        emit panel->pathCntrl()->openWithMenu()->aboutToShow();
        // File ▸ Basket with Folder, the pane focused: whether its row is a folder is what the rows tell.
        panel->panel()->show();
        QApplication::setActiveWindow(panel->panel());
        paneRows->setFocus();
        // The check needs the pane to hold the focus, which a platform without real windows may
        // not grant, so it is left out there and not failed.
        if (QApplication::focusWidget() == paneRows) {
            QMenu withFolder;
            for (int tag = 1; tag <= 6; ++tag)
                withFolder.addAction(QString::number(tag))->setProperty("tag", tag);
            panel->resultList()->updateBasketQuicklyItems(&withFolder);
            EXPECT_FALSE(withFolder.actions().at(0)->isEnabled()) << "a file's row is no folder";
        }
    }
    // The pane squeezed under the list: its one-line control shows the item's components, with icons,
    // during the swap and after it, and follows another row.
    QVSVPathList* pane = panel->pathCntrl();
    // Drags the handle far below the window's bottom. The splitter stops the pane at its least
    // height, and that is what makes it change to the one-line control.
    QSplitter* split = panel->outlets().splitView;
    QSplitterHandle* handle = split->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, 1000));
    QTest::mouseMove(handle, from + QPoint(0, 2000));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 2000));
    // Waits for the end of the swap and not just its start, since the rows and the control are
    // both there while it runs.
    EXPECT_TRUE(waitUntil([&] { return !pane->swapAnimation() && pane->pathControlIsShown(); }, 5000))
        << "pane height " << split->sizes().value(1);
    const int notes = rowOf(*panel, QStringLiteral("a/notes"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(model->index(notes, model->columnOf(QStringLiteral("Name")))).center());
    EXPECT_TRUE(waitUntil([&] {
        const QList<QVSVPathControl::Component> shown = pane->pathBtn()->components();
        return !shown.isEmpty() && shown.last().path == root + QStringLiteral("/a/notes");
    }, 5000));
    EXPECT_TRUE(waitForPreviews(*panel));
    // A double click on the row opens the item, and the contextual Reveal shows it: the window hands
    // them to the desktop once a worker has looked at the item.
    QList<QUrl> opened;
    // Takes the place of the desktop's opener, so the double click opens nothing on the machine
    // and the addresses can be compared.
    pl::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const int noteRow = rowOf(*panel, QStringLiteral("a/notes"));
    const QRect noteCell = list->visualRect(model->index(noteRow, model->columnOf(QStringLiteral("Name"))));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, noteCell.center());
    EXPECT_TRUE(waitUntil([&] { return opened.contains(QUrl::fromLocalFile(root + QStringLiteral("/a/notes"))); }, 5000));
    panel->resultList()->revealInFinder();
    // Where a file manager is available the reveal goes to it and does not come through the
    // opener, so either is accepted.
    EXPECT_TRUE(waitUntil([&] { return opened.size() >= 2 || pl::fileManagerAvailable(); }, 5000));
    pl::setUrlOpener({});
    // A new name typed into the drawer's name field is given to the file by a worker.
    panel->drawer()->nameFld->setText(QStringLiteral("renamed notes"));
    QTest::keyClick(panel->drawer()->nameFld, Qt::Key_Return);
    // Waits for both: the row under its new path and the end of the rename, because the model and
    // the drawer are told separately.
    EXPECT_TRUE(waitUntil([&] { return rowOf(*panel, QStringLiteral("a/renamed notes")) >= 0 && !panel->drawer()->isRenaming(); }));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/a/renamed notes")));
    // Rows of more than one item selected, painted with the new columns.
    list->selectAll();
    list->viewport()->repaint();
    QCoreApplication::processEvents();

    EXPECT_TRUE(waitForPreviews(*panel));
    // Asks as closing the window would. The panel is destroyed next and the list of looks read
    // after that, so looks made while closing are counted too.
    EXPECT_TRUE(panel->windowShouldClose());
    panel.reset();
    // The looks are joined into a text and compared with the empty one, so a failure prints what
    // was looked at.
    EXPECT_EQ(looks->looks().join(QLatin1Char('\n')).toStdString(), "");
}

namespace {

// What the player does with a file it reads itself, as a volume would see it: each open and read, the
// bytes asked, the thread it came from, and a volume that stops answering (the reads wait until it is let
// answer again).
class FeedReads {
public:
    explicit FeedReads(QString nativePath) : path_(std::move(nativePath))
    {
        // The hook holds the shared state and a copy of the path, not the object itself, so a
        // worker that is still inside it when the object goes does not touch freed memory.
        pl::MediaPlayer::setReadHook([shared = shared_, path = path_](const QString& read, qint64 bytes) {
            if (read != path)
                return;
            std::unique_lock guard(shared->lock);
            ++shared->reads;
            shared->bytes += bytes;
            // Told by comparing the running thread with the application's. Without an application
            // object nothing is counted.
            if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
                ++shared->onWindowThread;
            // Zero means the volume keeps answering. With 4, the open and the first two reads pass
            // and the fourth look waits.
            if (shared->hungFrom == 0 || shared->reads < shared->hungFrom)
                return;
            // The count goes up before the wait and down after it under the same lock, so a test
            // that sees it above zero knows that a worker is held here. Waiting releases the lock,
            // so the counters can be read meanwhile.
            ++shared->waiting;
            shared->changed.notify_all();
            shared->changed.wait(guard, [&] { return shared->answered; });
            --shared->waiting;
            shared->changed.notify_all();
        });
    }
    ~FeedReads()
    {
        // Reads that are still held are let go first, or the wait below would run to its end. It
        // is bounded, so a worker that does not come back delays the test by five seconds and does
        // not stop it.
        answer();
        // The workers let go of come back before the test's state goes.
        std::unique_lock guard(shared_->lock);
        shared_->changed.wait_for(guard, std::chrono::seconds(5), [&] { return shared_->waiting == 0; });
        pl::MediaPlayer::setReadHook({});
    }
    // From its `nth` look on (the open is the first), the volume stops answering.
    void hangFrom(int nth)
    {
        std::lock_guard guard(shared_->lock);
        shared_->hungFrom = nth;
    }
    // The volume answers again: every waiting read goes on.
    void answer()
    {
        std::lock_guard guard(shared_->lock);
        // Stays set from here on, so later reads pass without waiting, even when they are past the
        // look from which the volume hung.
        shared_->answered = true;
        shared_->changed.notify_all();
    }
    bool waitUntilAllCameBack()
    {
        std::unique_lock guard(shared_->lock);
        // False after five seconds with a read still held. The tests use it before they compare
        // counts, since a worker on its way out could still add to them.
        return shared_->changed.wait_for(guard, std::chrono::seconds(5), [&] { return shared_->waiting == 0; });
    }
    int reads() const { std::lock_guard guard(shared_->lock); return shared_->reads; }
    qint64 bytes() const { std::lock_guard guard(shared_->lock); return shared_->bytes; }
    int waiting() const { std::lock_guard guard(shared_->lock); return shared_->waiting; }
    int onWindowThread() const { std::lock_guard guard(shared_->lock); return shared_->onWindowThread; }

private:
    // Everything the hook and the test share, behind one lock. It is held through a shared pointer
    // by both, so whichever ends last frees it.
    struct Shared {
        mutable std::mutex lock;
        std::condition_variable changed;
        int reads = 0, waiting = 0, onWindowThread = 0, hungFrom = 0;
        qint64 bytes = 0;
        bool answered = false;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    // The native path of the one file watched. Reads of other files pass the hook uncounted, among
    // them the small sound that is played from memory in the same test.
    QString path_;
};
}  // namespace

// A sound too large to be read whole is opened and read by the player's own thread as it plays, never on
// the window's thread, and no further than a bounded stretch while it waits. It is moved in as a sound in
// memory is. A small sound is still played from memory, and the next selection lets go of the large one.
TEST_F(ResultDrawerTest, ASoundTooLargeToReadWholeIsFedToThePlayerByAWorkerThatReadsAheadABoundedStretch)
{
    // Well above the limit for reading a sound whole, and by more than the player may read ahead,
    // so a file read to its end would stand out in the byte count.
    const qsizetype bigSamples = preview_readers::kMaxSoundBytes + 32 * 1024 * 1024;
    std::unique_ptr<WindowThreadLooks> looks;
    std::unique_ptr<FeedReads> feedReads;
    auto panel = showFiles({{"big.wav", wavBytes(bigSamples)}, {"small.wav", wavBytes()}}, [&](const QString& folder) {
        looks = std::make_unique<WindowThreadLooks>(folder);
        feedReads = std::make_unique<FeedReads>(folder + QStringLiteral("/a/big.wav"));
    });
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    QVSVPreviewMedia* media = preview->mediaView();
    pl::MediaPlayer* player = media->player();

    select(*panel, {"a/big.wav"});
    ASSERT_EQ(preview->shown(), Shown::media);
    EXPECT_FALSE(player->playsFromMemory());
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(root + QStringLiteral("/a/big.wav")));
    EXPECT_TRUE(waitUntil([&] { return feedReads->reads() > 2; }, 10000));
    // Not played yet: the player reads no more than a bounded stretch of the file.
    QTest::qWait(1500);
    // Counted after the player has been left alone for a while, so it had the time to read more.
    // Half the limit is far below the file's size, and reading on without being played would pass
    // it.
    const qint64 aheadLimit = preview_readers::kMaxSoundBytes / 2;
    EXPECT_LT(feedReads->bytes(), aheadLimit) << feedReads->reads() << " reads of " << bigSamples << " bytes";
    EXPECT_TRUE(waitUntil([&] { return media->positionSlider()->isEnabled(); }, 10000)) << "a fed sound is moved in";

    QTest::mouseClick(media->playButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return isPlaying(*player); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return player->position() > 0; }, 10000)) << "the fed sound plays";
    // Moved on by the arrows, it goes on from there.
    const qint64 before = player->position();
    media->positionSlider()->setFocus();
    // A page step on the slider goes forward by more than an arrow's, and the position has to
    // follow by at least a second.
    QTest::keyClick(media->positionSlider(), Qt::Key_PageUp);
    EXPECT_TRUE(waitUntil([&] { return player->position() >= before + 1000; }, 10000)) << player->position();
    EXPECT_EQ(feedReads->onWindowThread(), 0);

    select(*panel, {"a/small.wav"});
    ASSERT_EQ(preview->shown(), Shown::media);
    EXPECT_TRUE(playsFromMemory(*player)) << "a small sound is played from memory";
    // Noted once the small sound is in place. A worker still feeding the large one would raise it
    // during the short wait that follows.
    const int readsWhenLetGo = feedReads->reads();
    EXPECT_TRUE(waitUntil([&] { return media->positionSlider()->isEnabled(); }, 10000))
        << "a sound in memory is moved in by its position";
    QTest::qWait(200);
    EXPECT_EQ(feedReads->reads(), readsWhenLetGo) << "the next selection let go of the large sound";
    panel.reset();
    EXPECT_EQ(looks->looks().join(QLatin1Char('\n')).toStdString(), "");
}

// A movie is never given to the player by its path either: a small one is read whole on the preview's
// worker and played from memory, a larger one is fed the same way as a sound; both show their picture.
// A movie of five seconds in Ogg Theora, made by GStreamer's own encoder; empty when it cannot be made here.
QByteArray theoraMovie(const QString& folder)
{
    // May be called again in a process that has initialised GStreamer already. The pipeline
    // encodes 125 frames at 25 a second, which gives the five seconds.
    gst_init(nullptr, nullptr);
    const QString path = folder + QStringLiteral("/made.ogv");
    const QByteArray line = "videotestsrc num-buffers=125 ! video/x-raw,width=160,height=120,framerate=25/1 "
                            "! theoraenc ! oggmux ! filesink location=\"" + QFile::encodeName(path) + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.constData(), &error);
    // A missing element, such as the Theora encoder, shows up here or as an error on the bus. Both
    // lead to an empty result, for which the caller skips its test.
    if (!pipeline) {
        g_clear_error(&error);
        return {};
    }
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for the end of the stream, because the Ogg file is complete just then. An error or a
    // minute without either counts as not made.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool made = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    // The pipeline has to be brought to the NULL state before its last reference goes; this also
    // closes the file, so the bytes read next are complete.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QFile file(path);
    return made && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While a movie plays, its clock and the knob of its slider follow the play: also after the previous
// movie was moved on with the slider's keys.
TEST_F(ResultDrawerTest, TheClockAndKnobOfAPlayingMovieFollowThePlay)
{
    const QByteArray movie = theoraMovie(testing_support::makeScratchFolder("theora"));
    if (movie.isEmpty())
        GTEST_SKIP() << "no Ogg Theora movie can be made here";
    auto panel = showFiles({{"first.ogv", movie}, {"second.ogv", movie}});
    QVSVPreviewMedia* media = panel->drawer()->previewCntrl->mediaView();
    pl::MediaPlayer* player = media->player();
    QSlider* knob = media->positionSlider();
    // The second round is the point of the test: the first movie's slider was moved by a key at
    // the end of its round, and the next movie has to start with a knob at 0 that moves again.
    for (const char* file : {"a/first.ogv", "a/second.ogv"}) {
        SCOPED_TRACE(file);
        select(*panel, {QString::fromLatin1(file)});
        ASSERT_TRUE(waitUntil([&] { return player->isReady() && knob->isEnabled(); }, 10000))
            << player->errorString().toStdString();
        const QString start = media->elapsedFld()->text();
        EXPECT_EQ(knob->value(), 0);
        QTest::mouseClick(media->playButton(), Qt::LeftButton);
        // The slider counts milliseconds, so 1500 is a second and a half of play. Its maximum has
        // to come near the movie's 5000.
        EXPECT_TRUE(waitUntil([&] { return knob->value() >= 1500; }, 10000)) << "the knob stays at " << knob->value();
        EXPECT_TRUE(waitUntil([&] { return media->elapsedFld()->text() != start; }, 10000))
            << "the clock stays at " << start.toStdString();
        EXPECT_GT(knob->maximum(), 4000);
        // Leaves the slider moved by the keyboard for the next round. In the last round it has no
        // further effect.
        knob->setFocus();
        QTest::keyClick(knob, Qt::Key_Left);
    }
}

// One movie on each side of the size limit, with the same checks for both: a picture before play,
// in the right shape and brightness, and a position that moves once Play is pressed.
TEST_F(ResultDrawerTest, AMovieIsPlayedFromMemoryOrFedAndShowsItsPicture)
{
    // A frame of 320 × 240 takes 230400 bytes, so this many frames pass the limit by about four
    // frames however the limit is set.
    const int bigFrames = int(preview_readers::kMaxSoundBytes / (320 * 240 * 3)) + 4;
    std::unique_ptr<WindowThreadLooks> looks;
    std::unique_ptr<FeedReads> feedReads;
    auto panel = showFiles({{"movie.avi", aviBytes(320, 240, bigFrames)}, {"short.avi", aviBytes(160, 120, 30)}},
                           [&](const QString& folder) {
                               looks = std::make_unique<WindowThreadLooks>(folder);
                               feedReads = std::make_unique<FeedReads>(folder + QStringLiteral("/a/movie.avi"));
                           });
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    QVSVPreviewMedia* media = preview->mediaView();
    pl::MediaPlayer* player = media->player();
    const struct {
        const char* file;
        bool fed;
        QSize size;
    } cases[] = {{"a/movie.avi", true, {320, 240}}, {"a/short.avi", false, {160, 120}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        select(*panel, {QString::fromLatin1(c.file)});
        ASSERT_EQ(preview->shown(), Shown::media);
        EXPECT_EQ(playsFromMemory(*player), !c.fed);
        EXPECT_TRUE(waitUntil([&] { return player->hasVideo(); }, 10000)) << player->errorString().toStdString();
        // The first picture is shown before it plays, in the movie's shape.
        auto* picture = media->findChild<QVSVVideoFrameView*>();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(waitUntil([&] { return !picture->frame().isNull(); }, 10000));
        EXPECT_EQ(picture->frame().size(), c.size);
        EXPECT_TRUE(picture->isVisibleTo(panel->panel()));
        // Both movies are 4:3, and half a unit of room allows for rounding and for the view's
        // margins. The guard against a height of 0 keeps the division defined.
        const double shape = double(picture->width()) / std::max(1, picture->height());
        EXPECT_GT(picture->width(), 0);
        EXPECT_NEAR(shape, 4.0 / 3.0, 0.5) << picture->width() << "x" << picture->height();
        // The frames are grey, the view's margins black.
        const QImage painted = picture->grab().toImage();
        // The middle of the first frame has the grey 64 and the margins are black. Asking for 48
        // leaves room for the change of colour format on the way to the screen.
        EXPECT_GE(qGray(painted.pixel(painted.width() / 2, painted.height() / 2)), 48);
        QTest::mouseClick(media->playButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return player->position() > 0; }, 10000)) << player->errorString().toStdString();
    }
    EXPECT_GT(feedReads->reads(), 1);
    EXPECT_EQ(feedReads->onWindowThread(), 0);
    panel.reset();
    EXPECT_EQ(looks->looks().join(QLatin1Char('\n')).toStdString(), "");
}

// A fed sound played to its end is read again from its start, and Play plays it again.
TEST_F(ResultDrawerTest, AFedSoundPlayedToItsEndIsFedAgainAndPlaysAgain)
{
    // About three seconds of 8 channels of 32-bit samples at 192 kHz.
    std::unique_ptr<FeedReads> feedReads;
    auto panel = showFiles({{"big.wav", wavBytes(preview_readers::kMaxSoundBytes + 1024, 192000, 8, 32)}},
                           [&](const QString& folder) { feedReads = std::make_unique<FeedReads>(folder + QStringLiteral("/a/big.wav")); });
    QVSVPreviewMedia* media = panel->drawer()->previewCntrl->mediaView();
    pl::MediaPlayer* player = media->player();
    // Counts the announcements of the end, so that each round has to bring exactly one and not a
    // second from the sound being read again.
    QSignalSpy ends(player, &pl::MediaPlayer::endOfMedia);
    select(*panel, {"a/big.wav"});
    ASSERT_FALSE(player->playsFromMemory());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(media->playButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return player->position() > 500; }, 10000)) << player->errorString().toStdString();
        const int readsBefore = feedReads->reads();
        // The player has to stop by itself here; nothing presses the button. It then goes back to
        // position 0 and reads the file anew, which is what makes the second round's Play work.
        EXPECT_TRUE(waitUntil([&] { return player->playbackState() == pl::MediaPlayer::PlaybackState::Stopped; }, 20000))
            << "the end is heard at " << player->position() << " of " << player->duration();
        EXPECT_EQ(ends.count(), round);
        EXPECT_TRUE(waitUntil([&] { return feedReads->reads() > readsBefore && player->position() == 0; }, 10000))
            << "the sound is read again from its start";
        EXPECT_EQ(media->playButton()->accessibleName(), QStringLiteral("Play"));
    }
    EXPECT_EQ(feedReads->onWindowThread(), 0);
}

// A sound on a volume that stops answering (its open or a later read never returns) leaves the window live
// and the player waiting: the next selection, or closing the window, lets go of the stuck worker without
// waiting for it, and when the volume answers again the worker reads nothing more.
TEST_F(ResultDrawerTest, AFedSoundWhoseVolumeNeverAnswersHoldsNeitherTheNextSelectionNorTheWindowsClose)
{
    // The number is the look at which the volume falls silent: at 1 the file is not even opened,
    // at 4 the player has already been given some bytes. Both ways of leaving are tried on the
    // stuck open.
    const struct {
        const char* letGoBy;
        bool closeWindow;
        int stuckAt;  // the open is the first look, the first read the second
    } cases[] = {{"the next selection", false, 1}, {"closing the window", true, 1}, {"the next selection, a later read stuck", false, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letGoBy);
        std::unique_ptr<FeedReads> feedReads;
        auto panel = showFiles({{"big.wav", wavBytes(preview_readers::kMaxSoundBytes + 1024)}, {"pic.png", pngBytes(20, 20)}},
                               [&](const QString& folder) {
                                   feedReads = std::make_unique<FeedReads>(folder + QStringLiteral("/a/big.wav"));
                                   // Set before the search and the selection, so the player's very
                                   // first look can be held. Looks of other readers do not count,
                                   // as they do not pass the player's hook.
                                   feedReads->hangFrom(c.stuckAt);
                               });
        QVSVPreviewController* preview = panel->drawer()->previewCntrl;
        pl::MediaPlayer* player = preview->mediaView()->player();
        // Returns although the worker is stuck: the preview is ready once the player has its
        // source, without waiting for the first bytes.
        select(*panel, {"a/big.wav"});
        ASSERT_EQ(preview->shown(), Shown::media);
        ASSERT_FALSE(player->playsFromMemory());
        ASSERT_TRUE(waitUntil([&] { return feedReads->waiting() > 0; }, 10000)) << "the worker waits on the volume";
        // Play is pressed: the player waits for bytes, the window does not.
        QTest::mouseClick(preview->mediaView()->playButton(), Qt::LeftButton);
        // Counts a timer's ticks after Play was pressed. Five ticks show that the window's thread
        // still runs its events and is not waiting together with the player.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        EXPECT_TRUE(waitUntil([&] { return ticks >= 5; }, 5000)) << "the window's thread runs its events";
        // Checked for the stuck open alone, since with a later read stuck the bytes already given
        // may be played.
        if (c.stuckAt == 1)
            EXPECT_EQ(player->position(), 0);

        if (c.closeWindow) {
            panel.reset();
        } else {
            select(*panel, {"a/pic.png"});
            EXPECT_EQ(preview->shown(), Shown::image);
            EXPECT_TRUE(player->source().isEmpty());
        }
        // The read is still held after the selection or the window has gone, which proves that
        // neither waited for it to come back.
        EXPECT_GT(feedReads->waiting(), 0) << "nobody waited for the stuck worker";
        const int readsBefore = feedReads->reads();

        // Lets the held worker go on and then watches that the count stays the same: it must
        // notice that it was let go and not take up reading where it stopped.
        feedReads->answer();
        ASSERT_TRUE(feedReads->waitUntilAllCameBack());
        QTest::qWait(200);
        EXPECT_EQ(feedReads->reads(), readsBefore) << "a worker let go of reads nothing more";
        EXPECT_EQ(feedReads->onWindowThread(), 0);
        panel.reset();
    }
}

// Both rows of items on a volume that fails instead of answering (a dead FUSE volume's server gone,
// ENOTCONN; a dying disk, EIO), clicked: the window's path checks, the drawer and the preview get errors
// for every look. Nothing was deleted, so no "cannot be found" alert comes and the rows keep their paths.
TEST_F(ResultDrawerTest, ClickingRowsOfItemsOnAVolumeThatFailsSaysNoneOfThemIsGone)
{
    // Both errors say that the volume failed and not that the file is missing, which would be
    // ENOENT. The program has to keep the two apart before it speaks of a lost item.
    for (const int error : {ENOTCONN, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        auto panel = showFiles({{"one.txt", QByteArray("hello\n")}});
        presenter->titles.clear();
        QVSVFoundListView* list = panel->outlets().list;
        QVSVFoundItemsModel* model = panel->resultList()->model();
        const int first = rowOf(*panel, "a/one.txt");
        const int second = rowOf(*panel, "b/one.txt");
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        // The path stored before the failure, to be compared after it: an error must not be taken
        // for a move and rewrite the row.
        const QString recorded = model->itemAtRow(first)->storedRef().path();
        // View > Choose Columns...: the Path column shows each row's path (the next window keeps it).
        if (model->columnOf(QStringLiteral("Path")) < 0) {
            pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
            QVSVColumnsPanel* chooser = panel->resultList()->columnsPanel();
            ASSERT_TRUE(chooser && chooser->panel()->isVisible());
            QTest::mouseClick(chooser->cell("Path"), Qt::LeftButton, {}, QPoint(6, chooser->cell("Path")->height() / 2));
            QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        }
        ASSERT_GE(model->columnOf(QStringLiteral("Path")), 0);
        // Checks begun while the window opened have to end first, or some of them would still get
        // good answers and mix with the failing ones.
        EXPECT_TRUE(waitUntil([] { return QVSVPathChecks::shared().atRest(); }, 10000));
        pl::failLooksUnder(pl::encodeNativePath(root), error);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(first, 0)).center());
        // Shift extends the selection from the first row to the second, so that both rows are
        // checked on the failing volume.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, list->visualRect(model->index(second, 0)).center());
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
        EXPECT_TRUE(waitForPreviews(*panel));
        // Every check asked for has answered, and the alert would have been raised before its report.
        EXPECT_TRUE(waitUntil([] { return QVSVPathChecks::shared().atRest(); }, 10000));
        // The condition cannot come true, so this is a plain wait of 300 ms that keeps the events
        // running and gives a late alert the chance to appear.
        waitUntil([] { return false; }, 300);
        // Failing is switched off before the checks, so a failed check does not leave it on for
        // the next round, and paths asked for below are looked at normally.
        pl::failLooksUnder({}, 0);
        EXPECT_TRUE(presenter->titles.isEmpty()) << presenter->titles.join("; ").toStdString();
        EXPECT_EQ(model->itemAtRow(first)->storedRef().path(), recorded);
        EXPECT_FALSE(model->itemAtRow(first)->path().isEmpty());
        EXPECT_FALSE(model->itemAtRow(second)->path().isEmpty());
        panel->panel()->close();
    }
}

namespace {

// How long the calling thread slept while `call` ran: neither running nor waiting for a processor, so
// waiting for something (another thread, a lock, a disk). A busy machine makes a call slow, never a
// sleeper. Where the scheduler does not tell (no schedstat), the whole time the call took.
qint64 msSleptDuring(const std::function<void()>& call)
{
    // Reads the first two numbers the kernel keeps for the calling thread, in nanoseconds: time on
    // a processor and time spent waiting for one. It says false when the file or either number is
    // missing, and the caller then falls back on the whole time.
    const auto times = [](qint64* ran, qint64* waited) {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool ranOk = false, waitedOk = false;
        if (fields.size() >= 2) {
            *ran = fields[0].toLongLong(&ranOk);
            *waited = fields[1].toLongLong(&waitedOk);
        }
        return ranOk && waitedOk;
    };
    qint64 ranBefore = 0, waitedBefore = 0, ranAfter = 0, waitedAfter = 0;
    // Taken just before the call, on the same thread that makes it; the numbers of other threads
    // do not enter.
    const bool known = times(&ranBefore, &waitedBefore);
    QElapsedTimer took;
    took.start();
    call();
    const qint64 tookNs = took.nsecsElapsed();
    if (!known || !times(&ranAfter, &waitedAfter))
        return tookNs / 1000000;
    // What is left after running and queueing is sleep: a call of 150 ms that ran for 30 and
    // queued for 20 slept for 100. The readings are not taken at the same instant, so a small
    // negative rest is raised to 0.
    return std::max<qint64>(0, tookNs - (ranAfter - ranBefore) - (waitedAfter - waitedBefore)) / 1000000;
}

}  // namespace

// A sound read whole and left for the next selection at any moment (played or not, at once or well
// into it) never holds the window: the player's thread stops it, and the window's thread only tells it to.
TEST_F(ResultDrawerTest, ASoundLeftWhileThePlayerStartsItNeverHoldsTheWindow)
{
    const QString scratch = makeTree({{"keep", QByteArray()}});
    const QByteArray song = songWithCover(scratch + QStringLiteral("/song.mp3"), 400);
    ASSERT_FALSE(song.isEmpty());
    // The chime's 80000 bytes are ten seconds at 8000 a second, and the song lasts about as long,
    // so neither ends by itself while a round plays it.
    auto panel = showFiles({{"song.mp3", song}, {"chime.wav", wavBytes(80000)}, {"pic.png", pngBytes(20, 20)}});
    QVSVPreviewController* preview = panel->drawer()->previewCntrl;
    QVSVPreviewMedia* media = preview->mediaView();
    constexpr int kRounds = 20;
    for (const char* file : {"a/song.mp3", "a/chime.wav"}) {
        SCOPED_TRACE(file);
        int slowRounds = 0;
        qint64 longest = 0;
        // Rounds vary the moment of leaving: odd ones press Play, and the pause grows from 0 to 27
        // ms in steps of 3 and then starts over. Twenty rounds thus try each pause twice.
        for (int round = 0; round < kRounds; ++round) {
            select(*panel, {QString::fromLatin1(file)});
            ASSERT_EQ(preview->shown(), Shown::media);
            ASSERT_TRUE(playsFromMemory(*media->player()));
            // Played, or left while the player still reads its start.
            if (round % 2 == 1)
                QTest::mouseClick(media->playButton(), Qt::LeftButton);
            QElapsedTimer played;
            played.start();
            // Runs the events during the pause instead of sleeping, so that the player and the
            // window get on with starting the sound.
            while (played.elapsed() < round % 10 * 3)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // A busy machine makes the leaving slow; only a window held by the player sleeps through it.
            const qint64 slept = msSleptDuring([&] { startSelecting(*panel, {QStringLiteral("a/pic.png")}); });
            longest = std::max(longest, slept);
            if (slept > 100)
                ++slowRounds;
            ASSERT_TRUE(waitForPreviews(*panel));
            EXPECT_EQ(preview->shown(), Shown::image);
        }
        // Two slow rounds of twenty are tolerated as chance. A window held by the player would be
        // slow in many, and the bound on the longest sleep catches a single long one.
        EXPECT_LE(slowRounds, 2) << "of " << kRounds << " sounds left";
        EXPECT_LT(longest, 900);
        std::cout << file << ": longest sleep " << longest << " ms, over 100 ms " << slowRounds << " of " << kRounds << "\n";
    }
}

// A player thread that never returns from its teardown (a stuck GStreamer element, a dead volume) is let
// go: the window answers, the next sound gets a thread of its own and plays, and closing the window does
// not wait for it either.
TEST_F(ResultDrawerTest, APlayerThreadThatNeverReturnsHoldsNeitherTheWindowNorTheNextSound)
{
    struct Stuck {
        std::mutex lock;
        std::condition_variable changed;
        int waiting = 0;
        bool released = false;
    };
    // Shared by pointer, as the hook's copy may be used by a player thread after the test's own
    // variables have gone.
    auto stuck = std::make_shared<Stuck>();
    // Holds each player thread at its teardown until the test releases them. The count lets the
    // test see how many are held without looking into the player.
    pl::MediaPlayer::setTeardownHook([stuck] {
        std::unique_lock guard(stuck->lock);
        ++stuck->waiting;
        stuck->changed.notify_all();
        stuck->changed.wait(guard, [&] { return stuck->released; });
        --stuck->waiting;
        stuck->changed.notify_all();
    });
    auto waiting = [&] {
        std::lock_guard guard(stuck->lock);
        return stuck->waiting;
    };
    auto panel = showFiles({{"first.wav", wavBytes(80000)}, {"second.wav", wavBytes(80000)}});
    QVSVPreviewMedia* media = panel->drawer()->previewCntrl->mediaView();
    pl::MediaPlayer* player = media->player();
    struct Step {
        const char* file;
        int stuckBefore;  // player threads held in their teardown when it is selected
    };
    // Each selection leaves the sound before it, so one more thread is held: none at the first,
    // one at the second, two at the third. Closing the window adds the last one, which makes
    // three.
    const Step steps[] = {{"a/first.wav", 0}, {"a/second.wav", 1}, {"a/first.wav", 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        QElapsedTimer left;
        left.start();
        // The time covers the selection and the wait for its preview, so a window that joined the
        // old player's thread would run into the limit here.
        select(*panel, {QString::fromLatin1(step.file)});
        EXPECT_LT(left.elapsed(), testing_support::stretchedMs(2000));
        ASSERT_EQ(panel->drawer()->previewCntrl->shown(), Shown::media);
        EXPECT_TRUE(waitUntil([&] { return waiting() == step.stuckBefore; }, 10000)) << waiting();
        EXPECT_LT(queuedCallDelayMs(), testing_support::stretchedMs(200)) << "the window keeps answering";
        QTest::mouseClick(media->playButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return isPlaying(*player) && player->position() > 0; }, 10000))
            << "the next sound plays: " << player->errorString().toStdString();
    }
    QElapsedTimer closing;
    closing.start();
    panel.reset();
    EXPECT_LT(closing.elapsed(), testing_support::stretchedMs(2000)) << "closing the window waits for no player thread";
    EXPECT_TRUE(waitUntil([&] { return waiting() == 3; }, 10000)) << waiting();
    {
        std::lock_guard guard(stuck->lock);
        // Set under the lock and announced to all, since three threads wait on the same condition.
        stuck->released = true;
        stuck->changed.notify_all();
    }
    std::unique_lock guard(stuck->lock);
    // The threads have to be out of the hook before it is taken away and the test ends, so later
    // cases start without held players.
    EXPECT_TRUE(stuck->changed.wait_for(guard, std::chrono::seconds(10), [&] { return stuck->waiting == 0; }));
    guard.unlock();
    pl::MediaPlayer::setTeardownHook({});
}

// "Play at once", ticked as a person ticks it, plays the next sound and the next movie selected; a click on
// the player's bar plays from the place clicked.
TEST_F(ResultDrawerTest, PlayAtOncePlaysTheNextSoundAndMovieAndAClickOnTheBarPlaysFromThere)
{
    // Set by hand, as the fixture's defaults do not cover this setting and an earlier case could
    // have left it on.
    result_prefs::setValue(drawer_logic::kAutoPlayKey, false);
    // The lengths follow from the sizes: 4 and 6 seconds of sound at 8000 bytes a second, and 75
    // frames at 25 a second for 3 seconds of movie.
    auto panel = showFiles({{"first.wav", wavBytes(8000 * 4)}, {"tone.wav", wavBytes(8000 * 6)}, {"movie.avi", aviBytes(160, 120, 75)}});
    QVSVResultDrawer* drawer = panel->drawer();
    QVSVPreviewMedia* media = drawer->previewCntrl->mediaView();
    pl::MediaPlayer* player = media->player();
    select(*panel, {"a/first.wav"});
    ASSERT_EQ(drawer->previewCntrl->shown(), Shown::media);
    ASSERT_TRUE(drawer->autoPlayCheck->isVisibleTo(panel->panel()));
    EXPECT_FALSE(drawer->autoPlayCheck->isChecked());
    EXPECT_FALSE(isPlaying(*player)) << "nothing plays until asked";
    // Ticked where a person ticks it: on its box.
    QStyleOptionButton box;
    box.initFrom(drawer->autoPlayCheck);
    // Asks the style where the box itself is drawn, because the widget may be wider than its box
    // and text, and a click in its middle could miss both.
    const QRect indicator = drawer->autoPlayCheck->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, drawer->autoPlayCheck);
    QTest::mouseClick(drawer->autoPlayCheck, Qt::LeftButton, {}, indicator.center());
    ASSERT_TRUE(drawer->autoPlayCheck->isChecked());

    // Starts with the other copy of the first sound: its row was not selected yet, so choosing it
    // is a new selection that the setting applies to.
    for (const char* file : {"b/first.wav", "a/tone.wav", "a/movie.avi"}) {
        SCOPED_TRACE(file);
        select(*panel, {QString::fromLatin1(file)});
        ASSERT_EQ(drawer->previewCntrl->shown(), Shown::media);
        EXPECT_TRUE(waitUntil([&] { return isPlaying(*player) && player->position() > 200; }, 10000))
            << "playing: " << isPlaying(*player) << " at " << player->position() << " " << player->errorString().toStdString();
        EXPECT_EQ(media->playButton()->accessibleName(), QStringLiteral("Pause"));
    }
    EXPECT_TRUE(player->hasVideo());

    select(*panel, {"a/tone.wav"});
    QSlider* bar = media->positionSlider();
    ASSERT_TRUE(waitUntil([&] { return bar->isEnabled() && bar->maximum() > 5000; }, 10000)) << bar->maximum();
    // The tone began by itself when it was selected, so this click pauses it. The position then
    // changes through the click on the bar alone.
    QTest::mouseClick(media->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !isPlaying(*player); }, 10000));
    const qint64 length = player->duration();
    QStyleOptionSlider option;
    option.initFrom(bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
    // Three quarters along the groove, not along the widget, since the groove is the part that
    // stands for the length.
    const QPoint threeQuarters(groove.left() + groove.width() * 3 / 4, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, threeQuarters);
    // With the tone's 6 seconds the click aims at 4500 ms, and a tenth of the length, 600 ms, is
    // allowed for the knob's width and for rounding.
    EXPECT_NEAR(double(bar->value()), length * 0.75, length * 0.1);
    EXPECT_TRUE(waitUntil([&] { return std::abs(player->position() - length * 0.75) < length * 0.1; }, 10000))
        << player->position() << " of " << length;
}

namespace {

// A picture whose one rectangle is drawn 10^levels times: each group uses the one below ten times.
QByteArray fanOutSvg(int levels)
{
    // Level 0 is a rectangle, and each further level is a group of ten references to the level
    // below. The text grows by ten references a level while the drawing grows tenfold: 2 levels
    // draw 100 rectangles, 9 levels a billion.
    QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64">)"
                   R"(<defs><rect id="l0" width="1" height="1"/>)");
    for (int level = 1; level <= levels; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int use = 0; use < 10; ++use)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    return svg + "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/></svg>";
}

// The decoders of previews this process started that have not ended, or not been reaped.
int livingPreviewDecoders()
{
    // Goes through the numbered folders of /proc and counts processes that are children of this
    // one and carry the decoder's name. A child that has ended but was not waited for still has
    // its entry, so leftovers are counted too.
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and the opening, and entries that are no processes
        // have no such file; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name stands in parentheses and may itself contain blanks or parentheses, so its end
        // is the last one in the line. The fields after it begin with the state, and the parent's
        // number is the second.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // The name compared is 15 characters long, which is as much of a name as the kernel keeps,
        // so a longer program name still matches.
        if (fields.size() > 1 && fields.at(1).toInt() == ::getpid() && line.mid(open + 1, close - open - 1).startsWith("sorvane-preview"))
            ++count;
    }
    return count;
}

}  // namespace

// Six songs of 2 GB (a real tag and frame over a sparse hole) and a picture whose drawing never ends, each
// left for the next as a person clicks down the list: none of them keeps a worker, and the short text
// selected after them is shown; soon nothing of theirs runs.
TEST_F(ResultDrawerTest, PreviewsLeftBeforeTheyEndHoldNoWorkerAndTheNextOneIsShown)
{
    const QString scratch = makeTree({{"keep", QByteArray()}});
    const QByteArray song = songWithCover(scratch + QStringLiteral("/song.mp3"));
    ASSERT_FALSE(song.isEmpty());
    std::map<QString, QByteArray> files{{"fan.svg", fanOutSvg(9)},
                                        {"few.svg", fanOutSvg(2)},
                                        {"bomb.pdf", deflateBombPdf(qint64(200) * 1024 * 1024)},
                                        {"note.txt", QByteArray("A short note.\n")}};
    // Lists the rows in the order they will be clicked. The songs come first and the picture last,
    // which the loop that stretches the files relies on when it takes the first six.
    QStringList clicked;
    for (int i = 1; i <= 6; ++i) {
        files.emplace(QStringLiteral("song%1.mp3").arg(i), song);
        clicked << QStringLiteral("a/song%1.mp3").arg(i);
    }
    clicked << QStringLiteral("a/fan.svg");
    constexpr off_t kSongBytes = off_t(2) << 30;
    auto panel = showFiles(files,
                           [&](const QString& folder) {
                               // Takes the song's bare name by dropping the "a/" in front and
                               // treats the copies on both sides alike.
                               for (const QString& name : clicked.mid(0, 6))
                                   for (const QString& side : {QStringLiteral("a/"), QStringLiteral("b/")}) {
                                       const QByteArray path = pl::encodeNativePath(folder + QLatin1Char('/') + side + name.mid(2));
                                       const int fd = ::open(path.constData(), O_WRONLY);
                                       ASSERT_GE(fd, 0);
                                       // Extends the file to 2 GiB without writing anything: the
                                       // added part is a hole that takes no room and reads as
                                       // zeros. The tag and the frames at the beginning stay.
                                       ASSERT_EQ(::ftruncate(fd, kSongBytes), 0);
                                       ::close(fd);
                                   }
                           },
                           QVariantMap{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}});
    QVSVResultDrawer* drawer = panel->drawer();
    QVSVPreviewController* preview = drawer->previewCntrl;

    // The song's tags and cover come from the head of the file.
    select(*panel, {"a/song1.mp3"});
    // The first song is waited for in full, which shows that such a file has a preview at all
    // before the others are left early.
    ASSERT_EQ(preview->shown(), Shown::media);
    EXPECT_FALSE(preview->mediaView()->coverSongView()->pixmap().isNull());
    EXPECT_EQ(preview->mediaView()->songNameFld->text(), QStringLiteral("Harbour Song"));

    for (const QString& relative : clicked) {
        startSelecting(*panel, {relative});
        // Waits until the drawer has taken up the row and no longer, so its preview has begun and
        // is then abandoned by the next click.
        ASSERT_TRUE(waitUntil([&] { return drawer->path() == root + QLatin1Char('/') + relative; }, 10000)) << relative.toStdString();
    }
    select(*panel, {"a/note.txt"});
    EXPECT_EQ(preview->shown(), Shown::text);
    EXPECT_TRUE(preview->textFld()->toPlainText().startsWith(QLatin1String("A short note.")));
    EXPECT_FALSE(preview->cannotPreviewFld()->isVisibleTo(preview->previewView()));
    // The workers and the child processes are counted separately, since a worker could return
    // while its decoder runs on. Both have to reach zero.
    EXPECT_TRUE(waitUntil([] { return QVSVPreviewLoader::busyWorkers() == 0 && livingPreviewDecoders() == 0; }, 10000))
        << QVSVPreviewLoader::busyWorkers() << " workers and " << livingPreviewDecoders() << " decoders still run";

    // The picture that never ends is refused, and says so; one that uses its shapes a few times is drawn.
    select(*panel, {"a/fan.svg"});
    EXPECT_EQ(preview->shown(), Shown::icon);
    EXPECT_TRUE(preview->cannotPreviewFld()->isVisibleTo(preview->previewView()));
    select(*panel, {"a/few.svg"});
    EXPECT_EQ(preview->shown(), Shown::image);

    // A document whose page takes long to draw is drawn by a child process, killed as soon as the
    // selection moves on, long before its own limits would end it.
    startSelecting(*panel, {"a/bomb.pdf"});
    // Makes sure that the decoder has really started; a selection that moved on earlier would have
    // nothing to end and would prove nothing.
    ASSERT_TRUE(waitUntil([] { return livingPreviewDecoders() == 1; }, 10000));
    select(*panel, {"a/note.txt"});
    EXPECT_TRUE(waitUntil([] { return livingPreviewDecoders() == 0; }, 2000));
}

// The check is tried beside the decoder: a picture has to decode exactly when it counts as
// bounded. Two hundred-fold and billion-fold pictures come from the same builder, so their size in
// bytes does not explain the difference.
TEST(PreviewReaders, AnSvgIsDecodedOnlyWhenWhatItDrawsIsBounded)
{
    // The refusals cover the ways in which a small text can grow: shapes used many times over, a
    // loop of two groups that use each other, entities made of entities, and 400 nested groups.
    const struct {
        const char* what;
        QByteArray svg;
        bool bounded;
    } cases[] = {
        {"plain", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)", true},
        {"uses a hundred times", fanOutSvg(2), true},
        {"uses a billion times", fanOutSvg(9), false},
        {"uses itself", R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)"
                        R"(<g id="a"><use xlink:href="#b"/></g><g id="b"><use href="#a"/></g></svg>)", false},
        {"declares entities", R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;">]>)"
                              R"(<svg xmlns="http://www.w3.org/2000/svg"><text>&b;</text></svg>)", false},
        {"nests too deep", QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg">)") + QByteArray("<g>").repeated(400)
                               + QByteArray("</g>").repeated(400) + "</svg>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview_readers::svgIsBounded(c.svg), c.bounded) << c.what;
        EXPECT_EQ(preview_readers::decodePicture(c.svg, QSize(64, 64)).isNull(), !c.bounded) << c.what;
    }
}

// Names whose bytes are not UTF-8, differing in that byte only: the list, the drawer and the path pane show
// the byte as an escape, alike in each, and the two names read differently. Return in the drawer's name
// field without a change keeps the file's own name; a change keeps the bytes the user left.
TEST_F(ResultDrawerTest, ANameThatIsNotUtf8ShowsItsByteEverywhereAndARenameKeepsItsBytes)
{
    const auto createWithBytes = [](const QString& folder, const QByteArray& relative) {
        // Opened through the system call with the bytes of the name as they are, because the name
        // is not valid UTF-8 and must not pass through a conversion that could replace the byte.
        const int fd = ::open(QByteArray(pl::encodeNativePath(folder) + '/' + relative).constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << relative.constData();
        ASSERT_EQ(::write(fd, "soup of the day\n", 16), 16);
        ::close(fd);
    };
    // The two files have equal content and differ in one byte of the name, e9 and e8, so a search
    // lists them as a group and their names have to stay apart on the screen.
    auto panel = showFiles({{"plain.txt", QByteArray("plain\n")}}, [&](const QString& folder) {
        createWithBytes(folder, "a/caf\xe9-menu.txt");
        createWithBytes(folder, "b/caf\xe8-menu.txt");
    });
    QVSVFoundItemsModel* model = panel->resultList()->model();
    QVSVResultDrawer* drawer = panel->drawer();
    QVSVPathList* pane = panel->pathCntrl();
    const int nameColumn = model->columnOf(QStringLiteral("Name"));
    ASSERT_GE(nameColumn, 0);
    struct Case {
        QByteArray relative;
        QString shown;
    };
    // The shown form writes the byte as a backslash, an x and two capital hex digits, four
    // characters in place of one byte.
    const Case cases[] = {{"a/caf\xe9-menu.txt", QStringLiteral("caf\\xE9-menu.txt")},
                          {"b/caf\xe8-menu.txt", QStringLiteral("caf\\xE8-menu.txt")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The row is looked up by the decoded form, which is how the program keeps such a path
        // internally; the shown text with its escape is for the eye and does not name the file.
        const QString relative = pl::decodeNativePath(c.relative);
        const int row = rowOf(*panel, relative);
        ASSERT_GE(row, 0);
        EXPECT_EQ(model->data(model->index(row, nameColumn), Qt::DisplayRole).toString(), c.shown);
        // The tip ends with the name, after the line that marks the copy a group keeps.
        const QString tip = model->data(model->index(row, nameColumn), Qt::ToolTipRole).toString();
        // When the tip has no line break, lastIndexOf gives -1 and the whole tip is compared, so
        // the check holds with and without the extra line.
        EXPECT_EQ(tip.mid(tip.lastIndexOf(QLatin1Char('\n')) + 1), c.shown) << tip.toStdString();
        select(*panel, {relative});
        EXPECT_EQ(drawer->nameFld->text(), c.shown);
        ASSERT_TRUE(waitUntil([&] { return !pane->pathArray().isEmpty() && pane->list()->count() > 0; }));
        const QListWidgetItem* last = pane->list()->item(pane->list()->count() - 1);
        EXPECT_EQ(last->text(), c.shown);
        // The full path is made of the shown root, the "a/" or "b/" at the front of the relative
        // path, and the escaped name.
        EXPECT_EQ(last->toolTip(), pl::displayPath(root) + QLatin1Char('/') + QString::fromLatin1(c.relative.left(2)) + c.shown);
        // The one-line form of the pane shows its components the same way.
        QVSVPathControl control;
        control.setComponents({{pane->pathArray().last().name, pane->pathArray().last().path, false, false}});
        EXPECT_EQ(control.cellAt(0)->text(), c.shown);
        EXPECT_EQ(control.cellAt(0)->accessibleName(), c.shown);
        EXPECT_TRUE(control.cellAt(0)->toolTip().endsWith(c.shown));
    }

    // Return without a change: the file keeps its bytes, and no file of the shown text is made.
    select(*panel, {pl::decodeNativePath("a/caf\xe9-menu.txt")});
    presenter->titles.clear();
    // The field holds the escaped text and not the name itself. Taken literally, Return would
    // rename the file to a name with a real backslash, which is what the two checks below rule
    // out.
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
    EXPECT_TRUE(pl::nativeItemExists(pl::encodeNativePath(root) + "/a/caf\xe9-menu.txt"));
    EXPECT_FALSE(pl::nativeItemExists(pl::encodeNativePath(root) + "/a/caf\\xE9-menu.txt"));
    EXPECT_EQ(drawer->nameFld->text(), QStringLiteral("caf\\xE9-menu.txt"));
    EXPECT_TRUE(presenter->titles.isEmpty());

    // Typed before ".txt": the escaped byte left as it was stays the byte.
    drawer->nameFld->setFocus();
    // Puts the cursor in front of the four characters of ".txt", so the typed "-2" leaves the
    // escape before it untouched.
    drawer->nameFld->setCursorPosition(int(drawer->nameFld->text().size()) - 4);
    QTest::keyClicks(drawer->nameFld, QStringLiteral("-2"));
    QTest::keyClick(drawer->nameFld, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !drawer->isRenaming(); }));
    // The new name keeps the raw byte e9, which shows that the escape in the field was turned back
    // into the byte it stood for.
    EXPECT_TRUE(pl::nativeItemExists(pl::encodeNativePath(root) + "/a/caf\xe9-menu-2.txt"));
    EXPECT_FALSE(pl::nativeItemExists(pl::encodeNativePath(root) + "/a/caf\xe9-menu.txt"));
    ASSERT_TRUE(waitUntil([&] { return drawer->nameFld->text() == QStringLiteral("caf\\xE9-menu-2.txt"); }))
        << drawer->nameFld->text().toStdString();
    // Looked up by the decoded new name, so the row has to hold the real bytes, while the text it
    // displays is again the escaped form.
    const int renamed = rowOf(*panel, pl::decodeNativePath("a/caf\xe9-menu-2.txt"));
    ASSERT_GE(renamed, 0) << "the row follows the file";
    EXPECT_EQ(model->data(model->index(renamed, nameColumn), Qt::DisplayRole).toString(),
              QStringLiteral("caf\\xE9-menu-2.txt"));
}
