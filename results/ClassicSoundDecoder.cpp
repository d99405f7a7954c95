/*
 * Expands compressed packets into 16-bit PCM by running them through a libavcodec decoder.
 * decodeToPcm16 checks the input against packetShape, opens the decoder that codecId names, then
 * feeds the packets in chunks and lets appendFrame add each decoded frame to one output buffer. A
 * failure at any step drops what was decoded so far, so no partial sound is returned after an
 * error.
 */
#include "results/ClassicSoundDecoder.h"

#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace classic_sound {
namespace {

struct CodecContextFree {
    // avcodec_free_context takes the address of a pointer so that it can null it; the by-value
    // parameter serves for that, as unique_ptr gives up its own copy anyway.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

AVCodecID codecId(Compression compression)
{
    switch (compression) {
    case Compression::mace3:
        return AV_CODEC_ID_MACE3;
    case Compression::mace6:
        return AV_CODEC_ID_MACE6;
    case Compression::ima4:
        return AV_CODEC_ID_ADPCM_IMA_QT;
    }
    // A value outside the enum maps to no codec, so the lookup in decodeToPcm16 finds no decoder
    // and the result is empty.
    return AV_CODEC_ID_NONE;
}

// Appends the frame's samples, interleaved, to `out`; false when its layout is not one expected from
// these decoders or the output would pass `maxBytes`.
bool appendFrame(const AVFrame& frame, int channels, qint64 maxBytes, QByteArray& out)
{
    const auto format = AVSampleFormat(frame.format);
    if ((format != AV_SAMPLE_FMT_S16 && format != AV_SAMPLE_FMT_S16P) || frame.ch_layout.nb_channels != channels
        || frame.nb_samples < 0)
        return false;
    const qint64 added = qint64(frame.nb_samples) * channels * 2;
    // Checked before the resize, so a frame that would pass the limit leaves `out` as it was.
    if (added > maxBytes - out.size())
        return false;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(added));
    char* write = out.data() + start;
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Planar frames keep one plane per channel, packed ones keep everything in plane 0: in
            // packed stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7.
            const auto* source = format == AV_SAMPLE_FMT_S16P
                                     ? reinterpret_cast<const qint16*>(frame.extended_data[c]) + i
                                     : reinterpret_cast<const qint16*>(frame.extended_data[0]) + qint64(i) * channels + c;
            qToLittleEndian(*source, write);
            write += 2;
        }
    }
    return true;
}

}  // namespace

PacketShape packetShape(Compression compression)
{
    switch (compression) {
    case Compression::mace3:
        return {2, 6};
    case Compression::mace6:
        return {1, 6};
    case Compression::ima4:
        return {34, 64};
    }
    return {1, 0};
}

QByteArray decodeToPcm16(Compression compression, const QByteArray& packets, int channels, int rate,
                         qint64 maxBytes)
{
    const PacketShape shape = packetShape(compression);
    const qint64 frameBytes = qint64(shape.bytes) * channels;
    // The channel test must come first: with zero channels frameBytes is 0 and the remainder would
    // divide by it.
    if (channels <= 0 || rate <= 0 || packets.isEmpty() || packets.size() % frameBytes != 0)
        return {};
    // Stereo IMA 4:1 has frames of 2 * 34 = 68 bytes, so 680 bytes are 10 frames and give 10 * 64
    // * 2 * 2 = 2560 bytes.
    const qint64 expected = packets.size() / frameBytes * shape.samples * channels * 2;
    if (expected > maxBytes)
        return {};
    const AVCodec* codec = avcodec_find_decoder(codecId(compression));
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!context || !packet || !frame)
        return {};
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_rate = rate;
    context->block_align = int(frameBytes);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return {};

    // IMA 4:1 takes one frame of packets at a time; MACE takes any whole number of frames.
    const qint64 chunk = compression == Compression::ima4 ? frameBytes : frameBytes * 1024;
    QByteArray out;
    out.reserve(qsizetype(expected));
    // Takes out every frame that is ready. EAGAIN (the decoder wants more input) and EOF (it is
    // flushed) both end the loop normally; emptying it each time keeps the next
    // avcodec_send_packet from being refused for pending output.
    auto drain = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(context.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            const bool kept = appendFrame(*frame, channels, maxBytes, out);
            av_frame_unref(frame.get());
            if (!kept)
                return false;
        }
    };
    for (qint64 offset = 0; offset < packets.size(); offset += chunk) {
        // The decoder reads only the bytes it is given; the packet merely points into `packets`.
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(packets.constData())) + offset;
        // The last chunk may be shorter but still holds whole frames, since the total size is a
        // multiple of frameBytes.
        packet->size = int(std::min(chunk, packets.size() - offset));
        const int sent = avcodec_send_packet(context.get(), packet.get());
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0 || !drain())
            return {};
    }
    // A null packet puts the decoder into draining, so that samples it still holds come out before
    // the end.
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !drain())
        return {};
    return out;
}

}  // namespace classic_sound
