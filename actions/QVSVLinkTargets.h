#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>

#include <sys/stat.h>

// The kept copies that links replacing their duplicates lead to, with those links: a small list in the
// state folder ($XDG_STATE_HOME/Sorvane/link-targets.plist), so that a later Trash or move of a kept copy
// can say how many links it would leave pointing nowhere. Safe to use from any thread.
namespace link_targets {

QString listPath();

// What one job changes in the list, gathered in memory and written once when the job ends: a job of
// 50,000 links reads and writes the list once, not once per link.
class JobChanges {
public:
    // A link at linkPath now leads to the kept copy at masterPath (device and inode as it is).
    void addLink(const QString& masterPath, dev_t device, ino_t inode, const QString& linkPath);
    // The kept copy at path is no longer one (it went): its entry goes.
    void forget(const QString& path);
    bool isEmpty() const { return links_.isEmpty() && forgotten_.isEmpty(); }
    // Reads the list, drops the forgotten kept copies and those none of whose links still stand, adds
    // this job's links and writes the list back through the checked writer; then starts empty again.
    // heard gets this job's own outcome: false with the reason when the list could not be written (the
    // old list stays whole). While another job's save runs (its look at the links may wait on a volume
    // that stopped answering), this job's changes are handed to that save, which writes them after its
    // own: this call returns at once and heard is called later, on that save's thread.
    using Heard = std::function<void(bool written, const QString& error)>;
    void save(Heard heard);
    // The same, waiting for this job's own outcome, also when it was handed to another save.
    bool save(QString* error = nullptr);

    struct Pending;

private:
    struct Link {
        QString masterPath;
        qint64 device = 0;
        qint64 inode = 0;
        QByteArray linkPath;
    };
    // Applies one job's changes to the list read; true when it changed.
    static bool apply(QVariantList& list, const Pending& pending);

    QList<Link> links_;
    QSet<QString> forgotten_;
};
// The paths of every remembered kept copy.
QSet<QString> masterPaths();
// How many remembered links still lead to the item at path (st: its own lstat).
int linksLeadingTo(const QString& path, const struct stat& st);

}  // namespace link_targets
