#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

struct NameCase {
    const char* bytes;
    const char16_t* decoded;
};

QByteArray bytesOf(const char* text)
{
    return QByteArray(text);
}

} // namespace

TEST(NativePaths, DecodeEscapesEveryInvalidByteAndEncodesItBack)
{
    const NameCase cases[] = {
        {"plain/ascii.txt", u"plain/ascii.txt"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"x\xfe" "1", u"x\xdcfe" "1"},
        {"bad\xff.txt", u"bad\xdcff.txt"},
        {"\xc3", u"\xdcc3"},                          // truncated sequence
        {"\xc0\xaf", u"\xdcc0\xdcaf"},                // overlong '/'
        {"\xed\xb2\x80", u"\xdced\xdcb2\xdc80"},      // an escape's own UTF-8 form stays three bytes
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"}, // past U+10FFFF
        {"\xf0\x90\x82\x80", u"\xd800\xdc80"},        // U+10080, a real pair whose low half looks like an escape
    };
    for (const NameCase& c : cases) {
        const QByteArray bytes = bytesOf(c.bytes);
        const QString decoded = pl::decodeNativePath(bytes);
        EXPECT_EQ(decoded, QString::fromUtf16(c.decoded)) << c.bytes;
        EXPECT_EQ(pl::encodeNativePath(decoded), bytes) << c.bytes;
    }
    EXPECT_TRUE(pl::holdsEscapedBytes(pl::decodeNativePath(bytesOf("x\xfe"))));
    EXPECT_FALSE(pl::holdsEscapedBytes(pl::decodeNativePath(bytesOf("\xf0\x90\x82\x80"))));
}

TEST(NativePaths, EveryByteStringSurvivesTheRoundTrip)
{
    std::mt19937 random(12);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        const int n = length(random);
        for (int j = 0; j < n; ++j)
            bytes.append(char(byte(random)));
        ASSERT_EQ(pl::encodeNativePath(pl::decodeNativePath(bytes)), bytes) << bytes.toHex().constData();
    }
}

// Paths compared as bytes sort as their texts do, also where a name is not UTF-8, holds a character
// outside the first plane or ends where the other's character goes on.
TEST(NativePaths, BytesCompareInTheOrderOfTheirTexts)
{
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    const auto expectSameOrder = [&](const QByteArray& a, const QByteArray& b) {
        const int text = sign(QString::compare(pl::decodeNativePath(a), pl::decodeNativePath(b)));
        ASSERT_EQ(sign(pl::compareNativePaths(a, b)), text) << a.toHex().constData() << " " << b.toHex().constData();
        ASSERT_EQ(sign(pl::compareNativePaths(b, a)), -text) << a.toHex().constData() << " " << b.toHex().constData();
    };
    const std::vector<std::pair<QByteArray, QByteArray>> pairs = {
        {"/a/b", "/a/c"}, {"/a/b", "/a/b/c"}, {"/a", "/a"}, {"", "/"},
        {"/a/\xc3", "/a/\xc3\xa9"},              // a cut sequence (an escape) against the character
        {"/a/\x80", "/a/\xc3\xa9"},              // an escape sorts after U+00E9 as text, before it as bytes
        {"/a/\xef\xbf\xbd", "/a/\xf0\x9f\x98\x80"}, // U+FFFD after the surrogates of U+1F600
        {"/a/\xee\x80\x80", "/a/\xf0\x90\x80\x80"},
        {"/a/\xed\xa0\x80", "/a/\xe2\x82\xac"},
        {"/a/x\xfe", "/a/x"}, {"/a/x\xfe", "/a/x/"},
    };
    for (const auto& [a, b] : pairs)
        expectSameOrder(a, b);
    // Short strings from a few bytes that make every kind of sequence, so that most pairs share a prefix.
    const char alphabet[] = {'/', 'a', '\x80', '\xa9', '\xbf', '\xc3', '\xe2', '\xed', '\xef', '\xf0', '\x9f', '\xff'};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (int i = 0; i < 50000; ++i) {
        QByteArray a, b;
        for (int n = length(random); n > 0; --n)
            a.append(alphabet[pick(random)]);
        b = a.left(length(random));
        for (int n = length(random); n > 0; --n)
            b.append(alphabet[pick(random)]);
        expectSameOrder(a, b);
    }
}

