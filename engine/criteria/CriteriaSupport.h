#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// What the criteria model needs of the date and file-kind utilities.
namespace criteria_support {

// The Mac time (local seconds since 1904) of the start of the day a criteria date string names;
// the day of the fallback date when the text is no date.
uint32_t dayStartOfDateString(const QString& text);

QVector<uint32_t> imageTypeCodes();
QVector<uint32_t> musicTypeCodes();
QStringList imageExtensions();
QStringList musicExtensions();

// Compatibility decomposition, so that composed and decomposed names compare equal.
QString normalizeString(const QString& text);

}  // namespace criteria_support
