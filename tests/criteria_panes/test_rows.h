#pragma once
#include "criteria_panes/RowConversion.h"
#include "criteria_panes/RowSentences.h"

#include <QRegularExpression>

// Rows and utilities made for the tests: dates are "YYYY-MM-DD", the type lists are checked for real.
namespace test_rows {

inline RowEnvironment environment(int sizeDivider = 1000)
{
    RowEnvironment env = RowEnvironment::standard();
    env.sizeDivider = sizeDivider;
    env.isValidStringDate = [](QString& text, int) {
        return QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(text).hasMatch();
    };
    // Text order equals date order because the year leads and every part has a fixed width:
    // "2019-12-31" sorts before "2020-01-01".
    env.dateStringIsSmaller = [](const QString& a, const QString& b) { return a < b; };
    // minutes is both input and result: "5" and "07" joined by ":" leave "5:07" in it, while a
    // part above 59 leaves it unchanged.
    env.isValidStringWithMinutes = [](QString& minutes, const QString& seconds, const QString& separator) {
        if (minutes.toInt() > 59 || seconds.toInt() > 59)
            return false;
        minutes = minutes + separator + seconds;
        return true;
    };
    return env;
}

inline SentenceEnvironment sentenceEnvironment(bool japanese = false)
{
    SentenceEnvironment env;
    env.row = environment();
    env.japanese = japanese;
    env.kindNames = [](const QString&, bool) { return QStringList(); };
    env.applicationNameWithCreator = [](const QString&) { return QString(); };
    return env;
}

inline ControlState on(const QString& title = {}) { return ControlState::button(1, true, title); }
inline ControlState off(const QString& title = {}) { return ControlState::button(0, true, title); }

}  // namespace test_rows
