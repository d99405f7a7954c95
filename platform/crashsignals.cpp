/*
 * Writes a crash report from inside the handler for a fatal signal, then lets that signal end the
 * program. installCrashHandler does in normal context what a handler may not do: it opens the
 * reports folder, builds the name prefix and first lines, and only then registers the handler,
 * which reads that shared state without locks. On a crash, onFatalSignal lets one thread through
 * to writeReport, while others wait for it for a limited time. Text is put together in fixed Line
 * buffers and written with plain system calls.
 */
#include "platform/crashsignals.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pl {
namespace {

// Bounds the frame array on the handler's stack; in a runaway recursion the innermost 128 calls
// are kept and the outer ones are missing.
constexpr int kMaxFrames = 128;
constexpr size_t kAlternateStackSize = 256 * 1024;
constexpr size_t kMaxHeader = 512;
constexpr size_t kMaxName = 160;

struct FatalSignal {
    int number;
    const char* name;
};
constexpr std::array<FatalSignal, 5> kFatalSignals = {{
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}}};

// Made before any crash; the handler reads them only.
int reportsFolder = -1;
char header[kMaxHeader];
size_t headerLength = 0;
char programPrefix[64];
// The first thread to set this writes the report; reportFinished then releases the threads that
// wait in onFatalSignal.
std::atomic<bool> reportStarted{false};
std::atomic<bool> reportFinished{false};
alignas(16) char alternateStack[kAlternateStackSize];

// ---- async-signal-safe pieces: no allocation, no locks, no stdio ----

// A fixed buffer that text is appended to; what does not fit is dropped.
struct Line {
    char text[kMaxName + kMaxHeader];
    size_t length = 0;

    // One byte stays reserved for the terminator, so text can be passed as a C string after each
    // call, also when the piece was cut.
    void add(const char* piece)
    {
        for (; *piece && length + 1 < sizeof(text); ++piece)
            text[length++] = *piece;
        text[length] = '\0';
    }
    void addNumber(unsigned long long value, unsigned base = 10)
    {
        // A 64-bit value needs at most 20 decimal digits, so 24 places are enough for base 10 and
        // 16.
        char digits[24];
        size_t count = 0;
        // Digits come out lowest first and are copied backwards below: 305 gives '5', '0', '3' and
        // is added as "305". The body runs once even for 0, which so becomes "0".
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < sizeof(digits));
        if (base == 16)
            add("0x");
        while (count > 0 && length + 1 < sizeof(text))
            text[length++] = digits[--count];
        text[length] = '\0';
    }
};

// Goes on after a short write and after an interruption; on another error the rest of the data is
// dropped, as the handler has nowhere to report it.
void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

const char* signalName(int number)
{
    for (const FatalSignal& fatal : kFatalSignals)
        if (fatal.number == number)
            return fatal.name;
    return "signal";
}

