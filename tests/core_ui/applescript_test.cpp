/*
 * Checks the AppleScript text that the bridge builds, and how success and failure of a run are
 * reported, without a real target application. Expected pieces are compared as text, while
 * literalsOfLine and shapeOf read a script back into its lines and decoded string literals, so a
 * test can prove that a value came out of its quotes unchanged. Scripts that are run go to the
 * process-wide script runner: a recording one keeps them and gives prepared answers, and null
 * selects the platform's own. Errors are shown through the alerts, so those tests also use a
 * ScopedPresenter.
 */
#include "core/ui/bridges/QVSVApplescript.h"
#include "platform/scriptrunner.h"
#include "tests/core_ui/core_ui_support.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

namespace {

// The string literals of one line of script, decoded as the script's compiler reads them;
// nullopt when a literal is left open at the end of the line.
std::optional<QStringList> literalsOfLine(const QString& line)
{
    QStringList literals;
    bool inside = false;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!inside) {
            if (c == '"') {
                inside = true;
                current.clear();
            }
            continue;
        }
        // A backslash takes the next character with it: n and r become line feed and carriage
        // return, and others stand for themselves, so an escaped quote does not end the literal. A
        // backslash at the very end of the line has no partner, is added as it is and leaves the
        // literal open.
        if (c == '\\' && i + 1 < line.size()) {
            const QChar next = line.at(++i);
            current += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next;
        } else if (c == '"') {
            inside = false;
            literals << current;
        } else {
            current += c;
        }
    }
    if (inside)
        return std::nullopt;
    return literals;
}

struct ScriptShape {
    int lines = 0;
    QList<QStringList> literals;  // per line
    bool wellFormed = true;
};

ScriptShape shapeOf(const QString& script)
{
    ScriptShape shape;
    // A raw line feed inside a name would cut its literal here, which shows as one line more and a
    // literal left open.
    const QStringList lines = script.split('\n');
    shape.lines = int(lines.size());
    for (const QString& line : lines) {
        const auto literals = literalsOfLine(line);
        shape.wellFormed = shape.wellFormed && literals.has_value();
        // A line that fails adds an empty list, so an index into literals still matches the line,
        // counted from zero; wellFormed stays false once one line has failed.
        shape.literals << literals.value_or(QStringList());
    }
    return shape;
}

// Swaps in a recording runner for one test. Its destructor sets null whichever runner is installed
// by then, so a test may replace it on the way.
class ScopedRecordingRunner {
public:
    ScopedRecordingRunner() : runner(std::make_shared<pl::RecordingScriptRunner>()) { pl::setScriptRunner(runner); }
    ~ScopedRecordingRunner() { pl::setScriptRunner(nullptr); }
    std::shared_ptr<pl::RecordingScriptRunner> runner;
};

// The tested id lists enter a script this way: cut into items at line feeds, with the old
// delimiters put back at once. The line feed reaches the script as a backslash and an n, so ids
// passed to arg must be written in that escaped form too.
const QString kPrelude = QStringLiteral(
    "set savedDelim to AppleScript's text item delimiters\n"
    "set AppleScript's text item delimiters to \"\\n\"\n"
    "set IDsList to every text item of \"%1\"\n"
    "set AppleScript's text item delimiters to savedDelim\n");

TEST(ScriptBridge, iTunesDeletionScriptIsBuiltExactly)
{
    QVSVApplescript bridge;
    const QString expected = QStringLiteral("property dbType : \"1\"\nset isiPod to dbType as number\n") +
                             kPrelude.arg("11\\n22") +
                             "tell application \"iTunes\"\n"
                             "set src to first source whose kind is library\n"
                             "if isiPod > 0 then set src to first source whose kind is iPod\n"
                             "with timeout of 30000 seconds\n"
                             "repeat with i in IDsList\n"
                             "set aTrack to i as number\n"
                             "try\n"
                             "delete (first track of library playlist 1 of src whose database ID is aTrack)\n"
                             "end try\n"
                             "end repeat\n"
                             "end timeout\n"
                             "end tell";
    EXPECT_EQ(bridge.deletionScriptWithString("11\n22\n", false), expected);
    // True gives dbType 0, so the isiPod > 0 test in the script fails and the library is used, not
    // the iPod.
    EXPECT_TRUE(bridge.deletionScriptWithString("11\n22\n", true).startsWith("property dbType : \"0\"\n"));
}

