/*
 * Holds the piecewise XML property list reader to the whole-tree reader `pl::readPlist`, and the
 * salvage of damaged dictionaries to fixed expected entries. Sound and damaged samples come from
 * two shared lists and run through the same helpers, which feed the reader either a whole byte
 * array or a source that doles out small pieces. A reader is driven in a fixed order:
 * `readStart()`, then values or the containers entered around them, then `readFinish()`, which
 * judges what follows the top value. A failed step leaves its message in `errorString()`, and the
 * tests compare those messages as well as the values.
 */
#include "platform/plist.h"
#include "platform/plist_xml_reader.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Reads exactly one top value. `error` is written on failure alone, so a caller's empty string
// stays empty after a good read; the piecewise comparison below relies on that when it compares
// messages of successful reads.
std::optional<QVariant> readAll(pl::XmlPlistReader& reader, QString* error)
{
    if (!reader.readStart()) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    std::optional<QVariant> value = reader.readValue();
    // A value already read is given up again when the rest of the document is unsound: a sound
    // string followed by trailing text counts as a refusal. `readFinish()` is not reached without
    // a value, so the message kept is that of the first failure.
    if (!value || !reader.readFinish()) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    return value;
}

std::optional<QVariant> readWhole(const QByteArray& xml, QString* error = nullptr)
{
    pl::XmlPlistReader reader(xml);
    return readAll(reader, error);
}

// A source that hands out at most `piece` bytes a call, counting what it gave.
pl::XmlPlistReader::Source pieces(const QByteArray& xml, qsizetype piece, qsizetype* given)
{
    *given = 0;
    // The bytes are captured by value, but the count through a pointer, so the caller's variable
    // must outlive the reader that owns this source.
    return [xml, piece, given](QByteArray& buffer, qsizetype wanted, QString*) {
        // Ten bytes in pieces of three, with more wanted each time, go out as 3, 3, 3, 1 and then
        // 0. At the end nothing is appended and the call still returns true, which is the one sign
        // of the end this source gives.
        const qsizetype n = std::min({piece, wanted, xml.size() - *given});
        buffer += xml.mid(*given, n);
        *given += n;
        return true;
    };
}

// Bodies without the envelope, which `document()` adds. They gather the edges of the format: the
// ends of the signed 64-bit range and the largest unsigned value, base64 broken by white space, a
// character outside the basic plane, an empty key. For the repeated key the list does not say
// which value wins; the two readers just have to agree.
const QList<QByteArray>& soundBodies()
{
    static const QList<QByteArray> bodies{
        "<dict><key>a</key><integer>-12</integer><key>b</key><true/><key>c</key><false></false></dict>",
        "<array><string>caf\xC3\xA9 &amp; &lt;tea&gt; &#233;&#x1F600;</string><string/><string></string></array>",
        "<dict>\n\t<key>blob</key>\n\t<data>\n\tAAEC\n\tAwQ=\n\t</data>\n\t<key>none</key><data/></dict>",
        "<array><integer>9223372036854775807</integer><integer>-9223372036854775808</integer>"
        "<integer>18446744073709551615</integer><integer> 42 </integer></array>",
        "<array><real>1.5</real><real>-0.25</real><real>1e300</real></array>",
        "<dict><key>when</key><date>2026-12-17T10:11:12Z</date></dict>",
        "<dict><key>k</key><string>first</string><key>k</key><string>second</string></dict>",
        "<dict/>",
        "<array/>",
        "<!-- before --><dict><!-- inside --><key>x</key><array><dict><key></key><string>empty key</string></dict>"
        "</array></dict>",
        "<string><![CDATA[<not a tag> & raw]]></string>",
    };
    return bodies;
}

// The body goes in unchecked and unescaped, so a broken body stays broken inside an otherwise
// sound envelope, and a refusal can be put down to the body.
QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// Compares deeply and strictly by type, going down into lists and maps itself so that the type
// check and the NaN rule hold at every level.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // QVariant's own `==` converts between number types, so without this check an integer 1 would
    // pass for a real 1.0.
    if (a.typeId() != b.typeId())
        return false;
    // NaN is unequal to itself, so two readers that both give NaN would otherwise seem to
    // disagree.
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QMap hands out its keys sorted, so equal key lists mean equal key sets, and the lookup
        // in `y` below cannot fall back to a default value.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

