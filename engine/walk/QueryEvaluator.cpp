/*
 * Decides whether a file satisfies a parsed smart-folder query. QueryEvaluator descends the tree
 * of And, Or and comparison nodes; at a comparison it maps the attribute name to a QueryAttribute,
 * asks the item for its value and compares the two as text, number or date. FileQueryItem derives
 * its values from the path and the stat record it was built with, turning to the MIME database,
 * the type records or statx where those are not enough. A missing value, an unknown attribute or
 * operands that cannot be compared make the comparison false, so != does not hold for them either.
 */
#include "engine/walk/QueryEvaluator.h"
#include "platform/paths.h"

#include "platform/launchservices.h"
#include "platform/system.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

constexpr char kFolderType[] = "public.folder";
constexpr char kDirectoryType[] = "public.directory";
constexpr char kSymlinkType[] = "public.symlink";
constexpr char kDataType[] = "public.data";
constexpr char kItemType[] = "public.item";
constexpr char kContentType[] = "public.content";

// Mac absolute times (numbers in a query) count from the start of 2001, UTC.
const QDateTime& absoluteTimeOrigin()
{
    static const QDateTime origin(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return origin;
}

QDateTime fromTimespec(qint64 seconds, qint64 nanoseconds)
{
    // Nanoseconds are cut to whole milliseconds: 1 s and 500000000 ns give 1500. Times before 1970
    // work as well, since the nanoseconds count forward from a negative second: -1 s and 500000000
    // ns give -500.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, Qt::UTC);
}

enum class ValueKind { Text, Number, Date };

// The attribute, not the type of the query's literal, picks the way of comparing. An attribute
// added with a number or date value needs a case here, or it is compared as text.
ValueKind kindOf(QueryAttribute attribute)
{
    switch (attribute) {
    case QueryAttribute::FSSize:
        return ValueKind::Number;
    case QueryAttribute::FSContentChangeDate:
    case QueryAttribute::FSCreationDate:
    case QueryAttribute::ContentModificationDate:
    case QueryAttribute::LastUsedDate:
        return ValueKind::Date;
    default:
        return ValueKind::Text;
    }
}

// Brings pattern and text to the same form, so both sides of a comparison must pass through it
// with the same modifiers.
QString foldedText(const QString& text, const QueryModifiers& modifiers)
{
    QString folded;
    if (modifiers.diacriticInsensitive) {
        // Decomposing splits "é" into "e" and a combining accent, and the loop drops the accent.
        // The compatibility form also replaces characters such as the ligature "ﬁ" by "fi".
        const QString decomposed = text.normalized(QString::NormalizationForm_KD);
        folded.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
                && c.category() != QChar::Mark_Enclosing)
                folded += c;
        }
    } else {
        // Names on Linux are mostly composed; a saved query may be either.
        folded = text.normalized(QString::NormalizationForm_C);
    }
    return modifiers.caseInsensitive ? folded.toCaseFolded() : folded;
}

// The flag tells a wildcard from an escaped star, which is an ordinary character here.
struct PatternChar {
    QChar c;
    bool star = false;
};

// Resolves escapes once, before matching: a\*b**c becomes a, a literal star, b, one wildcard, c. A
// backslash at the very end has nothing to escape and stands for itself.
std::vector<PatternChar> compilePattern(const QString& pattern)
{
    std::vector<PatternChar> compiled;
    compiled.reserve(size_t(pattern.size()));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size()) {
            compiled.push_back({pattern[++i], false});
        } else if (pattern[i] == u'*') {
            if (compiled.empty() || !compiled.back().star)  // runs of stars are one star
                compiled.push_back({QChar(), true});
        } else {
            compiled.push_back({pattern[i], false});
        }
    }
    return compiled;
}

