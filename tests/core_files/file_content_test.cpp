/*
 * Checks which kind file_content gives an item from its name, content and execute bit, and which
 * paths it counts as lying in system folders. The kinds test builds real items in a scratch folder
 * and handles their paths as bytes, because two of the names are not valid UTF-8 and would not
 * survive a QString. Expected kinds are looked up at run time, so no wording of one language is
 * fixed here.
 */
#include "core/files/QVFileContent.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString QMimeDatabaseComment(const char* name)
{
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(name)).comment();
}

bool writeBytesNamed(const QByteArray& path, const QByteArray& content, mode_t mode)
{
    // The umask can take bits away from this mode, and a file that already exists keeps its own,
    // so fchmod sets the exact bits afterwards. The execute bit decides some of the expected
    // kinds.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::fchmod(fd, mode);
    return ::close(fd) == 0 && written;
}

TEST(FileContentKinds, TheKindComesFromTheNamesBytesAndTheContent)
{
    const QByteArray root = pl::encodeNativePath(testing_support::makeScratchFolder("content-kinds"));
    QFile elf("/usr/bin/true");
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QByteArray program = elf.readAll();
    const QString text = QMimeDatabaseComment("text/plain");
    const QString application = pl::localizedString(QStringLiteral("Application_Kind"));
    struct Case {
        QByteArray name;
        QByteArray content;
        mode_t mode;
        QString kind;
    } cases[] = {
        {"caf\xc3\xa9.txt", "hello", 0644, text},
        // Not UTF-8: the Latin-1 byte of the same letter; the kind is that of its twin.
        {"caf\xe9.txt", "hello", 0644, text},
        {"\xff\xfe-notes.txt", "hello", 0644, text},
        {"true-copy", program, 0755, application},
        // Without an execute bit a program is no application: it keeps the kind its content gives.
        {"true-unmarked", program, 0644, QMimeDatabase().mimeTypeForData(program).comment()},
        {"run", "#!/bin/sh\necho\n", 0755, application},
        {"viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n", 0644, application},
    };
    for (const Case& c : cases) {
        const QByteArray path = root + '/' + c.name;
        ASSERT_TRUE(writeBytesNamed(path, c.content, c.mode)) << c.name.toStdString();
        // "(none)" makes a missing kind fail as a readable mismatch.
        EXPECT_EQ(file_content::kindOfItem(path).value_or(QStringLiteral("(none)")), c.kind) << c.name.toStdString();
    }
    // An empty folder is enough here: its name alone makes it an application, while the scratch
    // folder itself gets the plain folder kind.
    ASSERT_EQ(::mkdir(QByteArray(root + "/Tools.app").constData(), 0755), 0);
    EXPECT_EQ(file_content::kindOfItem(root + "/Tools.app"), application);
    EXPECT_EQ(file_content::kindOfItem(root), pl::folderKind());
    EXPECT_FALSE(file_content::kindOfItem(root + "/missing").has_value());
    // A named pipe is neither opened nor waited for.
    ASSERT_EQ(::mkfifo(QByteArray(root + "/pipe.txt").constData(), 0644), 0);
    // Opening a pipe for reading blocks until a writer comes, so a look that did so would hang
    // here.
    EXPECT_FALSE(file_content::isApplicationAtPath(root + "/pipe.txt"));
    EXPECT_FALSE(file_content::hasCompressedContent(root + "/pipe.txt"));
    EXPECT_TRUE(file_content::kindOfItem(root + "/pipe.txt").has_value());
    // The scratch folder's removal cannot name these.
    ::unlink(QByteArray(root + "/caf\xe9.txt").constData());
    ::unlink(QByteArray(root + "/\xff\xfe-notes.txt").constData());
}

TEST(FileContentKinds, SystemFoldersAndPackageManagersFiles)
{
    for (const char* path : {"/usr/bin/true", "/lib/x.so", "/lib64/ld.so", "/etc/passwd", "/var/lib/dpkg/status",
                             "/opt/tool/bin", "/boot/vmlinuz", "/snap/core/1", "/sbin/init"})
        EXPECT_TRUE(file_content::liesInSystemFolders(path)) << path;
    // Near misses: "/library" and "/usrlocal" only begin with the letters of a system folder, and
    // "/tmp/lib" and "/media/disk/usr" hold such a name further down. The first component has to
    // match as a whole.
    for (const char* path : {"/home/me/notes.txt", "/library/x", "/usrlocal/x", "/tmp/lib/x", "/media/disk/usr/x"})
        EXPECT_FALSE(file_content::liesInSystemFolders(path)) << path;
}

}  // namespace