// The piecewise reader must give what the whole-tree reader gives, and refuse what it refuses.
TEST(XmlPlistReader, ReadsWhatTheTreeReaderReads)
{
    for (const QByteArray& body : soundBodies()) {
        const QByteArray xml = document(body);
        const std::optional<QVariant> tree = pl::readPlist(xml);
        // The tree reader must succeed first: a sample that both readers refuse would show nothing
        // about their values.
        ASSERT_TRUE(tree.has_value()) << body.constData();
        QString error;
        const std::optional<QVariant> piecewise = readWhole(xml, &error);
        ASSERT_TRUE(piecewise.has_value()) << body.constData() << ": " << error.toStdString();
        EXPECT_TRUE(sameValue(*tree, *piecewise)) << body.constData();
    }
}

// Whole documents rather than bodies, since several are damaged in the envelope or behind it. The
// cut at 60 bytes falls inside the document type declaration, as the XML declaration and its
// newline take the first 39.
const QList<QByteArray>& damagedDocuments()
{
    static const QList<QByteArray> documents{
        "",
        "not xml at all",
        document("<dict><key>a</key><integer>1</integer>"),                 // the dictionary never closes
        document("<dict><key>a</key></dict>"),                              // a key without a value
        document("<dict><string>no key</string></dict>"),
        document("<array><integer>12x</integer></array>"),
        document("<array><integer>99999999999999999999</integer></array>"),  // beyond 64 bits
        document("<array><real>fast</real></array>"),
        document("<array><data>@@@@</data></array>"),
        document("<array><date>yesterday</date></array>"),
        document("<array><string>&unknown;</string></array>"),
        document("<array><string>&#0;</string></array>"),
        document("<array><string>a<b/>c</string></array>"),
        document("<array></dict>"),
        document("<array><blink/></array>"),
        document("<true/><false/>"),                                        // two values at the top
        document("<true>yes</true>"),
        document("<string>x</string>") + "trailing",
        QByteArray("<plist><array><string>x</string></array>"),             // cut short
        QByteArray(document("<string>x</string>")).left(60),
        QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">]>"
                   "<plist version=\"1.0\"><string>&a;</string></plist>"),
        document("<string>x</string>") + "<!-- a comment that never ends",
        document("<string>x</string>") + "<",
    };
    return documents;
}

TEST(XmlPlistReader, RefusesDamagedDocumentsWithAMessage)
{
    for (const QByteArray& xml : damagedDocuments()) {
        QString error;
        EXPECT_FALSE(readWhole(xml, &error).has_value()) << xml.constData();
        EXPECT_FALSE(error.isEmpty()) << xml.constData();
    }
}

TEST(XmlPlistReader, DepthIsBoundedAndNothingExpands)
{
    // The arrays are balanced, so their depth is the one thing to refuse. The test fixes that 600
    // levels are too many, not where the limit lies.
    QByteArray deep;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    EXPECT_FALSE(readWhole(document(deep)).has_value());

    // Entities a document type declares are never taken up.
    const QByteArray declared =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
        "<plist version=\"1.0\"><string>&b;</string></plist>";
    // Expanded, `b` would be three times the ten letters of `a`, 30 in all. The reference is
    // refused like that to an unknown entity.
    EXPECT_FALSE(readWhole(declared).has_value());
}

TEST(XmlPlistReader, ReadsADictionaryAPieceAtATime)
{
    // The numbers are spelled as `qint64` because `sameValue()` compares types too; a plain `int`
    // would not match what the reader gives.
    const QVariantMap written{
        {"items", QVariantList{QVariantMap{{"n", qint64(1)}}, QVariantMap{{"n", qint64(2)}}, QString("odd")}},
        {"settings", QVariantMap{{"on", true}, {"name", QStringLiteral("Résultat")}}},
    };
    const QByteArray xml = pl::writePlist(written);
    pl::XmlPlistReader reader(xml);
    ASSERT_TRUE(reader.readStart());
    // Peeking leaves the tag in place, so `enterDictionary()` can still take it.
    ASSERT_EQ(reader.peekOpening(), QByteArrayView("dict"));
    ASSERT_TRUE(reader.enterDictionary());
    QVariantMap read;
    // `atEnd()` speaks of the innermost open container. Once the inner loop has run to the end of
    // the array, the next call here is about the dictionary again, with no separate call to leave
    // the array.
    while (!reader.atEnd()) {
        const std::optional<QString> key = reader.readKey();
        ASSERT_TRUE(key.has_value()) << reader.errorString().toStdString();
        if (*key == "items") {
            ASSERT_TRUE(reader.enterArray());
            QVariantList items;
            while (!reader.atEnd())
                items.append(*reader.readValue());
            read.insert(*key, items);
        } else {
            read.insert(*key, *reader.readValue());
        }
    }
    EXPECT_TRUE(reader.readFinish()) << reader.errorString().toStdString();
    EXPECT_FALSE(reader.failed());
    EXPECT_TRUE(sameValue(written, read));
}

