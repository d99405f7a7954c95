/*
 * Feeds raw query strings to parseRawQuery and checks the parsed tree, its error message, or what
 * QueryEvaluator makes of it. The time of day is a fixed moment passed in as kNow, so relative
 * dates give the same answer on whatever day the tests run. Evaluator cases mostly go through
 * evaluate(), which parses a query and matches it against the one item sampleItem() builds. Text
 * patterns are tested on their own through queryTextMatches, without a query around them.
 */
#include "engine/walk/QueryEvaluator.h"
#include "engine/walk/QueryParser.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Local time, because the day, month and year words are expected to resolve to local midnights.
// The expected dates in the tables below are worked out from this moment and must change with it.
const QDateTime kNow(QDate(2011, 6, 15), QTime(12, 0), Qt::LocalTime);

// An item whose attributes are whatever a test puts in the hash. An attribute that was not set
// comes back as an invalid QVariant, which is how the tests stand for an item without that
// property.
class MapItem : public QueryItem {
public:
    QHash<QueryAttribute, QVariant> values;
    QVariant attributeValue(QueryAttribute attribute) const override { return values.value(attribute); }
};

MapItem sampleItem()
{
    MapItem item;
    item.values[QueryAttribute::FSName] = QString::fromUtf8("Holiday Caf\xc3\xa9 2010.JPG");
    item.values[QueryAttribute::DisplayName] = QStringLiteral("Holiday Café 2010.JPG");
    item.values[QueryAttribute::FSSize] = qint64(5000);
    item.values[QueryAttribute::ContentType] = QStringLiteral("public.jpeg");
    // A list attribute: == holds when one entry matches, and != fails as soon as one does, so !=
    // "public.image" is false here although two other entries differ.
    item.values[QueryAttribute::ContentTypeTree] =
        QStringList{QStringLiteral("public.jpeg"), QStringLiteral("public.image"), QStringLiteral("public.item")};
    // Noon on 12 June: after $time.today(-7), which is 8 June 00:00, but before $time.today(-2),
    // which is 13 June 00:00.
    item.values[QueryAttribute::FSContentChangeDate] = kNow.addDays(-3).toUTC();
    return item;
}

bool evaluate(const QString& query, const QueryItem& item)
{
    QueryParseResult parsed = parseRawQuery(query, kNow);
    // A query that does not parse is reported here as a failure, so a case that expects false
    // cannot pass merely because its query was refused.
    EXPECT_TRUE(parsed.root.has_value()) << query.toStdString() << ": " << parsed.error.toStdString();
    if (!parsed.root)
        return false;
    // The tree is moved into the evaluator, so parsed.root must not be read after this.
    return QueryEvaluator(std::move(*parsed.root)).matches(item);
}

TEST(QueryParser, RejectsMalformedQueriesWithAMessage)
{
    // One parenthesis beyond the limit, while deepest below uses exactly kMaxQueryNesting and must
    // parse; together they fix the boundary from both sides.
    const QString deep = QString(kMaxQueryNesting + 1, u'(') + QStringLiteral("kMDItemFSName == \"x\"")
                         + QString(kMaxQueryNesting + 1, u')');
    for (const QString& query : {QStringLiteral(""), QStringLiteral("kMDItemFSName =="),
                                 QStringLiteral("kMDItemFSName == \"open"), QStringLiteral("(kMDItemFSName == \"x\""),
                                 QStringLiteral("kMDItemFSName == \"x\" &&"), QStringLiteral("kMDItemFSName == \"x\"q"),
                                 QStringLiteral("kMDItemFSName ~ \"x\""), QStringLiteral("kMDItemFSSize > $time.never"),
                                 QStringLiteral("kMDItemFSSize > $time.today(x)"),
                                 QStringLiteral("InRange(kMDItemFSSize, 1)"), QStringLiteral("\"x\" == kMDItemFSName"),
                                 QStringLiteral("kMDItemFSName == \"x\" kMDItemFSName == \"y\""), deep,
                                 QString(kMaxQueryLength + 1, u' ')}) {
        const QueryParseResult parsed = parseRawQuery(query, kNow);
        // Cut to 80 characters, since the generated queries would otherwise flood the failure
        // message.
        EXPECT_FALSE(parsed.root.has_value()) << query.left(80).toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
    }
    const QString deepest = QString(kMaxQueryNesting, u'(') + QStringLiteral("kMDItemFSName == \"x\"")
                            + QString(kMaxQueryNesting, u')');
    EXPECT_TRUE(parseRawQuery(deepest, kNow).root.has_value());
}

