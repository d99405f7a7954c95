// Before a file goes as a copy from a volume whose change times tell nothing (FAT, exFAT, FUSE): its
// compared bytes are read and found to be another copy's of its group, since a rewrite that put its size
// and date back would show nowhere else.
#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVMoveToTrashInternal.h"

#include "engine/compare/QVCrc32.h"
#include "platform/fileaccess.h"
#include "platform/volumetraits.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype kChunkBytes = 1 << 20;
const QString kComparingWithCopies = QStringLiteral("Comparing_With_Copies");

enum class Read { Done, Unreadable, Stopped };

// The identity a digest is kept under: the same file at the same place, unchanged by its dates. The place
// counts because a volume whose numbers do not last may give an item's number to another.
QByteArray identityKey(const pl::EncodedPath& path, const struct stat& st)
{
    const qint64 fields[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields) + path.bytes();
}

// Whether the file read is the one inspected before: the same inode, or where the volume's numbers do
// not last, the same kind, size and modification time at the same place.
bool sameFileRead(const struct stat& read, const struct stat& inspected, bool inodeNumbersLast)
{
    if (inodeNumbersLast)
        return read.st_dev == inspected.st_dev && read.st_ino == inspected.st_ino;
    return (read.st_mode & S_IFMT) == (inspected.st_mode & S_IFMT) && read.st_size == inspected.st_size
           && read.st_mtim.tv_sec == inspected.st_mtim.tv_sec && read.st_mtim.tv_nsec == inspected.st_mtim.tv_nsec;
}

// Whether a rewrite of any of these paths shows in its change time, so that the inspection's check of
// the item and the search's of its copies are enough.
bool changeTimesTrustedAtAll(const QString& item, const QVSVMoveItem* master, const QList<pl::EncodedPath>& others)
{
    if (!pl::changeTimesTrustedAt(item) || (master && !pl::changeTimesTrustedAt(master->path)))
        return false;
    return std::all_of(others.cbegin(), others.cend(),
                       [](const pl::EncodedPath& other) { return pl::changeTimesTrustedAt(other.text()); });
}

// Closes the descriptor outside the job's state: a volume may hold a close too.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            const actions::JobGate::Away away;
            ::close(fd);
        }
    }
};

// The SHA-256 of the compared bytes of the regular file at path (its data fork and resource fork, each
// behind its length, as `compared` says), and its status; unreadable when it is no regular file or its
// bytes are not its length. Each read is made outside the job's state, the stop flag read between them.
// The buffer is this thread's: a worker let go at a read never comes back to the engine.
Read digestOf(const pl::EncodedPath& path, int compared, const std::atomic<bool>& stopped, struct stat* st,
              QByteArray* digest)
{
    Descriptor file;
    std::vector<char> buffer(static_cast<size_t>(kChunkBytes));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        const actions::JobGate::Away away;
        if (pl::noteFileAccess(pl::FileAccess::Content, path.bytes()) != 0)
            return Read::Unreadable;
        file.fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file.fd < 0 || ::fstat(file.fd, st) != 0 || !S_ISREG(st->st_mode))
            return Read::Unreadable;
    }
    if (compared & 1) {
        const qint64 length = st->st_size;
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
        qint64 total = 0;
        for (;;) {
            if (stopped)
                return Read::Stopped;
            ssize_t got = 0;
            {
                const actions::JobGate::Away away;
                do
                    got = ::read(file.fd, buffer.data(), buffer.size());
                while (got < 0 && errno == EINTR);
            }
            if (got < 0)
                return Read::Unreadable;
            if (got == 0)
                break;
            total += got;
            if (total > length)
                return Read::Unreadable;
            hash.addData(QByteArrayView(buffer.data(), got));
        }
        if (total != length)
            return Read::Unreadable;  // it changes while it is read
    }
    if (compared & 2) {
        QByteArray fork;
        ssize_t size = 0;
        {
            const actions::JobGate::Away away;
            size = ::fgetxattr(file.fd, QVCrc32::kResourceForkAttribute, nullptr, 0);
            if (size > 0) {
                fork.resize(size);
                size = ::fgetxattr(file.fd, QVCrc32::kResourceForkAttribute, fork.data(), size_t(fork.size()));
            }
        }
        if (size < 0 && errno != ENODATA && errno != ENOTSUP)
            return Read::Unreadable;
        fork.resize(std::max<qsizetype>(0, size));
        const qint64 length = fork.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
        hash.addData(fork);
    }
    *digest = hash.result();
    return Read::Done;
}

}  // namespace

