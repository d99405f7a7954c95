#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The raw query of a smart folder ("RawQuery") as a syntax tree. The subset read is the one saved
// searches use:
//   term      attribute op value      kMDItemFSName == "*report*"cd
//             InRange(attribute, low, high)
//   attribute a name (kMDItemFSSize) or "*" (any attribute)
//   op        == (or =)  !=  <  >  <=  >=
//   value     "text" or 'text' followed by modifiers c (case), d (diacritics), w (words);
//             a number; $time.now(s), $time.today(d), $time.yesterday, $time.this_week(w),
//             $time.this_month(m), $time.this_year(y), $time.iso(2010-05-01T00:00:00Z)
//   combine   && and || with parentheses; && binds tighter.
// The text is never handed on anywhere: it is only parsed here and evaluated by QueryEvaluator.

enum class QueryOperator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

struct QueryModifiers {
    bool caseInsensitive = false;       // c
    bool diacriticInsensitive = false;  // d
    bool wordBased = false;             // w
};

struct QueryValue {
    enum class Type { Text, Number, Date };
    Type type = Type::Text;
    QString text;        // Text: the pattern, "*" a wildcard, "\*" a literal star
    double number = 0;   // Number
    QDateTime date;      // Date (UTC)
    QueryModifiers modifiers;
};

struct QueryNode {
    enum class Kind { And, Or, Comparison, InRange };
    Kind kind = Kind::Comparison;
    std::vector<QueryNode> children;  // And, Or
    QString attribute;                // Comparison, InRange
    QueryOperator op = QueryOperator::Equal;
    QueryValue value;                 // Comparison; the low end of InRange
    QueryValue upper;                 // the high end of InRange
};

// Parentheses, operands of one && or || chain and terms are bounded so that a hostile text can
// neither exhaust the stack nor the memory.
inline constexpr int kMaxQueryNesting = 64;
inline constexpr int kMaxQueryLength = 65536;

struct QueryParseResult {
    std::optional<QueryNode> root;
    QString error;  // set when root is empty
};

// Parses a raw query. now is the moment the $time values are counted from (local time zone).
QueryParseResult parseRawQuery(const QString& rawQuery, const QDateTime& now = QDateTime::currentDateTime());
