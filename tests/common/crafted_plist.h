#pragma once
// A crafted binary property list, and a measure of what reading something costs, for the tests that an
// outside file read at start, at an open or in a search ends in a refusal within a bound, never in a crash.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <functional>

namespace testing_support {

// An offset table that names one UTF-16 string of lone surrogates `entries` times, below a top array that
// then refers to an object that does not exist. A reader that works per entry and per surrogate takes
// entries x units in memory and entries^2 x units in time; a sound one refuses it at once.
// fuzz/make_shared_surrogates.py writes the same list.
inline QByteArray sharedStringOfLoneSurrogates(quint16 entries = 1500, quint16 units = 3000)
{
    auto be16 = [](quint16 value) {
        QByteArray bytes(2, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    auto be64 = [](quint64 value) {
        QByteArray bytes(8, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    QByteArray body("bplist00");
    const auto stringAt = quint16(body.size());
    body += QByteArray("\x6F\x11", 2) + be16(units) + QByteArray("\xD8\x00", 2).repeated(units);
    const auto arrayAt = quint16(body.size());
    body += QByteArray("\xAF\x11", 2) + be16(quint16(entries + 1));
    for (quint16 ref = 1; ref <= entries + 1; ++ref)
        body += be16(ref);
    const quint64 tableAt = quint64(body.size());
    body += be16(arrayAt) + be16(stringAt).repeated(entries);
    body += QByteArray(6, '\0') + QByteArray("\x02\x02", 2) + be64(quint64(entries) + 1) + be64(0) + be64(tableAt);
    return body;
}

// The process's resident memory now and at its peak since the last resetPeakMemory(), in MiB.
inline qint64 residentMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

struct Cost {
    qint64 milliseconds = 0;
    qint64 peakGrowthMiB = 0;  // how far the peak of resident memory rose above what was resident before
};

// What running work costs in time and in resident memory (the peak is reset first, so an earlier larger
// one hides nothing).
inline Cost costOf(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = residentMiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    work();
    Cost cost;
    cost.milliseconds = timer.elapsed();
    cost.peakGrowthMiB = residentMiB("VmHWM:") - before;
    return cost;
}

}  // namespace testing_support
