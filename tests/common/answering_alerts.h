#pragma once
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QStringList>

// Answers every alert with `answer` (the default button unless a test changes it) and keeps the titles
// shown, for tests that check which alerts came.
class AnsweringAlerts : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        titles.append(request.title);
        return answer;
    }
    void beginSheet(AlertRequest request, QWidget*) override { titles.append(request.title); }
    int answer = 1;
    QStringList titles;
};
