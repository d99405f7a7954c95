/*
 * Runs a query tree over four in-memory items that range from ordinary values to none at all. The
 * evaluator takes over the tree and is asked about each item in turn. The answers are dropped, so
 * a run exercises the evaluation without judging its result.
 */
#pragma once
// Fixed items the query fuzzers evaluate against: no file system is touched.
#include "engine/walk/QueryEvaluator.h"
#include "engine/walk/QueryParser.h"

#include <QTimeZone>

namespace query_fuzz {

// A constant UTC instant keeps the item dates equal from run to run, so a failing input meets the
// same data again.
inline QDateTime fixedNow() { return QDateTime(QDate(2011, 6, 15), QTime(12, 0), Qt::UTC); }

class FixedItem : public QueryItem {
public:
    FixedItem(QString name, qint64 size, QDateTime date, QString type, bool hasValues = true)
        : m_name(std::move(name)), m_size(size), m_date(std::move(date)), m_type(std::move(type)), m_hasValues(hasValues)
    {
    }
    QVariant attributeValue(QueryAttribute attribute) const override
    {
        // Such an item answers each attribute with an invalid QVariant, whatever its fields hold.
        if (!m_hasValues)
            return {};
        switch (attribute) {
        case QueryAttribute::FSName:
        case QueryAttribute::DisplayName:
            return m_name;
        case QueryAttribute::Kind:
            return QStringLiteral("Kind of %1").arg(m_type);
        case QueryAttribute::ContentType:
            return m_type;
        case QueryAttribute::ContentTypeTree:
            // The image type is listed for each item that has values, even the plain-text one.
            return QStringList{m_type, QStringLiteral("public.image"), QStringLiteral("public.item")};
        case QueryAttribute::FSSize:
            return m_size;
        case QueryAttribute::FSContentChangeDate:
        case QueryAttribute::FSCreationDate:
        case QueryAttribute::ContentModificationDate:
        case QueryAttribute::LastUsedDate:
            return m_date;
        case QueryAttribute::Unknown:
            break;
        }
        return {};
    }

private:
    QString m_name;
    qint64 m_size;
    QDateTime m_date;
    QString m_type;
    bool m_hasValues;
};

inline void evaluateOnFixedItems(QueryNode root)
{
    // Built once, on the first call. The third item joins a name holding an asterisk and a
    // backslash with a negative size, an invalid date and an empty type.
    static const FixedItem items[] = {
        {QStringLiteral("Photo Holiday 2010.JPG"), 123456, fixedNow().addDays(-3), QStringLiteral("public.jpeg")},
        {QString::fromUtf8("Caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9.txt"), 0, fixedNow().addYears(-5),
         QStringLiteral("public.plain-text")},
        {QStringLiteral("a*b\\c"), -1, QDateTime(), QString()},
        {QString(), 0, QDateTime(), QString(), false},
    };
    const QueryEvaluator evaluator(std::move(root));
    for (const FixedItem& item : items)
        (void)evaluator.matches(item);
}

}  // namespace query_fuzz
