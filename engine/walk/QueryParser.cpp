/*
 * Turns the text of a raw query into a tree of QueryNode by recursive descent. The Tokenizer cuts
 * one token at a time from the text, and the Parser holds just that one as lookahead: the grammar
 * methods start with their first token in m_token and, on success, leave the token after their
 * last one there. Time values are worked out during parsing from the one moment handed in, so the
 * tree holds finished UTC dates. A failure travels up as false, and the first message is the one
 * reported.
 */
#include "engine/walk/QueryParser.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr char kInRange[] = "InRange";
// Used for an error message; readTime compares with its own UTF-16 literal of the same text, so
// the two have to be changed together.
constexpr char kTimePrefix[] = "$time.";

// The fields of all token types stand side by side, and type decides which of them carry meaning.
// op stays Equal for tokens that are not operators, so type has to be tested before op is used.
struct Token {
    enum class Type { End, Name, Text, Number, Time, Operator, And, Or, Open, Close, Comma };
    Type type = Type::End;
    QString text;          // Name, Text, Time (its function name)
    QString argument;      // Time: the text between the parentheses
    // Tells $time.today() from $time.today, whose arguments are both empty; yesterday and tomorrow
    // are accepted only without parentheses.
    bool hasArgument = false;
    double number = 0;
    QueryOperator op = QueryOperator::Equal;
    QueryModifiers modifiers;
    // Offset of the first character, or the length of the text for End; error messages quote it.
    qsizetype position = 0;
};

// Keeps a reference to the text, not a copy, so the string has to outlive the tokenizer.
class Tokenizer {
public:
    explicit Tokenizer(const QString& text) : m_text(text) {}

