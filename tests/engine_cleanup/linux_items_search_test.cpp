// Searches over the kinds of files a Linux system holds: programs, scripts, desktop entries, shared
// libraries, the desktop's own settings and archives, told apart by their content.
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/walk/InstalledApplications.h"
#include "platform/launchservices.h"
#include "tests/common/test_support.h"
#include "tests/engine_cleanup/aged_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <link.h>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Mode 0750 in the usual notation; kPlain below is the same without the execute bits, 0640.
constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

// The first item holds the comparison, 1 for "is" and 2 for "is not", the second the kind. The
// tests use kind 2 for applications and 5 for documents.
QVariantMap kindCriteria(bool is, int kind)
{
    return {{"isKind", true}, {"kindStruct", QVariantMap{{"whichItem", is ? 1 : 2}, {"whichItem2", kind}}}};
}

// Codes used in this file: 0 for compressed files, 2 for orphan files and 3 for unused
// preferences.
QVariantMap specialCriteria(int code)
{
    return {{"isSpecial", true}, {"specialStruct", QVariantMap{{"whichItem", code}}}};
}

// The list is taken by value and rewritten in place. It is sorted because Outcome::paths() is.
QStringList under(const QString& root, QStringList names)
{
    for (QString& name : names)
        name = root + "/" + name;
    names.sort();
    return names;
}

// QFile::copy() does not overwrite, so the target must not exist yet. The permissions are set
// after copying because the copy takes over those of its source.
bool copyWithPermissions(const QString& from, const QString& to, QFileDevice::Permissions permissions)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, permissions);
}

