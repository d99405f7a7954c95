/*
 * Checks how alerts get their texts, buttons and answers, from filling the %@ places to the real
 * message box. Many tests put a ScopedPresenter in front of the shared alert object: it records
 * the requests and returns a chosen answer, so no window opens. Tests that set the presenter to
 * null get a real QMessageBox, and those whose call blocks drive it from a zero timer queued
 * beforehand. An answer of 1 is the default button, also given when a preference silences the
 * alert, and 0 the alternate one. The alert object is shared, so the presenter in use has to be
 * set by the test itself.
 */
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/UserQuestions.h"
#include "platform/strings.h"
#include "tests/core_ui/core_ui_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

const QString kAskPref = QStringLiteral("Ask Same Basket");
const QVariantMap kDefaults = {{kAskPref, true}, {QStringLiteral("Show Saved Info"), true}};

QVSVErrorDelegate& alerts()
{
    return QVSVErrorDelegate::sharedControl();
}

TEST(FillPlaceholders, FillsEachPlaceOnceAndNeverRescansInsertedNames)
{
    struct Case {
        QString text;
        QStringList names;
        QString expected;
    };
    // Names fill places from left to right; spare names are dropped and places without a name stay
    // as %@. In x%@y the inserted %@ is not filled again, so second goes to the next place of the
    // original text. A {one|many} group takes its form from the last name put in before it: only
    // exactly 1 gives the singular, so 0 and 1,001 are plural, and "3 of 1 item" follows the 1.
    // Groups before any name, unclosed or without a bar stay as written, and so does one that
    // comes from a name.
    const Case cases[] = {
        {"no places", {"a"}, "no places"},
        {"%@ and %@", {"one"}, "one and %@"},
        {"%@ and %@", {"one", "two", "three"}, "one and two"},
        {"%@ and %@", {}, "%@ and %@"},
        {"%@ and %@", {"x%@y", "second"}, "x%@y and second"},
        {"file %@ in %@", {"100%d %1 %2.txt", "%@"}, "file 100%d %1 %2.txt in %@"},
        {"%@%@", {"%", "@"}, "%@"},
        {"50% of %@", {"disk"}, "50% of disk"},
        // Singular or plural by the count put in just before.
        {"%@ {item|items}", {"1"}, "1 item"},
        {"%@ {item|items}", {"0"}, "0 items"},
        {"%@ {item|items}", {"1,001"}, "1,001 items"},
        {"%@ of %@ {item|items}", {"3", "1"}, "3 of 1 item"},
        {"%@ {item lies|items lie}; {it|they}", {"2"}, "2 items lie; they"},
        {"{a|b} %@", {"1"}, "{a|b} 1"},
        {"%@ {unclosed", {"1"}, "1 {unclosed"},
        {"%@ {no bar}", {"1"}, "1 {no bar}"},
        {"%@ files", {"{1|2}"}, "{1|2} files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaceholders(c.text, c.names), c.expected) << qPrintable(c.text);
    EXPECT_EQ(alerts().replaceContentOfString("%@ and %@", {"%@", "b"}), "%@ and b");
}

TEST(Alerts, TextsComeFromTheErrorsTable)
{
    ScopedPresenter presenter;
    const QString title = pl::localizedString("Missing_Files_Detected", kErrorsStringsTable);
    // Stops here if the key came back as its own text: both sides of the comparisons below could
    // then be bare keys and prove nothing.
    ASSERT_NE(title, "Missing_Files_Detected") << "the Errors table is not compiled in";

    alerts().showError("Missing_Files_Detected", "Aperture_items_InTrash_Mess", {});
    ASSERT_EQ(presenter->shown.size(), 1);
    const auto& shown = presenter->shown.first();
    EXPECT_EQ(shown.style, AlertRequest::Style::Warning);
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.message, pl::localizedString("Aperture_items_InTrash_Mess", kErrorsStringsTable));
    EXPECT_EQ(shown.buttons, QStringList{pl::localizedString("OK")});
    EXPECT_TRUE(shown.checkBoxTitle.isEmpty());

    // A text that is no key shows unchanged (how script errors reach the user); a per-cent sign means nothing.
    alerts().showError(ErrorRecord{"Can't get track 7: 100%d done", "", {}});
    EXPECT_EQ(presenter->shown.last().title, "Can't get track 7: 100%d done");
    EXPECT_EQ(presenter->shown.last().message, "");
}

TEST(Alerts, QuestionButtonsInOrderWithEmptyKeysLeftOut)
{
    ScopedPresenter presenter;
    presenter->answer = 0;
    const int result = alerts().askToTheUser("Aperture_items_Offline", "", {}, "Continue_Button", "Cancel_Button", "");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().style, AlertRequest::Style::Informational);
    EXPECT_EQ(presenter->shown.first().buttons,
              (QStringList{pl::localizedString("Continue_Button", kErrorsStringsTable),
                           pl::localizedString("Cancel_Button", kErrorsStringsTable)}));
}

