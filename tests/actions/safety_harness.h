#pragma once
#include "actions/QVSVMoveToTrash.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The data-safety invariant: every content that existed before a scenario still exists after each of its
// steps in an expected place (the original path, a Trash folder with its .trashinfo, a destination), and
// nothing outside the fixture changed.
class SafetyHarness {
public:
    // places: the fixture's folders; outside: a folder whose content must never change.
    SafetyHarness(QStringList places, QString outside);
    void snapshot();
    void addPlace(const QString& place) { places_.append(place); }
    ::testing::AssertionResult nothingLost() const;

    // Content hashes of every file (and link target) below a folder, links never followed.
    static QMultiMap<QByteArray, QString> contents(const QString& root);

private:
    QStringList places_;
    QString outside_;
    QMultiMap<QByteArray, QString> before_;
    QMap<QString, QPair<quint64, QByteArray>> outsideBefore_;  // path -> inode, hash
};

// Test helpers shared by the action tests.
namespace actions_test {

QString homeTrash();
// Empties the home Trash, its records and the logs: each test starts from nothing.
void resetTrashAndLogs();
QVSVMoveItem itemFor(const QString& path, quint64 id, int group = 0,
                     std::shared_ptr<std::atomic<int>> counter = nullptr);
QVSVMoveResult run(QVSVMoveToTrash& engine, const QVSVMoveRequest& request);
QVSVMoveResult undo(QVSVMoveToTrash& engine);
QVSVMoveResult restore(QVSVMoveToTrash& engine, const QString& recordPath);
QByteArray readAll(const QString& path);
// Writes a file under its native name (any bytes), making its folder.
bool writeNative(const QString& path, const QByteArray& bytes);
bool exists(const QString& path);  // lstat, links not followed
QStringList trashedNames();        // entries of the home Trash's files/
// Paths trash-list reports (empty list and *available false when it is not installed).
QStringList trashListPaths(bool* available);

class ScriptedQuestions : public QVSVImmediateMoveQuestions {
public:
    bool noLogAnswer = true;
    bool sharedAnswer = false;
    QList<SecurityAnswer> securityAnswers;  // taken in order; Keep when none is left
    bool linkTargetAnswer = false;
    QStringList asked;  // "noLog", "shared", "security:<name>:<group>", "linkTarget:<name>:<links>"
    QStringList stopErrors;
    QList<QVSVErrorReportLine> report;

    bool answerNoLog() override { asked << QStringLiteral("noLog"); return noLogAnswer; }
    bool answerShared() override { asked << QStringLiteral("shared"); return sharedAnswer; }
    SecurityAnswer answerSecurity(const QString& name, int group) override
    {
        asked << QStringLiteral("security:%1:%2").arg(name).arg(group);
        return securityAnswers.isEmpty() ? SecurityAnswer{} : securityAnswers.takeFirst();
    }
    bool answerLinkTarget(const QString& name, int links) override
    {
        asked << QStringLiteral("linkTarget:%1:%2").arg(name).arg(links);
        return linkTargetAnswer;
    }
    void showStopExecutionError(const QString& description) override { stopErrors << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override { report = lines; }
};

}  // namespace actions_test
