#pragma once
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace updater_app_test {

// Answers the updater's alerts for the user (the default button unless told otherwise) and keeps their titles.
class AnsweringPresenter final : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override;
    void beginSheet(AlertRequest request, QWidget* window) override;
    int answer = 1;
    QStringList titles;
    QStringList messages;
    // Called with each alert before it is answered, as the user reads it.
    std::function<void(const AlertRequest&)> onAlert;
};

// Installs an AnsweringPresenter for one test; the usual one comes back afterwards.
class ScopedAnswers {
public:
    ScopedAnswers();
    ~ScopedAnswers();
    AnsweringPresenter* operator->() { return presenter_; }

private:
    AnsweringPresenter* presenter_;
};

// A feed as an XML property list.
QByteArray feedBytes(const QVariantMap& feed);
// Runs the event loop until done() or the time is up; answers done().
bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace updater_app_test
