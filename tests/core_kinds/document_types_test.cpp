/*
 * These tests check how QVDocumentTypes finds out which documents an application opens, and how
 * QVFilesUtilities gathers this for whole application folders. Most cases write a small bundle
 * with makeBundle, whose Info.plist holds the declarations under test, and then read them back as
 * a quoted list of type codes or extensions. Others translate uniform type identifiers directly or
 * read a desktop entry. The application folders are a setting outside the fixture, so TearDown
 * clears them after each of its tests.
 */
#include "core/files/QVFilesUtilities.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"
#include "tests/core_kinds/kinds_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

const QVDocumentTypes documentTypes;

// Writes "<folder>/<name>/Contents/Info.plist" with the given document types and answers the bundle's path.
QString makeBundle(const QString& folder, const QString& name, const QVariant& documentTypesValue)
{
    const QString bundle = folder + QLatin1Char('/') + name;
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    QVariantMap info{{QStringLiteral("CFBundleName"), name}};
    // An invalid QVariant leaves the key out altogether, which differs from an empty array stored
    // under it. Both cases are tested below.
    if (documentTypesValue.isValid())
        info.insert(QVDocumentTypes::kDocumentTypesKey, documentTypesValue);
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string, so a failed write is only recorded here.
    EXPECT_TRUE(pl::writePlistFile(bundle + QStringLiteral("/Contents/Info.plist"), info));
    return bundle;
}

// Codes and extensions are looked up apart from each other, and either may be empty:
// public.plain-text has only an extension and public.utf8-plain-text only a code. The lists are
// compared whole, so their order counts too. An unknown or empty identifier gives two empty lists.
TEST(UniformTypeIdentifiers, TranslateByTableThenByParts)
{
    struct Case {
        const char* identifier;
        QStringList types;
        QStringList extensions;
    } cases[] = {
        {"public.jpeg", {"JPEG"}, {"jpg", "jpeg"}},
        {"public.mp3", {"MPG3", "mpg3", "Mp3 ", "MP3 ", "mp3!", "MP3!"}, {"mp3"}},
        {"public.plain-text", {}, {"txt"}},
        {"public.utf8-plain-text", {"utf8"}, {}},
        {"com.apple.application-file", {"APPL"}, {}},
        {"public.3gpp2", {"3gp2"}, {"3g2", "3gp2"}},
        {"public.3gpp", {"3gpp"}, {}},
        {"public.shell-script", {}, {"sh", "command"}},
        {"public.csh-script", {}, {"csh"}},
        {"public.aifc-audio", {"AIFC"}, {"aifc", "aiff", "aif"}},
        {"public.aiff-audio", {"AIFF"}, {"aiff", "aif"}},
        {"public.avi", {}, {"avi", "vfw"}},
        {"public.AVI", {}, {}},            // case counts
        {"Public.jpeg", {}, {}},
        {"public.truetype-collection-font", {"ttcf"}, {"ttc"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        // Names the identifier in the failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(documentTypes.typeFromUTIIdentifier(QString::fromLatin1(c.identifier)), c.types);
        EXPECT_EQ(documentTypes.extensionFromUTIIdentifier(QString::fromLatin1(c.identifier)), c.extensions);
    }
}

class ApplicationDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        kinds_support::clearDesktop();
        folder = testing_support::makeScratchFolder(QStringLiteral("documents"));
    }
    // Without this the folders set by one test would still be searched by the next.
    void TearDown() override { pl::setApplicationFolders({}); }

    // The flag chooses the answer: true gives the type codes, false the extensions.
    QString types(const QString& bundle) const { return documentTypes.multiTypesFromURL(QUrl::fromLocalFile(bundle), true); }
    QString extensions(const QString& bundle) const
    {
        return documentTypes.multiTypesFromURL(QUrl::fromLocalFile(bundle), false);
    }

    QString folder;
};

