#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>

// Tolerant readers of criteria-dictionary values: a missing key or a value of the wrong type reads
// as false, 0 or empty, never as something the writer did not mean.
namespace criteria_values {

bool boolOf(const QVariantMap& dict, const QString& key);
int32_t intOf(const QVariantMap& dict, const QString& key);
// Byte counts: negative or non-numeric values read as 0.
uint64_t bytesOf(const QVariantMap& dict, const QString& key);
float floatOf(const QVariantMap& dict, const QString& key);
QString stringOf(const QVariantMap& dict, const QString& key);
QVariantMap dictOf(const QVariantMap& dict, const QString& key);

// The 32-bit value of a four-character code written in single quotes ("'JPEG'"); 0 when malformed.
uint32_t typeCodeFromText(const QString& text);

}  // namespace criteria_values
