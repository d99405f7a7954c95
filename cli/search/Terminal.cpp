/*
 * Writes results to stdout byte for byte, messages to stderr, and a progress line that is redrawn
 * in place.
 */
#include "cli/search/Terminal.h"

#include <cstdio>
#include <unistd.h>

namespace find_cli {

void say(const QString& message)
{
    const QByteArray text = "sorvane-find: " + message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

void print(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Decided once: without a terminal, show() and clear() write nothing.
ProgressLine::ProgressLine(bool wanted) : shown_(wanted && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::show(const QString& text)
{
    if (!shown_)
        return;
    // The carriage return and erase sequence keep a shorter text from leaving the tail of a longer
    // one.
    const QByteArray line = "\r\033[K" + text.toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    dirty_ = true;
}

void ProgressLine::clear()
{
    if (shown_ && dirty_)
        std::fputs("\r\033[K", stderr);
    dirty_ = false;
}

}  // namespace find_cli