TEST_F(ApplicationDocuments, DeclaredCodesAndExtensionsBecomeLists)
{
    // The wildcard code and the second TEXT must disappear from the list.
    const QString app = makeBundle(folder, QStringLiteral("Writer.app"),
                                   QVariantList{QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"TEXT", "****", "TEXT", "RTF "}},
                                                            {"CFBundleTypeExtensions", QVariantList{"txt", "rtf"}}}});
    // Codes stand in single quotes and extensions in double quotes, joined by commas without
    // blanks. The blank that ends 'RTF ' belongs to the code and must stay.
    EXPECT_EQ(types(app), QStringLiteral("'TEXT','RTF '"));
    EXPECT_EQ(extensions(app), QStringLiteral("\"txt\",\"rtf\""));
}

TEST_F(ApplicationDocuments, IdentifiersDecideOverTheDirectKeys)
{
    const QString plain = makeBundle(folder, QStringLiteral("Plain.app"),
                                     QVariantList{QVariantMap{{"LSItemContentTypes", QVariantList{"public.plain-text"}},
                                                              {"CFBundleTypeOSTypes", QVariantList{"ABCD"}}}});
    // Once an entry has LSItemContentTypes its direct keys are not read, so ABCD is missing. The
    // identifier knows no code of its own, and the answer stays empty instead of falling back to
    // ABCD.
    EXPECT_EQ(types(plain), QString());
    EXPECT_EQ(extensions(plain), QStringLiteral("\"txt\""));

    // Identifiers replace the direct keys only within their own entry; the first and third entries
    // still use theirs. From the first, WXYZ and JPEG remain. The second adds 3gp2, while its JPEG
    // is already there and public.nothing adds nothing. The third adds ABCD.
    const QString mixed = makeBundle(
        folder, QStringLiteral("Mixed.app"),
        QVariantList{QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"ABC", "fold", "????", "    ", "WXYZ", "JPEG"}},
                                 {"CFBundleTypeExtensions", QVariantList{"a", "longextension"}}},
                     QVariantMap{{"LSItemContentTypes", QVariantList{"public.3gpp2", "public.jpeg", "public.nothing"}}},
                     QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"ABCD", "????"}}}});
    // A three-character code is left out, an extension of any length is kept; no item twice, no trailing comma.
    EXPECT_EQ(types(mixed), QStringLiteral("'WXYZ','JPEG','3gp2','ABCD'"));
    // The items keep the order of the entries and, within an entry, the order of its identifiers.
    EXPECT_EQ(extensions(mixed), QStringLiteral("\"a\",\"longextension\",\"3g2\",\"3gp2\",\"jpg\",\"jpeg\""));
}

