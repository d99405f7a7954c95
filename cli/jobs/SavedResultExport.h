#pragma once
#include "cli/jobs/HeadlessSearch.h"

#include <QString>

// A search's result written as a saved result, as the result window saves one: the window opens it.
namespace find_cli {

struct SaveOutcome {
    bool written = false;
    int saved = 0;
    int leftOut = 0;  // items whose file is gone since the search
    QString error;
};

// windowName: the title the window shows for the result.
SaveOutcome saveResult(const FoundResult& result, const QString& path, const QString& windowName);

}  // namespace find_cli