TEST(XmlPlistReader, PassesOverABadValueWholeAndGoesOnSoundBehindIt)
{
    const QByteArray xml = document(
        "<array><integer>1</integer><integer>zz</integer>"
        "<dict><key>ok</key><true/><key>bad</key><array><date>never</date></array></dict>"
        "<blink>a<!-- </blink> -->b<![CDATA[</blink>]]><i/></blink><string>last</string></array>");
    pl::XmlPlistReader reader(xml);
    ASSERT_TRUE(reader.readStart());
    ASSERT_TRUE(reader.enterArray());
    QVariantList read;
    int skipped = 0;
    while (!reader.atEnd()) {
        bool wasSkipped = false;
        // One call has three outcomes: a value, a bad value passed over with the flag set, or a
        // failure with neither. The assertion below stops the loop at the third.
        const std::optional<QVariant> value = reader.readValueOrSkip(&wasSkipped);
        ASSERT_TRUE(value || wasSkipped) << reader.errorString().toStdString();
        if (value)
            read.append(*value);
        skipped += wasSkipped ? 1 : 0;
    }
    // The dictionary is dropped whole for the bad date deep inside it, though its entry `ok` reads
    // well.
    EXPECT_EQ(read, (QVariantList{qint64(1), QStringLiteral("last")}));
    // The three are the integer `zz`, the dictionary and the `blink` element. The closing tags
    // inside that element's comment and CDATA section must not end it, or the reader would go on
    // in the middle of it.
    EXPECT_EQ(skipped, 3);
    EXPECT_TRUE(reader.readFinish()) << reader.errorString().toStdString();

    // A value whose text is not sound XML cannot be passed over: the reader fails as readValue does.
    for (const QByteArray& body : {QByteArray("<array><string>x</strin><true/></array>"),
                                   QByteArray("<array><blink>&bogus;</blink><true/></array>"),
                                   QByteArray("<array><blink><i></blink><true/></array>"),
                                   QByteArray("<array></array>")}) {
        const QByteArray data = document(body);  // the reader views it
        pl::XmlPlistReader broken(data);
        ASSERT_TRUE(broken.readStart());
        ASSERT_TRUE(broken.enterArray());
        // Starts as true so that the check below shows the call itself clears the flag when it
        // fails.
        bool wasSkipped = true;
        // In the last row the array holds nothing, and asking for a value there is a failure too,
        // not a skip. Hence the loops ask `atEnd()` first.
        EXPECT_FALSE(broken.readValueOrSkip(&wasSkipped)) << body.constData();
        EXPECT_FALSE(wasSkipped) << body.constData();
        EXPECT_TRUE(broken.failed()) << body.constData();
    }
}

