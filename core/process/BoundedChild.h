#pragma once
#include <QByteArray>
#include <QtGlobal>

// What a child process that decodes outside bytes does for itself before it reads a byte: it ends with
// its parent, leaves no core file, and runs within the time and memory its parent gives it.
namespace bounded_child {

struct Bounds {
    int cpuSeconds = 0;            // soft limit of processor time (the hard one a second later); 0: none
    qint64 addressSpaceBytes = 0;  // 0: none
};

void limitSelf(const Bounds& bounds);

// The whole answer on the standard output; false when the parent no longer takes it.
bool writeAll(const QByteArray& bytes);

}  // namespace bounded_child
