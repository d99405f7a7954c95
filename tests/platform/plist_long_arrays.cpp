// Long arrays in property lists. Reading must stay linear in the number of elements: the cases below
// are far past what a quadratic reader finishes within this program's ctest timeout.
#include "platform/plist.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

void appendBigEndian32(QByteArray* bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes->append(buffer, 4);
}

void appendBigEndian64(QByteArray* bytes, quint64 value)
{
    char buffer[8];
    qToBigEndian(value, buffer);
    bytes->append(buffer, 8);
}

// A binary list whose top object is an array of `count` distinct integers 0, 1, 2 ...
QByteArray binaryArrayOfIntegers(quint32 count)
{
    QByteArray body("bplist00");
    std::vector<quint32> offsets;
    offsets.reserve(count + 1);
    offsets.push_back(quint32(body.size()));
    body += char(0xAF);
    body += char(0x12);
    appendBigEndian32(&body, count);
    for (quint32 i = 0; i < count; ++i)
        appendBigEndian32(&body, i + 1);  // references, four bytes each
    for (quint32 i = 0; i < count; ++i) {
        offsets.push_back(quint32(body.size()));
        body += char(0x12);
        appendBigEndian32(&body, i);
    }
    const quint64 table = quint64(body.size());
    for (quint32 offset : offsets)
        appendBigEndian32(&body, offset);
    body += QByteArray(6, '\0');
    body += char(4);  // offset size
    body += char(4);  // reference size
    appendBigEndian64(&body, offsets.size());
    appendBigEndian64(&body, 0);
    appendBigEndian64(&body, table);
    return body;
}

void expectCountingList(const QVariant& value, quint32 count)
{
    ASSERT_EQ(value.typeId(), QMetaType::QVariantList);
    const QVariantList list = value.toList();
    ASSERT_EQ(list.size(), qsizetype(count));
    for (quint32 i : {quint32(0), count / 2, count - 1})
        EXPECT_EQ(list.at(i).toLongLong(), qint64(i)) << "element " << i;
}

constexpr quint32 kElements = 1000000;

TEST(PlistLongArrays, AMillionElementBinaryArrayIsRead)
{
    QString error;
    const auto value = pl::readPlist(binaryArrayOfIntegers(kElements), &error);
    ASSERT_TRUE(value) << error.toStdString();
    expectCountingList(*value, kElements);
}

TEST(PlistLongArrays, AMillionElementArrayNestedInADictionaryIsRead)
{
    // As in a preference file or a saved criteria set: the long array is a value below the top.
    QVariantList items;
    items.reserve(kElements);
    for (quint32 i = 0; i < kElements; ++i)
        items.append(qint64(i % 7));
    const QVariantMap written{{QStringLiteral("Items"), items}, {QStringLiteral("Name"), QStringLiteral("x")}};
    for (const auto format : {pl::PlistFormat::Xml, pl::PlistFormat::Binary}) {
        QString error;
        const QByteArray bytes = pl::writePlist(written, format, &error);
        ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
        const auto value = pl::readPlist(bytes, &error);
        ASSERT_TRUE(value) << error.toStdString();
        const QVariantList read = value->toMap().value(QStringLiteral("Items")).toList();
        ASSERT_EQ(read.size(), qsizetype(kElements));
        EXPECT_EQ(read.last().toLongLong(), qint64((kElements - 1) % 7));
    }
}

}  // namespace