// Read from a source a few bytes at a time (every cut of a tag, a reference, a comment or a declaration
// between two pieces), a document gives the same value, or the same refusal at the same byte, as read
// from whole data.
TEST(XmlPlistReader, FromASourceInSmallPiecesReadsExactlyWhatWholeDataReads)
{
    QList<QByteArray> documents;
    for (const QByteArray& body : soundBodies())
        documents.append(document(body));
    // The byte order mark is three bytes long, so pieces of one or two bytes cut through it as
    // well.
    documents.append(QByteArray("\xEF\xBB\xBF") + document("<string>after the mark</string>"));
    documents.append(document("<string>x</string>") + "<!-- a comment after the end -->\n");
    documents.append(damagedDocuments());
    for (const QByteArray& xml : documents) {
        QString wholeError;
        const std::optional<QVariant> whole = readWhole(xml, &wholeError);
        for (const qsizetype piece : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(piece);
            qsizetype given = 0;
            pl::XmlPlistReader reader(pieces(xml, piece, &given));
            QString error;
            const std::optional<QVariant> read = readAll(reader, &error);
            ASSERT_EQ(read.has_value(), whole.has_value()) << xml.constData() << ": " << error.toStdString();
            if (whole)
                EXPECT_TRUE(sameValue(*whole, *read)) << xml.constData();
            // The messages carry a byte position, so this also shows that positions count from the
            // start of the document and not from the piece in hand.
            EXPECT_EQ(error.toStdString(), wholeError.toStdString()) << xml.constData();
        }
    }

    // A bad value passed over whole, cut in pieces too.
    const QByteArray skipping = document("<array><integer>zz</integer><blink>a<!-- </blink> -->b</blink><true/></array>");
    qsizetype given = 0;
    pl::XmlPlistReader reader(pieces(skipping, 3, &given));
    ASSERT_TRUE(reader.readStart());
    ASSERT_TRUE(reader.enterArray());
    QVariantList read;
    int skipped = 0;
    while (!reader.atEnd()) {
        bool wasSkipped = false;
        const std::optional<QVariant> value = reader.readValueOrSkip(&wasSkipped);
        ASSERT_TRUE(value || wasSkipped) << reader.errorString().toStdString();
        if (value)
            read.append(*value);
        skipped += wasSkipped ? 1 : 0;
    }
    EXPECT_EQ(read, QVariantList{true});
    EXPECT_EQ(skipped, 2);
    EXPECT_TRUE(reader.readFinish()) << reader.errorString().toStdString();

    // Stray text between elements, passed over across the cuts.
    const QByteArray stray = document("<array><true/>stray &amp; text here<false/></array>");
    // `pieces()` sets `given` back to 0, and the source of the reader above counts in the same
    // variable, so that reader must be finished by now.
    pl::XmlPlistReader strayReader(pieces(stray, 2, &given));
    ASSERT_TRUE(strayReader.readStart());
    ASSERT_TRUE(strayReader.enterArray());
    EXPECT_EQ(strayReader.readValue(), QVariant(true));
    // Takes the text with its reference and stops before the next tag, so that `readValue()`
    // starts at `<false/>`.
    EXPECT_TRUE(strayReader.skipStrayText()) << strayReader.errorString().toStdString();
    EXPECT_EQ(strayReader.readValue(), QVariant(false)) << strayReader.errorString().toStdString();
    EXPECT_TRUE(strayReader.atEnd());
    EXPECT_TRUE(strayReader.readFinish()) << strayReader.errorString().toStdString();
}

// From a source, a long document is read as far as its values are taken, and a document that is no
// property list is refused on its first piece, however long it is.
TEST(XmlPlistReader, FromASourceOnlyWhatIsNeededIsRead)
{
    constexpr int kEntries = 200000;
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    for (int i = 0; i < kEntries; ++i)
        xml += "<dict><key>n</key><integer>" + QByteArray::number(i) + "</integer></dict>";
    xml += "</array></plist>";
    // Each entry takes 44 bytes and its digits, about 9.9 million bytes together. The document has
    // to be well above the 4 MiB checked below, or that check would pass even if everything were
    // read at once.
    ASSERT_GT(xml.size(), 8 * 1024 * 1024);
    qsizetype given = 0;
    // With a piece as large as the document, the amount handed out is set by what the reader asks
    // for. The first thousand entries need about 47,000 bytes.
    pl::XmlPlistReader reader(pieces(xml, xml.size(), &given));
    ASSERT_TRUE(reader.readStart());
    ASSERT_TRUE(reader.enterArray());
    int count = 0;
    while (!reader.atEnd()) {
        const std::optional<QVariant> value = reader.readValue();
        ASSERT_TRUE(value) << reader.errorString().toStdString();
        ASSERT_EQ(value->toMap().value("n").toInt(), count);
        ++count;
        if (count == 1000)
            EXPECT_LT(given, 4 * 1024 * 1024) << "the first thousand values came from the first pieces";
    }
    EXPECT_EQ(count, kEntries);
    EXPECT_TRUE(reader.readFinish()) << reader.errorString().toStdString();
    EXPECT_EQ(given, xml.size());

    const QByteArray zeros = QByteArray("not a list") + QByteArray(64 * 1024 * 1024, '\0');
    pl::XmlPlistReader refused(pieces(zeros, zeros.size(), &given));
    EXPECT_FALSE(refused.readStart());
    EXPECT_TRUE(refused.errorString().contains("near byte 0")) << refused.errorString().toStdString();
    // Of 64 MiB, at most 2 MiB may be fetched before the refusal.
    EXPECT_LE(given, 2 * 1024 * 1024);
}

