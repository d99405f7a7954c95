/*
 * These tests pin down QVFileKinds: its built-in lists of type codes and extensions, the check of
 * lists written as text, the tests that sort a file into a kind, and the naming of kinds and
 * creators. Most run over tables of cases, where a row holds the input and the expected answer and
 * a trace names the row that failed. The lists are plain strings of quoted items, and the same
 * strings are checked, split into codes or extensions and grouped by kind name. The last test
 * builds application bundles on disk and sets the application folders for its search.
 */
#include "core/files/QVFileKinds.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"
#include "tests/core_kinds/kinds_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>

using pl::fourCharCode;
using pl::OSType;

namespace {

const QVFileKinds kinds;

// A code from its four characters; 0 for anything else.
OSType codeOf(const char* text)
{
    // The empty string used in the tables for "no type" ends here and gives 0.
    if (std::strlen(text) != 4)
        return 0;
    // The first character ends up in the highest byte: "TEXT" becomes 0x54455854.
    OSType code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | quint8(text[i]);
    return code;
}

// One built-in list: the method that returns it, whether it holds codes or extensions, its number
// of items and the items at both ends.
struct ListCase {
    const char* name;
    QVFileKinds::ListSelector selector;
    bool isType;
    int count;
    const char* first;
    const char* last;
};

// Each list goes through two routes, the check of its text and the split into items, and both must
// find the same number. Adding or removing an item in a list means changing its count here, and
// its first or last entry if an end moves.
TEST(FileKindLists, HaveTheirItemsInOrderDuplicatesIncluded)
{
    const ListCase cases[] = {
        {"images types", &QVFileKinds::allImagesTypes, true, 30, "GIF ", "XBM "},
        {"images extensions", &QVFileKinds::allImagesExtensions, false, 61, "gif", "avif"},
        {"content check types", &QVFileKinds::allImagesForContentCheckTypes, true, 12, "GIF ", "NEF "},
        {"content check extensions", &QVFileKinds::allImagesContentCheckExtensions, false, 15, "gif", "nef"},
        {"movies types", &QVFileKinds::allMoviesTypes, true, 10, "MPEG", "dvc!"},
        {"movies extensions", &QVFileKinds::allMoviesExtensions, false, 23, "m1s", "flv"},
        {"music types", &QVFileKinds::allMusicTypes, true, 13, "AIFC", "Midi"},
        {"music extensions", &QVFileKinds::allMusicExtensions, false, 23, "aifc", "MP3"},
        {"text types", &QVFileKinds::allTextTypes, true, 12, "osas", "LINK"},
        {"text extensions", &QVFileKinds::allTextExtensions, false, 62, "webarchive", "pages"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The method is called through the pointer in the row. The result goes into a variable
        // that is not const because the check can replace the text it is given, as it does for
        // keywords.
        QString list = (kinds.*c.selector)();
        // Starts at a value that no list can have, so a count that was never written is noticed.
        qint32 checked = -1;
        EXPECT_TRUE(kinds.typesInStringAreRigth(list, c.isType, &checked));
        EXPECT_EQ(checked, c.count);
        if (c.isType) {
            qint32 count = -1;
            const std::vector<OSType> codes = kinds.typesFormattedToCheckWithSelector(c.selector, &count);
            // The sizes are asserted before front and back are used, since both are undefined on
            // an empty vector.
            ASSERT_EQ(count, c.count);
            ASSERT_EQ(int(codes.size()), c.count);
            EXPECT_EQ(pl::typeCodeText(codes.front()), QLatin1String(c.first));
            EXPECT_EQ(pl::typeCodeText(codes.back()), QLatin1String(c.last));
            // A code of 0 would mean that some piece of the list did not turn into four
            // characters.
            EXPECT_EQ(std::count(codes.begin(), codes.end(), OSType(0)), 0);
        } else {
            const QStringList extensions = kinds.extensionsFormattedToCheckWithSelector(c.selector);
            ASSERT_EQ(extensions.size(), c.count);
            EXPECT_EQ(extensions.front(), QLatin1String(c.first));
            EXPECT_EQ(extensions.back(), QLatin1String(c.last));
            // The split must remove the quotes and commas of the list, or no real file extension
            // would ever equal an item.
            for (const QString& extension : extensions)
                EXPECT_FALSE(extension.contains(QLatin1Char('"')) || extension.contains(QLatin1Char(',')));
        }
    }
}

// Codes are four characters wide and a blank is one of them. If the split trimmed its items, 'GIF
// ' would no longer equal the code that files carry.
TEST(FileKindLists, TypeCodesKeepTheirBlanks)
{
    qint32 count = 0;
    const std::vector<OSType> codes = kinds.typesFormattedToCheckWithSelector(&QVFileKinds::allImagesTypes, &count);
    EXPECT_EQ(codes[0], fourCharCode("GIF "));
    EXPECT_EQ(codes[1], fourCharCode("GIFf"));
    EXPECT_NE(codes[0], fourCharCode("GIFf"));
}

// The count is the number of pieces between commas, whether or not the list is valid.
struct CheckCase {
    const char* list;
    bool isType;
    bool valid;
    int count;
};

// The count is always one more than the number of commas: the empty text has 1 piece, 'TEXT', with
// its trailing comma has 2, and "a",,"b" has 3. A code with its quotes takes six characters, and
// the bare pair of quotes is the one shorter form accepted. Blanks after a comma belong to the
// next piece and spoil it.
TEST(ListCheck, AcceptsOnlyWellFormedLists)
{
    const CheckCase cases[] = {
        {"'TEXT','RTF '", true, true, 2},
        {"'TEXT',RTF ", true, false, 2},       // second code without quotes
        {"'TEXT','RTF'", true, false, 2},      // five characters
        {"''", true, true, 1},                 // two quotes alone pass
        {"'TEXT',", true, false, 2},           // empty last piece
        {"", true, false, 1},
        {"'TEXT', 'RTF '", true, false, 2},    // no blanks between items
        {"'TEXT\",'RTF '", true, false, 2},    // wrong quote
        {"\"txt\",\"rtf\"", false, true, 2},
        {"txt", false, false, 1},
        {"\"txt\",rtf", false, false, 2},
        {"\"\"", false, true, 1},
        {"\"", false, false, 1},               // a lone quote is no item
        {"\"txt\",\"", false, false, 2},
        {"\"a\",,\"b\"", false, false, 3},
        {"images", false, false, 1},           // the keywords are exact
        {"'Images'", true, false, 1},  // not a code
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.list);
        QString list = QString::fromUtf8(c.list);
        const QString before = list;
        qint32 count = -1;
        EXPECT_EQ(kinds.typesInStringAreRigth(list, c.isType, &count), c.valid);
        EXPECT_EQ(count, c.count);
        // Only an exact keyword may replace the caller's text. Other lists, valid or not, must
        // come back unchanged.
        EXPECT_EQ(list, before);
    }
}

// A keyword written without quotes is replaced, in the caller's own string, by the full built-in
// list. The flag decides whether that is the list of codes or of extensions, and the count is that
// of the new list, not 1.
TEST(ListCheck, KeywordsStandForTheImageAndMusicLists)
{
    struct KeywordCase {
        const char* keyword;
        bool isType;
        QString expected;
        int count;
    } cases[] = {
        {"Images", true, kinds.allImagesTypes(), 30},
        {"Images", false, kinds.allImagesExtensions(), 61},
        {"Songs", true, kinds.allMusicTypes(), 13},
        {"Songs", false, kinds.allMusicExtensions(), 23},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + (c.isType ? " types" : " extensions"));
        QString list = QString::fromLatin1(c.keyword);
        qint32 count = -1;
        EXPECT_TRUE(kinds.typesInStringAreRigth(list, c.isType, &count));
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(count, c.count);
    }
    QString list = QStringLiteral("Images");
    EXPECT_TRUE(kinds.typesInStringAreRigth(list, true, nullptr));  // the count is optional
}

