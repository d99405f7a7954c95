// What sorvane-find --trash moved, put back by the Restore window as a person does it: its job's row
// clicked and ticked, Restore pressed. The tree comes back byte for byte.
#include "actions/QVSVMoveQuestions.h"
#include "actions/QVSVTrashRecord.h"
#include "actions/ui/QVSVRestore.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Whatever the Restore window would ask or report, kept for the test to see.
class RecordedQuestions final : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {false, true}; }
    void showStopExecutionError(const QString& description) override { said.append(description); }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        // Only the title is kept: the test expects no report at all, and the text serves its
        // failure message.
        for (const QVSVErrorReportLine& line : lines)
            said.append(line.titleKey);
    }
    QStringList said;
};

// Every path, mode and byte under root.
QByteArray treeDigest(const QString& root)
{
    QStringList entries;
    for (QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        entries.append(it.next());
    // QDirIterator promises no order, so without sorting the same tree could give two digests.
    entries.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& entry : std::as_const(entries)) {
        const QByteArray native = pl::encodeNativePath(entry);
        struct stat st {};
        EXPECT_EQ(::lstat(native.constData(), &st), 0);
        // The zero bytes keep path and mode apart: "x1" with mode 33188 would otherwise hash like
        // "x" with mode 133188. lstat describes a link itself, not its target. Times are not part
        // of the digest.
        hash.addData(QByteArray(native + '\0' + QByteArray::number(st.st_mode) + '\0'));
        QFile file(entry);
        if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result().toHex();
}

// Folders of copies and files of their own, the bytes drawn from a fixed seed.
void generateTree(const QString& root)
{
    QRandomGenerator random(87);
    for (int group = 0; group < 6; ++group) {
        // The upper bound is exclusive: 100 to 19999 bytes.
        QByteArray bytes(int(random.bounded(100, 20000)), '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        // Group 0 runs over copies 0 and 1, group 2 over copies 0 to 3, so groups hold 2, 3 or 4
        // files.
        for (int copy = 0; copy <= group % 3 + 1; ++copy) {
            // Copy 3 of group 5 becomes folder3/sub1/file5-3.bin; the copies of one group lie in
            // different folders.
            const QString path = root + QStringLiteral("/folder%1/sub%2/file%3-%4.bin").arg(copy).arg(group % 2).arg(group).arg(copy);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        QFile alone(root + QStringLiteral("/alone%1.txt").arg(group));
        ASSERT_TRUE(alone.open(QIODevice::WriteOnly));
        // At most 20 digits, so never the size of a group's file, which has at least 100 bytes.
        alone.write(QByteArray::number(random.generate64()));
    }
}

}  // namespace

TEST(SorvaneFindRestoreWindow, WhatTrashWentPutsBackByTheWindowsRestoreButton)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("tree"));
    generateTree(root);
    if (pl::TrashFolder trash; pl::homeTrashFolder(false, &trash) == 0)
        QDir(trash.path).removeRecursively();  // no other test's jobs in the window
    const QByteArray before = treeDigest(root);

    QProcess find;
    find.start(QStringLiteral(SORVANE_FIND_PROGRAM), {QStringLiteral("--trash"), root});
    ASSERT_TRUE(find.waitForFinished(60000));
    ASSERT_EQ(find.exitCode(), 0) << find.readAllStandardError().toStdString();
    // 6 groups of 2, 3 and 4 copies: all but one of each went.
    EXPECT_EQ(find.readAllStandardOutput().count("trashed\t"), 1 + 2 + 3 + 1 + 2 + 3);
    // The tree must really have changed, or the equal digest at the end would prove nothing.
    ASSERT_NE(treeDigest(root), before);
    const QStringList records = trash_records::recordFiles();
    // The whole run leaves a single record, however many files it moved; the window's one row is
    // matched against its path below.
    ASSERT_EQ(records.size(), 1);

    QVSVRestore restore;
    RecordedQuestions questions;
    // Set before the window opens, so that questions.said covers its whole time on screen.
    restore.setQuestions(&questions);
    restore.showWindow();
    QDialog* window = restore.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* list = window->findChild<QTableWidget*>(QStringLiteral("list"));
    // The object name has to be spelt just as the window spells it, or findChild returns null and
    // the check below ends the test.
    auto* restoreButton = window->findChild<QPushButton*>(QStringLiteral("restoerBtn"));
    ASSERT_TRUE(list && restoreButton);
    // The job's row, once the window has learnt where its items are.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return restore.items().size() == 1 && restore.items().first().path == records.first() && restore.items().first().looks
               && restore.items().first().looks->answeredCount() == restore.items().first().looks->size();
    }, 10000));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_FALSE(restoreButton->isEnabled()) << "nothing ticked yet";
    // visualItemRect gives viewport coordinates, hence the click on the viewport. It lands in
    // column 1, while the tick that Space sets is read from column 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 1)).center());
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(list->item(0, 0)->checkState(), Qt::Checked);
    // A disabled button ignores clicks, and the wait below would then run its full 20 seconds.
    ASSERT_TRUE(restoreButton->isEnabled());
    QTest::mouseClick(restoreButton, Qt::LeftButton);

    // Both conditions count: the digest may only be taken once the row is gone and the mover is
    // idle, not while files are still on their way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 0 && !restore.moveCtrl()->isBusy(); }, 20000));
    EXPECT_EQ(treeDigest(root), before);
    EXPECT_TRUE(restore.notRestored().isEmpty()) << restore.notRestored().join(u'\n').toStdString();
    EXPECT_TRUE(questions.said.isEmpty()) << questions.said.join(u'\n').toStdString();
    // A complete restore also removes the job's record, so nothing is left to offer again.
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}
