/*
 * Sets the limits a child process puts on itself and writes its answer to standard output.
 * limitSelf belongs before any decoding, since work done earlier runs without the limits.
 */
#include "core/process/BoundedChild.h"

#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bounded_child {

void limitSelf(const Bounds& bounds)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (bounds.cpuSeconds > 0) {
        // A value of 5 brings SIGXCPU after 5 seconds of processor time and SIGKILL after 6.
        const rlimit cpu{rlim_t(bounds.cpuSeconds), rlim_t(bounds.cpuSeconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // (An address sanitizer reserves far more address space than this for its shadow memory.)
    if (bounds.addressSpaceBytes > 0) {
        const rlimit memory{rlim_t(bounds.addressSpaceBytes), rlim_t(bounds.addressSpaceBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
    }
#endif
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
}

bool writeAll(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A pipe may take only part of the bytes, so each turn continues after those already
        // written.
        const ssize_t put = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

}  // namespace bounded_child