// The engine asks through UserQuestions: the alert object answers once it exists; without it (a program
// with no windows) every question gets the default button and no file is chosen, without blocking.
TEST(Alerts, EngineQuestionsReachTheAlertsOnceTheyExistAndGetDefaultsWithoutThem)
{
    ScopedPresenter presenter;
    // 0 differs from the default answer of 1, so the results tell who replied: 0 comes from the
    // presenter, 1 from the object used without windows.
    presenter->answer = 0;
    ASSERT_EQ(&UserQuestions::shared(), static_cast<UserQuestions*>(&alerts()));
    EXPECT_EQ(UserQuestions::shared().askToTheUser("Aperture_items_Offline", "", {}, "Continue_Button",
                                                   "Cancel_Button", ""),
              0);
    EXPECT_EQ(presenter->shown.size(), 1);

    UserQuestions::install(nullptr);
    UserQuestions& withoutWindows = UserQuestions::shared();
    EXPECT_NE(&withoutWindows, static_cast<UserQuestions*>(&alerts()));
    EXPECT_EQ(withoutWindows.askToTheUser("Aperture_items_Offline", "", {}, "Continue_Button", "Cancel_Button", ""), 1);
    EXPECT_EQ(withoutWindows.askToTheUserWithView("Aperture_items_Offline", "", {}, "Continue_Button",
                                                  "Cancel_Button", "", kAskPref),
              1);
    EXPECT_TRUE(withoutWindows.chooseExistingFile("Where is the library?", "*.xml").isEmpty());
    EXPECT_EQ(presenter->shown.size(), 1);  // nothing reached the alerts
    // Puts the alerts back for the rest of the process; otherwise later questions would keep
    // getting default answers without reaching them.
    UserQuestions::install(&alerts());
}

TEST(Alerts, DoNotShowAgainSilencesTheNextQuestion)
{
    ScopedTestPrefs prefs(kDefaults);
    ScopedPresenter presenter;
    presenter->onCheckBox = [](QCheckBox* box) { box->click(); };
    // The presenter would answer 0 again, so the 1 from the second call shows that it was not
    // asked.
    presenter->answer = 0;

    EXPECT_EQ(alerts().askToTheUserWithView("Missing_Files_Detected", "", {}, "Yes", "No", "", kAskPref), 0);
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().checkBoxTitle, pl::localizedString(kDoNotShowAgainKey, kErrorsStringsTable));
    EXPECT_EQ(alerts().lastPrefStringUsed(), kAskPref);
    EXPECT_EQ(prefs.prefs().objectForKey(kAskPref), QVariant(false));

    // Silenced: no window, the default answer.
    EXPECT_EQ(alerts().askToTheUserWithView("Missing_Files_Detected", "", {}, "Yes", "No", "", kAskPref), 1);
    EXPECT_EQ(presenter->shown.size(), 1);
}

TEST(Alerts, TickingAndUntickingLeavesTheQuestionOn)
{
    ScopedTestPrefs prefs(kDefaults);
    ScopedPresenter presenter;
    // Two clicks end unticked, so the preference must be true at the end; whatever is written in
    // between must not stick.
    presenter->onCheckBox = [](QCheckBox* box) {
        box->click();
        box->click();
    };
    alerts().showInformationalPanelWithView("Missing_Files_Detected", "", {}, "Show Saved Info");
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().buttons, QStringList{kOKButtonTitle});
    EXPECT_EQ(prefs.prefs().objectForKey("Show Saved Info"), QVariant(true));
    alerts().showInformationalPanelWithView("Missing_Files_Detected", "", {}, "Show Saved Info");
    EXPECT_EQ(presenter->shown.size(), 2);
}

TEST(Alerts, MissingPreferenceCountsAsNo)
{
    ScopedTestPrefs prefs(kDefaults);
    ScopedPresenter presenter;
    // A preference with no value and no default counts as false, so the question is silenced: the
    // default answer 1 comes back and nothing is shown.
    EXPECT_EQ(alerts().askToTheUserWithView("x", "", {}, "Yes", "No", "", "No Such Preference"), 1);
    EXPECT_TRUE(presenter->shown.isEmpty());
}

