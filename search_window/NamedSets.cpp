/*
 * Stores, removes and describes named entries kept in dictionaries of the preferences. Each change
 * takes a copy of the whole dictionary, edits it and writes it back with setObject; saveDefaults
 * follows once the dictionaries involved are written. A list to scan can have a companion entry of
 * excluded applications under the same name, which save and remove keep in step with it. The two
 * description texts walk a list's records, get localized library lines from libraryLines and
 * replace the last separator with a full stop.
 */
#include "search_window/NamedSets.h"

#include "core/prefs/QVSVPreferences.h"
#include "platform/strings.h"

#include <algorithm>

namespace named_sets {
namespace {

const QString kExcludedKey = QStringLiteral("excluded");

// Pairs flags and labelKeys by position, so labelKeys needs five entries in the order of flags. A
// record with isiTunes and isMail set gives two lines, from the first and the fifth label; one
// without a set flag gives none.
QStringList libraryLines(const QVariantMap& record, const QStringList& labelKeys)
{
    static const QStringList& flags = *new QStringList{QStringLiteral("isiTunes"), QStringLiteral("isiPod"),
                                      QStringLiteral("isiPhoto"), QStringLiteral("isAperture"),
                                      QStringLiteral("isMail")};
    QStringList lines;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (record.value(flags.at(i)).toBool())
            lines << pl::localizedString(labelKeys.at(i));
    }
    return lines;
}

// Turns "/A,\n/B,\n" into "/A,\n/B."; an empty text stays empty.
QString closeWithFullStop(QString text)
{
    // Every line ends in ",\n"; the last one ends the list instead.
    if (text.endsWith(QStringLiteral(",\n")))
        text.chop(2), text += QLatin1Char('.');
    return text;
}

}  // namespace

QStringList sortedNames(const QVariantMap& dictionary)
{
    QStringList names = dictionary.keys();
    // "Music" and "music" compare equal here; the stable sort leaves them in the key order of the
    // map, so the result is the same each time.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// A value that does not convert to a map gives an empty one, so callers can insert into the result
// without a test. The result is a copy: changes reach the preferences through setObject.
QVariantMap dictionary(const QVSVPreferences& prefs, const QString& key)
{
    return prefs.objectForKey(key).toMap();
}

SaveOutcome save(QVSVPreferences& prefs, const SaveRequest& request, const QString& name, bool keepExclusions)
{
    if (name.isEmpty())
        return SaveOutcome::EmptyName;
    QVariantMap target = dictionary(prefs, request.key);
    // The test respects case, so "music" can be stored beside "Music". Nothing has been written
    // yet, so a refusal leaves the preferences as they were.
    if (target.contains(name))
        return SaveOutcome::NameTaken;
    QVariant value = request.value;
    if (request.keepExcluded) {
        if (!keepExclusions) {
            QVariantList records = value.toList();
            for (QVariant& record : records) {
                // toMap returns a copy, so the record has to be put back after its key is removed;
                // records without the key stay untouched.
                QVariantMap map = record.toMap();
                if (map.remove(kExcludedKey) > 0)
                    record = map;
            }
            value = records;
        }
        if (!request.excludedAppsKey.isEmpty()) {
            QVariantMap excluded = dictionary(prefs, request.excludedAppsKey);
            if (keepExclusions)
                excluded.insert(name, request.excludedApps);
            else
                excluded.remove(name);
            prefs.setObject(excluded, request.excludedAppsKey);
        }
    }
    target.insert(name, value);
    prefs.setObject(target, request.key);
    // One save covers both dictionaries, after both have been set.
    prefs.saveDefaults();
    return SaveOutcome::Saved;
}

// Names that are not in the dictionary are passed over without an error.
void remove(QVSVPreferences& prefs, const QString& key, const QStringList& names)
{
    QVariantMap target = dictionary(prefs, key);
    for (const QString& name : names)
        target.remove(name);
    prefs.setObject(target, key);
    if (key == kSavedListToScanKey) {
        QVariantMap excluded = dictionary(prefs, kSavedExcludedAppsKey);
        for (const QString& name : names)
            excluded.remove(name);
        prefs.setObject(excluded, kSavedExcludedAppsKey);
    }
    prefs.saveDefaults();
}

QString locationToolTip(const QVariantList& records)
{
    static const QStringList& labels = *new QStringList{QStringLiteral("iTunes Music"), QStringLiteral("iPod Music"),
                                       QStringLiteral("iPhoto Images"), QStringLiteral("Aperture Images"),
                                       QStringLiteral("Mail Messages")};
    QString text;
    for (const QVariant& entry : records) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("isAppSupport")).toBool()) {
            // A library record without a set flag adds no line, while a record of the other kind
            // adds its path.
            for (const QString& line : libraryLines(record, labels))
                text += line + QStringLiteral(",\n");
        } else {
            text += record.value(QStringLiteral("path")).toString() + QStringLiteral(",\n");
        }
    }
    return closeWithFullStop(text);
}

// A location "/A" that excludes "/A/x" gives "/A,", then a tabbed "Excluded:" line, then "/A/x."
// behind two tabs. Library records show no exclusions.
QString listDescription(const QVariantList& records)
{
    static const QStringList& labels = *new QStringList{QStringLiteral("iTunes Music"), QStringLiteral("iPod Music"),
                                       QStringLiteral("iPhoto Image"), QStringLiteral("Aperture Image"),
                                       QStringLiteral("Mail e-mails")};
    QString text;
    for (const QVariant& entry : records) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("isAppSupport")).toBool()) {
            for (const QString& line : libraryLines(record, labels))
                text += line + QStringLiteral(",\n");
            continue;
        }
        text += record.value(QStringLiteral("path")).toString() + QStringLiteral(",\n");
        const QVariantList excluded = record.value(kExcludedKey).toList();
        if (!excluded.isEmpty()) {
            text += QLatin1Char('\t') + pl::localizedString(QStringLiteral("Excluded:")) + QLatin1Char('\n');
            for (const QVariant& path : excluded)
                text += QStringLiteral("\t\t") + path.toString() + QStringLiteral(",\n");
        }
    }
    return closeWithFullStop(text);
}

}  // namespace named_sets