TEST_F(ApplicationDocuments, ApplicationsWithoutDocumentTypesGiveNothing)
{
    const QString none = makeBundle(folder, QStringLiteral("None.app"), QVariant());
    const QString empty = makeBundle(folder, QStringLiteral("Empty.app"), QVariantList{});
    const QString wrong = makeBundle(folder, QStringLiteral("Wrong.app"), QStringLiteral("not an array"));
    // Wrong types at each level must be passed over: an entry that is a string, codes that are a
    // number and a dictionary, and a plain string where an array of extensions belongs.
    const QString odd = makeBundle(folder, QStringLiteral("Odd.app"),
                                   QVariantList{QStringLiteral("not a dictionary"),
                                                QVariantMap{{"CFBundleTypeOSTypes", QVariantList{42, QVariantMap{}}},
                                                            {"CFBundleTypeExtensions", QStringLiteral("txt")}}});
    // A folder without an Info.plist, next to a path that does not exist at all.
    QDir().mkpath(folder + QStringLiteral("/NotABundle"));
    for (const QString& path : QStringList{none, empty, wrong, odd, folder + QStringLiteral("/NotABundle"),
                                folder + QStringLiteral("/Missing.app")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(types(path), QString());
        EXPECT_EQ(extensions(path), QString());
    }
    // A URL that is not a local file gives an empty list.
    EXPECT_EQ(documentTypes.multiTypesFromURL(QUrl(QStringLiteral("https://example.org/Foo.app")), true), QString());
}

TEST_F(ApplicationDocuments, DesktopEntriesDeclareTheirMimeTypes)
{
    const QString entry = kinds_support::dataHome() + QStringLiteral("/applications/shower.desktop");
    ASSERT_TRUE(kinds_support::writeText(entry, "[Desktop Entry]\nType=Application\nName=Shower\nMimeType=image/png;\n"));
    // The declared MIME type image/png is turned into the codes for PNG, in the same quoted form
    // that a bundle gives.
    EXPECT_EQ(types(entry), QStringLiteral("'PNGf','PNG '"));
    // Only the presence of png is checked, so other extensions known for the same MIME type do not
    // break the test.
    EXPECT_TRUE(extensions(entry).split(QLatin1Char(',')).contains(QStringLiteral("\"png\"")));
}

TEST_F(ApplicationDocuments, AllDocumentsAreGatheredFromTheApplicationFolders)
{
    // Of the five bundles made below, only Editor.app and Graphics/Viewer.app may be found. The
    // other three declare different identifiers, so entering a wrong place would bring in
    // documents that the two expected kinds do not cover.
    const QString root = folder + QStringLiteral("/Applications");
    const QString editor = makeBundle(root, QStringLiteral("Editor.app"),
                                      QVariantList{QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"TEXT"}},
                                                               {"CFBundleTypeExtensions", QVariantList{"txt"}}}});
    // Inside an ordinary folder: walked. Inside a bundle or another package: not.
    makeBundle(root + QStringLiteral("/Graphics"), QStringLiteral("Viewer.app"),
               QVariantList{QVariantMap{{"LSItemContentTypes", QVariantList{"public.jpeg"}}}});
    makeBundle(editor + QStringLiteral("/Contents/Helpers"), QStringLiteral("Helper.app"),
               QVariantList{QVariantMap{{"LSItemContentTypes", QVariantList{"public.png"}}}});
    makeBundle(root + QStringLiteral("/Kit.framework"), QStringLiteral("Inner.app"),
               QVariantList{QVariantMap{{"LSItemContentTypes", QVariantList{"public.mp3"}}}});
    // A symbolic link to a folder of applications is not followed.
    const QString elsewhere = folder + QStringLiteral("/Elsewhere");
    makeBundle(elsewhere, QStringLiteral("Player.app"),
               QVariantList{QVariantMap{{"LSItemContentTypes", QVariantList{"com.apple.quicktime-movie"}}}});
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/Linked")));

    // The second folder was never made; it must not disturb the search of the first.
    pl::setApplicationFolders({root, folder + QStringLiteral("/Missing")});
    const QVariantMap all = QVFilesUtilities::sharedControl().allDocumentsNamesWithTypes();
    // The expected names are asked from the platform layer and not spelled out, so the test does
    // not depend on their wording.
    const auto textKind = pl::kindStringForTypeInfo(pl::fourCharCode("TEXT"), 0, QString());
    const auto jpegKind = pl::kindStringForTypeInfo(pl::fourCharCode("JPEG"), 0, QString());
    // Both names are dereferenced below, so the test has to end here if either is absent.
    ASSERT_TRUE(textKind && jpegKind);
    ASSERT_EQ(all.size(), 2) << QStringList(all.keys()).join(QLatin1String(" | ")).toStdString();
    const QVariantMap text = all.value(*textKind).toMap();
    // Inside the dictionary the codes keep their single quotes while the extensions stand without
    // quotes.
    EXPECT_EQ(text.value(QVFileKinds::kKindTypesKey).toStringList(), QStringList{"'TEXT'"});
    EXPECT_EQ(text.value(QVFileKinds::kKindExtensionsKey).toStringList(), QStringList{"txt"});
    const QVariantMap jpeg = all.value(*jpegKind).toMap();
    EXPECT_EQ(jpeg.value(QVFileKinds::kKindTypesKey).toStringList(), QStringList{"'JPEG'"});
    // Viewer.app declares only public.jpeg, yet its code and both of its extensions end up under
    // the one kind.
    EXPECT_EQ(jpeg.value(QVFileKinds::kKindExtensionsKey).toStringList(), (QStringList{"jpg", "jpeg"}));
}

TEST_F(ApplicationDocuments, NoApplicationFoldersGiveAnEmptyDictionary)
{
    // Neither folder is made by this test, so there is nothing to search.
    pl::setApplicationFolders({folder + QStringLiteral("/A"), folder + QStringLiteral("/B")});
    EXPECT_TRUE(QVFilesUtilities::sharedControl().allDocumentsNamesWithTypes().isEmpty());
}

}  // namespace
