/*
 * Checks how file kinds, four-character type codes, desktop entries and application bundles are
 * looked up. The first tests need no desktop entries: they use fixed codes and extensions or a
 * scratch folder. The DesktopEntries fixture writes a home and a system set of entries before each
 * test, and its tests compare ids, order and defaults, adding mimeapps.list files where the order
 * is the point. The last test builds small bundle folders by hand. Missing or unsuitable input is
 * expected to give an empty result.
 */
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"
#include "tests/core_kinds/kinds_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

using kinds_support::writeText;
using pl::fourCharCode;

namespace {

// Reduces applications to their ids in the order given, so one comparison covers both which
// entries were found and how they are ranked. Duplicates stay in and would fail it.
QStringList idsOf(const QList<pl::DesktopApplication>& applications)
{
    QStringList ids;
    for (const pl::DesktopApplication& application : applications)
        ids.append(application.id);
    return ids;
}

TEST(TypeCodes, ConvertFromAndToTheirQuotedText)
{
    struct Case {
        QString text;
        // Zero marks text that is not a quoted four-character code; the conversion returns it for
        // such text.
        pl::OSType code;
    } cases[] = {
        {QStringLiteral("'GIF '"), fourCharCode("GIF ")},
        {QStringLiteral("'dvc!'"), fourCharCode("dvc!")},
        {QStringLiteral("GIF "), 0},
        {QStringLiteral("'GIF'"), 0},
        {QStringLiteral("'GIFFF'"), 0},
        {QStringLiteral("\"GIF \""), 0},
        {QString(), 0},
        {QStringLiteral("'\u0100BCD'"), 0},        // does not fit in a byte
        {QStringLiteral("'\u00A9ABC'"), 0xA9414243u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(pl::typeCodeFromFileType(c.text), c.code);
        // Rejected texts share the code zero, so the way back is checked for real codes alone. In
        // the last case U+00A9 becomes the top byte A9 and ABC follows as 41 42 43, giving
        // 0xA9414243.
        if (c.code != 0) {
            EXPECT_EQ(pl::fileTypeFromTypeCode(c.code), c.text);
        }
    }
    // The bare form has no quotes but keeps the padding blank, as a code is four characters long.
    EXPECT_EQ(pl::typeCodeText(fourCharCode("RTF ")), QStringLiteral("RTF "));
}

TEST(KindStrings, TypesAndExtensionsOfOneKindShareTheName)
{
    const auto jpegType = pl::kindStringForTypeInfo(fourCharCode("JPEG"), 0, QString());
    const auto jpgExtension = pl::kindStringForTypeInfo(0, 0, QStringLiteral("jpg"));
    const auto textType = pl::kindStringForTypeInfo(fourCharCode("TEXT"), 0, QString());
    const auto txtExtension = pl::kindStringForTypeInfo(0, 0, QStringLiteral("txt"));
    const auto mp3Type = pl::kindStringForTypeInfo(fourCharCode("MPG3"), 0, QString());
    const auto mp3Extension = pl::kindStringForTypeInfo(0, 0, QStringLiteral("mp3"));
    // The optionals are dereferenced below, which is undefined for an empty one, so the test has
    // to stop here.
    ASSERT_TRUE(jpegType && jpgExtension && textType && txtExtension && mp3Type && mp3Extension);
    EXPECT_EQ(*jpegType, *jpgExtension);
    EXPECT_EQ(*textType, *txtExtension);
    EXPECT_EQ(*mp3Type, *mp3Extension);
    // Without this, one general name for everything would satisfy the three comparisons above.
    EXPECT_NE(*jpegType, *textType);

    EXPECT_EQ(pl::kindStringForTypeInfo(fourCharCode("fold"), 0, QString()), pl::folderKind());
    // An empty optional, not some general name, answers an unknown code or extension, no input at
    // all, and text with a slash, which cannot be a file extension.
    EXPECT_FALSE(pl::kindStringForTypeInfo(fourCharCode("zq9x"), 0, QString()));
    EXPECT_FALSE(pl::kindStringForTypeInfo(0, 0, QStringLiteral("nosuchextension")));
    EXPECT_FALSE(pl::kindStringForTypeInfo(0, 0, QString()));
    EXPECT_FALSE(pl::kindStringForTypeInfo(0, 0, QStringLiteral("a/b")));
    // An unknown code still has the kind of its extension.
    EXPECT_EQ(pl::kindStringForTypeInfo(fourCharCode("zq9x"), 0, QStringLiteral("jpg")), jpgExtension);
}

TEST(KindStrings, OfRealItems)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("kinds-items"));
    ASSERT_TRUE(writeText(folder + QStringLiteral("/notes.txt"), QStringLiteral("plain words\n")));
    // A properly encoded image is needed, because the copy without a suffix can be recognised by
    // its bytes alone.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(folder + QStringLiteral("/picture.png")));
    // The content counts for a file whose name says nothing.
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/picture.png"), folder + QStringLiteral("/picture")));

