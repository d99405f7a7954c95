#pragma once
class QIODevice;

// MPEG audio (MP3, MP2, MP1) frame headers.
namespace mpeg_frames {

// The bit rate of the stream in kilobits per second, read from its frame headers: for a constant rate
// (an "Info" header, or frames that all share one rate) the rate the frames name; for a variable rate
// the average that the "Xing" or "VBRI" header gives, else the average of the first frames. 0 when the
// device holds no MPEG audio frames.
int bitRateFromFrames(QIODevice& device);

}  // namespace mpeg_frames
