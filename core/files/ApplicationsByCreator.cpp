/*
 * Answers which application declares a creator code from a record in memory, while detached
 * threads refresh that record. Asking and refreshing share one lock, held only to read or swap the
 * names; the slow look runs outside it, so a question does not wait for a volume.
 */
#include "core/files/ApplicationsByCreator.h"

#include "platform/launchservices.h"
#include "platform/notify.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <thread>

namespace applications_by_creator {
namespace {

struct Record {
    std::mutex lock;
    QHash<pl::OSType, QString> names;  // the last look's answer
    // Set under the lock before a thread starts and reset with its answer, so looks never overlap.
    bool looking = false;
};

// Never freed: a look stuck on its volume may still answer while the program ends.
Record& record()
{
    static auto* made = new Record;
    return *made;
}

QString applicationNameOf(const QString& bundle)
{
    // A name, not a look: QFileInfo only splits the path here.
    const QFileInfo info(bundle);
    // Only the last suffix goes: "Draw 2.1.app" gives "Draw 2.1".
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

}  // namespace

void lookAgain()
{
    Record& shared = record();
    {
        std::lock_guard guard(shared.lock);
        if (shared.looking)
            return;
        shared.looking = true;
    }
    std::thread([&shared] {
        QHash<pl::OSType, QString> names;
        const QHash<pl::OSType, QString> bundles = pl::applicationPathsByCreator();
        for (auto it = bundles.cbegin(); it != bundles.cend(); ++it)
            names.insert(it.key(), applicationNameOf(it.value()));
        bool changed = false;
        {
            std::lock_guard guard(shared.lock);
            changed = shared.names != names;
            shared.names = std::move(names);
            shared.looking = false;
        }
        // Posted after the lock is released, so an observer that asks for a name at once can take
        // it.
        if (changed)
            pl::NotificationCenter::defaultCenter().post(kChangedNotification);
    }).detach();
}

QString applicationName(const QString& quotedCreator)
{
    const pl::OSType creator = pl::typeCodeFromFileType(quotedCreator);
    QString name;
    if (creator != 0) {
        Record& shared = record();
        std::lock_guard guard(shared.lock);
        name = shared.names.value(creator);
    }
    // Outside the block above, since lookAgain() takes the same lock, which is not recursive. The
    // name returned is still the one from before this look.
    lookAgain();
    return name;
}

}  // namespace applications_by_creator
