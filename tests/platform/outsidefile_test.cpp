/*
 * Checks that reading an outside file yields its bytes only for a regular file within the caller's
 * limit, and otherwise gives an error text naming the reason. Fixtures are made in a temporary
 * folder, while entries of /proc and /dev stand for files whose size says nothing about their
 * content. The last test covers the separate folder check.
 */
#include "platform/outsidefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // The file is flushed and closed when it goes out of scope, so the content is on disk before
    // the caller reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(OutsideFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    QTemporaryDir dir;
    const QString exact = dir.filePath("exact.txt");
    writeFile(exact, QByteArray(100, 'x'));
    const QString over = dir.filePath("over.txt");
    // One byte over the limit of 100 passed below, while the file of exactly 100 must still be
    // read.
    writeFile(over, QByteArray(101, 'x'));
    const QString fifo = dir.filePath("pipe.txt");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.svli");
    // The link leads to endless data, so the target's kind has to decide, not the link's;
    // linked.txt shows that links as such are accepted.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString linked = dir.filePath("linked.txt");
    ASSERT_TRUE(QFile::link(exact, linked));

    struct Case {
        QString path;
        bool read;
        const char* errorHolds;
    };
    const Case cases[] = {
        {exact, true, ""},
        {linked, true, ""},
        {over, false, "too large"},
        {fifo, false, "named pipe"},
        {zero, false, "device"},
        {dir.path(), false, "folder"},
        {dir.filePath("missing"), false, "cannot open"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto data = pl::readOutsideFile(c.path, 100, &error);
        EXPECT_EQ(data.has_value(), c.read) << c.path.toStdString();
        if (c.read)
            EXPECT_EQ(data->size(), 100);
        else
            EXPECT_TRUE(error.contains(QLatin1String(c.errorHolds))) << error.toStdString();
    }
}

TEST(OutsideFiles, TheLimitIsCountedWhileReadingNotTakenFromTheSize)
{
    // A file of the process table reports a size of 0 and holds more.
    QString error;
    const auto whole = pl::readOutsideFile("/proc/self/maps", 1 << 20, &error);
    ASSERT_TRUE(whole.has_value()) << error.toStdString();
    // More than 64 bytes must be there, or the refusal at 64 below would prove nothing.
    ASSERT_GT(whole->size(), 64);
    EXPECT_FALSE(pl::readOutsideFile("/proc/self/maps", 64, &error).has_value());
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();

    pl::OutsideFile file(64);
    ASSERT_TRUE(file.openForReading("/proc/self/maps"));
    const QByteArray read = file.readAll();
    // 64 bytes plus at most one more, which is enough to tell a longer file from one that just
    // fits.
    EXPECT_LE(read.size(), 65);
    EXPECT_TRUE(file.limitReached());
}

TEST(OutsideFiles, FoldersAreToldApartFromFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f");
    writeFile(file, "x");
    QString error;
    EXPECT_TRUE(pl::isOutsideFolder(dir.path(), &error));
    EXPECT_FALSE(pl::isOutsideFolder(file, &error));
    EXPECT_TRUE(error.contains("not a folder"));
    EXPECT_FALSE(pl::isOutsideFolder(dir.filePath("none"), &error));
}