    EXPECT_EQ(pl::kindStringForFile(folder + QStringLiteral("/notes.txt")),
              pl::kindStringForTypeInfo(0, 0, QStringLiteral("txt")));
    EXPECT_EQ(pl::kindStringForFile(folder + QStringLiteral("/picture.png")),
              pl::kindStringForTypeInfo(0, 0, QStringLiteral("png")));
    EXPECT_EQ(pl::kindStringForFile(folder + QStringLiteral("/picture")),
              pl::kindStringForTypeInfo(0, 0, QStringLiteral("png")));
    EXPECT_EQ(pl::kindStringForFile(folder), pl::folderKind());
    // The suffix would give a kind, as notes.txt shows, but a file that does not exist gets none.
    EXPECT_FALSE(pl::kindStringForFile(folder + QStringLiteral("/missing.txt")));
}

TEST(UniformTypes, TableGivesCodesForExtensions)
{
    // The order of the codes is compared too. Each code is four characters wide, so the shorter
    // ones end in a blank.
    EXPECT_EQ(pl::typeCodesForExtension(QStringLiteral("mp3")),
              (QStringList{"MPG3", "mpg3", "Mp3 ", "MP3 ", "mp3!", "MP3!"}));
    EXPECT_EQ(pl::typeCodesForExtension(QStringLiteral("png")), (QStringList{"PNGf", "PNG "}));
    // An extension may have a kind and still no codes in the table: txt has a name in the tests
    // above.
    EXPECT_TRUE(pl::typeCodesForExtension(QStringLiteral("txt")).isEmpty());
    EXPECT_TRUE(pl::typeCodesForExtension(QString()).isEmpty());
    EXPECT_TRUE(pl::typeCodesForExtension(QStringLiteral("MP3")).isEmpty());  // exact
}

// Desktop entries and mimeapps.list, all written into the private folders.
class DesktopEntries : public ::testing::Test {
protected:
    static QString homeApplications() { return kinds_support::dataHome() + QStringLiteral("/applications"); }
    static QString systemApplications() { return kinds_support::dataDir() + QStringLiteral("/applications"); }