TEST(Alerts, WorkerThreadWaitsUntilTheAlertIsDismissed)
{
    ScopedPresenter presenter;
    std::atomic<bool> dismissed{false};
    presenter->whileShown = [&] {
        // Keeps the alert up for a while before the flag is set. If the worker did not wait, it
        // would read false right after showError.
        QTest::qWait(100);  // the user reads the alert
        dismissed = true;
    };
    std::atomic<bool> sawDismissedOnReturn{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The inserted name holds a %@ of its own, which must come through unchanged in the title.
        alerts().showError(ErrorRecord::fromDictionary({{ErrorRecord::kErrorKey, "Copy of %@ failed"},
                                                        {ErrorRecord::kAdditionNameKey, QStringList{"a%@b"}}}));
        sawDismissedOnReturn = dismissed.load();
    }));
    worker->start();
    QElapsedTimer clock;
    clock.start();
    // The main thread has to keep handling events, because the worker's alert is shown there; a
    // plain wait would leave both threads waiting for each other. The 10 second limit keeps a
    // failure from holding up this loop forever.
    while (!worker->isFinished() && clock.elapsed() < 10000)
        QTest::qWait(10);
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_TRUE(sawDismissedOnReturn.load());
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_TRUE(presenter->shown.first().onMainThread);
    EXPECT_EQ(presenter->shown.first().title, "Copy of a%@b failed");
}

TEST(Alerts, InformationalPanelOnAWindowReturnsAtOnce)
{
    ScopedPresenter presenter;
    QWidget window;
    // A parent window makes the alert a sheet on it; a null window is allowed and gives an
    // ordinary alert.
    alerts().showInformationalPanelForWindow(&window, "Missing_Files_Detected", "", {});
    alerts().showInformationalPanelForWindow(nullptr, "Missing_Files_Detected", "", {});
    ASSERT_EQ(presenter->shown.size(), 2);
    EXPECT_TRUE(presenter->shown[0].asSheet);
    EXPECT_FALSE(presenter->shown[1].asSheet);
    EXPECT_EQ(presenter->shown[0].buttons, QStringList{kOKButtonTitle});
}

// The real window: a QMessageBox with the texts, the buttons by role and the check box.
TEST(Alerts, MessageBoxShowsTextsButtonsAndCheckBox)
{
    ScopedTestPrefs prefs(kDefaults);
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    QString seenTitle, seenMessage, seenCheckBox;
    QStringList seenButtons;
    bool informativePlain = false;
    // Queued first, because the question below blocks in the box's event loop until this lambda
    // clicks a button.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->text();
        seenMessage = box->informativeText();
        // The message holds tags, so the label must be set to plain text or the user would see
        // formatted text and not the characters.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel"))
            informativePlain = label->textFormat() == Qt::PlainText;
        for (QAbstractButton* button : box->buttons())
            seenButtons << button->text();
        ASSERT_NE(box->checkBox(), nullptr);
        seenCheckBox = box->checkBox()->text();
        box->checkBox()->click();
        // The button is found by its title; No is the alternate button, which gives the answer 0
        // checked below.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == pl::localizedString("No", kErrorsStringsTable))
                button->click();
        }
    });
    // The message keeps its %@ although a name is passed with the question; the test expects it to
    // be shown exactly as given.
    const int result = alerts().askToTheUserWithView("Missing_Files_Detected", "<b>%@</b> text", {"ignored"}, "Yes",
                                                     "No", "", kAskPref);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seenTitle, pl::localizedString("Missing_Files_Detected", kErrorsStringsTable));
    EXPECT_EQ(seenMessage, "<b>%@</b> text");
    EXPECT_TRUE(informativePlain);
    EXPECT_EQ(seenButtons.size(), 2);
    EXPECT_TRUE(seenButtons.contains(pl::localizedString("Yes", kErrorsStringsTable)));
    EXPECT_EQ(seenCheckBox, pl::localizedString(kDoNotShowAgainKey, kErrorsStringsTable));
    EXPECT_EQ(prefs.prefs().objectForKey(kAskPref), QVariant(false));
}

TEST(Alerts, MessageBoxSheetStaysOpenOnItsWindow)
{
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    QWidget window;
    window.show();
    alerts().showInformationalPanelForWindow(&window, "Aperture_items_Offline", "", {});
    // The call has returned with the box still open, so the test finds it as a child of the window
    // that it was attached to.
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), kOKButtonTitle);
    box->buttons().first()->click();
}

}  // namespace