// The C library this test runs with.
QString cLibraryPath()
{
    QString found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The main program is usually listed with an empty name, which simply does not match.
            // Where no loaded object is called libc.so-something the result stays empty, and the
            // tests leave the library out.
            const QString name = QString::fromLocal8Bit(info->dlpi_name);
            if (QFileInfo(name).fileName().startsWith("libc.so")) {
                *static_cast<QString*>(data) = name;
                // A value other than zero ends the walk over the loaded objects, so the first
                // match is kept.
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

TEST(LinuxApplications, KindApplicationIsAProgramAScriptOrADesktopEntry)
{
    const QString root = makeScratchFolder("linux-apps");
    ASSERT_TRUE(copyWithPermissions("/usr/bin/true", root + "/true-copy", kExecutable));
    ASSERT_TRUE(writeFile(root + "/run.sh", "#!/bin/sh\necho hello\n"));
    ASSERT_TRUE(QFile::setPermissions(root + "/run.sh", kExecutable));
    ASSERT_TRUE(writeFile(root + "/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"));
    // A desktop entry by name and format, but its type is Link and it starts no program, so it
    // belongs with the documents.
    ASSERT_TRUE(writeFile(root + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"));
    ASSERT_TRUE(writeFile(root + "/notes.txt", "#!/bin/sh but only a text\n"));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    ASSERT_TRUE(writeFile(root + "/picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    // A script without an execute bit is a document to edit, not a program to run.
    ASSERT_TRUE(writeFile(root + "/draft.sh", "#!/bin/sh\n"));
    // A real shared library with its execute bit set: neither the program-like format nor the bit
    // may make it an application.
    const QString library = cLibraryPath();
    if (!library.isEmpty())
        ASSERT_TRUE(copyWithPermissions(library, root + "/libc.so.6", kExecutable));

    // Every file written above is in exactly one of the two lists, so the "is" and "is not"
    // searches together must account for the whole folder.
    const QStringList applications = under(root, {"run.sh", "true-copy", "viewer.desktop"});
    QStringList others = under(root, {"draft.sh", "link.desktop", "notes.txt", "picture.png"});
    if (!library.isEmpty())
        others = under(root, {"draft.sh", "libc.so.6", "link.desktop", "notes.txt", "picture.png"});

    EXPECT_EQ(runSearch(kindCriteria(true, 2), {location(root)}).paths(), applications);
    EXPECT_EQ(runSearch(kindCriteria(false, 2), {location(root)}).paths(), others);
    // A document is what is not an application.
    EXPECT_EQ(runSearch(kindCriteria(true, 5), {location(root)}).paths(), others);
}

TEST(OrphanFiles, ProgramsLibrariesAndScriptsAreNeverOrphans)
{
    const QString orphan = QStringLiteral("application/x-krita");
    // With an application installed for this type the drawing would not be an orphan, and the test
    // would have nothing left to find.
    if (pl::defaultApplicationForMimeType(orphan))
        GTEST_SKIP() << "this system has an application for " << qPrintable(orphan);
    const QString root = makeScratchFolder("linux-orphans");
    ASSERT_TRUE(copyWithPermissions("/usr/bin/true", root + "/true-copy", kExecutable));
    // Without its execute bit a program stays a program.
    ASSERT_TRUE(copyWithPermissions("/usr/bin/true", root + "/true-unmarked", kPlain));
    const QString library = cLibraryPath();
    if (!library.isEmpty())
        ASSERT_TRUE(copyWithPermissions(library, root + "/libc-copy.so.6", kPlain));
    // Has no content to judge by, yet it must not be reported as an orphan.
    ASSERT_TRUE(writeFile(root + "/libempty.so", ""));
    // Neither an extension nor an execute bit is given here, so the interpreter line is what marks
    // it as a script.
    ASSERT_TRUE(writeFile(root + "/tool", "#!/usr/bin/env python3\nprint(1)\n"));
    // The one true orphan. Finding it shows that the search did run, so the absence of the other
    // files means something.
    ASSERT_TRUE(writeFile(root + "/drawing.kra", "PK\x03\x04"));

    const Outcome outcome = runSearch(specialCriteria(2), {location(root)});
    EXPECT_EQ(outcome.paths(), under(root, {"drawing.kra"}));
}

// Prepares an installed program, kept-tool-h7, in a folder at the front of PATH, and an empty
// package database. The settings are written by the test into the real XDG homes of the process,
// not into a scratch folder.
class UnusedLinuxPreferences : public testing::Test {
protected:
    void SetUp() override
    {
        config = qEnvironmentVariable("XDG_CONFIG_HOME");
        data = qEnvironmentVariable("XDG_DATA_HOME");
        // With an empty variable the paths built below would start at the root of the file system,
        // so the test stops here.
        ASSERT_FALSE(config.isEmpty());
        ASSERT_FALSE(data.isEmpty());
        savedPath = qgetenv("PATH");
        programs = makeScratchFolder("linux-programs");
        ASSERT_TRUE(writeFile(programs + "/kept-tool-h7", "#!/bin/sh\n"));
        ASSERT_TRUE(QFile::setPermissions(programs + "/kept-tool-h7", kExecutable));
        // The old PATH stays behind the new folder, so the programs of the system can still be
        // found.
        qputenv("PATH", programs.toUtf8() + ":" + savedPath);
        // No package of this system's names these entries.
        InstalledApplications::setPackageDatabaseRootForTesting(makeScratchFolder("linux-no-packages"));
    }
    void TearDown() override
    {
        // PATH belongs to the whole process; later tests must not see the scratch program.
        qputenv("PATH", savedPath);
        InstalledApplications::setPackageDatabaseRootForTesting({});
    }

    QString config, data, programs;
    QByteArray savedPath;
};

TEST_F(UnusedLinuxPreferences, SettingsOfProgramsThatAreGoneAreFoundAndTheDesktopsAreNot)
{
    ASSERT_TRUE(QDir().mkpath(config + "/gone-tool-h7"));
    ASSERT_TRUE(writeFile(config + "/gone-tool-h7/settings.conf", "a=1\n"));
    // No folder this time but a single file with the "rc" ending; it too must be reported.
    ASSERT_TRUE(writeFile(config + "/gone-editor-h7rc", "b=2\n"));
    ASSERT_TRUE(QDir().mkpath(config + "/kept-tool-h7"));
    ASSERT_TRUE(writeFile(config + "/kept-tool-h7/settings.conf", "a=1\n"));
    // Its name matches the installed program once the extension is dropped. Since it contains
    // "-h7", it would show up in the comparison below if it were wrongly reported.
    ASSERT_TRUE(writeFile(config + "/kept-tool-h7.conf", "a=1\n"));
    // From here on come entries that belong to the desktop and not to one program: autostart, the
    // default applications, the toolkit settings, the trash and the recent files. None may be
    // reported, even though no program bears their names.
    ASSERT_TRUE(QDir().mkpath(config + "/autostart"));
    ASSERT_TRUE(writeFile(config + "/autostart/gone-tool-h7.desktop", "[Desktop Entry]\nType=Application\n"));
    ASSERT_TRUE(writeFile(config + "/mimeapps.list", "[Default Applications]\n"));
    ASSERT_TRUE(QDir().mkpath(config + "/gtk-3.0"));
    ASSERT_TRUE(QDir().mkpath(data + "/gone-data-h7"));
    ASSERT_TRUE(QDir().mkpath(data + "/Trash/files"));
    ASSERT_TRUE(QDir().mkpath(data + "/recently-used.xbel.d"));
    // A program the desktop lists by its entry is installed too, wherever its program lies.
    const QString elsewhere = makeScratchFolder("linux-not-on-path");
    ASSERT_TRUE(writeFile(elsewhere + "/viewer-bin", "#!/bin/sh\n"));
    ASSERT_TRUE(QFile::setPermissions(elsewhere + "/viewer-bin", kExecutable));
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    ASSERT_TRUE(writeFile(data + "/applications/org.example.ListedViewer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Listed Viewer\nExec=" + elsewhere.toUtf8()
                              + "/viewer-bin %f\n"));
    // An entry whose program is gone does not keep its settings in use.
    ASSERT_TRUE(writeFile(data + "/applications/org.example.GoneViewer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Gone Viewer\nExec=/nonexistent/gone-viewer-h7\n"));
    // Has a desktop entry naming its program, but the program does not exist, so the folder is
    // expected among the results.
    ASSERT_TRUE(QDir().mkpath(config + "/gone-viewer-h7"));
    // Named after the last part of the desktop entry's file name, while the next folder is named
    // after the program the entry starts. Either name must be enough to keep the settings.
    ASSERT_TRUE(QDir().mkpath(config + "/ListedViewer"));
    ASSERT_TRUE(QDir().mkpath(config + "/viewer-bin"));

    // Left long ago: what changed lately is in use.
    for (const QString& home : {config, data})
        for (const QString& name : QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            ASSERT_TRUE(aged_files::setModifiedDaysAgo(home + "/" + name, 60));

    // The searched place holds no application, so what counts as installed comes from PATH and the
    // desktop entries.
    const QString searched = makeScratchFolder("linux-searched");
    ASSERT_TRUE(writeFile(searched + "/readme.txt", "no applications here"));
    const Outcome outcome = runSearch(specialCriteria(3), {location(searched)});
    ASSERT_TRUE(outcome.received);
    QStringList inHomes;
    for (const QString& path : outcome.paths())
        if (path.startsWith(config + "/") || path.startsWith(data + "/"))
            inHomes.append(path);
    // Entries only of this test: others a process may have left in its homes are not looked at.
    inHomes = inHomes.filter("-h7");
    // paths() sorts whole paths, so this order also relies on the config home sorting before the
    // data home.
    EXPECT_EQ(inHomes, (QStringList{config + "/gone-editor-h7rc", config + "/gone-tool-h7", config + "/gone-viewer-h7",
                                    data + "/gone-data-h7"}));
    // Goes over the unfiltered results, because names such as autostart or Trash lack the "-h7"
    // mark and were dropped from the list above.
    for (const QString& path : outcome.paths()) {
        EXPECT_FALSE(path.contains("/autostart")) << qPrintable(path);
        EXPECT_FALSE(path.contains("/Trash")) << qPrintable(path);
        EXPECT_FALSE(path.endsWith("/mimeapps.list")) << qPrintable(path);
        EXPECT_FALSE(path.endsWith("/gtk-3.0")) << qPrintable(path);
        EXPECT_FALSE(path.endsWith("/ListedViewer")) << qPrintable(path);
        EXPECT_FALSE(path.endsWith("/viewer-bin")) << qPrintable(path);
        EXPECT_FALSE(path.endsWith("/Sorvane")) << qPrintable(path);
        // Never walked into: the folder is the item.
        EXPECT_FALSE(path.endsWith("/settings.conf")) << qPrintable(path);
    }
}

// One file to write and whether the search for compressed files should report it.
struct CompressedCase {
    const char* name;
    QByteArray content;
    bool compressed;
};

// Builds a small MacBinary file with a valid header checksum. The name length is at offset 1, the
// name at 2, type and creator at 65, and the data fork length ends at offset 86 with its lowest
// byte.
QByteArray macBinaryHeader()
{
    QByteArray header(128, '\0');
    header[1] = 5;
    header.replace(2, 5, "Hello");
    header.replace(65, 8, "TEXTttxt");
    header[83 + 3] = 4;  // a data fork of 4 bytes
    quint16 crc = 0;
    // The checksum covers the first 124 bytes, so it must be computed after all fields are set.
    // Byte 0 is zero and leaves the sum at 0; byte 1 is 5 and turns it into 0x50A5.
    for (int i = 0; i < 124; ++i) {
        crc ^= quint16(quint8(header.at(i))) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    // Stored with the high byte first, directly behind the bytes it covers.
    header[124] = char(crc >> 8);
    header[125] = char(crc & 0xFF);
    // The four data bytes are padded to a full block of 128, so the file is 128 + 4 + 124 = 256
    // bytes long.
    return header + QByteArray("data", 4) + QByteArray(124, '\0');
}

QByteArray tarHeader()
{
    QByteArray header(512, '\0');
    header.replace(0, 9, "notes.txt");
    // The mark is placed at offset 257 with its closing zero, hence the explicit length of 6. Size
    // and checksum stay zero, and the file is still expected to count as an archive.
    header.replace(257, 6, QByteArray("ustar\0", 6));
    return header;
}

TEST(CompressedFiles, TheContentDecidesNotTheNameAlone)
{
    const QString root = makeScratchFolder("linux-compressed");
    // Names and contents are crossed on purpose: the two .bin files differ only by content, text
    // named .zip does not count, and neither does zip data named .txt. Contents with zero bytes
    // need an explicit length. The xz mark is split into two literals because the 7 would
    // otherwise be read as part of the hex escape.
    const CompressedCase cases[] = {
        {"random.bin", QByteArray("\x13\x37\xc0\xde random firmware bytes", 26), false},
        {"macbinary.bin", macBinaryHeader(), true},
        {"archive.zip", QByteArray("PK\x03\x04\x14\0\0\0", 8), true},
        {"not-a-zip.zip", "just text", false},
        {"notes.txt.gz", QByteArray("\x1f\x8b\x08\0", 4), true},
        {"notes.bz2", "BZh91AY&SY", true},
        {"notes.tar", tarHeader(), true},
        {"notes.xz", QByteArray("\xfd" "7zXZ\0\0", 7), true},
        {"notes.zst", QByteArray("\x28\xb5\x2f\xfd\0", 5), true},
        {"notes.7z", QByteArray("7z\xbc\xaf\x27\x1c\0\x04", 8), true},
        {"notes.rar", QByteArray("Rar!\x1a\x07\x01\0", 8), true},
        {"zip-content.txt", QByteArray("PK\x03\x04", 4), false},
        {"empty.gz", "", false},
    };
    QStringList expected;
    for (const CompressedCase& c : cases) {
        ASSERT_TRUE(writeFile(root + "/" + c.name, c.content));
        // The expected list comes from the table itself, so a new case needs just one new row.
        if (c.compressed)
            expected.append(c.name);
    }
    // One search covers all cases at once, so a missing file and a wrongly reported one both show
    // up in the same comparison.
    EXPECT_EQ(runSearch(specialCriteria(0), {location(root)}).paths(), under(root, expected));
}

}  // namespace
