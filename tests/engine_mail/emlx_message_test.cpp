/*
 * Checks how the byte range of the message inside an "emlx" file is found. Byte arrays go to the
 * header parser and to messageBytes, which must agree on the range or on the error. The same
 * layouts are then read from files on disk, and the search engine's own size function is held
 * against them. Input with a bad count line gives an error from the parser, while the engine falls
 * back to the size of the whole file.
 */
#include "engine/readers/EmlxMessage.h"
#include "engine/search/QVSVSearchController.h"
#include "tests/common/test_support.h"
#include "tests/engine_mail/mail_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>

#include <ostream>

// Error values show by name in failures.
void PrintTo(EmlxError error, std::ostream* out) { *out << emlx::errorText(error).toStdString(); }

namespace {

using mail_fixtures::emlx;
using mail_fixtures::message;

TEST(EmlxMessage, CountLineGivesExactlyTheMessageBytes)
{
    // The offset is the count line's length plus one for the line feed: "1234" has 4 characters,
    // so its message starts at byte 5. A carriage return or padding belongs to that length, so
    // "5\r\n" counts 2 and starts the message at 3.
    struct Case {
        const char* name;
        QByteArray file;
        uint16_t countLineLength;
        uint64_t offset;
        uint32_t size;
    } cases[] = {
        {"short message with its list", emlx("hello"), 1, 2, 5},
        {"four-digit count", emlx(message(1234, 1)), 4, 5, 1234},
        {"message ending in line feeds", emlx(message(1230, 2) + "\n\nx"), 4, 5, 1233},
        {"carriage return after the count", QByteArray("5\r\nhello<plist/>"), 2, 3, 5},
        {"padded count", QByteArray("5   \nhello"), 4, 5, 5},
        {"empty message", QByteArray("0\n<plist/>"), 1, 2, 0},
        {"nothing after the message", QByteArray("3\nabc"), 1, 2, 3},
        {"ten-digit count line is long enough", QByteArray("0000000003\nabc"), 10, 11, 3},
    };
    for (const Case& c : cases) {
        // The parser gets only the head of the file, with the full size beside it. It must reach
        // its answer from those bytes alone, and needs the size to tell whether the count fits in
        // the file.
        const EmlxMessage layout = emlx::parseEmlxHeader(c.file.left(emlx::kMaxCountLineLength + 1), uint64_t(c.file.size()));
        ASSERT_TRUE(layout.isValid()) << c.name << ": " << emlx::errorText(layout.error).toStdString();
        EXPECT_EQ(layout.countLineLength, c.countLineLength) << c.name;
        EXPECT_EQ(layout.offset, c.offset) << c.name;
        EXPECT_EQ(layout.size, c.size) << c.name;
        // Cutting the file by the parsed layout must give the same bytes as messageBytes, so the
        // two cannot drift apart.
        EXPECT_EQ(emlx::messageBytes(c.file), c.file.mid(qsizetype(c.offset), qsizetype(c.size))) << c.name;
    }
    // The list after the message is never part of it.
    EXPECT_EQ(emlx::messageBytes(emlx("the words", 7)), QByteArray("the words"));
}

TEST(EmlxMessage, MalformedCountLinesAreClearErrors)
{
    // The rows also fix which error wins. 4294967296 is one more than 32 bits hold and is reported
    // as too long, though it has ten digits like 4294967295, which is read as a number and then
    // fails against the file's size. The NUL row passes its length of 6, as a plain C string would
    // end at the NUL.
    struct Case {
        const char* name;
        QByteArray file;
        EmlxError error;
    } cases[] = {
        {"empty file", QByteArray(), EmlxError::MissingCountLine},
        {"digits without a line end", QByteArray("12345"), EmlxError::MissingCountLine},
        {"letters", QByteArray("abc\nabc"), EmlxError::CountNotANumber},
        {"empty first line", QByteArray("\nabc"), EmlxError::CountNotANumber},
        {"digits then letters", QByteArray("12a\nabcdefghijklmn"), EmlxError::CountNotANumber},
        {"a sign", QByteArray("-3\nabc"), EmlxError::CountNotANumber},
        {"blank before the digits", QByteArray(" 3\nabc"), EmlxError::CountNotANumber},
        {"a NUL in the line", QByteArray("3\0\nabc", 6), EmlxError::CountNotANumber},
        {"line longer than any count", QByteArray(40, '1') + "\nabc", EmlxError::CountLineTooLong},
        {"count beyond 32 bits", QByteArray("4294967296\n") + QByteArray(64, 'x'), EmlxError::CountLineTooLong},
        {"count larger than the file", QByteArray("10\nshort"), EmlxError::CountExceedsFile},
        {"largest count, tiny file", QByteArray("4294967295\nabc"), EmlxError::CountExceedsFile},
        {"an eml file", message(300, 3), EmlxError::CountNotANumber},
    };
    for (const Case& c : cases) {
        const EmlxMessage layout = emlx::parseEmlxHeader(c.file, uint64_t(c.file.size()));
        EXPECT_EQ(layout.error, c.error) << c.name;
        // A failed parse leaves no size behind, so a caller that overlooks the error takes no
        // bytes.
        EXPECT_EQ(layout.size, 0u) << c.name;
        EXPECT_FALSE(emlx::errorText(layout.error).isEmpty());
        // Starting from None proves that the call itself stores the error. The empty result alone
        // would not tell a bad file from a sound one with a count of 0.
        EmlxError error = EmlxError::None;
        EXPECT_TRUE(emlx::messageBytes(c.file, &error).isEmpty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(EmlxMessage, FilesOnDisk)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("emlx"));
    // The count line for 5000 bytes is "5000\n", which puts the stored message at offset 5 below.
    const QByteArray body = message(5000, 4);
    ASSERT_TRUE(testing_support::writeFile(folder + "/1.emlx", emlx(body)));
    ASSERT_TRUE(testing_support::writeFile(folder + "/2.eml", body));
    ASSERT_TRUE(testing_support::writeFile(folder + "/3.emlx", "9999\ntruncated"));
    // A folder that bears a message file's name must give Unreadable, just as a missing file does.
    ASSERT_TRUE(QDir().mkpath(folder + "/4.emlx"));

    const EmlxMessage stored = emlx::readMessageLayout(folder + "/1.emlx");
    ASSERT_TRUE(stored.isValid());
    EXPECT_EQ(stored.offset, 5u);
    EXPECT_EQ(stored.size, 5000u);
    const EmlxMessage whole = emlx::readMessageLayout(folder + "/2.eml");
    ASSERT_TRUE(whole.isValid());
    // An "eml" file has no count line: the message starts at byte 0 and its size is that of the
    // file.
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(whole.countLineLength, 0u);
    EXPECT_EQ(whole.size, 5000u);
    EXPECT_EQ(emlx::readMessageLayout(folder + "/3.emlx").error, EmlxError::CountExceedsFile);
    EXPECT_EQ(emlx::readMessageLayout(folder + "/4.emlx").error, EmlxError::Unreadable);
    EXPECT_EQ(emlx::readMessageLayout(folder + "/missing.emlx").error, EmlxError::Unreadable);
}

TEST(EmlxMessage, EngineSizesOfMessageFiles)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("sizes"));
    const QByteArray body = message(1234, 5, 'z');
    // charCount is the length of the count line, and 0 tells that the file is compared from its
    // first byte. In the fourth row the 12 bytes of the false count line are added to the 1234 of
    // the body, which gives 1246. In the fifth, 6 bytes of count line and 5 of text give 11.
    struct Case {
        const char* name;
        QByteArray bytes;
        uint32_t size;
        uint16_t charCount;
    } cases[] = {
        {"1.emlx", emlx(body), 1234, 4},
        // Trailing line feeds are part of the message: every byte of it is compared.
        {"2.emlx", emlx(message(1232, 5) + "\n\nq"), 1235, 4},
        {"3.eml", body, 1234, 0},
        // A file without a sound count line is compared as a whole.
        {"4.emlx", QByteArray("not a count\n") + body, uint32_t(12 + body.size()), 0},
        {"5.emlx", QByteArray("99999\nshort"), 11, 0},
    };
    QVSVSearchController engine;
    for (const Case& c : cases) {
        ASSERT_TRUE(testing_support::writeFile(folder + "/" + c.name, c.bytes));
        // The odd start value shows that the call writes the count even where the answer is 0.
        uint16_t count = 77;
        EXPECT_EQ(engine.mailMessageSizeWithoutXML(pl::makeFSRef(folder + "/" + c.name), &count), c.size) << c.name;
        EXPECT_EQ(count, c.charCount) << c.name;
    }
    uint16_t count = 77;
    // A file that is gone gives size 0 and count 0, which the count alone would not tell from a
    // file compared as a whole.
    EXPECT_EQ(engine.mailMessageSizeWithoutXML(pl::makeFSRef(folder + "/gone.emlx"), &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(EmlxMessage, DigitsOfACount)
{
    // The pairs sit on both sides of a power of ten, where a count of digits slips by one most
    // easily. Zero still takes one digit, and the largest 32-bit value takes ten.
    const std::pair<uint32_t, uint16_t> cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3},
                                                  {1234, 4}, {999999999, 9}, {1000000000, 10}, {4294967295u, 10}};
    for (auto [value, digits] : cases)
        EXPECT_EQ(QVSVSearchController::mailCharCountWithSize(value), digits) << value;
}

}  // namespace
