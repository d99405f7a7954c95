#include "core/ui/state/FinderLabels.h"

#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/strings.h"

#include <QHash>
#include <QMutex>
#include <QVariantMap>
#include <array>
#include <optional>
#include <thread>

namespace {

struct LabelDefinition {
    const char* defaultNameKey;
    const char* nameKey;
    const char* imageName;
    double light[3];
    double dark[3];
};

// Indexed by the Finder label index minus 1.
constexpr std::array<LabelDefinition, 7> kLabels = {{
    {"Grey", "Label_Name_1", "grey", {0.8392, 0.8392, 0.8392}, {0.6588, 0.6588, 0.6588}},
    {"Green", "Label_Name_2", "green", {0.8627, 0.9373, 0.6706}, {0.698, 0.851, 0.302}},
    {"Purple", "Label_Name_3", "purple", {0.8863, 0.7843, 0.9255}, {0.749, 0.5373, 0.8392}},
    {"Blue", "Label_Name_4", "blue", {0.7176, 0.8431, 0.9961}, {0.3686, 0.6275, 0.9882}},
    {"Yellow", "Label_Name_5", "yellow", {0.9765, 0.9608, 0.6706}, {0.9255, 0.8627, 0.3059}},
    {"Red", "Label_Name_6", "red", {0.9804, 0.6863, 0.6745}, {0.9647, 0.3686, 0.3608}},
    {"Orange", "Label_Name_7", "orange", {0.9765, 0.8392, 0.66392}, {0.9529, 0.6627, 0.2863}},
}};

struct LabelEntry {
    QIcon image;
    QString name;
    QList<QColor> color;
};

QMutex tableMutex;
std::optional<QHash<int, LabelEntry>>& labelTable = *new std::optional<QHash<int, LabelEntry>>;
// The user's own names once read, and which start they belong to (a reset begins another); under tableMutex.
std::optional<QHash<QString, QString>>& userNames = *new std::optional<QHash<QString, QString>>;
bool userNamesAsked = false;
int namesGeneration = 0;

QColor calibrated(const double (&rgb)[3]) { return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f); }

// The pair of a label key (2, 4 … 14); empty for any other key.
QList<QColor> fixedColours(int key)
{
    if (key < 2 || key > 14 || key % 2 != 0)
        return {};
    const LabelDefinition& label = kLabels[size_t(key / 2 - 1)];
    return {calibrated(label.light), calibrated(label.dark)};
}

// The names the user gave in the Finder. The file lies in the user's home, which may be on a volume
// that does not answer: read on a thread.
QHash<QString, QString> readUserNames(const QString& finderFile)
{
    QHash<QString, QString> names;
    const std::optional<QVariant> root = pl::readPlistFileWithin(finderFile, pl::kOutsidePreferenceLimit, nullptr);
    const QVariantMap entries = root ? root->toMap() : QVariantMap();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            names.insert(it.key(), it.value().toString());
    return names;
}

QString defaultName(const LabelDefinition& label) { return pl::localizedString(QLatin1String(label.defaultNameKey)); }

// The user's name of a label, else its default one. Under tableMutex.
QString nameOf(const LabelDefinition& label)
{
    if (userNames) {
        const auto given = userNames->constFind(QLatin1String(label.nameKey));
        if (given != userNames->constEnd())
            return *given;
    }
    return defaultName(label);
}

// Starts the read of the user's names once per start; a read stuck on its volume is let go, never
// joined, and the labels keep their default names. Under tableMutex.
void askUserNames()
{
    if (userNamesAsked)
        return;
    userNamesAsked = true;
    const QString finderFile = pl::macHomeFolder() + QLatin1Char('/') + kFinderLabelsFile;
    std::thread([finderFile, generation = namesGeneration] {
        QHash<QString, QString> names = readUserNames(finderFile);
        {
            QMutexLocker lock(&tableMutex);
            if (generation != namesGeneration)
                return;
            userNames = std::move(names);
            if (labelTable)
                for (int index = 1; index <= int(kLabels.size()); ++index)
                    (*labelTable)[2 * index].name = nameOf(kLabels[size_t(index - 1)]);
        }
        pl::NotificationCenter::defaultCenter().post(kUserLabelNamesReadNotification);
    }).detach();
}

QHash<int, LabelEntry> buildTable(const ResourceBundle* bundle)
{
    askUserNames();
    QHash<int, LabelEntry> table;
    table.reserve(int(kLabels.size()));
    for (int index = 1; index <= int(kLabels.size()); ++index) {
        const LabelDefinition& label = kLabels[size_t(index - 1)];
        LabelEntry entry;
        if (bundle)
            entry.image = bundle->image(QLatin1String(label.imageName));
        entry.name = nameOf(label);
        if (bundle)
            entry.color = fixedColours(2 * index);
        table.insert(2 * index, entry);
    }
    return table;
}

}  // namespace

QIcon SystemLabelImageWithKey(int key, const ResourceBundle* bundle)
{
    QMutexLocker lock(&tableMutex);
    if (!labelTable)
        labelTable = buildTable(bundle);
    if (key < 1)
        return {};
    return labelTable->value(key).image;
}

QString SystemLabelNameWithKey(int key)
{
    QMutexLocker lock(&tableMutex);
    if (!labelTable || key < 0)
        return QStringLiteral("");
    const auto entry = labelTable->constFind(key);
    return entry == labelTable->constEnd() ? QString() : entry->name;
}

QString UserLabelNameWithKey(int key)
{
    SystemLabelImageWithKey(0, &ResourceBundle::mainBundle());
    const QString name = SystemLabelNameWithKey(key);
    return name.isNull() ? QStringLiteral("") : name;
}

QList<QColor> SystemLabelColorWithKey(int key, const ResourceBundle* bundle)
{
    if (bundle)
        return fixedColours(key);
    QMutexLocker lock(&tableMutex);
    if (!labelTable)
        return {};
    return labelTable->value(key).color;
}

void ResetSystemLabelTable()
{
    QMutexLocker lock(&tableMutex);
    labelTable.reset();
    userNames.reset();
    userNamesAsked = false;
    ++namesGeneration;
}
