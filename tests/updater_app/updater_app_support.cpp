/*
 * Lets tests run the updater's alerts without a person: a recording presenter takes the usual
 * one's place in the shared error delegate and answers at once. A bounded wait keeps the event
 * loop turning meanwhile.
 */
#include "tests/updater_app/updater_app_support.h"

#include "platform/plist.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace updater_app_test {

int AnsweringPresenter::runModal(AlertRequest& request)
{
    titles.append(request.title);
    messages.append(request.message);
    if (onAlert)
        onAlert(request);
    // Read after onAlert has run, so the callback can still choose the answer to this very alert.
    return answer;
}

void AnsweringPresenter::beginSheet(AlertRequest request, QWidget*)
{
    runModal(request);
}

ScopedAnswers::ScopedAnswers()
{
    auto presenter = std::make_unique<AnsweringPresenter>();
    // The delegate takes ownership below; this pointer is only borrowed until the destructor
    // replaces the presenter.
    presenter_ = presenter.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
}

ScopedAnswers::~ScopedAnswers()
{
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
}

QByteArray feedBytes(const QVariantMap& feed)
{
    return pl::writePlist(feed);
}

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Asked before the deadline, so a condition that already holds succeeds even with no time
    // left.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace updater_app_test
