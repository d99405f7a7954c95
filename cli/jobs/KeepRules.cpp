/*
 * Decides which members of a group stay, by the rule named on the command line. keepRuleNamed()
 * maps the name to one of two strategies: OneKept picks a single winner with a comparison, while
 * KeptOutside keeps everything that lies outside the given folders. Both answer with flags in the
 * members' order and keep at least one member of a group that is not empty, on which planActions()
 * relies to find a master.
 */
#include "cli/jobs/KeepRules.h"

#include "platform/nativepath.h"
#include "platform/paths.h"
#include "smart_baskets/SmartBasketKeepOrder.h"

#include <QDir>

#include <functional>

namespace find_cli {
namespace {

// Keeps the one member that comes first by better(); a tie keeps the earlier one.
class OneKept final : public KeepRule {
public:
    using Better = std::function<bool(const KeepCandidate& a, const KeepCandidate& b)>;
    explicit OneKept(Better better) : better_(std::move(better)) {}

    std::vector<bool> kept(const std::vector<KeepCandidate>& members) const override
    {
        std::vector<bool> flags(members.size(), false);
        if (members.empty())
            return flags;
        // Looks for the winner in one pass. For "oldest" with dates 30, 10, 10 the second member
        // replaces the first, and the third does not replace it, since 10 < 10 is false. Without a
        // comparison the first member wins.
        size_t best = 0;
        for (size_t i = 1; i < members.size(); ++i)
            if (better_ && better_(members[i], members[best]))
                best = i;
        flags[best] = true;
        return flags;
    }

private:
    Better better_;
};

class KeptOutside final : public KeepRule {
public:
    explicit KeptOutside(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            const QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(folder));
            // The closing slash makes the prefix test stop at folder borders: "/a/dup/" matches
            // "/a/dup/x" but not "/a/dup2/x". The root already ends in a slash and gets no second
            // one.
            folders_.append(absolute == QLatin1String("/") ? absolute : absolute + u'/');
        }
    }

    std::vector<bool> kept(const std::vector<KeepCandidate>& members) const override
    {
        std::vector<bool> flags(members.size(), false);
        bool any = false;
        for (size_t i = 0; i < members.size(); ++i) {
            flags[i] = !inside(members[i].path);
            any = any || flags[i];
        }
        // With all members inside the folders none would stay, so the first is kept.
        if (!any && !members.empty())
            flags[0] = true;
        return flags;
    }

private:
    // Compares text only: case matters, and symbolic links are not resolved.
    bool inside(const QString& path) const
    {
        for (const QString& folder : folders_)
            if (path.startsWith(folder))
                return true;
        return false;
    }
    QStringList folders_;  // each ending in "/"
};

// The copy a person would keep, in the order the result window's "All but one" basket keeps by default.
bool keptBeforeAsInTheWindow(const KeepCandidate& a, const KeepCandidate& b)
{
    const auto member = [](const KeepCandidate& c) {
        keep_order::Member m;
        const QByteArray bytes = pl::encodeNativePath(c.path);
        m.path = pl::NativePath(bytes);
        m.isLossless = keep_order::isLosslessSound(bytes);
        m.modified = c.modified;
        return m;
    };
    // Only the path, the lossless test on it and the date enter this comparison; the candidate's
    // size plays no part.
    return keep_order::keepsBefore(member(a), member(b), keep_order::Order::BestCopyFirst);
}

}  // namespace

// Names must match exactly, case included. The folders are used by "outside" alone.
std::unique_ptr<KeepRule> keepRuleNamed(const QString& name, const QStringList& outsideFolders)
{
    if (name == QLatin1String("best"))
        return std::make_unique<OneKept>(keptBeforeAsInTheWindow);
    // A null comparison leaves OneKept at its starting choice, the first member by path.
    if (name == QLatin1String("first"))
        return std::make_unique<OneKept>(nullptr);
    if (name == QLatin1String("oldest"))
        return std::make_unique<OneKept>([](const KeepCandidate& a, const KeepCandidate& b) { return a.modified < b.modified; });
    if (name == QLatin1String("newest"))
        return std::make_unique<OneKept>([](const KeepCandidate& a, const KeepCandidate& b) { return a.modified > b.modified; });
    if (name == QLatin1String("largest"))
        return std::make_unique<OneKept>([](const KeepCandidate& a, const KeepCandidate& b) { return a.size > b.size; });
    if (name == QLatin1String("shortest-path"))
        return std::make_unique<OneKept>([](const KeepCandidate& a, const KeepCandidate& b) { return a.path.size() < b.path.size(); });
    // With an empty folder list nothing is inside, so every member stays and no item goes.
    if (name == QLatin1String("outside"))
        return std::make_unique<KeptOutside>(outsideFolders);
    return nullptr;
}

}  // namespace find_cli
