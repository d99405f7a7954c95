#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Which member of a duplicate group stays when the others go. A rule sees the members in the group's
// order (by their paths) and answers the ones that stay: never none.
namespace find_cli {

struct KeepCandidate {
    QString path;           // native
    quint64 size = 0;
    quint32 modified = 0;   // modification date the search saw (Mac time)
};

class KeepRule {
public:
    virtual ~KeepRule() = default;
    // One flag per member, in their order: true for those that stay. At least one is true.
    virtual std::vector<bool> kept(const std::vector<KeepCandidate>& members) const = 0;
};

// best (the copy the result window keeps by default), first, oldest, newest, largest, shortest-path; or outside, with the folders whose items go (its items
// outside them stay; a group with none outside keeps its first). nullptr for another name.
std::unique_ptr<KeepRule> keepRuleNamed(const QString& name, const QStringList& outsideFolders = {});

}  // namespace find_cli
