#include "results/QVSVPathElision.h"

#include <algorithm>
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

}  // namespace

QString elidedPath(const QString& path, const QStringList& others, int room, const TextWidth& width)
{
    if (width(path) <= room)
        return path;
    const QStringList parts = path.split(kSeparator);
    const int count = int(parts.size());
    if (count < 4)
        return path;
    // Kept: the root's empty part and the first folder, the item's folder and its name, and where it differs.
    std::vector<bool> kept = differing(parts, others);
    const int firstFolder = parts.first().isEmpty() ? 1 : 0;
    for (int i = 0; i <= firstFolder; ++i)
        kept[size_t(i)] = true;
    kept[size_t(count - 1)] = kept[size_t(count - 2)] = true;
    std::vector<bool> shown(size_t(count), true);
    // The folders nearest the middle go first.
    std::vector<int> order;
    const int middle = count / 2;
    for (int step = 0; step < count; ++step)
        for (int i : {middle - step, middle + step})
            if (i >= 0 && i < count && !kept[size_t(i)]
                && std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
    for (int i : order) {
        shown[size_t(i)] = false;
        const QString text = joined(parts, shown);
        if (width(text) <= room)
            return text;
    }
    return joined(parts, shown);
}

}  // namespace path_elision