using KindTest = bool (*)(OSType, const QString&);

// One question to one kind test. The name in the first field selects the method through
// runKindTest.
struct KindCase {
    const char* test;
    const char* type;  // four characters, or "" for none
    const char* extension;  // nullptr for none
    bool expected;
};

bool runKindTest(const std::string& test, OSType type, const QString& extension)
{
    if (test == "image") return kinds.isImage(type, extension);
    if (test == "font") return kinds.isFont(type, extension);
    if (test == "text") return kinds.isText(type, extension);
    if (test == "aac") return kinds.isAACFile(type, extension);
    if (test == "mp3") return kinds.isMP3File(type, extension);
    if (test == "sound") return kinds.isMediaSound(type, extension);
    if (test == "media") return kinds.isMediaItem(type, extension);
    if (test == "movie") return kinds.isMovieItem(type, extension);
    // A misspelt name in the table has to fail loudly: the false returned below would otherwise
    // pass for each row that expects false.
    ADD_FAILURE() << "no test " << test;
    return false;
}

// A matching code is enough, whatever the extension: 'mpg3' with "whatever" is an MP3 file. If the
// code does not match, the extension decides, and only in a listed spelling: JPG is an image but
// Jpg is not. Pieces such as "a" or "mp" must fail, which a mere search within the list text would
// let through.
TEST(KindTests, AnswerByCodeThenByExactExtension)
{
    // The kinds do not share one list, so the same code can get different answers: 'MP3 ' is a
    // media item but fails the MP3 test, and 'mpg4' passes as both sound and movie.
    const KindCase cases[] = {
        {"image", "GIF ", nullptr, true},     {"image", "gif ", nullptr, false},   {"image", "XBM ", "", true},
        {"image", "", "JPG", true},           {"image", "", "Jpg", false},         {"image", "", "epsf", true},
        {"image", "", "jpeg ", false},        {"image", "", nullptr, false},       {"image", "????", "txt", false},
        {"font", "FFIL", nullptr, true},      {"font", "", "otf", true},           {"font", "", "OTF", false},
        {"text", "", "", false},              {"text", "TEXT", "", true},          {"text", "", "pch++", true},
        {"text", "", "TXT", true},            {"text", "", "Txt", false},          {"text", "HTML", nullptr, false},
        {"aac", "", "aa", true},              {"aac", "", "m4v", true},            {"aac", "", "a", false},
        {"aac", "M4B ", nullptr, true},       {"aac", "M4a ", "x", false},
        {"mp3", "mp3 ", "mpx", false},        {"mp3", "mpg3", "whatever", true},   {"mp3", "MP3 ", nullptr, false},
        {"mp3", "MP3!", nullptr, true},       {"mp3", "mp3!", nullptr, true},      {"mp3", "", "MP3", true},
        {"mp3", "", "Mp3", false},            {"mp3", "", "mp", false},
        {"sound", "mpg4", nullptr, true},     {"sound", "", "mov", true},          {"sound", "", "m4a", false},
        {"sound", "M4A ", nullptr, false},    {"sound", "", "a", false},
        {"media", "MP3 ", nullptr, true},     {"media", "mp3 ", nullptr, false},   {"media", "", "flv", true},
        {"media", "MPG ", nullptr, true},     {"media", "MPG3", nullptr, true},
        {"movie", "", "mp4", true},           {"movie", "", "wmv", false},         {"movie", "dvc!", nullptr, true},
        {"movie", "mpg4", "", true},          {"movie", "", "MOV", false},
    };
    for (const KindCase& c : cases) {
        const OSType type = codeOf(c.type);
        // A null pointer gives a null string and "" an empty one. Rows of both forms are in the
        // table, and both must count as no extension.
        const QString extension = c.extension ? QString::fromLatin1(c.extension) : QString();
        SCOPED_TRACE(std::string(c.test) + " '" + c.type + "' " + (c.extension ? c.extension : "(none)"));
        EXPECT_EQ(runKindTest(c.test, type, extension), c.expected);
    }
}

