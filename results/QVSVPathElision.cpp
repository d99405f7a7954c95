#include "results/QVSVPathElision.h"

#include <vector>

namespace path_elision {
namespace {

constexpr QChar kSeparator = u'/';
const QString kLeftOut = QStringLiteral("…");

QString joined(const QStringList& parts, const std::vector<bool>& shown)
{
    QStringList out;
    bool inGap = false;
    for (int i = 0; i < parts.size(); ++i) {
        if (shown[size_t(i)]) {
            out << parts.at(i);
            inGap = false;
        } else if (!inGap) {
            out << kLeftOut;
            inGap = true;
        }
    }
    return out.join(kSeparator);
}

// The folders of path (by position) that some other path does not hold at the same place from its end or
// from its start: where the copies part.
std::vector<bool> differing(const QStringList& parts, const QStringList& others)
{
    std::vector<bool> differs(size_t(parts.size()), false);
    for (const QString& other : others) {
        const QStringList theirs = other.split(kSeparator);
        if (theirs == parts)
            continue;
        int start = 0;
        while (start < parts.size() && start < theirs.size() && parts.at(start) == theirs.at(start))
            ++start;
        int end = 0;
        while (end < parts.size() - start && end < theirs.size() - start
               && parts.at(parts.size() - 1 - end) == theirs.at(theirs.size() - 1 - end))
            ++end;
        for (int i = start; i < parts.size() - end; ++i)
            differs[size_t(i)] = true;
    }
    return differs;
}

// The name shortened in its middle, its start and its end kept, as long as it fits after prefix; empty when
// not even two of its letters do.
QString withShortenedName(const QString& prefix, const QString& name, int room, const TextWidth& width)
{
    for (int letters = int(name.size()) - 1; letters >= 2; --letters) {
        const int front = (letters + 1) / 2;
        const QString text = prefix + name.left(front) + kLeftOut + name.right(letters - front);
        if (width(text) <= room)
            return text;
    }
    return {};
}

}  // namespace

QString elidedPath(const QString& path, const QStringList& others, int room, const TextWidth& width, LastPart last)
{
    if (width(path) <= room)
        return path;
    const QStringList parts = path.split(kSeparator);
    const int count = int(parts.size());
    if (count < 3)
        return path;
    // The root's empty part, the item's folder and its last part stay; the folders before them go from the
    // front, those where the copies part last of all. An item's name gives way before those.
    const std::vector<bool> differs = differing(parts, others);
    const int first = parts.first().isEmpty() ? 1 : 0;
    const int folder = count - 2;
    std::vector<int> order;
    for (const bool telling : {false, true})
        for (int i = first; i < folder; ++i)
            if (differs[size_t(i)] == telling)
                order.push_back(i);
    const QString name = parts.last();
    const bool nameGives = last == LastPart::ItemName;
    std::vector<bool> shown(size_t(count), true);
    const QStringList folders = parts.mid(0, count - 1);
    bool telling = false;
    for (size_t step = 0;; ++step) {
        const QString prefix = joined(folders, shown) + kSeparator;
        if (width(prefix + name) <= room)
            return prefix + name;
        // Before a folder where the copies part goes, the name gives way, and goes: the row shows it.
        telling = telling || step == order.size() || differs[size_t(order[step])];
        if (nameGives && telling) {
            if (const QString text = withShortenedName(prefix, name, room, width); !text.isEmpty())
                return text;
            if (width(prefix + kLeftOut) <= room)
                return prefix + kLeftOut;
        }
        if (step == order.size())
            break;
        shown[size_t(order[step])] = false;
    }
    // Still too wide.
    QString before = first == 1 ? QString(kSeparator) : QString();
    if (!order.empty())
        before += kLeftOut + kSeparator;
    const QString folderName = parts.at(folder);
    if (nameGives) {
        // The folder that holds the item keeps its first letters.
        for (int letters = int(folderName.size()) - 1; letters >= 1; --letters) {
            const QString text = before + folderName.left(letters) + kLeftOut + kSeparator + kLeftOut;
            if (width(text) <= room)
                return text;
        }
        return kLeftOut + kSeparator + folderName + kSeparator;
    }
    // The last part is the folder that holds the item: the folder before it keeps its first letters.
    for (int letters = int(folderName.size()) - 1; letters >= 1; --letters) {
        const QString text = before + folderName.left(letters) + kLeftOut + kSeparator + name;
        if (width(text) <= room)
            return text;
    }
    const QString shortest = kLeftOut + kSeparator + name;
    return width(shortest) <= room ? shortest : name;
}

}  // namespace path_elision
