/*
 * Pins down how the updater's argument list is read, from the two accepted forms to the refusals.
 * The first two tests pass lists to SetCurrentRequestVariables and look at the returned run state,
 * without any network or window. The last one starts the built programs as separate processes and
 * checks how they end and what they print on standard error.
 */
#include "updater/startup/UpdaterCommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("https://updates.example.com/Receipts/Sorvane/");

// One accepted line and the state it must give. The language is optional because the short form
// has no place for it, and std::nullopt is then expected instead of an empty text.
struct GoodLine {
    const char* what;
    QStringList arguments;
    bool isLongForm;
    bool isInstall;
    bool showOnlyDownloadNote;
    bool UIAllowed;
    std::optional<QString> language;
    int items;
};

TEST(UpdaterCommandLine, GoodFormsGiveTheirRunState)
{
    const QString id = QStringLiteral("org.sorvane.Sorvane");
    const QString item = QStringLiteral("SorvaneUpdate.xml");
    const QList<GoodLine> table = {
        {"the client's line", {"1", "en", id, kFolder, "0", item, "1.2"}, true, true, false, false, "en", 1},
        {"mode 2: long form, download mode", {"2", "fr", id, kFolder, "1", item, "1.2"}, true, false, false, true, "fr", 1},
        {"two items clear install mode", {"1", "en", id, kFolder, "0", item, "1.2", "Other.xml", "3"}, true, false, false, false, "en", 2},
        {"short form: first argument is the identifier", {id, kFolder, "1", item, "1.2"}, false, false, false, true, std::nullopt, 1},
        {"note only", {id, kFolder, "-1", item, "1.2"}, false, false, true, false, std::nullopt, 1},
        {"other window flags mean no window", {id, kFolder, "yes", item, "1.2"}, false, false, false, false, std::nullopt, 1},
        {"a mode with leading blanks and trailing text", {" 1x", "de", id, kFolder, "0", item, "1"}, true, true, false, false, "de", 1},
        {"a non-ASCII language text is kept", {"1", "日本語", id, kFolder, "0", item, "1"}, true, true, false, false, "日本語", 1},
    };
    for (const GoodLine& line : table) {
        SCOPED_TRACE(line.what);
        const UpdaterRunState state = SetCurrentRequestVariables(line.arguments);
        // The description is printed on failure, and the assertion ends the test because the
        // fields below mean nothing after a start error.
        ASSERT_FALSE(state.startErr) << state.startErrDescription.toStdString();
        EXPECT_EQ(state.identifier, id);
        EXPECT_EQ(state.URLFolderStringXML, kFolder);
        EXPECT_EQ(state.isLongForm, line.isLongForm);
        // There is no column of its own for this field: in each row it has the same value as the
        // form flag, even where two items clear install mode.
        EXPECT_EQ(state.showDownloadNoteWhenInstall, line.isLongForm);
        EXPECT_EQ(state.isInstall, line.isInstall);
        EXPECT_EQ(state.showOnlyDownloadNote, line.showOnlyDownloadNote);
        EXPECT_EQ(state.UIAllowed, line.UIAllowed);
        EXPECT_EQ(state.language, line.language);
        // Has to be an assertion, since first() below may not be called on an empty list.
        ASSERT_EQ(state.arrayToCheck.size(), line.items);
        EXPECT_EQ(state.arrayToCheck.first().toMap().value(kItemNameKey).toString(), item);
        // The version is the argument right after the item's name. In the client's line the name
        // is at index 5, so "1.2" is taken from index 6.
        EXPECT_EQ(state.arrayToCheck.first().toMap().value(kVersionKey).toString(), line.arguments.at(line.arguments.indexOf(item) + 1));
    }
}

TEST(UpdaterCommandLine, MalformedFormsAreStartErrors)
{
    const QString id = QStringLiteral("org.sorvane.Sorvane");
    // The early rows stop short at different places in each form; the later ones are complete
    // lines with one bad value.
    const QList<std::pair<const char*, QStringList>> table = {
        {"nothing", {}},
        {"one argument", {id}},
        {"short form without window flag", {id, kFolder}},
        {"short form without item", {id, kFolder, "0"}},
        {"long form without feed folder", {"1", "en", id}},
        {"long form without item", {"1", "en", id, kFolder, "0"}},
        {"an item without version", {id, kFolder, "0", "SorvaneUpdate.xml"}},
        {"an empty version", {id, kFolder, "0", "SorvaneUpdate.xml", ""}},
        {"an item name with a path", {id, kFolder, "0", "../SorvaneUpdate.xml", "1"}},
        {"an item name with a slash", {id, kFolder, "0", "a/b.xml", "1"}},
        {"a hidden item name", {id, kFolder, "0", ".SorvaneUpdate.xml", "1"}},
        {"an item name with a query", {id, kFolder, "0", "x.xml?y=1", "1"}},
        {"a repeated item", {id, kFolder, "0", "a.xml", "1", "a.xml", "2"}},
        {"a plain http folder", {id, "http://updates.example.com/Receipts/Sorvane/", "0", "a.xml", "1"}},
        {"a folder that is no address", {id, "/tmp/feeds/", "0", "a.xml", "1"}},
        {"an empty identifier", {"1", "en", "", kFolder, "0", "a.xml", "1"}},
    };
    for (const auto& [what, arguments] : table) {
        SCOPED_TRACE(what);
        const UpdaterRunState state = SetCurrentRequestVariables(arguments);
        EXPECT_TRUE(state.startErr);
        EXPECT_FALSE(state.startErrDescription.isEmpty());
        // No part of a bad line is kept. With the repeated item, a.xml and "1" are fine by
        // themselves, and still the list has to be empty.
        EXPECT_TRUE(state.arrayToCheck.isEmpty());
    }
}

// The program itself refuses a malformed line with a message and a non-zero exit code.
TEST(UpdaterCommandLine, TheProgramExitsWithAMessage)
{
    struct Run {
        const char* what;
        const char* program;
        QStringList arguments;
        // Whether the program gets a Qt platform to show its alert on.
        bool display;
        const char* expected;
    };
    const QList<Run> runs = {
        {"opened directly, no display", QVUPDATE_SHIPPED, {}, false, "cannot be opened directly"},
        {"no item, no display", QVUPDATE_SHIPPED, {"org.sorvane.Sorvane", "https://a.example.com/", "0"}, false, "no item"},
        {"opened directly, with a display: the alert", QVUPDATE_FOR_TESTS, {}, true, "QVUpdate cannot be opened directly"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variables are removed for every run, so a desktop session around the tests cannot
        // lend its display to the runs that must have none.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // The offscreen platform lets Qt create windows without a real display.
        if (run.display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(run.program), run.arguments);
        // An alert that waited for a click would run into this limit and fail the test.
        ASSERT_TRUE(process.waitForFinished(20000));
        // A crash can leave a non-zero code too, so the normal exit is checked separately.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        // The run with a display must also write its text to standard error, not only show it.
        EXPECT_TRUE(process.readAllStandardError().contains(run.expected));
    }
}

}  // namespace
