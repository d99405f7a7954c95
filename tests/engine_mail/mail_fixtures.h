#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <gtest/gtest.h>

// Mail stores made by the tests: preferences with accounts, mailboxes and message files, in a Mac home
// folder of their own (all names fictional).
namespace mail_fixtures {

// A message of `size` bytes: headers, then a body; `lastByte` (when not 0) replaces its final byte.
QByteArray message(int size, char seed, char lastByte = 0);
// An "emlx" file: the count line, the message, then Mail's property list (`flags` varies the list).
QByteArray emlx(const QByteArray& message, int flags = 0);

// The accounts of Mail's preferences.
QVariantMap popAccount(const QString& name, const QString& path);
QVariantMap localAccount(const QString& path);

// Each test gets an empty Mac home of its own, and Mail's reader reads that home's preferences.
class MailHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Mail's preference file (no "MailDir" when mailDir is empty) and makes the reader read it.
    void writePreferences(const QString& mailDir, const QVariantList& accounts);
    // The standard store: a POP account "Work" in ~/Library/Mail/POP-work@example.test and the local
    // mailboxes in ~/Library/Mail/Mailboxes.
    void writeStandardPreferences();
    // Writes a file below the Mac home; answers its native path.
    QString put(const QString& relativePath, const QByteArray& bytes);

    QString home;
    QString workFolder;   // the POP account's folder
    QString localFolder;  // the local mailboxes' folder
};

}  // namespace mail_fixtures