// What a damaged dictionary still gives: every entry whose value reads, up to where the text stops being
// sound XML. Each document here is cut short at its end, so that only the salvage can read it.
TEST(PlistSalvage, ADamagedXmlDictionaryKeepsEveryEntryAroundItsBadValues)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
                            "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n<dict>\n<key>first</key><integer>1</integer>\n";
    // Ends inside an opening tag, so `cut` has no value and the whole document is unsound, while
    // `last` before it is complete.
    const QByteArray last = "<key>last</key><string>x</string>\n<key>cut</key><arr";
    // Expected where the salvage gets past the damage as far as `last`; `firstOnly` is for damage
    // that stops it, even though sound entries may follow.
    const QVariantMap both{{"first", qint64(1)}, {"last", QStringLiteral("x")}};
    const QVariantMap firstOnly{{"first", qint64(1)}};
    struct Case {
        const char* what;
        QByteArray text;
        QVariantMap kept;
    };
    // What decides between the two results is whether the end of the bad value can be found. An
    // unknown element with proper tags can be stepped over, but a mismatched closing tag or an
    // unknown entity ends the salvage there. A bad value under a repeated key leaves the earlier
    // good entry standing.
    const QList<Case> cases{
        {"a bad value between good ones", head + "<key>bad</key><blink>1</blink>\n" + last, both},
        {"a bad value deep inside a good-looking one",
         head + "<key>nested</key><dict><key>ok</key><true/><key>in</key><array><blink/></array></dict>" + last,
         both},
        {"bad values of every kind in a row",
         head + "<key>a</key><blink/><key>b</key><dict><string>no key</string></dict>"
                "<key>c</key><string>a<b/>c</string><key>d</key><array><key>k</key></array>" + last,
         both},
        {"values that cannot be read soundly are left out, never misread",
         head + "<key>n</key><integer>zz</integer><key>d</key><date>never</date><key>r</key><real>fast</real>"
                "<key>b</key><data>@@</data><key>t</key><true>yes</true><key>e</key><integer/>" + last,
         both},
        {"markup inside a bad value that looks like its end",
         head + "<key>bad</key><blink>a<!-- </blink> -->b<![CDATA[</blink>]]></blink>" + last, both},
        {"stray text between the elements",
         head + "x<key>gap</key>\xBD<!-- c -->y<integer>3</integer>z" + last,
         {{"first", qint64(1)}, {"gap", qint64(3)}, {"last", QStringLiteral("x")}}},
        {"a bad value under the key of a good one", head + "<key>first</key><blink/>" + last, both},
        {"cut off inside a bad value", head + "<key>bad</key><dict><key>x</key><blink>q", firstOnly},
        {"cut off after a key", head + "<key>cut</key>", firstOnly},
        {"a closing tag that is not open", head + "<key>bad</key><string>x</strin>" + last, firstOnly},
        {"an unknown entity in a bad value", head + "<key>bad</key><blink>&bogus;</blink>" + last, firstOnly},
        {"a value where a key belongs", head + "<integer>2</integer>" + last, firstOnly},
        {"the top is not a dictionary", "<plist><array><integer>1</integer><blink/></array></plist>", {}},
    };
    for (const Case& c : cases) {
        // Makes sure the ordinary reader refuses the text, so that the entries compared next are
        // owed to the salvage.
        ASSERT_FALSE(pl::readPlist(c.text)) << c.what << ": the damage is real";
        EXPECT_EQ(pl::readableEntriesOfDamagedDictionary(c.text), c.kept) << c.what;
    }
}

}  // namespace
