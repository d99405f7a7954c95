#pragma once
#include "engine/records/SearchItemInfo.h"

namespace testing_support {

// Finder information with a type, a creator and flags; its other fields zero.
inline FileInfo finderInfo(uint32_t type, uint32_t creator = 0, uint16_t flags = 0)
{
    FileInfo info;
    info.fileType = type;
    info.fileCreator = creator;
    info.finderFlags = flags;
    return info;
}

}  // namespace testing_support