    // Returns false only for text that forms no token, with the reason in *error. The end of the
    // text is a success of type End, also when asked again.
    bool next(Token* token, QString* error)
    {
        skipSpace();
        *token = Token();
        token->position = m_pos;
        if (m_pos >= m_text.size())
            return true;
        const QChar c = m_text[m_pos];
        if (c == u'"' || c == u'\'')
            return readText(token, error);
        if (c == u'$')
            return readTime(token, error);
        // A sign or a point starts a number only when a digit or a point follows: "-5" and "-.5"
        // are numbers, while a lone "-" falls through to the error at the end.
        if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && m_pos + 1 < m_text.size()
                            && (m_text[m_pos + 1].isDigit() || m_text[m_pos + 1] == u'.')))
            return readNumber(token, error);
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
                ++m_pos;
            token->type = Token::Type::Name;
            token->text = m_text.mid(start, m_pos - start);
            return true;
        }
        const QStringView rest = QStringView(m_text).mid(m_pos);
        struct Symbol { const char16_t* text; Token::Type type; QueryOperator op; };
        // Tried in order, so two-character symbols must stand before their one-character
        // beginnings: with "<" first, "<=" would give Less and then a stray Equal. "*" becomes a
        // Name because it may stand in the place of an attribute.
        static constexpr Symbol symbols[] = {
            {u"&&", Token::Type::And, QueryOperator::Equal},   {u"||", Token::Type::Or, QueryOperator::Equal},
            {u"==", Token::Type::Operator, QueryOperator::Equal},
            {u"!=", Token::Type::Operator, QueryOperator::NotEqual},
            {u"<=", Token::Type::Operator, QueryOperator::LessOrEqual},
            {u">=", Token::Type::Operator, QueryOperator::GreaterOrEqual},
            {u"=", Token::Type::Operator, QueryOperator::Equal},
            {u"<", Token::Type::Operator, QueryOperator::Less},
            {u">", Token::Type::Operator, QueryOperator::Greater},
            {u"(", Token::Type::Open, QueryOperator::Equal},   {u")", Token::Type::Close, QueryOperator::Equal},
            {u",", Token::Type::Comma, QueryOperator::Equal},
            {u"*", Token::Type::Name, QueryOperator::Equal},
        };
        for (const Symbol& symbol : symbols) {
            const QStringView s(symbol.text);
            if (rest.startsWith(s)) {
                token->type = symbol.type;
                token->op = symbol.op;
                token->text = s.toString();
                m_pos += s.size();
                return true;
            }
        }
        *error = QStringLiteral("unexpected character at %1").arg(m_pos);
        return false;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool readText(Token* token, QString* error)
    {
        const QChar quote = m_text[m_pos++];
        QString text;
        while (true) {
            if (m_pos >= m_text.size()) {
                *error = QStringLiteral("unterminated text");
                return false;
            }
            const QChar c = m_text[m_pos++];
            if (c == quote)
                break;
            if (c == u'\\' && m_pos < m_text.size()) {
                const QChar escaped = m_text[m_pos++];
                // A star stays escaped: the pattern matcher needs to tell it from a wildcard.
                if (escaped == u'*' || escaped == u'\\')
                    text += u'\\';
                text += escaped;
                continue;
            }
            text += c;
        }
        // Modifiers have to touch the closing quote: "a"cd sets two flags, but after a space the
        // cd would be a Name token, which the parser refuses behind a value.
        while (m_pos < m_text.size() && m_text[m_pos].isLetter()) {
            const QChar m = m_text[m_pos];
            if (m == u'c')
                token->modifiers.caseInsensitive = true;
            else if (m == u'd')
                token->modifiers.diacriticInsensitive = true;
            else if (m == u'w')
                token->modifiers.wordBased = true;
            else {
                *error = QStringLiteral("unknown modifier '%1'").arg(m);
                return false;
            }
            ++m_pos;
        }
        token->type = Token::Type::Text;
        token->text = text;
        return true;
    }

    bool readNumber(Token* token, QString* error)
    {
        const qsizetype start = m_pos;
        if (m_text[m_pos] == u'-' || m_text[m_pos] == u'+')
            ++m_pos;
        // Inside a number a sign is taken only right after an exponent letter: "1e-3" is one
        // token, "1-3" gives 1 and then -3. The first character met here is a digit or a point, so
        // the look at m_pos - 1 stays inside the text.
        while (m_pos < m_text.size()
               && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.' || m_text[m_pos] == u'e'
                   || m_text[m_pos] == u'E'
                   || ((m_text[m_pos] == u'-' || m_text[m_pos] == u'+')
                       && (m_text[m_pos - 1] == u'e' || m_text[m_pos - 1] == u'E'))))
            ++m_pos;
        bool ok = false;
        token->number = QStringView(m_text).mid(start, m_pos - start).toDouble(&ok);
        if (!ok || !std::isfinite(token->number)) {
            *error = QStringLiteral("bad number at %1").arg(start);
            return false;
        }
        token->type = Token::Type::Number;
        return true;
    }

    bool readTime(Token* token, QString* error)
    {
        const QStringView prefix(u"$time.");
        if (!QStringView(m_text).mid(m_pos).startsWith(prefix)) {
            *error = QStringLiteral("unknown value at %1").arg(m_pos);
            return false;
        }
        m_pos += prefix.size();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetter() || m_text[m_pos] == u'_'))
            ++m_pos;
        token->type = Token::Type::Time;
        token->text = m_text.mid(start, m_pos - start);
        // Spaces may stand before "(". In InRange(a, 1, $time.today) no "(" follows the name, so
        // the last ")" is left for parseInRange.
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == u'(') {
            // The argument is raw text up to the next ")", not a series of tokens, so the dashes
            // and colons of an ISO moment come through unchanged.
            const qsizetype close = m_text.indexOf(u')', m_pos);
            if (close < 0) {
                *error = QStringLiteral("unterminated %1%2").arg(QLatin1String(kTimePrefix), token->text);
                return false;
            }
            token->hasArgument = true;
            token->argument = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            m_pos = close + 1;
        }
        return true;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

class Parser {
public:
    Parser(const QString& text, const QDateTime& now) : m_tokenizer(text), m_now(now) {}

    QueryParseResult parse()
    {
        QueryParseResult result;
        QueryNode root;
        if (advance() && parseOr(&root, 0)) {
            // A valid beginning is not enough: for a == 1 b the tree of a == 1 is dropped and the
            // position of b is reported.
            if (m_token.type == Token::Type::End)
                result.root = std::move(root);
            else
                m_error = QStringLiteral("unexpected text at %1").arg(m_token.position);
        }
        if (!result.root)
            result.error = m_error.isEmpty() ? QStringLiteral("malformed query") : m_error;
        return result;
    }

private:
    bool advance() { return m_tokenizer.next(&m_token, &m_error); }

