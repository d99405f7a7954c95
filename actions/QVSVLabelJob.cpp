#include "actions/QVSVLabelJob.h"

#include "platform/catalog.h"
#include "platform/paths.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr quint16 kLabelMask = 0x000E;

// The attribute's bytes; false with errno when it cannot be read (a missing one is empty, true).
bool readAttribute(const QByteArray& path, const char* name, QByteArray* value)
{
    value->clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t length = ::lgetxattr(path.constData(), name, nullptr, 0);
        if (length < 0)
            return errno == ENODATA;
        value->resize(length);
        const ssize_t read = ::lgetxattr(path.constData(), name, value->data(), size_t(length));
        if (read >= 0) {
            value->resize(read);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool writeAttribute(const QByteArray& path, const char* name, const QByteArray& value)
{
    if (value.isEmpty())
        return ::lremovexattr(path.constData(), name) == 0 || errno == ENODATA;
    return ::lsetxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

}  // namespace

QVSVLabelJob::QVSVLabelJob(QObject* parent) : QObject(parent) {}

QVSVLabelJob::~QVSVLabelJob()
{
    waitForJob();
}

void QVSVLabelJob::waitForJob()
{
    if (worker_.joinable())
        worker_.join();
}

QByteArray QVSVLabelJob::replacedTags(const QByteArray& tags, const QString& oldName, const QString& newName)
{
    QList<QByteArray> names = tags.isEmpty() ? QList<QByteArray>() : tags.split(',');
    const QByteArray oldTag = oldName.toUtf8();
    const QByteArray newTag = newName.toUtf8();
    if (!oldTag.isEmpty())
        names.removeOne(oldTag);
    if (!newTag.isEmpty() && !names.contains(newTag))
        names.append(newTag);
    return names.join(',');
}

QVSVLabelJob::Outcome QVSVLabelJob::labelItem(const pl::FSRef& ref, int label, const QString& tagName,
                                              quint16* newFlags, QVSVItemStamp* before, QVSVItemStamp* after,
                                              int* error)
{
    int unused = 0;
    int& cause = error ? *error : unused;
    cause = 0;
    if (!ref.isValid())
        return Outcome::Changed;
    const QByteArray path = ref.nativePath.toByteArray();
    // The item itself stays open while it is written, so that its stamps are of that item whatever
    // happens to its path meanwhile.
    const int fd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const auto closeItem = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    const QVSVItemStamp found = QVSVItemStamp::ofDescriptor(fd);
    if (!found.valid || found.device != ref.device || found.inode != ref.inode)
        return Outcome::Changed;
    if (before)
        *before = found;
    auto stampAfter = qScopeGuard([fd, after] {
        if (after)
            *after = QVSVItemStamp::ofDescriptor(fd);
    });
    // Tags first: a file system without user attributes says so here, before anything is written.
    QByteArray tags;
    QByteArray written;
    if (!readAttribute(path, kXdgTagsAttribute, &tags) || !readAttribute(path, kWrittenTagAttribute, &written)) {
        cause = errno;
        stampAfter.dismiss();
        return cause == ENOTSUP ? Outcome::NoUserAttributes : Outcome::Failed;
    }
    pl::FinderInfo info;
    if (pl::readFinderInfo(path, &info) != pl::kNoErr) {
        cause = errno != 0 ? errno : EIO;
        stampAfter.dismiss();
        return Outcome::Failed;
    }
    info.finderFlags = quint16((info.finderFlags & ~kLabelMask) | (label > 0 ? (label & 7) << 1 : 0));
    const QByteArray newTags = replacedTags(tags, QString::fromUtf8(written), tagName);
    if (!writeAttribute(path, kXdgTagsAttribute, newTags)) {
        cause = errno;
        return cause == ENOTSUP ? Outcome::NoUserAttributes : Outcome::Failed;
    }
    errno = 0;
    if (!writeAttribute(path, kWrittenTagAttribute, tagName.toUtf8()) || pl::writeFinderInfo(path, info) != pl::kNoErr) {
        cause = errno != 0 ? errno : EIO;
        // The tag list goes back as it was, so a failed label leaves the item as it was.
        writeAttribute(path, kXdgTagsAttribute, tags);
        return Outcome::Failed;
    }
    if (newFlags)
        *newFlags = info.finderFlags;
    return Outcome::Labelled;
}

bool QVSVLabelJob::start(QList<Entry> entries, int label, LabelName labelName, std::function<bool()> aborted)
{
    if (running_.load())
        return false;
    waitForJob();
    running_ = true;
    labelled_ = 0;
    itemsToLabel_ = int(entries.size());
    worker_ = std::thread([this, entries = std::move(entries), label, labelName = std::move(labelName),
                           aborted = std::move(aborted)] {
        Result result;
        const QString tagName = label > 0 && labelName ? labelName(label) : QString();
        auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
        for (const Entry& entry : entries) {
            if (aborted && aborted()) {
                result.stopped = true;
                break;
            }
            ++result.handled;
            labelled_ = result.handled;
            quint16 flags = 0;
            QVSVItemStamp before;
            QVSVItemStamp after;
            int error = 0;
            const Outcome outcome = labelItem(entry.ref, label, tagName, &flags, &before, &after, &error);
            if (after.valid)
                result.touched.append({entry.id, before, after});
            switch (outcome) {
            case Outcome::Labelled:
                result.labelled.append(entry.id);
                result.flags.append(flags);
                break;
            case Outcome::NoUserAttributes: ++result.noUserAttributes; break;
            case Outcome::Changed: ++result.changed; break;
            case Outcome::Failed:
                ++result.failed;
                ++result.failedErrors[error];
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kProgressInterval) {
                lastReport = now;
                QMetaObject::invokeMethod(this, [this, done = result.handled, total = itemsToLabel_.load()] {
                    emit progress(done, total);
                }, Qt::QueuedConnection);
            }
            if (aborted && aborted()) {
                result.stopped = result.handled < int(entries.size());
                break;
            }
        }
        QMetaObject::invokeMethod(this, [this, result] {
            running_ = false;
            emit finished(result);
        }, Qt::QueuedConnection);
    });
    return true;
}