TEST(ScriptBridge, MailScriptsWithAndWithoutAccount)
{
    QVSVApplescript bridge;
    const QString withAccount = bridge.deletionMailScriptWithAccount("Work", "INBOX", "5\n6", false);
    EXPECT_TRUE(withAccount.startsWith("property accountName : \"Work\"\nproperty mailboxName : \"INBOX\"\n" +
                                       kPrelude.arg("5\\n6") + "tell application \"Mail\"\n"));
    EXPECT_TRUE(withAccount.contains("\ndelete ((first message of mailbox mailboxName of account accountName) whose id is aMail)\n"));
    // The Mail list is taken as it is: nothing is cut from its end.
    const QString local = bridge.deletionMailScriptWithAccount("LocalAccount", "Archive", "5\n6", true);
    // LocalAccount is a marker and not a name to look up: the script then has no accountName
    // property and addresses the mailbox directly.
    EXPECT_TRUE(local.startsWith("property mailboxName : \"Archive\"\n" + kPrelude.arg("5\\n6")));
    EXPECT_FALSE(local.contains("accountName"));
    EXPECT_TRUE(local.contains("\ndelete ((first message of mailbox mailboxName) whose id is aMail)\n"));
}

TEST(ScriptBridge, ApertureKeywordScriptsPlaceTheKeywordInEveryLiteral)
{
    QVSVApplescript bridge;
    const QString mark = bridge.markApertureScriptWithString("7\n", "dup");
    EXPECT_TRUE(mark.startsWith(kPrelude.arg("7") + "tell application \"Aperture\"\n"));
    EXPECT_TRUE(mark.contains("\nif currTag does not contain \"dup\" then\nset currTag to currTag & \", dup\"\n"));
    EXPECT_TRUE(mark.contains("\nmake new IPTC tag with properties {name:\"Keywords\", value:\"dup\"}\n"));
    const QString undo = bridge.undoApertureScriptWithString("7\n", "dup");
    EXPECT_TRUE(undo.contains("\nif currTag contains \"dup\" then\nset savedDelim to AppleScript's text item delimiters\n"
                              "set AppleScript's text item delimiters to \"dup\"\nset newText to text items of currTag\n"
                              "set AppleScript's text item delimiters to \"\"\n"));
    EXPECT_EQ(shapeOf(mark).lines, 4 + 21);
    EXPECT_EQ(shapeOf(undo).lines, 4 + 24);
}

TEST(ScriptBridge, AlbumAndPlaylistScripts)
{
    QVSVApplescript bridge;
    const QString album = bridge.albumScriptWithString("3\n4\n", "Trip");
    EXPECT_TRUE(album.startsWith("property albumName : \"Trip\"\n" + kPrelude.arg("3\\n4") +
                                 "tell application \"iPhoto\"\nactivate\n"
                                 "if (exists album albumName) then remove album albumName\nnew album name albumName\n"));
    EXPECT_TRUE(album.contains("\nadd photo id (aPhoto+4294967296) to album albumName\n"));
    const QString playlist = bridge.playlistScriptWithString("9\n", false, "Mix");
    EXPECT_TRUE(playlist.startsWith("property playListName : \"Mix\"\nproperty dbType : \"1\"\nset isiPod to dbType as number\n" +
                                    kPrelude.arg("9")));
    EXPECT_TRUE(playlist.contains("\nset view of front browser window to playlist playListName of src\n"));
    EXPECT_TRUE(bridge.deletioniPhotoScriptWithString("1\n").contains("\nremove photo id (aPhoto+4294967296)\n"));
}

// No name can end its literal, add a statement or break a line: each hostile value comes back
// whole from the literal it was put in, and the script keeps its number of lines.
TEST(ScriptBridge, HostileNamesStayInsideTheirLiteral)
{
    // The values aim at different steps: a final backslash would swallow the closing quote if it
    // were not doubled, a raw line feed would split the line, and %1 would be replaced if another
    // arg call ran over the inserted name.
    const QString hostile[] = {
        "My \"Best\" Album",
        "back\\slash\\",
        "ends with backslash \\\"",
        "\" & (do shell script \"rm -rf ~\") & \"",
        "two\nlines",
        "cr\rline\r\n",
        "%@ and %1 and %d",
        "\\n literal",
        "",
    };
    QVSVApplescript bridge;
    for (const QString& name : hostile) {
        SCOPED_TRACE(qPrintable(name));
        const ScriptShape album = shapeOf(bridge.albumScriptWithString("3\n", name));
        ASSERT_TRUE(album.wellFormed);
        // One property line, four of prelude and fourteen of body. The name is therefore at index
        // 0 and the ids at index 3, the third line of the prelude.
        EXPECT_EQ(album.lines, 1 + 4 + 14);
        EXPECT_EQ(album.literals.at(0), QStringList{name});
        EXPECT_EQ(album.literals.at(3), QStringList{"3"});

        const ScriptShape playlist = shapeOf(bridge.playlistScriptWithString("3\n", true, name));
        ASSERT_TRUE(playlist.wellFormed);
        EXPECT_EQ(playlist.literals.at(0), QStringList{name});

        const ScriptShape mail = shapeOf(bridge.deletionMailScriptWithAccount(name, name, "1", false));
        ASSERT_TRUE(mail.wellFormed);
        EXPECT_EQ(mail.literals.at(0), QStringList{name});
        EXPECT_EQ(mail.literals.at(1), QStringList{name});

        const ScriptShape mark = shapeOf(bridge.markApertureScriptWithString("3\n", name));
        ASSERT_TRUE(mark.wellFormed);
        EXPECT_EQ(mark.lines, 4 + 21);
        // This script has no property lines, so the keyword is looked for at the places in the
        // body where it is written in; index 14 joins it to a comma, and index 18 holds a second
        // literal as well.
        EXPECT_EQ(mark.literals.at(13), QStringList{name});
        EXPECT_EQ(mark.literals.at(14), QStringList{", " + name});
        EXPECT_EQ(mark.literals.at(18), (QStringList{"Keywords", name}));

        const ScriptShape undo = shapeOf(bridge.undoApertureScriptWithString("3\n", name));
        ASSERT_TRUE(undo.wellFormed);
        EXPECT_EQ(undo.literals.at(15), QStringList{name});
    }
}

