/*
 * Finds the files a saved smart folder describes by walking the disk, and reports them to a
 * delegate from a background thread. queryWithSmartFolderPath stores the delegate and starts
 * startQuery, which reads and parses the saved search, lets SmartFolderQuery::execute test items
 * against a QueryEvaluator, and passes the outcome to queryDone. The mutex guards the query and
 * delegate pointers, while the atomic generation and stop flag let the walk notice a stop or a
 * newer query without locking. A search that cannot be read or parsed is logged and still goes to
 * queryDone with no results, unless a newer query has begun.
 */
#include "engine/walk/QVMDQuery.h"
#include "platform/paths.h"

#include "engine/walk/QueryParser.h"
#include "engine/walk/SavedSearch.h"
#include "platform/system.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// Kernel views with no user files; walking them from "/" would never end or only make noise.
bool isPseudoFileSystem(int folderDescriptor)
{
    struct statfs info {};
    if (fstatfs(folderDescriptor, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case SELINUX_MAGIC:
        return true;
    default:
        return false;
    }
}

// The root already ends in a slash: "/" and "home" give "/home", not "//home".
QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

}  // namespace

// --- the query -------------------------------------------------------------------------------------

SmartFolderQuery::SmartFolderQuery(QString rawQuery, QStringList scopeFolders)
    : m_rawQuery(std::move(rawQuery)), m_scopeFolders(std::move(scopeFolders))
{
}

void SmartFolderQuery::execute(const QueryEvaluator& evaluator, const std::function<bool()>& stop)
{
    // Reversed because folders are taken from the back: scopes A, B are stored as B, A, so A is
    // walked first.
    std::vector<QString> pending(m_scopeFolders.rbegin(), m_scopeFolders.rend());
    while (!pending.empty()) {
        // Asked once per folder, so a folder whose listing has begun is finished before the walk
        // ends.
        if (stop && stop())
            return;
        const QString folder = pending.back();
        pending.pop_back();
        // O_NOFOLLOW makes a path whose last part is a symbolic link fail to open, so a scope
        // folder that is itself a link is skipped too.
        const int descriptor = open(pl::encodeNativePath(folder).constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;  // unreadable or gone: its content is skipped
        if (isPseudoFileSystem(descriptor)) {
            close(descriptor);
            continue;
        }
        // On success the listing owns the descriptor and closedir closes it; on failure it is
        // still ours to close.
        DIR* listing = fdopendir(descriptor);
        if (!listing) {
            close(descriptor);
            continue;
        }
        std::vector<QString> subfolders;
        while (const dirent* entry = readdir(listing)) {
            const char* rawName = entry->d_name;
            if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
                continue;
            struct stat info {};
            // Describes a link itself rather than its target, so a link to a folder does not count
            // as a folder and is not descended into.
            if (fstatat(descriptor, rawName, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const QString path = childPath(folder, pl::decodeNativePath(rawName));
            const bool isFolder = S_ISDIR(info.st_mode);
            if (evaluator.matches(FileQueryItem(path, info)))
                m_results.push_back({path, isFolder});
            // Folders are queued whether or not they match, since items below them may.
            if (isFolder)
                subfolders.push_back(path);
        }
        closedir(listing);
        // Reversed again for a depth-first walk: subfolders a, b are stored as b, a, so everything
        // below a is visited before b.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

// --- the runner ------------------------------------------------------------------------------------

std::shared_ptr<QVMDQuery> QVMDQuery::create() { return std::shared_ptr<QVMDQuery>(new QVMDQuery()); }

std::shared_ptr<QVMDQuery> QVMDQuery::sharedControl()
{
    // The pointer is never freed, so no destructor runs at exit while a detached thread may still
    // use the runner.
    static const std::shared_ptr<QVMDQuery>& shared = *new std::shared_ptr<QVMDQuery>(create());
    return shared;
}

void QVMDQuery::queryWithSmartFolderPath(const QString& path, std::shared_ptr<QVMDQueryDelegate> delegate)
{
    {
        std::lock_guard lock(m_mutex);
        m_query.reset();
        m_delegate = std::move(delegate);
        ++m_generation;
        m_stopped = false;
    }
    // Nothing joins the detached thread; the captured self keeps the runner alive until startQuery
    // returns.
    std::thread([self = shared_from_this(), path] { self->startQuery(path); }).detach();
}

void QVMDQuery::stop() { m_stopped = true; }

void QVMDQuery::startQuery(const QString& path)
{
    const unsigned generation = m_generation;
    const auto stopped = [this, generation] { return m_stopped || m_generation != generation; };

    QString error;
    // Starts as an empty query, so the failure branches below have something to report.
    auto finished = std::make_shared<SmartFolderQuery>(QString(), QStringList());
    if (const auto savedSearch = readSavedSearch(path, &error)) {
        QueryParseResult parsed = parseRawQuery(savedSearch->rawQuery);
        if (parsed.root) {
            finished = std::make_shared<SmartFolderQuery>(savedSearch->rawQuery,
                                                          nativeScopeFolders(savedSearch->searchScopes));
            const QueryEvaluator evaluator(std::move(*parsed.root));
            finished->execute(evaluator, stopped);
        } else {
            pl::systemLog(QStringLiteral("smart folder %1: %2").arg(path, parsed.error));
        }
    } else {
        pl::systemLog(QStringLiteral("smart folder %1: %2").arg(path, error));
    }
    if (m_generation != generation)
        return;  // a newer query took this runner's place; its delegate is no longer ours
    {
        std::lock_guard lock(m_mutex);
        m_query = finished;
    }
    queryDone(finished);
}

void QVMDQuery::updateData(const SmartFolderQueryRef& query)
{
    std::shared_ptr<QVMDQueryDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
    }
    if (delegate && delegate->respondsToUpdateData())
        delegate->updateData(query);
}

void QVMDQuery::queryDone(const SmartFolderQueryRef& query)
{
    // Keeps this runner alive even when the delegate drops its last reference to it.
    const std::shared_ptr<QVMDQuery> keepAlive = shared_from_this();
    std::shared_ptr<QVMDQueryDelegate> delegate;
    {
        // The delegate is copied under the lock but called without it: a callback that starts
        // another query locks the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
    }
    if (delegate) {
        if (delegate->respondsToQueryDone())
            delegate->queryDone(query);
        else if (delegate->respondsToQueryDoneQvQuery())
            delegate->queryDoneQvQuery(query, this);
    }
    std::lock_guard lock(m_mutex);
    // The callback may have started a query with another delegate; that newer delegate must not be
    // cleared here.
    if (m_delegate == delegate) {
        m_query.reset();
        m_delegate.reset();
    }
}
