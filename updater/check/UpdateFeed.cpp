#include "updater/check/UpdateFeed.h"

#include <QStringList>
#include <limits>

int integerValueOfText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr long long kLimit = std::numeric_limits<int>::max();
    long long value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > kLimit + 1)
            value = kLimit + 1;
    }
    if (negative)
        return static_cast<int>(-std::min(value, kLimit + 1));
    return static_cast<int>(std::min(value, kLimit));
}

bool isNewerVersion(const QString& installed, const QString& available)
{
    const QStringList ours = installed.split(QLatin1Char('.'));
    const QStringList theirs = available.split(QLatin1Char('.'));
    const qsizetype count = std::min(ours.size(), theirs.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int mine = integerValueOfText(ours.at(i));
        const int offered = integerValueOfText(theirs.at(i));
        if (mine != offered)
            return mine < offered;
    }
    return false;
}

QVariant localizedItemWithDict(const QVariantMap& dictionary, const QString& key,
                               const std::optional<QString>& language)
{
    const QVariant value = dictionary.value(key);
    if (!language || value.typeId() != QMetaType::QVariantMap)
        return value;
    const QVariantMap byLanguage = value.toMap();
    const auto entry = byLanguage.constFind(*language);
    return entry != byLanguage.cend() ? *entry : byLanguage.value(kEnglishLanguage);
}