// The type TEXT is shared by all plain text, so it counts as HTML only together with a listed
// creator: MOSS and MSIE pass, ttxt does not.
TEST(KindTests, HtmlNeedsABrowserCreatorForItsType)
{
    EXPECT_TRUE(kinds.isHtml(fourCharCode("TEXT"), fourCharCode("MOSS"), QString()));
    EXPECT_TRUE(kinds.isHtml(fourCharCode("TEXT"), fourCharCode("MSIE"), QString()));
    EXPECT_FALSE(kinds.isHtml(fourCharCode("TEXT"), fourCharCode("ttxt"), QString()));
    // The type 'HTML' is not accepted even with a browser's creator, and the extension txt does
    // not help either.
    EXPECT_FALSE(kinds.isHtml(fourCharCode("HTML"), fourCharCode("MOSS"), QStringLiteral("txt")));
    EXPECT_TRUE(kinds.isHtml(0, 0, QStringLiteral("webarchive")));
    // Extensions are compared with their case here too, so the capital form is refused.
    EXPECT_FALSE(kinds.isHtml(0, 0, QStringLiteral("HTML")));
}

// A leading dot hides a file but not a folder, as .hidden and .config show. The creator MACS hides
// a file of any type and even a folder. The types dtpl and Icon are hidden although their creator
// ABCD is an ordinary one.
TEST(ItemForUser, LeavesOutHiddenFilesAndFinderSystemFiles)
{
    struct Case {
        const char* name;
        bool folder;
        const char* type;
        const char* creator;
        bool expected;
    } cases[] = {
        {"notes.txt", false, "TEXT", "ttxt", true},
        {".hidden", false, "", "", false},
        {".config", true, "", "", true},
        {"Icon\r", false, "icon", "MACS", false},
        {"Desktop DB", false, "BTFL", "DMGR", false},
        {"Desktop DF", false, "DTFL", "DMGR", false},
        {"Template", false, "dtpl", "ABCD", false},
        {"Custom", false, "Icon", "ABCD", false},
        {"Finder thing", false, "TEXT", "MACS", false},
        {"Folder", true, "", "MACS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pl::CatalogInfo info;
        // Only the directory flag, the type and the creator are filled in, so the answers rest on
        // these and on the name.
        info.nodeFlags = c.folder ? pl::kFSNodeIsDirectoryMask : 0;
        info.finderInfo.fileType = codeOf(c.type);
        info.finderInfo.fileCreator = codeOf(c.creator);
        EXPECT_EQ(kinds.itemIsRightForUser(info, QString::fromLatin1(c.name)), c.expected);
    }
}

// Codes are looked at before extensions. 'TEXT' and 'JPEG' open the first two kinds, 'fold' is
// left out, the second 'TEXT' adds nothing and 'zzzz' has no kind. Then png opens a third kind,
// txt joins the first, jpg and jpeg join the second, and the unknown extension is dropped.
TEST(KindNames, GroupTypesAndExtensionsOfOneKindOnce)
{
    QStringList ordered;
    const QVariantMap result =
        kinds.kindNamesWithTypes(QStringLiteral("'TEXT','JPEG','fold','TEXT','zzzz'"),
                                 QStringLiteral("\"png\",\"txt\",\"jpg\",\"jpeg\",\"nosuchextension\",\"txt\""), &ordered);
    const auto textKind = pl::kindStringForTypeInfo(fourCharCode("TEXT"), 0, QString());
    const auto jpegKind = pl::kindStringForTypeInfo(fourCharCode("JPEG"), 0, QString());
    const auto pngKind = pl::kindStringForTypeInfo(0, 0, QStringLiteral("png"));
    ASSERT_TRUE(textKind && jpegKind && pngKind);
    // If both names were equal, the two groups would fall into one and the checks below would mean
    // nothing.
    ASSERT_NE(*textKind, *jpegKind);
    // The ordered list keeps the kinds as they were first met. The map cannot show this, because a
    // QVariantMap sorts its keys.
    EXPECT_EQ(ordered, (QStringList{*textKind, *jpegKind, *pngKind}));
    EXPECT_EQ(result.size(), 3);
    EXPECT_FALSE(result.contains(pl::folderKind()));

    const QVariantMap text = result.value(*textKind).toMap();
    EXPECT_EQ(text.value(QVFileKinds::kKindTypesKey).toStringList(), QStringList{QStringLiteral("'TEXT'")});
    EXPECT_EQ(text.value(QVFileKinds::kKindExtensionsKey).toStringList(), QStringList{QStringLiteral("txt")});
    const QVariantMap jpeg = result.value(*jpegKind).toMap();
    EXPECT_EQ(jpeg.value(QVFileKinds::kKindExtensionsKey).toStringList(), (QStringList{"jpg", "jpeg"}));
    const QVariantMap png = result.value(*pngKind).toMap();
    // PNG was reached only by its extension, so the key for codes is absent altogether and not
    // present with an empty list.
    EXPECT_FALSE(png.contains(QVFileKinds::kKindTypesKey));
}

// The bare pairs of quotes pass the list check above, yet they name no kind. The ordered list may
// be left out by passing null, and it stays empty when nothing is found.
TEST(KindNames, ShortOrEmptyListsGiveNothing)
{
    QStringList ordered;
    EXPECT_TRUE(kinds.kindNamesWithTypes(QString(), QString(), &ordered).isEmpty());
    EXPECT_TRUE(kinds.kindNamesWithTypes(QStringLiteral("''"), QStringLiteral("\"\""), &ordered).isEmpty());
    EXPECT_TRUE(kinds.kindNamesWithTypes(QStringLiteral("'fold'"), QString(), nullptr).isEmpty());
    EXPECT_TRUE(ordered.isEmpty());
}

TEST(ApplicationForCreator, IsTheBundleThatSignsWithIt)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("apps-creator"));
    // The bundle lies one folder below the root, so the search has to go into ordinary folders to
    // find it.
    const QString bundle = root + QStringLiteral("/Tools/Foo.app");
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    ASSERT_TRUE(pl::writePlistFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                   QVariantMap{{"CFBundleSignature", "FOOa"}, {"CFBundleName", "Foo"}}));
    // A bundle inside a bundle is not looked at.
    const QString inner = bundle + QStringLiteral("/Contents/Helpers/Inner.app");
    QDir().mkpath(inner + QStringLiteral("/Contents"));
    ASSERT_TRUE(pl::writePlistFile(inner + QStringLiteral("/Contents/Info.plist"), QVariantMap{{"CFBundleSignature", "INNR"}}));
    // A damaged property list beside the good bundle must not end the search.
    ASSERT_TRUE(kinds_support::writeText(root + QStringLiteral("/Broken.app/Contents/Info.plist"), "not a property list"));

    pl::setApplicationFolders({root});
    // The creator is given in single quotes, like an item of a list, and the answer is the
    // CFBundleName of the bundle whose signature equals it.
    EXPECT_EQ(kinds.applicationNameWithCreator(QStringLiteral("'FOOa'")), QStringLiteral("Foo"));
    // Signatures are compared with their case: FOOA does not match FOOa.
    EXPECT_EQ(kinds.applicationNameWithCreator(QStringLiteral("'FOOA'")), QString());
    EXPECT_EQ(kinds.applicationNameWithCreator(QStringLiteral("'INNR'")), QString());
    EXPECT_EQ(kinds.applicationNameWithCreator(QStringLiteral("'NONE'")), QString());
    // Without its quotes even the right creator finds nothing.
    EXPECT_EQ(kinds.applicationNameWithCreator(QStringLiteral("FOOa")), QString());
    // There is no fixture to clear the setting here. The assertions that could end the test early
    // all stand before the folders are set, so this line is reached whenever they were.
    pl::setApplicationFolders({});
}

}  // namespace
