// The words of the drawer's summary as a user reads them, made by the real panes from their window
// files and phrase pieces: every sentence begins with a capital, whichever pane and row it comes from,
// and the messages of invalid rows read as sentences and stay on their line.
#include "pane_window.h"
#include "core/files/ApplicationsByCreator.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

QString summaryText(PaneWindow& w) { return w.hosting.summary()->summary().text; }

// The sentence of the only taken row: what follows its pane's title and blank line.
QString onlySentence(PaneWindow& w)
{
    const QString text = summaryText(w);
    const qsizetype start = text.indexOf(QStringLiteral("\n\n"));
    return start < 0 ? QString() : text.mid(start + 2);
}

}  // namespace

TEST(SummaryWords, EverySentenceBeginsWithACapitalInEveryPane)
{
    struct Case {
        const char* row;
        std::function<void(PaneWindow&)> tick;  // the clicks that make the row say something
    };
    const Case cases[] = {
        {"common name", [](PaneWindow& w) { w.c().nameCheck->click(); }},
        {"common name unique", [](PaneWindow& w) { w.c().nameCheck->click(); clickCell(w.c().nameRadioMtx, 1); }},
        {"files type", [](PaneWindow& w) { w.f().typeCheck->click(); }},
        {"files content", [](PaneWindow& w) { w.f().contCheck->click(); w.f().contCompData->click(); }},
        {"files size", [](PaneWindow& w) { w.f().sizeCheck->click(); }},
        {"music song name", [](PaneWindow& w) { w.s().sNameCheck->click(); }},
        {"music artist unique", [](PaneWindow& w) { w.s().artistCheck->click(); clickCell(w.s().artistMtx, 1); }},
        {"music year", [](PaneWindow& w) { w.s().yearCheck->click(); }},
        {"music duration", [](PaneWindow& w) { w.s().durationCheck->click(); }},
        {"photo date taken", [](PaneWindow& w) { w.p().dateTakenCheck->click(); }},
        {"photo place taken", [](PaneWindow& w) { w.p().locationCheck->click(); }},
        {"photo pixel size", [](PaneWindow& w) { w.p().pixelSizeCheck->click(); }},
        {"photo camera", [](PaneWindow& w) { w.p().cameraModelCheck->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PaneWindow w;
        c.tick(w);
        const QString sentence = onlySentence(w);
        ASSERT_FALSE(sentence.isEmpty()) << summaryText(w).toStdString();
        EXPECT_TRUE(sentence.at(0).isUpper()) << sentence.toStdString();
    }
}

TEST(SummaryWords, InvalidRowsSayWhatIsMissingOnOneLine)
{
    {
        SCOPED_TRACE("name row without the differences to ignore");
        PaneWindow w;
        w.c().nameCheck->click();
        w.c().excludeExpressionCheck->click();
        typeInto(w.c().nameSeparatorFld, QStringLiteral("-"));
        typeInto(w.c().nameDifferenceFld, QString());
        const QString text = summaryText(w);
        EXPECT_TRUE(text.contains(QStringLiteral("but the differences to ignore are missing"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("ignoring has no valid value"))) << text.toStdString();
        const RenderedSummary& summary = w.hosting.summary()->summary();
        EXPECT_TRUE(std::any_of(summary.runs.begin(), summary.runs.end(), [](const SummaryRun& r) { return r.style == 2; }))
            << "the row is shown in red";
        // Typed differences make the compound phrase again.
        typeInto(w.c().nameDifferenceFld, QStringLiteral("12"));
        EXPECT_FALSE(summaryText(w).contains(QStringLiteral("are missing"))) << summaryText(w).toStdString();
    }
    {
        SCOPED_TRACE("pixel size by value without a width");
        PaneWindow w;
        w.p().pixelSizeCheck->click();
        clickCell(w.p().pixelSizeMtx, 2);
        const QString sentence = onlySentence(w);
        EXPECT_TRUE(sentence.startsWith(QStringLiteral("Pixel size needs the width or the height (or both)"))) << sentence.toStdString();
        EXPECT_EQ(sentence.count(u'\n'), 1) << "one line: " << sentence.toStdString();
    }
}

// A creator's sentence names the application that declares the creator. The application folders may lie
// on a volume that does not answer: a look on a thread walks them and reads their bundles, the window's
// thread never does, and the sentence names the application once the look has answered.
TEST(SummaryWords, ACreatorsSentenceNamesItsApplicationFromALookOffTheWindowsThread)
{
    const QString applications = testing_support::makeScratchFolder(QStringLiteral("applications"));
    ASSERT_TRUE(pl::writePlistFile(applications + QStringLiteral("/Photo Tools/Aperture.app/Contents/Info.plist"),
                                   QVariantMap{{QStringLiteral("CFBundleSignature"), QStringLiteral("fstp")}}));
    pl::setApplicationFolders({applications});
    struct Case {
        const char* typed;
        const char* shown;  // the application's name, or the code itself without one
    };
    const Case cases[] = {{"'fstp'", "Aperture"}, {"'ttxt'", "'ttxt'"}};
    QStringList looks;
    {
        testing_support::WindowThreadLooks watcher(applications);
        PaneWindow w;
        w.f().creatorCheck->click();
        clickCell(w.f().creatorMtx, 2);  // items of a creator
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            typeInto(w.f().creatorField, QString::fromLatin1(c.typed));
            EXPECT_TRUE(QTest::qWaitFor([&] { return onlySentence(w).contains(QLatin1String(c.shown)); }, 10000))
                << onlySentence(w).toStdString();
        }
        EXPECT_FALSE(onlySentence(w).contains(QStringLiteral("Aperture"))) << onlySentence(w).toStdString();
        looks = watcher.looks();
    }
    pl::setApplicationFolders({});
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked: " << looks.join(QLatin1Char('\n')).toStdString();
}

// A closed creator row's title is its sentence: the application's name takes the code's place once the
// applications' look answers, also when it answers after the row was closed.
TEST(SummaryWords, AClosedCreatorRowNamesItsApplicationWhenTheLookAnswers)
{
    const QString applications = testing_support::makeScratchFolder(QStringLiteral("late-applications"));
    pl::setApplicationFolders({applications});
    // Nothing is installed yet, and the record says so.
    ASSERT_TRUE(QTest::qWaitFor([] {
        applications_by_creator::lookAgain();
        return applications_by_creator::applicationName(QStringLiteral("'fstp'")).isEmpty();
    }, 10000));
    PaneWindow w;
    w.scroll.show();
    w.f().creatorCheck->click();
    if (!w.f().creatorTriangle->isChecked())
        w.f().creatorTriangle->click();
    clickCell(w.f().creatorMtx, 2);
    typeInto(w.f().creatorField, QStringLiteral("'fstp'"));
    w.f().creatorTriangle->click();  // closed: the sentence is the title
    ASSERT_FALSE(w.f().creatorTriangle->isChecked());
    EXPECT_TRUE(w.f().creatorCheck->text().contains(QStringLiteral("'fstp'"))) << w.f().creatorCheck->text().toStdString();

    ASSERT_TRUE(pl::writePlistFile(applications + QStringLiteral("/Aperture.app/Contents/Info.plist"),
                                   QVariantMap{{QStringLiteral("CFBundleSignature"), QStringLiteral("fstp")}}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        applications_by_creator::lookAgain();
        return w.f().creatorCheck->text().contains(QStringLiteral("Aperture"));
    }, 10000)) << w.f().creatorCheck->text().toStdString();
    EXPECT_TRUE(onlySentence(w).contains(QStringLiteral("Aperture"))) << onlySentence(w).toStdString();
    pl::setApplicationFolders({});
}