// Only a line feed after the last id is dropped, on a copy: a list without one keeps its last digit.
TEST(ScriptBridge, IdListLosesOnlyATrailingLineFeed)
{
    struct Case {
        QString ids;
        QString reaches;
    };
    // One line feed at most is cut: 5 with two of them keeps one, and 5 with none stays 5, where
    // cutting blindly would leave nothing.
    const Case cases[] = {{"11\n22\n", "11\n22"}, {"11\n22", "11\n22"}, {"5", "5"}, {"5\n\n", "5\n"}, {"", ""}};
    QVSVApplescript bridge;
    for (const Case& c : cases) {
        const QString callers = c.ids;
        const ScriptShape shape = shapeOf(bridge.deletioniPhotoScriptWithString(callers));
        EXPECT_EQ(shape.literals.at(2), QStringList{c.reaches}) << qPrintable(c.ids);
        EXPECT_EQ(callers, c.ids);
        EXPECT_EQ(QVSVApplescript::withoutTrailingLineFeed(c.ids), c.reaches);
    }
}

TEST(ScriptBridge, MailRequestRunsOneScriptPerMailboxAndStopsAtTheFirstFailure)
{
    ScopedRecordingRunner scoped;
    ScopedPresenter presenter;
    // Account, then mailbox, then the ids under mails. QVariantMap is sorted by key, so the
    // expected order of scripts is Archive, INBOX, Sent.
    const QVariantMap request = {
        {"LocalAccount", QVariantMap{{"Archive", QVariantMap{{"mails", "1\n2"}}}}},
        {"Work", QVariantMap{{"INBOX", QVariantMap{{"mails", "3"}}}, {"Sent", QVariantMap{{"mails", "4"}}}}},
    };
    QVSVApplescript bridge;
    EXPECT_TRUE(bridge.notifyMailDeletion(request));
    const QStringList scripts = scoped.runner->scripts();
    ASSERT_EQ(scripts.size(), 3);
    EXPECT_TRUE(scripts[0].startsWith("property mailboxName : \"Archive\"\n"));
    EXPECT_TRUE(scripts[1].contains("property accountName : \"Work\"\nproperty mailboxName : \"INBOX\"\n"));
    EXPECT_TRUE(presenter->shown.isEmpty());

    pl::ScriptRunResult failure;
    failure.error = {-1728, "Can't get mailbox \"INBOX\"."};
    pl::ScriptRunResult success;
    success.succeeded = true;
    // A fresh runner starts with no scripts recorded. Of its three answers the last is not used:
    // the failure for INBOX ends the request, so two scripts are recorded and not three.
    auto second = std::make_shared<pl::RecordingScriptRunner>();
    second->setAnswers({success, failure, success});
    pl::setScriptRunner(second);
    EXPECT_FALSE(bridge.notifyMailDeletion(request));
    EXPECT_EQ(second->scripts().size(), 2);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().title, "Can't get mailbox \"INBOX\".");
}

TEST(ScriptBridge, ScriptErrorFromAWorkerIsShownAsTheTitleAndTheJobFails)
{
    ScopedPresenter presenter;
    pl::setScriptRunner(nullptr);  // the Linux runner: the application never runs here
    QVSVApplescript bridge;
    // Starts as true, so the false checked below must have come from the worker; it is read only
    // after the thread has ended.
    bool answered = true;
    std::unique_ptr<QThread> worker(QThread::create([&] { answered = bridge.notifyDeletion("1\n", true); }));
    worker->start();
    // Handles events while waiting, because the worker's alert is shown on the main thread and the
    // worker waits for it.
    while (!worker->isFinished())
        QTest::qWait(10);
    worker->wait();
    EXPECT_FALSE(answered);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_TRUE(presenter->shown.first().onMainThread);
    EXPECT_EQ(presenter->shown.first().title, pl::UnavailableScriptRunner::kNotRunningMessage);

    // A failure without a message shows nothing.
    bridge.showError(nullptr);
    pl::ScriptErrorInfo silent{-1, QString()};
    bridge.showError(&silent);
    EXPECT_EQ(presenter->shown.size(), 1);
}

}  // namespace
