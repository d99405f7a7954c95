#pragma once
#include <QObject>
#include <QString>

#include <functional>

// A write of a file the user chose, run on a worker of its own so that a volume that does not answer
// holds only that worker, never the window. The write itself goes through the checked writer.
namespace pl {

struct WriteOutcome {
    bool written = false;
    QString error;  // the real cause when not written
};

// Runs write on a new worker and calls done with its outcome on the main thread, unless context has
// gone by then. write answers true when the file is in place, else false with the cause in *error.
void writeOffMainThread(QObject* context, std::function<bool(QString* error)> write,
                        std::function<void(const WriteOutcome&)> done);

}  // namespace pl
