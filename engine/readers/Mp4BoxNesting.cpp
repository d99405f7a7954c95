/*
 * Walks the boxes of an MP4 file with a stack in place of recursion and reports whether their
 * nesting and number stay within the limits. Each box header gives a length and a name: a known
 * container puts its end on the stack and the walk goes on with its first child, while other boxes
 * are stepped over whole. Where no usable header can be read, the walk ends and the file passes.
 */
#include "engine/readers/Mp4BoxNesting.h"

#include <QIODevice>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace mp4_boxes {
namespace {

// The boxes a reader descends into, and how many bytes each holds before its first child.
struct Container {
    const char* name;
    int64_t skip;
};
constexpr std::array<Container, 11> kContainers{{{"moov", 0}, {"udta", 0}, {"mdia", 0}, {"meta", 4}, {"ilst", 0},
                                                  {"stbl", 0}, {"minf", 0}, {"moof", 0}, {"traf", 0}, {"trak", 0},
                                                  {"stsd", 8}}};

const Container* containerNamed(const char* name)
{
    for (const Container& container : kContainers) {
        if (std::memcmp(container.name, name, 4) == 0)
            return &container;
    }
    return nullptr;
}

uint64_t bigEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool readAt(QIODevice& device, int64_t offset, unsigned char* buffer, int64_t count)
{
    // Subtracting count from the size, not adding it to offset, keeps a huge offset from
    // overflowing.
    if (offset < 0 || offset > device.size() - count)
        return false;
    return device.seek(offset) && device.read(reinterpret_cast<char*>(buffer), count) == count;
}

}  // namespace

bool nestingIsBounded(QIODevice& device)
{
    const int64_t fileLength = device.size();
    std::vector<int64_t> ends{fileLength};  // where each open container ends; the file first
    int64_t position = 0;
    int64_t boxes = 0;
    while (!ends.empty()) {
        // Several containers may end at the same place, so one is closed per turn before another
        // header is read.
        if (position >= ends.back()) {
            ends.pop_back();
            continue;
        }
        if (++boxes > kMaxBoxes)
            return false;
        unsigned char header[16];
        if (!readAt(device, position, header, 8))
            return true;  // a reader stops here too
        uint64_t length = bigEndian(header, 4);
        int64_t headerLength = 8;
        if (length == 0) {
            length = uint64_t(fileLength - position);  // to the end of the file
        } else if (length == 1) {
            if (!readAt(device, position + 8, header + 8, 8))
                return true;
            length = bigEndian(header + 8, 8);
            headerLength = 16;
        }
        // At least 8 bytes per box means the walk moves forward each time, and the upper limit
        // keeps position + length within int64_t.
        if (length < 8 || length > uint64_t(std::numeric_limits<int64_t>::max() - position))
            return true;  // a reader gives up on the rest of the file
        const int64_t end = position + int64_t(length);
        char name[4];
        std::memcpy(name, header + 4, 4);
        if (const Container* container = containerNamed(name)) {
            // The file's own entry counts in ends: with 32 containers open the size is 33, so a
            // 33rd nested one is refused.
            if (int(ends.size()) > kMaxNesting)
                return false;
            ends.push_back(end);
            position += headerLength + container->skip;
        } else {
            position = end;
        }
    }
    return true;
}

}  // namespace mp4_boxes
