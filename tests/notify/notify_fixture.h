/*
 * Builds the nested sample map that the test program and its peer both send and compare against,
 * so that neither has to hand the other its expected value.
 */
#pragma once
#include <QStringList>
#include <QVariantMap>

// What the cross-process tests send: every kind of value a notification carries, nested.
namespace notify_fixture {

inline QVariantMap sampleUserInfo()
{
    const QVariantMap inner{{"deep", QVariantList{true, QString("leaf"), 7}}, {"empty list", QVariantList()},
                            {"empty map", QVariantMap()}};
    // "large" is 1099511627776, beyond 32 bits; "bytes" states its length because its first byte
    // is zero.
    return QVariantMap{
        {"text", QString("caf\u00e9 \"quoted\"")},
        {"yes", true},
        {"no", false},
        {"int", 42},
        {"negative", -3},
        {"large", qlonglong(1) << 40},
        {"double", 2.5},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"names", QStringList{"a", "b"}},
        {"list", QVariantList{1, QString("two"), QVariantList{3.5}, QVariantMap{{"k", QString("v")}}}},
        {"map", QVariantMap{{"inner", inner}, {"n", 1}}},
    };
}

}  // namespace notify_fixture
