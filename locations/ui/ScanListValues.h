#pragma once
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The location list keeps its preferences' arrays as strings; the preferences and messages carry variants.
namespace scan_list_values {

inline QStringList stringsOf(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList())
        strings.append(item.toString());
    return strings;
}

inline QVariantList variantsOf(const QStringList& strings)
{
    QVariantList list;
    for (const QString& s : strings)
        list.append(s);
    return list;
}

}  // namespace scan_list_values