    void SetUp() override
    {
        // Starts from an empty desktop even if an earlier run was cut off before TearDown, since
        // leftover entries would change the lists compared.
        kinds_support::clearDesktop();

        // Name[xx] is a translation for another language and must not replace the plain Name.
        writeText(homeApplications() + QStringLiteral("/viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Picture Viewer\nName[xx]=Bildschau\n"
                  "Exec=viewer %f\nMimeType=image/png;image/jpeg;\n");
        // Covers the escapes of the format: \s is a blank, giving Text Editor, and \; is a
        // semicolon inside an item, so MimeType holds two types and not three. The Name in the
        // later action group must not override the first.
        writeText(homeApplications() + QStringLiteral("/editor.desktop"),
                  "# comment\n\n[Desktop Entry]\nName=Text\\sEditor\nType=Application\nExec=editor %F\n"
                  "MimeType=text/plain;text/x-weird\\;name;\n[Desktop Action new]\nName=Other\n");
        // From here to binary.desktop come entries that must not be listed: a hidden one, one of
        // type Link, one without a name, one without the group header and one that is not text.
        writeText(homeApplications() + QStringLiteral("/hidden.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nMimeType=text/plain;\n");
        writeText(homeApplications() + QStringLiteral("/link.desktop"),
                  "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org/\n");
        writeText(homeApplications() + QStringLiteral("/nameless.desktop"),
                  "[Desktop Entry]\nType=Application\nMimeType=text/plain;\n");
        writeText(homeApplications() + QStringLiteral("/nogroup.desktop"), "Type=Application\nName=No Group\n");
        // The length is passed because the first byte is zero, which would end a plain C string at
        // once.
        testing_support::writeFile(homeApplications() + QStringLiteral("/binary.desktop"),
                                   QByteArray("\x00\xff\xfe[Desk\x00top", 12));
        // The id of an entry in a subfolder joins the path with a hyphen, so this one is
        // tools-sorter.desktop. Its last type has no closing semicolon and must still be read.
        writeText(homeApplications() + QStringLiteral("/tools/sorter.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Sorter\nExec=sorter\nMimeType=text/plain\n");
        // The same id in the system folder is masked by the one at home, also by a hidden one.
        writeText(systemApplications() + QStringLiteral("/viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Old Viewer\nMimeType=image/gif;\n");
        writeText(systemApplications() + QStringLiteral("/hidden.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Shown Below\nMimeType=text/plain;\n");
        writeText(systemApplications() + QStringLiteral("/system-editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=System Editor\nMimeType=text/plain;image/png;\n");
    }
    void TearDown() override { kinds_support::clearDesktop(); }
};

TEST_F(DesktopEntries, AreReadFromTheDataFoldersWithHomeFirst)
{
    const QList<pl::DesktopApplication> applications = pl::desktopApplications();
    // The ids are in order inside each folder, home before system. viewer.desktop is there once,
    // and hidden.desktop not at all, although the system copy is not hidden.
    EXPECT_EQ(idsOf(applications),
              (QStringList{"editor.desktop", "tools-sorter.desktop", "viewer.desktop", "system-editor.desktop"}));
    const pl::DesktopApplication& editor = applications.at(0);
    EXPECT_EQ(editor.name, QStringLiteral("Text Editor"));
    EXPECT_EQ(editor.exec, QStringLiteral("editor %F"));
    EXPECT_EQ(editor.mimeTypes, (QStringList{"text/plain", "text/x-weird;name"}));
    EXPECT_EQ(editor.path, homeApplications() + QStringLiteral("/editor.desktop"));
    EXPECT_EQ(applications.at(2).name, QStringLiteral("Picture Viewer"));
    EXPECT_EQ(applications.at(2).mimeTypes, (QStringList{"image/png", "image/jpeg"}));

    EXPECT_FALSE(pl::readDesktopEntry(homeApplications() + QStringLiteral("/missing.desktop")));
    EXPECT_FALSE(pl::readDesktopEntry(homeApplications() + QStringLiteral("/binary.desktop")));
}

TEST_F(DesktopEntries, MimeAppsListsOrderTheApplicationsOfAType)
{
    // Without any list: the entries that declare the type, in the order of the folders.
    EXPECT_EQ(idsOf(pl::applicationsForMimeType(QStringLiteral("text/plain"))),
              (QStringList{"editor.desktop", "tools-sorter.desktop", "system-editor.desktop"}));
    // With no default named in a list, the first of the candidates is taken.
    EXPECT_EQ(pl::defaultApplicationForMimeType(QStringLiteral("text/plain"))->id, QStringLiteral("editor.desktop"));

    // The first default is not installed and must be skipped in favour of system-editor.desktop.
    // Lines without an equals sign or without a key must not end the parsing. The lists are
    // written after the first queries, so an answer kept from before would fail the checks below.
    writeText(kinds_support::configHome() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\ntext/plain=missing.desktop;system-editor.desktop;\n"
              "garbage line without equals\n=novalue\n"
              "[Added Associations]\nimage/png=editor.desktop;\n"
              "[Removed Associations]\nimage/png=system-editor.desktop;\ntext/plain=tools-sorter.desktop;\n");
    // A lower list cannot bring back what a higher one removed.
    writeText(kinds_support::configDir() + QStringLiteral("/mimeapps.list"),
              "[Added Associations]\nimage/png=system-editor.desktop;viewer.desktop\n"
              "[Default Applications]\nimage/png=viewer.desktop\n");

    // The default leads, followed by the declaring entries; tools-sorter.desktop declares the type
    // too, but the home list removes it.
    EXPECT_EQ(idsOf(pl::applicationsForMimeType(QStringLiteral("text/plain"))),
              (QStringList{"system-editor.desktop", "editor.desktop"}));
    EXPECT_EQ(pl::defaultApplicationForMimeType(QStringLiteral("text/plain"))->id,
              QStringLiteral("system-editor.desktop"));
    // editor.desktop comes first through the home list's addition, though it does not declare
    // image/png. system-editor.desktop declares it and is added by the lower list, but the removal
    // higher up wins.
    EXPECT_EQ(idsOf(pl::applicationsForMimeType(QStringLiteral("image/png"))),
              (QStringList{"editor.desktop", "viewer.desktop"}));
    // The default is settled apart from that order: the home list names none for image/png, so the
    // lower list's viewer.desktop is used although editor.desktop leads the applications.
    EXPECT_EQ(pl::defaultApplicationForMimeType(QStringLiteral("image/png"))->id, QStringLiteral("viewer.desktop"));

    // A type nobody opens falls back to its parent type: C source is plain text.
    EXPECT_TRUE(pl::applicationsForMimeType(QStringLiteral("text/x-csrc")).isEmpty());
    // The parent type counts for the default and not for the list above, so an empty list does not
    // mean that there is no default.
    EXPECT_EQ(pl::defaultApplicationForMimeType(QStringLiteral("text/x-csrc"))->id,
              QStringLiteral("system-editor.desktop"));
    EXPECT_FALSE(pl::defaultApplicationForMimeType(QStringLiteral("application/x-nothing-opens-this")));

    // The file has to exist for this lookup: a.txt gets the text/plain default set above, while
    // the same path with one more suffix names no file and gets none.
    const QString file = testing_support::makeScratchFolder(QStringLiteral("default-app")) + QStringLiteral("/a.txt");
    writeText(file, QStringLiteral("words"));
    EXPECT_EQ(pl::defaultApplicationForFile(file)->id, QStringLiteral("system-editor.desktop"));
    EXPECT_FALSE(pl::defaultApplicationForFile(file + QStringLiteral(".missing")));
}

TEST_F(DesktopEntries, GiveAnInformationDictionaryWithDocumentTypes)
{
    // One document type is made for each MIME type, in the entry's order, so index 0 is image/png.
    // Extensions and type codes have to be derived from the MIME type, since the entry holds
    // neither.
    const auto info = pl::applicationInfoDictionary(homeApplications() + QStringLiteral("/viewer.desktop"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("CFBundleName").toString(), QStringLiteral("Picture Viewer"));
    const QVariantList types = info->value("CFBundleDocumentTypes").toList();
    ASSERT_EQ(types.size(), 2);
    const QVariantMap png = types.at(0).toMap();
    EXPECT_EQ(png.value("CFBundleTypeMIMETypes").toList(), QVariantList{QStringLiteral("image/png")});
    EXPECT_TRUE(png.value("CFBundleTypeExtensions").toStringList().contains(QStringLiteral("png")));
    EXPECT_TRUE(png.value("CFBundleTypeOSTypes").toStringList().contains(QStringLiteral("PNGf")));
    EXPECT_FALSE(pl::applicationInfoDictionary(homeApplications() + QStringLiteral("/link.desktop")));
    EXPECT_FALSE(pl::applicationInfoDictionary(homeApplications() + QStringLiteral("/nowhere.desktop")));
}

TEST(ApplicationBundles, InformationDictionaryIsTheBundlesInfoPlist)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("bundles"));
    const QString bundle = root + QStringLiteral("/Foo.app");
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    ASSERT_TRUE(pl::writePlistFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                   QVariantMap{{"CFBundleName", "Foo"}}));
    // A bundle is named by its folder, and the dictionary comes from Contents/Info.plist inside
    // it.
    const auto info = pl::applicationInfoDictionary(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("CFBundleName").toString(), QStringLiteral("Foo"));

    // Four ways to have no dictionary: a plist with an array on top, a plist cut off inside a key,
    // a folder without an Info.plist and a path that does not exist.
    QDir().mkpath(root + QStringLiteral("/Array.app/Contents"));
    ASSERT_TRUE(pl::writePlistFile(root + QStringLiteral("/Array.app/Contents/Info.plist"), QVariantList{1, 2}));
    ASSERT_TRUE(writeText(root + QStringLiteral("/Bad.app/Contents/Info.plist"), QStringLiteral("<plist><dict><key>")));
    QDir().mkpath(root + QStringLiteral("/Plain"));
    for (const char* name : {"/Array.app", "/Bad.app", "/Plain", "/Missing.app"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pl::applicationInfoDictionary(root + QLatin1String(name)));
    }
}

}  // namespace