TEST(QueryParser, ReadsTimeValuesRelativeToNow)
{
    // The number in parentheses counts in the unit of its word: days for today, months for
    // this_month, seconds for now. From 15 June, this_month(-1) steps back to May and gives 1 May
    // 00:00. Expected values without a time zone are local.
    const struct {
        const char* value;
        QDateTime expected;
    } cases[] = {
        {"$time.today", QDateTime(QDate(2011, 6, 15), QTime(0, 0))},
        {"$time.today(-7)", QDateTime(QDate(2011, 6, 8), QTime(0, 0))},
        {"$time.today(+1)", QDateTime(QDate(2011, 6, 16), QTime(0, 0))},
        {"$time.yesterday", QDateTime(QDate(2011, 6, 14), QTime(0, 0))},
        {"$time.now(-3600)", kNow.addSecs(-3600)},
        {"$time.this_month(-1)", QDateTime(QDate(2011, 5, 1), QTime(0, 0))},
        {"$time.this_year", QDateTime(QDate(2011, 1, 1), QTime(0, 0))},
        {"$time.iso(2010-05-01T10:00:00Z)", QDateTime(QDate(2010, 5, 1), QTime(10, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRawQuery(QStringLiteral("kMDItemFSContentChangeDate >= ") + QLatin1String(c.value), kNow);
        ASSERT_TRUE(parsed.root.has_value()) << c.value << parsed.error.toStdString();
        EXPECT_EQ(parsed.root->value.type, QueryValue::Type::Date);
        EXPECT_EQ(parsed.root->value.date, c.expected.toUTC()) << c.value;
    }
    // Which day a week starts on depends on the system locale, so no fixed date can be expected
    // here.
    const auto week = parseRawQuery(QStringLiteral("kMDItemFSContentChangeDate >= $time.this_week(-1)"), kNow);
    ASSERT_TRUE(week.root.has_value());
    const QDate weekStart = week.root->value.date.toLocalTime().date();
    EXPECT_EQ(weekStart.dayOfWeek(), int(QLocale::system().firstDayOfWeek()));
    // The start of last week lies 7 to 13 days back. With weeks from Monday, this week began on 13
    // June and the last one on 6 June, 9 days before the 15th.
    EXPECT_GT(weekStart.daysTo(kNow.date()), 6);
    EXPECT_LE(weekStart.daysTo(kNow.date()), 13);
}

TEST(QueryText, WildcardsAndModifiers)
{
    // The three flags stand in the order of the letters c, d and w: ignore case, ignore accents,
    // match by words.
    QueryModifiers none;
    QueryModifiers c{true, false, false};
    QueryModifiers cd{true, true, false};
    QueryModifiers cdw{true, true, true};
    // Without w a pattern must cover the whole text, so "report" does not match "report.pdf". With
    // w it may start at any word, and a capital inside a name starts one: "pictures" matches
    // "HolidayPictures", but "day*" does not. Composed and decomposed accents are equal even
    // without d.
    const struct {
        const char* pattern;
        const char* text;
        QueryModifiers modifiers;
        bool matches;
    } cases[] = {
        {"*report*", "Annual report.pdf", none, true},
        {"*report*", "Annual Report.pdf", none, false},
        {"*report*", "Annual Report.pdf", c, true},
        {"report", "report.pdf", c, false},
        {"*.pdf", "a.pdf", none, true},
        {"a*b*c", "aXXbYYc", none, true},
        {"a*b*c", "aXXbYY", none, false},
        {"a\\*b", "a*b", none, true},
        {"a\\*b", "aXb", none, false},
        {"*cafe*", "Le Caf\xc3\xa9", c, false},
        {"*cafe*", "Le Caf\xc3\xa9", cd, true},
        {"*cafe*", "Le Cafe\xcc\x81", cd, true},            // decomposed accent
        {"*caf\xc3\xa9*", "le cafe\xcc\x81", none, true},  // composed query, decomposed name
        {"hol*", "My holiday photo", cdw, true},
        {"hol*", "Myholiday photo", cdw, false},
        {"photo", "My holiday photo.jpg", cdw, true},
        {"pho", "My holiday photo.jpg", cdw, false},
        {"day*", "HolidayPictures", cdw, false},
        {"pictures", "HolidayPictures", cdw, true},
        {"*", "", none, true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(queryTextMatches(QString::fromUtf8(t.pattern), QString::fromUtf8(t.text), t.modifiers), t.matches)
            << t.pattern << " / " << t.text;
}

TEST(QueryEvaluator, ComparesNamesSizesTypesAndDates)
{
    const MapItem item = sampleItem();
    // A size compared with a string and a date the item lacks are both expected to be false, not
    // parse errors, since evaluate() fails on those. InRange includes both of its ends, as the
    // case from 5000 to 5000 shows.
    const struct {
        const char* query;
        bool matches;
    } cases[] = {
        {"kMDItemFSName == \"*cafe*\"cd", true},
        {"kMDItemFSName == \"*cafe*\"c", false},
        {"kMDItemFSName != \"*cafe*\"cd", false},
        {"kMDItemDisplayName = \"holiday*\"cdw", true},
        {"kMDItemFSSize > 1000", true},
        {"kMDItemFSSize >= 5000 && kMDItemFSSize <= 5000", true},
        {"kMDItemFSSize < 1000", false},
        {"kMDItemFSSize == 5000", true},
        {"kMDItemFSSize != 5000", false},
        {"kMDItemContentTypeTree == \"public.image\"", true},
        {"kMDItemContentTypeTree == \"public.audio\"", false},
        {"kMDItemContentTypeTree != \"public.audio\"", true},
        {"kMDItemContentTypeTree != \"public.image\"", false},
        {"kMDItemContentType == \"public.jp*\"", true},
        {"kMDItemFSContentChangeDate >= $time.today(-7)", true},
        {"kMDItemFSContentChangeDate >= $time.today(-2)", false},
        {"InRange(kMDItemFSContentChangeDate,$time.today(-7),$time.today(+1))", true},
        {"InRange(kMDItemFSSize, 1, 4999)", false},
        {"InRange(kMDItemFSSize, 5000, 5000)", true},
        {"kMDItemFSContentChangeDate > $time.iso(2011-01-01T00:00:00Z)", true},
        {"kMDItemFSContentChangeDate > 0", true},  // seconds since 2001
        {"(kMDItemFSSize < 10 || kMDItemFSName == \"*2010*\") && kMDItemContentTypeTree == \"public.image\"", true},
        {"kMDItemFSSize < 10 || kMDItemFSName == \"*2010*\" && kMDItemFSSize > 1e6", false},
        {"kMDItemFSSize > \"big\"", false},
        {"kMDItemLastUsedDate >= $time.today(-7)", false},  // the item has no such date
    };
    for (const auto& t : cases)
        EXPECT_EQ(evaluate(QString::fromUtf8(t.query), item), t.matches) << t.query;
}

TEST(QueryEvaluator, UnknownAttributesAreFalseAndListedOnce)
{
    const MapItem item = sampleItem();
    QueryParseResult parsed = parseRawQuery(
        QStringLiteral("(kMDItemAuthors == \"*x*\" || kMDItemAuthors != \"y\" || * == \"Holiday*\"cdw) "
                       "|| kMDItemFSSize > 1"),
        kNow);
    ASSERT_TRUE(parsed.root.has_value());
    const QueryEvaluator evaluator(std::move(*parsed.root));
    // kMDItemAuthors occurs twice in the query but is listed once, and the names keep the order of
    // their first appearance. The list is there before matches() has been called.
    EXPECT_EQ(evaluator.unknownAttributes(), (QStringList{QStringLiteral("kMDItemAuthors"), QStringLiteral("*")}));
    EXPECT_TRUE(evaluator.matches(item));  // only the known term decides
    // An unknown attribute makes != false as well, unlike a known one whose value differs.
    EXPECT_FALSE(evaluate(QStringLiteral("kMDItemAuthors != \"y\""), item));
}

}  // namespace