namespace {

// Every question and notice that a preference can silence, as its caller asks it.
struct SilencedAlert {
    const char* title;
    const char* message;
    QStringList names;
    const char* defaultButton;  // null: a notice with its one OK button
    const char* alternateButton;
    const char* preference;
};

// A row with button keys is a question and one with null keys a notice: eight questions, then two
// notices. Another alert that can be silenced needs a row here to be covered by the test below.
const SilencedAlert kSilencedAlerts[] = {
    {"AppSupportAndOthers", "", {}, "Continue_Button", "Cancel_Button", "Ask App Supp and Other"},
    {"SmartFolderAndOthers", "", {}, "Continue_Button", "Cancel_Button", "Ask Smart Folder and Other"},
    {"StrategySameBasket", "", {}, "Continue_Button", "Cancel_Button", "Ask Same Basket"},
    {"Delete_Basket", "Delete_Basket_Descr", {"Copies"}, "Delete_Button", "Cancel_Button", "Ask Delete Basket"},
    {"Proceed_Alias", "Proceed_Alias_Mess", {"by basket"}, "Continue_Button", "Cancel_Button", "Ask Proceed Alias"},
    {"All_Items_Basket_with_Flag_Error", "Only_Manual_Choice", {}, "Continue_Button", "Cancel_Button", "Ask Open Alias Widow"},
    {"close_window_advise", "close_window_advise_mess", {}, "yes", "no", "Ask Close Window"},
    {"Missing_Files_Detected", "Missing_Files_Detected_Mess", {}, "yes", "no", "Ask Report Missing files automatically"},
    {"Do_Not_Close_App", "Do_Not_Close_App_Mess", {"iTunes", "iTunes", "iTunes"}, nullptr, nullptr, "Show Application Support Mess"},
    {"restoredSavedItemsInfo", "", {}, nullptr, nullptr, "Show Saved Info"},
};

}  // namespace

// Each of them comes with its "Do not show me again" box unticked; ticking it silences the next one.
TEST(Alerts, EverySilenceableAlertShowsItsBoxUntickedAndATickSilencesItsNextShow)
{
    // Every preference in the table is set to true first, since a missing one counts as no and
    // would silence its alert from the start.
    QVariantMap defaults;
    for (const SilencedAlert& alert : kSilencedAlerts)
        defaults.insert(QString::fromLatin1(alert.preference), true);
    ScopedTestPrefs prefs(defaults);
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    for (const SilencedAlert& alert : kSilencedAlerts) {
        SCOPED_TRACE(alert.title);
        const QString preference = QString::fromLatin1(alert.preference);
        // Both kinds of alert end as an int: a notice has no answer, so 1 is returned for it and
        // the same checks serve both.
        auto ask = [&] {
            if (alert.defaultButton)
                return alerts().askToTheUserWithView(alert.title, alert.message, alert.names, alert.defaultButton,
                                                     alert.alternateButton, QString(), preference);
            alerts().showInformationalPanelWithView(alert.title, alert.message, alert.names, preference);
            return 1;
        };
        // The flags start at values that fail the checks, so a timer that finds no box, or does
        // not run, can't pass for success.
        bool shown = false;
        bool hadBox = false;
        bool tickedWhenShown = true;
        QString boxTitle;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->isVisible();
            hadBox = box->checkBox() != nullptr;
            if (hadBox) {
                tickedWhenShown = box->checkBox()->isChecked();
                boxTitle = box->checkBox()->text();
                box->checkBox()->click();  // ticked by the user
            }
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        });
        EXPECT_EQ(ask(), 1);
        EXPECT_TRUE(shown);
        ASSERT_TRUE(hadBox);
        EXPECT_FALSE(tickedWhenShown);
        EXPECT_EQ(boxTitle, pl::localizedString(kDoNotShowAgainKey, kErrorsStringsTable));
        EXPECT_EQ(prefs.prefs().objectForKey(preference), QVariant(false));
        // Silenced: no alert, the default answer.
        bool shownAgain = false;
        // Watches for an alert that should not appear and closes it, so that the test fails and
        // does not hang.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shownAgain = true;
                box->buttons().first()->click();
            }
        });
        EXPECT_EQ(ask(), 1);
        // A silenced call need not run an event loop, so the timer can still be waiting. It must
        // fire now: left for the next round, it would write to a shownAgain that is gone and could
        // click away the next alert.
        QApplication::processEvents();
        EXPECT_FALSE(shownAgain);
    }
}
