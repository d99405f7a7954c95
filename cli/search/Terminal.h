#pragma once
#include <QByteArray>
#include <QString>

// What sorvane-find writes: results on stdout, messages on stderr, a progress line on a terminal.
namespace find_cli {

inline constexpr int kFound = 0;
inline constexpr int kNoneFound = 1;
inline constexpr int kError = 2;

// "sorvane-find: message" on stderr.
void say(const QString& message);
void print(const QByteArray& bytes);

// A line on the terminal that shows how far the work is, rewritten in place; nothing when stderr is no
// terminal (a pipe, a file, a script's log).
class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void show(const QString& text);
    void clear();

private:
    bool shown_;
    bool dirty_ = false;
};

}  // namespace find_cli
