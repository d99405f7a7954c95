// Property lists crafted to hurt the reader, and real ones that look like them.
#include "platform/plist.h"

#include "tests/platform/binary_list_builder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

namespace {

QByteArray xmlDocument(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

using binary_list::appendBigEndian;

// A binary list of the given objects (already encoded, references 2 bytes wide), the first on top.
QByteArray binaryList(const QList<QByteArray>& objects)
{
    return binary_list::listOf(objects, 4, 2);
}

// An array of `count` references, each to `target`.
QByteArray arrayOf(int count, quint16 target, quint16 other = 0, bool alternate = false)
{
    QByteArray object;
    object.append(char(0xAF));
    object.append(char(0x11));  // a 2-byte count follows
    appendBigEndian(&object, quint64(count), 2);
    for (int i = 0; i < count; ++i)
        appendBigEndian(&object, alternate && (i % 2) ? other : target, 2);
    return object;
}

}  // namespace

TEST(HostilePlists, ClosingTagsInsideQuotedAttributesStillCountAsNesting)
{
    for (const QByteArray& level : {QByteArray("<array a=\"></array>\">"), QByteArray("<array a='></array>'>"),
                                    QByteArray("<dict b=\"></dict>\">")}) {
        QString error;
        const auto value = pl::readPlist(xmlDocument(repeated(level, 200000)), &error);
        EXPECT_FALSE(value.has_value()) << level.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(HostilePlists, MarkupThatIsNotATagIsNotCounted)
{
    // Comments and CDATA full of tags, and attributes that hold '>' in a shallow list: read normally.
    const QByteArray body = "<array x=\"a>b\"><!-- " + repeated("<array>", 1000) + " --><string><![CDATA["
                            + repeated("<array>", 1000) + "]]></string></array>";
    QString error;
    const auto value = pl::readPlist(xmlDocument(body), &error);
    ASSERT_TRUE(value.has_value()) << error.toStdString();
    EXPECT_EQ(value->toList().size(), 1);
    EXPECT_EQ(value->toList().value(0).toString(), QString(repeated("<array>", 1000)));
}

TEST(HostilePlists, SharedPlainValuesAreNotAnExpansionBomb)
{
    // One string referenced 5,000 times, as the Mac writes equal values: a real list.
    const QByteArray shared = QByteArray(1, char(0x56)) + "shared";
    QString error;
    const auto value = pl::readPlist(binaryList({arrayOf(5000, 1), shared}), &error);
    ASSERT_TRUE(value.has_value()) << error.toStdString();
    EXPECT_EQ(value->toList().size(), 5000);
    EXPECT_EQ(value->toList().last().toString(), "shared");

    // Forty arrays, each holding the next one twice: 2^40 copies once expanded.
    QList<QByteArray> bomb;
    for (int level = 0; level < 40; ++level)
        bomb.append(arrayOf(2, quint16(level + 1)));
    bomb.append(shared);
    EXPECT_FALSE(pl::readPlist(binaryList(bomb), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}
