/*
 * Gives tests scratch folders and files below $HOME and stretches their time bounds to the speed
 * of the machine. slowness() times a fixed count on its first call and keeps the result;
 * stretchedMs() multiplies by it, so later bounds use the same factor.
 */
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

namespace testing_support {

QString privateHome() { return qEnvironmentVariable("HOME"); }

QString makeScratchFolder(const QString& prefix)
{
    const QString path = privateHome() + QLatin1Char('/') + prefix + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

namespace {

// Seconds a count takes on the machine of reference when nothing else runs.
constexpr double kReferenceSeconds = 0.015;

double secondsOfCount()
{
    const auto start = std::chrono::steady_clock::now();
    // volatile forces each addition to happen; otherwise the compiler could drop the loop and
    // nothing would be timed.
    volatile std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 30'000'000; ++i)
        sum = sum + i;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double buildSlowness()
{
#ifdef __SANITIZE_ADDRESS__
    return 3;
#else
    return 1;
#endif
}

double measuredSlowness()
{
    std::array<double, 5> runs{};
    for (double& run : runs) {
        run = secondsOfCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // other moments of the load
    }
    std::sort(runs.begin(), runs.end());
    // The median ignores up to two outlying runs of the five. A median of 0.030 s gives 2; one of
    // 0.2 s is held at 4, which becomes 12 under AddressSanitizer.
    return std::clamp(runs[runs.size() / 2] / kReferenceSeconds, 1.0, 4.0) * buildSlowness();
}

}  // namespace

double slowness()
{
    static const double measured = measuredSlowness();
    return measured;
}

int stretchedMs(int ms) { return int(ms * slowness()); }

}  // namespace testing_support