QList<pl::EncodedPath> QVSVMoveToTrash::othersOfGroup(const QVSVMoveItem& item, const QVSVMoveRequest& request,
                                                      const QVSVMoveItem* master)
{
    // A link stands for a copy of its master: only the master answers for the item.
    if (master)
        return {master->encodedPath()};
    const auto kept = request.keptMembers.constFind(item.groupCount);
    if (kept == request.keptMembers.cend())
        return {};
    if (!kept->isEmpty())
        return *kept;
    // The group goes whole, as the person chose: the item is still one of its copies when it is another
    // member's, where that one is or went.
    if (jobMembersByGroup_.isEmpty())
        for (qsizetype i = 0; i < request.items.size(); ++i)
            jobMembersByGroup_[request.items.at(i).groupCount].append(i);
    QList<pl::EncodedPath> others;
    for (const qsizetype index : jobMembersByGroup_.value(item.groupCount)) {
        const QVSVMoveItem& member = request.items.at(index);
        if (member.id == item.id)
            continue;
        const auto went = wentTo_.constFind(member.id);
        const pl::EncodedPath place = went != wentTo_.cend() ? *went : member.encodedPath();
        if (!place.bytes().isEmpty())
            others.append(place);
    }
    return others;
}

bool QVSVMoveToTrash::stillACopy(const QVSVMoveItem& item, const struct stat& now, const QVSVMoveRequest& request,
                                 const QString& infoKey, const QVSVMoveItem* master)
{
    // No group given: the request holds no file on such a volume, and today's road is all. A link's
    // master is read wherever it lies: a rewrite of it on such a volume shows in no date either.
    if (!request.isSameSearch || request.comparedContent == 0 || (request.keptMembers.isEmpty() && !master)
        || item.groupCount <= 0 || !S_ISREG(now.st_mode))
        return true;
    const QList<pl::EncodedPath> others = othersOfGroup(item, request, master);
    // A rewrite of the item moves its change time, which the inspection compared; one of a kept copy,
    // its own, which the search compared. Where any of them keeps none, the copies are read.
    if (changeTimesTrustedAtAll(item.path, master, others))
        return true;
    if (others.isEmpty()) {
        fail(QVSVFailureKind::NotCompared, item.loggedPath());
        return false;
    }

    setInfo(kComparingWithCopies);
    struct Restore {
        QVSVMoveToTrash* engine;
        const QString& key;
        ~Restore() { engine->setInfo(key); }
    } restoreInfo{this, infoKey};
    // The item itself is always read now; the others' digests may be this job's earlier ones.
    struct stat itself {};
    QByteArray digest;
    const Read own = digestOf(item.encodedPath(), request.comparedContent, wasStopped_, &itself, &digest);
    if (own == Read::Stopped)
        return false;
    if (own == Read::Unreadable || !sameFileRead(itself, now, pl::inodeNumbersLastAt(item.path))) {
        fail(QVSVFailureKind::Changed, item.loggedPath());
        return false;
    }
    copyDigests_.insert(identityKey(item.encodedPath(), itself), digest);
    bool anyRead = false;
    for (const pl::EncodedPath& other : std::as_const(others)) {
        struct stat st {};
        const int error = [&] {
            const actions::JobGate::Away away;
            return ::lstat(other.constData(), &st) == 0 ? 0 : errno;
        }();
        if (error != 0 || !S_ISREG(st.st_mode))
            continue;
        anyRead = true;
        if ((request.comparedContent & 1) && st.st_size != itself.st_size)
            continue;
        QByteArray otherDigest = copyDigests_.value(identityKey(other, st));
        if (otherDigest.isEmpty()) {
            struct stat opened {};
            const Read result = digestOf(other, request.comparedContent, wasStopped_, &opened, &otherDigest);
            if (result == Read::Stopped)
                return false;
            if (result != Read::Done) {
                otherDigest.clear();
                continue;
            }
            copyDigests_.insert(identityKey(other, opened), otherDigest);
        }
        if (otherDigest == digest)
            return true;
    }
    fail(anyRead ? QVSVFailureKind::NotSameAsKept : QVSVFailureKind::NotCompared, item.loggedPath());
    return false;
}
