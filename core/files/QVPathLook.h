#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// A look at the status of a few paths, taken on a worker with a time budget, for the window's thread,
// which never asks the file system itself. A volume that does not answer holds only the worker, which is
// let go, never joined: the answer then comes at the budget's end, as not answered.
namespace path_look {

inline constexpr int kBudgetMs = 2000;

struct Status {
    bool exists = false;
    bool isFolder = false;
};

struct Found {
    bool answered = false;   // every path answered within the budget
    QList<Status> statuses;  // one per path, in order (all empty when not answered)
};

// Looks at paths (the last component followed, as opening them would) on a worker; take(found) follows on
// the window's thread once they answered, or at the latest budgetMs later, unless owner has gone.
void lookWithin(QObject* owner, const QStringList& paths, int budgetMs, std::function<void(const Found&)> take);

// Test seam: the status call of every look (on the worker); an empty function puts the system's back.
using StatusCall = std::function<Status(const QString& path)>;
void setStatusCallForTests(StatusCall call);

}  // namespace path_look