// Glob matching with one backtrack point: linear in practice, never recursive.
bool globMatches(const std::vector<PatternChar>& pattern, QStringView text)
{
    size_t p = 0;
    qsizetype t = 0;
    // Position of the last wildcard met; the largest size_t means none yet, so a mismatch is
    // final.
    size_t starP = size_t(-1);
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && !pattern[p].star && pattern[p].c == text[t]) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p].star) {
            // The wildcard first matches nothing; starT remembers where its share of the text
            // begins.
            starP = p++;
            starT = t;
        } else if (starP != size_t(-1)) {
            // On a mismatch the last wildcard takes one more character and matching resumes right
            // after it. With *ab against "aab", b fails at the second a, starT moves from 0 to 1,
            // and "ab" then matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be wildcards, which match
    // nothing. An empty pattern therefore matches just an empty text.
    while (p < pattern.size() && pattern[p].star)
        ++p;
    return p == pattern.size();
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// A word begins after a non-word character, at a letter after a digit or a digit after a letter, and
// at a capital after a small letter (camel case).
bool isWordBoundary(QStringView text, qsizetype i)
{
    // Both ends of the text count as boundaries, so the first and last words need no special case
    // in the callers.
    if (i <= 0 || i >= text.size())
        return true;
    const QChar before = text[i - 1];
    const QChar here = text[i];
    if (isWordChar(before) != isWordChar(here))
        return true;
    // Both characters are of the same sort here; between two separators no word begins or ends.
    if (!isWordChar(here))
        return false;
    if (before.isLetter() != here.isLetter())
        return true;
    // "fooBar" is split before B, but "HTMLFile" stays one word, because F follows another
    // capital.
    return before.isLower() && here.isUpper();
}

int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool orderHolds(QueryOperator op, int order)
{
    switch (op) {
    case QueryOperator::Equal:
        return order == 0;
    case QueryOperator::NotEqual:
        return order != 0;
    case QueryOperator::Less:
        return order < 0;
    case QueryOperator::Greater:
        return order > 0;
    case QueryOperator::LessOrEqual:
        return order <= 0;
    case QueryOperator::GreaterOrEqual:
        return order >= 0;
    }
    return false;
}

// Text that reads as a number is accepted, so "1024" in quotes compares like 1024; a date or other
// text gives no number.
std::optional<double> numberOf(const QueryValue& value)
{
    if (value.type == QueryValue::Type::Number)
        return value.number;
    if (value.type == QueryValue::Type::Text) {
        bool ok = false;
        const double number = value.text.toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

std::optional<QDateTime> dateOf(const QueryValue& value)
{
    switch (value.type) {
    case QueryValue::Type::Date:
        return value.date;
    case QueryValue::Type::Number:
        // Keeps the conversion to milliseconds within qint64: 1e12 seconds become 1e15 ms, far
        // below its limit of about 9.2e18.
        if (std::abs(value.number) > 1e12)
            return std::nullopt;
        // Query numbers are seconds: 86400 becomes 86400000 ms and gives 2 January 2001, 00:00
        // UTC.
        return absoluteTimeOrigin().addMSecs(qint64(value.number * 1000));
    case QueryValue::Type::Text: {
        // An ISO text without an offset is read as local time, then converted to UTC.
        const QDateTime date = QDateTime::fromString(value.text, Qt::ISODate);
        if (date.isValid())
            return date.toUTC();
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// The order of one single item value against the query value; nullopt when they cannot be compared.
std::optional<int> orderOf(const QVariant& itemValue, const QueryValue& value, ValueKind kind)
{
    if (kind == ValueKind::Number) {
        const auto number = numberOf(value);
        if (!number)
            return std::nullopt;
        return compareNumbers(double(itemValue.toLongLong()), *number);
    }
    if (kind == ValueKind::Date) {
        const auto date = dateOf(value);
        const QDateTime itemDate = itemValue.toDateTime();
        if (!date || !date->isValid() || !itemDate.isValid())
            return std::nullopt;
        // Compared as milliseconds since the epoch, so the time zone of either side does not
        // matter.
        const qint64 a = itemDate.toMSecsSinceEpoch();
        const qint64 b = date->toMSecsSinceEpoch();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const QString text = value.type == QueryValue::Type::Number ? QString::number(value.number) : value.text;
    const int order = QString::compare(foldedText(itemValue.toString(), value.modifiers),
                                       foldedText(text, value.modifiers));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool singleValueMatches(const QVariant& itemValue, QueryOperator op, const QueryValue& value, ValueKind kind)
{
    // Equality on text is a wildcard match, while < and > fall through to orderOf, where a star is
    // an ordinary character.
    if (kind == ValueKind::Text && (op == QueryOperator::Equal || op == QueryOperator::NotEqual)) {
        const QString pattern = value.type == QueryValue::Type::Number ? QString::number(value.number) : value.text;
        const bool matches = queryTextMatches(pattern, itemValue.toString(), value.modifiers);
        return op == QueryOperator::Equal ? matches : !matches;
    }
    // No order means the operands cannot be compared, and the answer is false for every operator,
    // != included.
    const auto order = orderOf(itemValue, value, kind);
    return order && orderHolds(op, *order);
}

// Lets comparisonHolds treat one value and a list of values alike; a single value becomes a list
// of one.
QVariantList valuesOf(const QVariant& itemValue)
{
    if (itemValue.typeId() == QMetaType::QStringList) {
        QVariantList values;
        for (const QString& text : itemValue.toStringList())
            values.append(text);
        return values;
    }
    return {itemValue};
}

// With several values, != needs all of them to differ, while the other operators need one that
// holds. For a folder's type tree, == "public.item" is true and != "public.item" is false,
// although the tree also holds "public.folder".
bool comparisonHolds(const QVariant& itemValue, QueryOperator op, const QueryValue& value, ValueKind kind)
{
    const QVariantList values = valuesOf(itemValue);
    if (op == QueryOperator::NotEqual) {
        // Several values: none of them may be equal.
        for (const QVariant& single : values) {
            if (!singleValueMatches(single, QueryOperator::NotEqual, value, kind))
                return false;
        }
        return !values.isEmpty();
    }
    for (const QVariant& single : values) {
        if (singleValueMatches(single, op, value, kind))
            return true;
    }
    return false;
}

// Descends to the comparison and range nodes and lists each unknown name once, however often the
// query uses it.
void collectUnknownAttributes(const QueryNode& node, QStringList* unknown)
{
    if (node.kind == QueryNode::Kind::And || node.kind == QueryNode::Kind::Or) {
        for (const QueryNode& child : node.children)
            collectUnknownAttributes(child, unknown);
        return;
    }
    if (queryAttributeNamed(node.attribute) == QueryAttribute::Unknown && !unknown->contains(node.attribute))
        unknown->append(node.attribute);
}

QString categoryOfMimeType(const QString& mimeType)
{
    static const QHash<QString, QString>& categories = *new QHash<QString, QString>{
        {QStringLiteral("image"), QStringLiteral("public.image")},
        {QStringLiteral("audio"), QStringLiteral("public.audio")},
        {QStringLiteral("video"), QStringLiteral("public.movie")},
        {QStringLiteral("text"), QStringLiteral("public.text")},
    };
    // The part before the slash decides: "image/png" gives "public.image". Others, such as
    // "application/pdf", give an empty string, which callers take as no category.
    return categories.value(mimeType.section(u'/', 0, 0));
}

}  // namespace

// The lookup is case-sensitive. A new attribute needs an entry here, a value in
// FileQueryItem::attributeValue and, unless it is text, a case in kindOf.
QueryAttribute queryAttributeNamed(const QString& name)
{
    static const QHash<QString, QueryAttribute>& attributes = *new QHash<QString, QueryAttribute>{
        {QStringLiteral("kMDItemFSName"), QueryAttribute::FSName},
        {QStringLiteral("kMDItemDisplayName"), QueryAttribute::DisplayName},
        {QStringLiteral("kMDItemContentType"), QueryAttribute::ContentType},
        {QStringLiteral("kMDItemContentTypeTree"), QueryAttribute::ContentTypeTree},
        {QStringLiteral("kMDItemKind"), QueryAttribute::Kind},
        {QStringLiteral("kMDItemFSSize"), QueryAttribute::FSSize},
        {QStringLiteral("kMDItemFSContentChangeDate"), QueryAttribute::FSContentChangeDate},
        {QStringLiteral("kMDItemFSCreationDate"), QueryAttribute::FSCreationDate},
        {QStringLiteral("kMDItemContentModificationDate"), QueryAttribute::ContentModificationDate},
        {QStringLiteral("kMDItemLastUsedDate"), QueryAttribute::LastUsedDate},
    };
    return attributes.value(name, QueryAttribute::Unknown);
}

bool queryTextMatches(const QString& pattern, const QString& text, const QueryModifiers& modifiers)
{
    const std::vector<PatternChar> compiled = compilePattern(foldedText(pattern, modifiers));
    // Without word matching the pattern must cover the whole text: foo does not match "foobar",
    // but foo* does.
    if (!modifiers.wordBased)
        return globMatches(compiled, foldedText(text, modifiers));
    // Words are found in the text as written (folding would hide camel case), then each run of whole
    // words is folded and matched.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const QStringView view(composed);
    // Tries each run that starts and ends on a word boundary. In "MyFileName", "File" (2 to 6) and
    // "FileName" (2 to 10) are both tried, so a case-insensitive "file" matches, but "ile" does
    // not, as no word starts at 3.
    for (qsizetype start = 0; start < view.size(); ++start) {
        if (!isWordBoundary(view, start) || !isWordChar(view[start]))
            continue;
        for (qsizetype end = start + 1; end <= view.size(); ++end) {
            if (isWordBoundary(view, end)
                && globMatches(compiled, foldedText(view.mid(start, end - start).toString(), modifiers)))
                return true;
        }
    }
    return false;
}

// --- file items ------------------------------------------------------------------------------------

QString contentTypeForFile(const QString& nativePath, bool isFolder)
{
    if (isFolder)
        return QLatin1String(kFolderType);
    // Only the part after the last dot counts: "a.tar.GZ" gives "gz". The first record that lists
    // the extension wins, so the order of the records matters.
    const QString extension = QFileInfo(nativePath).suffix().toLower();
    if (!extension.isEmpty()) {
        for (const pl::UniformTypeRecord& record : pl::uniformTypeRecords()) {
            if (record.extensions.contains(extension, Qt::CaseInsensitive))
                return record.identifier;
        }
    }
    // MatchExtension goes by the file name alone, so no file is opened during a walk.
    const QString category =
        categoryOfMimeType(QMimeDatabase().mimeTypeForFile(nativePath, QMimeDatabase::MatchExtension).name());
    return category.isEmpty() ? QLatin1String(kDataType) : category;
}

// Lists the types from the most specific to the most general, so a query for a broad type such as
// "public.image" also finds files whose own type is narrower.
QStringList contentTypeTree(const QString& contentType, const QString& nativePath, bool isFolder)
{
    if (isFolder)
        return {QLatin1String(kFolderType), QLatin1String(kDirectoryType), QLatin1String(kItemType)};
    QStringList tree{contentType};
    const QString category =
        categoryOfMimeType(QMimeDatabase().mimeTypeForFile(nativePath, QMimeDatabase::MatchExtension).name());
    if (!category.isEmpty()) {
        tree << category << QLatin1String(kContentType);
    }
    tree << QLatin1String(kDataType) << QLatin1String(kItemType);
    // Repeats arise when contentTypeForFile fell back to the category or to "public.data", as both
    // are appended again above.
    tree.removeDuplicates();
    return tree;
}

FileQueryItem::FileQueryItem(const QString& nativePath, const struct stat& info) : m_path(nativePath), m_info(info) {}

QString FileQueryItem::contentType() const
{
    // Worked out on first use and kept, since the type and the type tree both need it; empty means
    // not yet known. Links are tested first, so they are not typed by their extension.
    if (m_contentType.isEmpty()) {
        m_contentType = S_ISLNK(m_info.st_mode) ? QLatin1String(kSymlinkType)
                                                : contentTypeForFile(m_path, S_ISDIR(m_info.st_mode));
    }
    return m_contentType;
}

// An invalid QVariant means the item has no such value, and the evaluator then takes the
// comparison as false.
QVariant FileQueryItem::attributeValue(QueryAttribute attribute) const
{
    const bool isFolder = S_ISDIR(m_info.st_mode);
    switch (attribute) {
    case QueryAttribute::FSName:
    case QueryAttribute::DisplayName:
        // The part after the last slash: "/home/a/b.txt" gives "b.txt".
        return m_path.section(u'/', -1);
    case QueryAttribute::ContentType:
        return contentType();
    case QueryAttribute::ContentTypeTree:
        if (S_ISLNK(m_info.st_mode))
            return QStringList{QLatin1String(kSymlinkType), QLatin1String(kItemType)};
        return contentTypeTree(contentType(), m_path, isFolder);
    case QueryAttribute::Kind: {
        const auto kind = pl::kindStringForFile(m_path);
        return kind ? QVariant(*kind) : QVariant();
    }
    case QueryAttribute::FSSize:
        // A folder has no size of its own here, as in the system's index.
        return isFolder ? QVariant() : QVariant(qint64(m_info.st_size));
    case QueryAttribute::FSContentChangeDate:
    case QueryAttribute::ContentModificationDate:
        return fromTimespec(m_info.st_mtim.tv_sec, m_info.st_mtim.tv_nsec);
    case QueryAttribute::LastUsedDate:
        return fromTimespec(m_info.st_atim.tv_sec, m_info.st_atim.tv_nsec);
    case QueryAttribute::FSCreationDate: {
        // struct stat carries no creation time, so statx is asked for it, again without following
        // a link. The call can succeed on a file system that keeps none; the mask tells whether
        // the field was filled in.
        struct statx extended {};
        if (statx(AT_FDCWD, pl::encodeNativePath(m_path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0
            && (extended.stx_mask & STATX_BTIME))
            return fromTimespec(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
        return {};
    }
    case QueryAttribute::Unknown:
        break;
    }
    return {};
}

// --- the evaluator ---------------------------------------------------------------------------------

QueryEvaluator::QueryEvaluator(QueryNode root) : m_root(std::move(root))
{
    // Done once when the query is built, so an unknown attribute is logged once and not for each
    // file tested.
    collectUnknownAttributes(m_root, &m_unknownAttributes);
    for (const QString& attribute : std::as_const(m_unknownAttributes))
        pl::systemLog(QStringLiteral("smart folder query: attribute %1 cannot be evaluated; its terms are false")
                          .arg(attribute));
}

bool QueryEvaluator::matches(const QueryItem& item) const { return evaluate(m_root, item); }

// Children are evaluated in order and the first one that settles the result ends the loop, so
// later attributes may not be read at all. An And without children is true, an Or without children
// false.
bool QueryEvaluator::evaluate(const QueryNode& node, const QueryItem& item) const
{
    switch (node.kind) {
    case QueryNode::Kind::And:
        for (const QueryNode& child : node.children) {
            if (!evaluate(child, item))
                return false;
        }
        return true;
    case QueryNode::Kind::Or:
        for (const QueryNode& child : node.children) {
            if (evaluate(child, item))
                return true;
        }
        return false;
    case QueryNode::Kind::Comparison:
    case QueryNode::Kind::InRange:
        break;
    }
    const QueryAttribute attribute = queryAttributeNamed(node.attribute);
    if (attribute == QueryAttribute::Unknown)
        return false;
    const QVariant value = item.attributeValue(attribute);
    // Folders have no size, for example, so neither a size == 0 nor a size != 0 term finds them.
    if (!value.isValid())
        return false;
    const ValueKind kind = kindOf(attribute);
    // Both ends belong to the range: from 10 to 20 accepts 10 and 20 themselves.
    if (node.kind == QueryNode::Kind::InRange)
        return comparisonHolds(value, QueryOperator::GreaterOrEqual, node.value, kind)
               && comparisonHolds(value, QueryOperator::LessOrEqual, node.upper, kind);
    return comparisonHolds(value, node.op, node.value, kind);
}