    bool fail(const QString& what)
    {
        // Keeps an earlier message. parseInRange calls fail both when advance() fails and when the
        // token has the wrong type, and in the first case the tokenizer's more exact message has
        // to survive.
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at %2").arg(what).arg(m_token.position);
        return false;
    }

    // One && or || chain; a chain of one operand is the operand itself.
    bool parseChain(QueryNode* node, int depth, Token::Type joiner, QueryNode::Kind kind)
    {
        // The kind picks the level below: operands of || are && chains, operands of && are
        // primaries. So a || b && c becomes Or(a, And(b, c)).
        QueryNode first;
        if (!(kind == QueryNode::Kind::Or ? parseAnd(&first, depth) : parsePrimary(&first, depth)))
            return false;
        if (m_token.type != joiner) {
            *node = std::move(first);
            return true;
        }
        node->kind = kind;
        node->children.push_back(std::move(first));
        // The loop adds operands to the same node, so a && b && c is one And with three children,
        // and a long chain deepens neither the tree nor the stack.
        while (m_token.type == joiner) {
            if (!advance())
                return false;
            QueryNode operand;
            if (!(kind == QueryNode::Kind::Or ? parseAnd(&operand, depth) : parsePrimary(&operand, depth)))
                return false;
            node->children.push_back(std::move(operand));
        }
        return true;
    }

    bool parseOr(QueryNode* node, int depth) { return parseChain(node, depth, Token::Type::Or, QueryNode::Kind::Or); }
    bool parseAnd(QueryNode* node, int depth)
    {
        return parseChain(node, depth, Token::Type::And, QueryNode::Kind::And);
    }

    bool parsePrimary(QueryNode* node, int depth)
    {
        if (m_token.type == Token::Type::Open) {
            // Each open parenthesis adds a round of nested calls, which this bounds: with the
            // limit at 64, the 64th level is still read and the 65th refused.
            if (depth + 1 > kMaxQueryNesting)
                return fail(QStringLiteral("too deeply nested"));
            // The inner expression is built straight into node, so parentheses leave no node of
            // their own in the tree.
            if (!advance() || !parseOr(node, depth + 1))
                return false;
            if (m_token.type != Token::Type::Close)
                return fail(QStringLiteral("')' expected"));
            return advance();
        }
        if (m_token.type != Token::Type::Name)
            return fail(QStringLiteral("attribute expected"));
        // Compared by exact case and before the comparison form, so InRange cannot serve as the
        // name of an attribute to compare.
        if (m_token.text == QLatin1String(kInRange))
            return parseInRange(node);
        node->kind = QueryNode::Kind::Comparison;
        node->attribute = m_token.text;
        if (!advance())
            return false;
        if (m_token.type != Token::Type::Operator)
            return fail(QStringLiteral("comparison expected"));
        node->op = m_token.op;
        return advance() && parseValue(&node->value);
    }

    // The two ends are parsed independently; neither their order nor whether their types agree is
    // checked here.
    bool parseInRange(QueryNode* node)
    {
        node->kind = QueryNode::Kind::InRange;
        if (!advance() || m_token.type != Token::Type::Open)
            return fail(QStringLiteral("'(' expected"));
        if (!advance() || m_token.type != Token::Type::Name)
            return fail(QStringLiteral("attribute expected"));
        node->attribute = m_token.text;
        if (!advance() || m_token.type != Token::Type::Comma)
            return fail(QStringLiteral("',' expected"));
        if (!advance() || !parseValue(&node->value))
            return false;
        if (m_token.type != Token::Type::Comma)
            return fail(QStringLiteral("',' expected"));
        if (!advance() || !parseValue(&node->upper))
            return false;
        if (m_token.type != Token::Type::Close)
            return fail(QStringLiteral("')' expected"));
        return advance();
    }

