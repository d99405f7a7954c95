#pragma once
#include "engine/walk/QueryEvaluator.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The finished query of one smart folder: what the system's query reference answers.
// Results are in walk order, so a folder always comes before the items inside it.
class SmartFolderQuery {
public:
    struct Result {
        QString path;  // native
        bool isAFolder = false;
    };

    SmartFolderQuery(QString rawQuery, QStringList scopeFolders);

    const QString& rawQuery() const { return m_rawQuery; }
    const QStringList& scopeFolders() const { return m_scopeFolders; }
    qsizetype resultCount() const { return qsizetype(m_results.size()); }
    const Result& resultAt(qsizetype index) const { return m_results[size_t(index)]; }

    // Walks the scope folders (never through a symbolic link, past unreadable folders and the
    // kernel's pseudo file systems) and keeps the items that match. The scope folders themselves are
    // not results. Ends early, with what was found, when stop answers true.
    void execute(const QueryEvaluator& evaluator, const std::function<bool()>& stop);

private:
    QString m_rawQuery;
    QStringList m_scopeFolders;
    std::vector<Result> m_results;
};

using SmartFolderQueryRef = std::shared_ptr<const SmartFolderQuery>;

class QVMDQuery;

// Receiver of a runner's callbacks, all on the runner's thread. The runner asks respondsTo...() as the
// system asks respondsToSelector:. A delegate that takes queryDone(query) gets only that one.
class QVMDQueryDelegate {
public:
    virtual ~QVMDQueryDelegate() = default;
    virtual bool respondsToUpdateData() const { return false; }
    virtual void updateData(const SmartFolderQueryRef& /*query*/) {}
    virtual bool respondsToQueryDone() const { return false; }
    virtual void queryDone(const SmartFolderQueryRef& /*query*/) {}
    virtual bool respondsToQueryDoneQvQuery() const { return false; }
    virtual void queryDoneQvQuery(const SmartFolderQueryRef& /*query*/, QVMDQuery* /*runner*/) {}
};

// Runs the query of one smart-folder file on a thread of its own and reports to its delegate. The
// end is always reported: a file that cannot be read, has no query, or a query that does not parse,
// ends as a finished query with no results (query->rawQuery() may then be empty).
class QVMDQuery : public std::enable_shared_from_this<QVMDQuery> {
public:
    static std::shared_ptr<QVMDQuery> create();
    // The one runner the location list shares.
    static std::shared_ptr<QVMDQuery> sharedControl();

    // Forgets a previous query and delegate, keeps the delegate (shared, it stays alive until the end is
    // reported) and starts a thread running startQuery(path). The runner stays alive while it runs.
    void queryWithSmartFolderPath(const QString& path, std::shared_ptr<QVMDQueryDelegate> delegate);

    // Ends the walk of the running query early; the end is still reported, with what was found.
    void stop();

    // The thread body: reads, parses, walks, then reports the end.
    void startQuery(const QString& path);
    // New results: passed to the delegate when it takes them.
    void updateData(const SmartFolderQueryRef& query);
    // Delivers the finished query to the delegate, then forgets query and delegate.
    void queryDone(const SmartFolderQueryRef& query);

private:
    QVMDQuery() = default;

    std::mutex m_mutex;
    SmartFolderQueryRef m_query;
    std::shared_ptr<QVMDQueryDelegate> m_delegate;
    std::atomic<unsigned> m_generation{0};
    std::atomic<bool> m_stopped{false};
};
