#pragma once
#include <cerrno>

namespace pl {

// Whether a refused change of a file's mode, owner, times or extended attributes says that its volume
// holds none of them (FAT and exFAT sticks, many shares): the file then keeps what the volume gives it.
inline bool volumeHoldsNone(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

}  // namespace pl