    bool parseValue(QueryValue* value)
    {
        switch (m_token.type) {
        case Token::Type::Text:
            value->type = QueryValue::Type::Text;
            value->text = m_token.text;
            value->modifiers = m_token.modifiers;
            break;
        case Token::Type::Number:
            value->type = QueryValue::Type::Number;
            value->number = m_token.number;
            break;
        case Token::Type::Time: {
            const auto date = timeValue(m_token);
            if (!date)
                return fail(QStringLiteral("unknown time value"));
            value->type = QueryValue::Type::Date;
            value->date = *date;
            break;
        }
        // A bare word is not a value: a == b ends here because b is a Name token.
        default:
            return fail(QStringLiteral("value expected"));
        }
        // Steps past the value, which lets parseInRange look for its comma or ")" right after the
        // call.
        return advance();
    }

    // $time.<name>(<offset>): the start of this day, week, month or year moved by the offset in the
    // same unit; now moved by seconds; an ISO 8601 moment.
    std::optional<QDateTime> timeValue(const Token& token) const
    {
        // A zone given in the moment is respected; without one Qt reads the text as local time. A
        // missing argument gives an invalid date and so no value.
        if (token.text == QLatin1String("iso")) {
            QDateTime date = QDateTime::fromString(token.argument, Qt::ISODateWithMs);
            if (!date.isValid())
                date = QDateTime::fromString(token.argument, Qt::ISODate);
            if (!date.isValid())
                return std::nullopt;
            return date.toUTC();
        }
        qint64 offset = 0;
        if (token.hasArgument && !token.argument.isEmpty()) {
            bool ok = false;
            const double number = token.argument.toDouble(&ok);
            // Beyond a few thousand years QDateTime is no longer meaningful.
            if (!ok || !std::isfinite(number) || std::fabs(number) > 1e11)
                return std::nullopt;
            // Fractions are cut toward zero: 1.9 gives 1 and -1.9 gives -1. Empty parentheses keep
            // the offset at 0.
            offset = qint64(number);
        }
        const QDateTime now = m_now.toLocalTime();
        const QDate today = now.date();
        // Callers move the day on the calendar first, and only then is its local midnight turned
        // into UTC, so a day of 23 or 25 hours at a clock change does not shift the result.
        const auto startOf = [](QDate day) { return QDateTime(day, QTime(0, 0)).toUTC(); };
        const QString& name = token.text;
        if (name == QLatin1String("now"))
            return now.addSecs(offset).toUTC();
        // Seconds have already been handled, since a million of them is less than twelve days,
        // while a million days is over 2700 years. The limit also keeps the int conversions for
        // months and years in range.
        if (std::llabs(offset) > 1000000)
            return std::nullopt;
        if (name == QLatin1String("today"))
            return startOf(today.addDays(offset));
        if (name == QLatin1String("yesterday") && !token.hasArgument)
            return startOf(today.addDays(-1));
        if (name == QLatin1String("tomorrow") && !token.hasArgument)
            return startOf(today.addDays(1));
        if (name == QLatin1String("this_week")) {
            const int firstDay = int(QLocale::system().firstDayOfWeek());
            // Days since the week began, with Monday as 1 and Sunday as 7. On a Wednesday, a week
            // starting on Monday gives (3 - 1 + 7) % 7 = 2, one starting on Sunday (3 - 7 + 7) % 7
            // = 3. Adding 7 keeps the remainder from being negative.
            const int back = (today.dayOfWeek() - firstDay + 7) % 7;
            return startOf(today.addDays(-back + 7 * offset));
        }
        // Going to the first of the month before adding months avoids clipping, as when a month is
        // added to the 31st.
        if (name == QLatin1String("this_month"))
            return startOf(QDate(today.year(), today.month(), 1).addMonths(int(offset)));
        if (name == QLatin1String("this_year"))
            return startOf(QDate(today.year(), 1, 1).addYears(int(offset)));
        return std::nullopt;
    }

    Tokenizer m_tokenizer;
    QDateTime m_now;
    Token m_token;
    QString m_error;
};

}  // namespace

// The length, in UTF-16 units, is checked before any token is read, which also bounds the number
// of nodes. The Parser refers to rawQuery only while this call runs.
QueryParseResult parseRawQuery(const QString& rawQuery, const QDateTime& now)
{
    if (rawQuery.size() > kMaxQueryLength)
        return {std::nullopt, QStringLiteral("the query is too long")};
    return Parser(rawQuery, now).parse();
}