// What every view, report and alert shows of a name's bytes. A backslash is doubled only where it would
// otherwise read as the start of an escape, so that the shown texts of two names never coincide.
TEST(NativePaths, DisplayShowsBytesThatAreNotUtf8AsEscapes)
{
    const NameCase cases[] = {
        {"caf\xc3\xa9-menu.txt", u"caf\u00e9-menu.txt"},                  // valid UTF-8, as it stands
        {"smile \xf0\x9f\x98\x80", u"smile \U0001F600"},                  // outside the first plane
        {"caf\xe9-menu.txt", u"caf\\xE9-menu.txt"},                       // a Latin-1 byte
        {"caf\xe8-menu.txt", u"caf\\xE8-menu.txt"},
        {"\x80lone", u"\\x80lone"},                                       // a lone continuation byte
        {"\xc0\xaf", u"\\xC0\\xAF"},                                      // overlong '/'
        {"\xe0\x80\xaf", u"\\xE0\\x80\\xAF"},                             // overlong in three bytes
        {"end\xe2\x82", u"end\\xE2\\x82"},                                // a sequence cut short
        {"\xed\xa0\x80", u"\\xED\\xA0\\x80"},                             // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80"},                    // past U+10FFFF
        {"a\\b.txt", u"a\\b.txt"},                                        // a backslash that escapes nothing
        {"C:\\x\\", u"C:\\x\\"},
        {"\\x4", u"\\x4"},                                                // "x" and one hex digit
        {"caf\\xE9", u"caf\\\\xE9"},                                      // typed as an escape
        {"caf\\Xe9", u"caf\\\\Xe9"},
        {"caf\\\xe9", u"caf\\\\\\xE9"},                                   // a backslash, then the byte
        {"a\\\\b", u"a\\\\\\b"},                                          // two backslashes
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(pl::displayPath(pl::decodeNativePath(bytesOf(c.bytes))), QString::fromUtf16(c.decoded)) << c.bytes;
    // A lone surrogate that did not come from a name shows, and encodes, as U+FFFD.
    EXPECT_EQ(pl::displayPath(QString(QChar(0xD801))), QString(QChar(0xFFFD)));
    EXPECT_EQ(pl::encodeNativePath(QString(QChar(0xD801))), QByteArray("\xef\xbf\xbd"));
    EXPECT_TRUE(pl::holdsNul(QString::fromUtf16(u"a\0b", 3)));
    EXPECT_FALSE(pl::holdsNul(QStringLiteral("ab")));
}

// No two byte strings are shown alike, and a shown text left as it was gives its path back, over short
// strings of the bytes that make escapes and the texts that look like them.
TEST(NativePaths, EveryNameIsShownApartAndAnUntouchedShownTextGivesItBack)
{
    const char alphabet[] = {'\\', 'x', 'X', 'E', '9', 'a', '\xe9', '\xc3', '\xa9', '\xe2'};
    std::mt19937 random(70);
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 7);
    QHash<QString, QByteArray> shownOf;
    for (int i = 0; i < 40000; ++i) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n)
            bytes.append(alphabet[pick(random)]);
        const QString path = pl::decodeNativePath(bytes);
        const QString shown = pl::displayPath(path);
        const auto seen = shownOf.constFind(shown);
        ASSERT_TRUE(seen == shownOf.cend() || *seen == bytes)
            << bytes.toHex().constData() << " and " << seen->toHex().constData() << " both show " << shown.toStdString();
        shownOf.insert(shown, bytes);
        ASSERT_EQ(pl::encodeNativePath(pl::pathFromEditedDisplay(path, shown)), bytes) << bytes.toHex().constData();
    }
}

// A shown name edited by a person: what they left keeps its bytes, what they typed is what they typed.
TEST(NativePaths, AnEditedShownNameKeepsTheBytesLeftAndTakesWhatWasTyped)
{
    struct Edit {
        const char* original;
        const char16_t* edited;
        const char* expected;
    };
    const Edit edits[] = {
        {"caf\xe9-menu.txt", u"caf\\xE9-menu.txt", "caf\xe9-menu.txt"},          // unchanged
        {"caf\xe9-menu.txt", u"caf\\xE9-menu-2.txt", "caf\xe9-menu-2.txt"},      // typed after the escape
        {"caf\xe9-menu.txt", u"le caf\\xE9-menu.txt", "le caf\xe9-menu.txt"},    // typed before it
        {"caf\xe9\xe8.txt", u"caf\\xE9 \\xE8.txt", "caf\xe9 \xe8.txt"},          // typed between two
        {"caf\xe9-menu.txt", u"caf\\xE8-menu.txt", "caf\\xE8-menu.txt"},         // an escape changed by hand
        {"caf\xe9-menu.txt", u"cafe-menu.txt", "cafe-menu.txt"},                 // the escape replaced
        {"cafe.txt", u"caf\\xE9.txt", "caf\\xE9.txt"},                           // an escape typed in full
        {"caf\\xE9.txt", u"caf\\\\xE9.txt", "caf\\xE9.txt"},                     // a doubled backslash left
        {"caf\\xE9.txt", u"caf\\\\xE9 2.txt", "caf\\xE9 2.txt"},
        {"caf\xe9-menu.txt", u"", ""},
        {"aaa", u"aaaa", "aaaa"},
    };
    for (const Edit& e : edits) {
        const QString original = pl::decodeNativePath(bytesOf(e.original));
        EXPECT_EQ(pl::encodeNativePath(pl::pathFromEditedDisplay(original, QString::fromUtf16(e.edited))),
                  bytesOf(e.expected))
            << e.original << " edited to " << QString::fromUtf16(e.edited).toStdString();
    }
}

TEST(NativePaths, ANameThatIsNotUtf8IsCreatedListedAndOpenedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray name = folder + "/x\xfe" "1";
    const int created = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(created, 0);
    ::close(created);

    const QString path = pl::decodeNativePath(name);
    EXPECT_EQ(pl::displayPath(path), dir.path() + QStringLiteral("/x\\xFE1"));
    const int opened = ::open(pl::encodeNativePath(path).constData(), O_RDONLY);
    EXPECT_GE(opened, 0);
    if (opened >= 0)
        ::close(opened);
    // Qt's own conversion cannot name this file, so it is removed here.
    EXPECT_EQ(::unlink(pl::encodeNativePath(path).constData()), 0);
}
