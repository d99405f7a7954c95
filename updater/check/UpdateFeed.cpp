/*
 * Turns the text values of an update feed into decisions: whether a version is newer, how many
 * bytes a download may bring, and which language's entry applies. The functions share no state,
 * and unreadable sizes or missing languages lead to fallback values instead of errors.
 */
#include "updater/check/UpdateFeed.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

bool isNewerVersion(const QString& installed, const QString& available)
{
    const QStringList ours = installed.split(QLatin1Char('.'));
    const QStringList theirs = available.split(QLatin1Char('.'));
    const qsizetype count = std::min(ours.size(), theirs.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Comparing as numbers makes 1.10 newer than 1.9; as text, "10" would sort before "9".
        const int mine = integerValueOfText(ours.at(i));
        const int offered = integerValueOfText(theirs.at(i));
        if (mine != offered)
            return mine < offered;
    }
    return false;
}

qint64 downloadLimitForSize(const QString& sizeText)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*([A-Za-z]*)\\s*$"));
    const QRegularExpressionMatch match = form.match(sizeText);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double number = QString(match.captured(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    const QString unit = match.captured(2).toLower();
    double unitBytes = 0;
    if (unit.isEmpty())
        return ok && number >= 1 ? qint64(number) : 0;
    if (unit == QLatin1String("b") || unit == QLatin1String("byte") || unit == QLatin1String("bytes"))
        unitBytes = 1;
    else if (unit == QLatin1String("kb") || unit == QLatin1String("k"))
        unitBytes = 1024.0;
    else if (unit == QLatin1String("mb") || unit == QLatin1String("m"))
        unitBytes = 1024.0 * 1024;
    else if (unit == QLatin1String("gb") || unit == QLatin1String("g"))
        unitBytes = 1024.0 * 1024 * 1024;
    // An unknown unit has left unitBytes at 0. The ceiling of a million units keeps the product
    // far inside qint64, even for gigabytes.
    if (!ok || unitBytes == 0 || number <= 0 || number > 1e6)
        return 0;
    return qint64(std::ceil((number + 1) * unitBytes));
}

QVariant localizedItemWithDict(const QVariantMap& dictionary, const QString& key,
                               const std::optional<QString>& language)
{
    const QVariant value = dictionary.value(key);
    if (!language || value.typeId() != QMetaType::QVariantMap)
        return value;
    const QVariantMap byLanguage = value.toMap();
    const auto entry = byLanguage.constFind(*language);
    // If the "en" entry is missing as well, the result is an invalid QVariant, which reads as an
    // empty string.
    return entry != byLanguage.cend() ? *entry : byLanguage.value(kEnglishLanguage);
}
