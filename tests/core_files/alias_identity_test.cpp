#include "platform/catalog.h"
#include "platform/fileref.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>

namespace {

// An alias record as makeAliasRecord writes it, with a chosen birth time.
QByteArray recordWithBirthTime(const QByteArray& real, qint64 birthSeconds, quint32 birthNanoseconds)
{
    QDataStream in(real);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QString path, volumeName;
    quint64 device = 0, inode = 0;
    in >> magic >> path >> device >> inode >> volumeName;
    QByteArray forged;
    QDataStream out(&forged, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << magic << path + QStringLiteral(".gone") << device << inode << volumeName << birthSeconds
        << birthNanoseconds;
    return forged;
}

}  // namespace

// An inode number freed by a deletion is soon given to a new file; an alias must not resolve to it.
TEST(AliasIdentity, AnInodeOfAnotherItemIsNotTheAliasedItem)
{
    const QString folder = testing_support::makeScratchFolder();
    const QString file = folder + "/kept.txt";
    ASSERT_TRUE(testing_support::writeFile(file, "kept"));
    const pl::FSRef ref = pl::makeFSRef(file);
    ASSERT_TRUE(ref.valid);
    const QByteArray record = pl::makeAliasRecord(ref);
    ASSERT_FALSE(record.isEmpty());

    int status = 1;
    // Same inode and the same birth time: the item, moved.
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QString path, volumeName;
    quint64 device = 0, inode = 0;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
    in >> magic >> path >> device >> inode >> volumeName >> birthSeconds >> birthNanoseconds;
    if (birthSeconds == 0 && birthNanoseconds == 0)
        GTEST_SKIP() << "this file system keeps no birth times";
    const pl::FSRef moved = pl::resolveAliasRecord(recordWithBirthTime(record, birthSeconds, birthNanoseconds), &status);
    EXPECT_EQ(status, pl::kNoErr);
    EXPECT_EQ(moved.path(), file);

    // Same inode number, another birth time: a different item.
    const pl::FSRef other = pl::resolveAliasRecord(recordWithBirthTime(record, birthSeconds - 100, 0), &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);
    EXPECT_FALSE(other.valid);
}

#include "tests/common/refusing_volume.h"

// On a volume that numbers its items anew at each mount, an alias is followed by its path only: the
// number it recorded may be another item's by now.
TEST(AliasIdentity, OnAStickAnAliasIsNeverFollowedByItsInodeNumber)
{
    RefusingVolume stick(QString{}, QStringLiteral("newinodes"));
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    const QString file = stick.filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(testing_support::writeFile(file, "kept"));
    const pl::FSRef ref = pl::makeFSRef(file);
    ASSERT_TRUE(ref.valid);
    const QByteArray record = pl::makeAliasRecord(ref);

    int status = 1;
    EXPECT_EQ(pl::resolveAliasRecord(record, &status).path(), file);
    EXPECT_EQ(status, pl::kNoErr);
    // The same record under a path that no longer holds it: the number is not followed.
    const pl::FSRef moved = pl::resolveAliasRecord(recordWithBirthTime(record, 0, 0), &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);
    EXPECT_FALSE(moved.valid);
}
