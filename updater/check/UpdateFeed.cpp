#include "updater/check/UpdateFeed.h"

#include <QStringList>
#include <limits>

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