// Builds both names from the same time and process id, for example ".app-1700000000-42.partial"
// and "app-1700000000-42.crash". The final name appears only through the rename at the end, so a
// report cut short keeps its partial name.
void writeReport(int number, const siginfo_t* info)
{
    Line name;
    name.add(programPrefix);
    name.add("-");
    name.addNumber(static_cast<unsigned long long>(::time(nullptr)));
    name.add("-");
    name.addNumber(static_cast<unsigned long long>(::getpid()));
    Line partial;
    partial.add(".");
    partial.add(name.text);
    partial.add(".partial");
    // Added only after partial has copied the stem; earlier, the hidden name would contain both
    // suffixes.
    name.add(".crash");

    // O_EXCL and O_NOFOLLOW make the open fail when the name already exists, also as a link; the
    // report is then given up rather than written into something else.
    const int fd = ::openat(reportsFolder, partial.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeAll(fd, header, headerLength);
    Line details;
    details.add("Signal: ");
    details.addNumber(static_cast<unsigned long long>(number));
    details.add(" (");
    details.add(signalName(number));
    details.add(")");
    if (info) {
        details.add(", code ");
        if (info->si_code < 0)
            details.add("-");
        // addNumber takes unsigned values, so the sign is written apart: code -6 becomes "-" and
        // "6". Widening before the negation keeps the smallest int from overflowing.
        details.addNumber(static_cast<unsigned long long>(info->si_code < 0 ? -static_cast<long long>(info->si_code)
                                                                            : info->si_code));
        // Only a fault the kernel raised has an address; a signal sent by a process has a sender there.
        if (info->si_code > 0 && number != SIGABRT) {
            details.add(", address ");
            details.addNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
        }
    }
    details.add("\nProcess: ");
    details.addNumber(static_cast<unsigned long long>(::getpid()));
    details.add("\nTime: ");
    details.addNumber(static_cast<unsigned long long>(::time(nullptr)));
    details.add(" (seconds since 1970, UTC)\nBacktrace:\n");
    // Goes out before the stack is unwound, so the signal's details are already in the file if the
    // backtrace itself faults.
    writeAll(fd, details.text, details.length);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
    ::renameat(reportsFolder, partial.text, reportsFolder, name.text);
}

// The signal being handled stays blocked while this runs, so the one raised at the end takes
// effect when the handler returns, with the default action already in place.
void onFatalSignal(int number, siginfo_t* info, void*)
{
    if (reportStarted.exchange(true)) {
        // Another thread is writing the report: let it finish before this signal ends the program.
        const timespec pause{0, 10'000'000};
        // At most 300 waits of 10 ms, about 3 seconds. A different fatal signal raised within
        // writeReport on the writing thread comes here too, and the limit keeps it from waiting
        // for itself for good.
        for (int wait = 0; wait < 300 && !reportFinished.load(); ++wait)
            ::nanosleep(&pause, nullptr);
    } else {
        writeReport(number, info);
        reportFinished = true;
    }
    // The handler was reset on entry: the signal, raised again, ends the program as it would have.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

bool installCrashHandler(const QString& folder, const QByteArray& programName, const QByteArray& programVersion)
{
    // A later call changes nothing: the folder and names of the first successful one stay.
    if (reportsFolder >= 0)
        return true;
    if (!QDir().mkpath(folder)) {
        systemLog(QStringLiteral("No crash reports: the folder %1 cannot be made.").arg(folder));
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        systemLog(QStringLiteral("No crash reports: the folder %1 cannot be opened (%2).")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Kept open to the end of the process; the handler's openat and renameat work relative to it
    // and need no path.
    reportsFolder = fd;

    // Only letters, digits and a few signs go into a file name.
    QByteArray prefix;
    // Cut to 63 bytes to leave room for the terminator. "my-app 2" becomes "my_app_2", so that "-"
    // in a report's name only separates its parts.
    for (char c : programName.left(int(sizeof(programPrefix)) - 1))
        prefix.append(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ? c : '_');
    if (prefix.isEmpty())
        prefix = "program";
    std::memcpy(programPrefix, prefix.constData(), size_t(prefix.size()));
    programPrefix[prefix.size()] = '\0';
    // Kept with its length instead of a terminator, so it may fill all 512 bytes.
    const QByteArray firstLines = QByteArray(programName + ' ' + programVersion + " crashed\n").left(int(kMaxHeader));
    std::memcpy(header, firstLines.constData(), size_t(firstLines.size()));
    headerLength = size_t(firstLines.size());

    // backtrace() loads its unwinder on first use, which allocates: done here, never in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // An alternate stack belongs to the thread that sets it, here the caller's; it lets the
    // handler run when that thread's own stack is used up.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // Registered last, once the folder, prefix, header and unwinder that the handler relies on are
    // ready.
    for (const FatalSignal& fatal : kFatalSignals)
        ::sigaction(fatal.number, &action, nullptr);
    return true;
}

}  // namespace pl
