#pragma once
#include <cstdint>

class QIODevice;

// A bounded walk over the boxes of an MP4 file, made before the file goes to a tag library whose box
// reader descends into containers by recursion: a crafted file of nested containers must never reach it.
namespace mp4_boxes {

inline constexpr int kMaxNesting = 32;        // real files nest well under 16 deep
inline constexpr int64_t kMaxBoxes = 1 << 20;  // box headers looked at, at most

// True when the containers of the file nest at most kMaxNesting deep and the walk ends within
// kMaxBoxes headers; a file that is not MP4 at all passes (its first bytes are no container).
bool nestingIsBounded(QIODevice& device);

}  // namespace mp4_boxes
