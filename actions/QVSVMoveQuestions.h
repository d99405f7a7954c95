#pragma once
#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include <functional>

// The questions and alerts of a move job. The engine asks them from its worker through the main
// thread and waits; the window shows them without blocking the main thread and answers when the user
// has, a test answers at once with a script.
struct QVSVErrorReportLine {
    QString titleKey;  // key of the "Errors" table
    int count = 0;     // shown as the name of the title's "%@" when above 1
    QStringList names;  // the items concerned, shown with the alert
};

class QVSVMoveQuestions {
public:
    virtual ~QVSVMoveQuestions() = default;

    struct SecurityAnswer {
        bool trash = false;
        bool applyToAll = false;  // the same answer for every later last member of the job
    };
    using Answer = std::function<void(bool)>;
    using SecurityReply = std::function<void(SecurityAnswer)>;

    // Each question is shown on the main thread and the call returns at once; the reply runs once, on
    // the main thread, with the user's answer, unless the question is withdrawn first.
    // Logs are wanted but cannot be opened: true goes on without them.
    virtual void askNoLog(Answer reply) = 0;
    // An item lies on a shared volume whose items cannot be trashed: true deletes every item of the job
    // for good.
    virtual void askShared(Answer reply) = 0;
    // The item is the last member of its duplicate group still in place.
    virtual void askSecurity(const QString& itemName, int groupNumber, SecurityReply reply) = 0;
    // The item is the kept copy that linkCount links lead to: true lets it go, and the links then point
    // nowhere. Without an answer of its own it is kept.
    virtual void askLinkTarget(const QString& itemName, int linkCount, Answer reply)
    {
        Q_UNUSED(itemName);
        Q_UNUSED(linkCount);
        reply(false);
    }
    // The same question with the item's path, so that members of one name can be told apart.
    virtual void askSecurityForPath(const QString& itemName, const QString& /*itemPath*/, int groupNumber, SecurityReply reply)
    {
        askSecurity(itemName, groupNumber, std::move(reply));
    }
    // The job was stopped (or its window goes): the questions still shown go away and their replies
    // never run; the engine answers them itself.
    virtual void withdrawQuestions() = 0;
    // The job ended on a failure it cannot go past.
    virtual void showStopExecutionError(const QString& description) = 0;
    // One alert per kind of failure, in order.
    virtual void showErrorReport(const QList<QVSVErrorReportLine>& lines) = 0;
};

// Questions answered the moment they are asked (scripted answers, fixed policies).
class QVSVImmediateMoveQuestions : public QVSVMoveQuestions {
public:
    virtual bool answerNoLog() = 0;
    virtual bool answerShared() = 0;
    virtual SecurityAnswer answerSecurity(const QString& itemName, int groupNumber) = 0;
    virtual bool answerLinkTarget(const QString& itemName, int linkCount)
    {
        Q_UNUSED(itemName);
        Q_UNUSED(linkCount);
        return false;
    }

    void askNoLog(Answer reply) final { reply(answerNoLog()); }
    void askShared(Answer reply) final { reply(answerShared()); }
    void askSecurity(const QString& itemName, int groupNumber, SecurityReply reply) final
    {
        reply(answerSecurity(itemName, groupNumber));
    }
    void askLinkTarget(const QString& itemName, int linkCount, Answer reply) final
    {
        reply(answerLinkTarget(itemName, linkCount));
    }
    void withdrawQuestions() final {}
};
