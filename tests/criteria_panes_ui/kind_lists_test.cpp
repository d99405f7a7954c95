// The kind lists beside the type and extension fields: ready-made sets, the list kept in step with the
// field, the gathering of all document kinds on its thread, saved lists and sample files.
#include "pane_window.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/files/QVFilesUtilities.h"
#include "core/state/ApplicationState.h"
#include "platform/catalog.h"
#include "platform/launchservices.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "engine/criteria/CriteriaKeys.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "core/ui/views/ViewServices.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QPointer>
#include <QMouseEvent>
#include <QSemaphore>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs the event loop until done() or about ten seconds have passed.
bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class KindListsTest : public testing::Test {
protected:
    void SetUp() override
    {
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.kind-lists-test")}, nullptr);
        ASSERT_TRUE(prefs);
        SetGlobalPrefs(prefs.get());
        prefs->setObject(QVariantMap(), QStringLiteral("Saved Types"));
        prefs->setObject(QVariantMap(), QStringLiteral("Saved Extensions"));
    }
    void TearDown() override { SetGlobalPrefs(nullptr); }
    std::unique_ptr<QVSVPreferences> prefs;
};

void openTypeRowByValue(PaneWindow& w)
{
    w.f().typeCheck->click();
    clickCell(w.f().typeMtx, 2);
}

QStringList namesIn(const QTableWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row)
        names.append(list->item(row, 1)->text());
    return names;
}

bool allChecked(const QTableWidget* list)
{
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->item(row, 0)->checkState() != Qt::Checked)
            return false;
    return list->rowCount() > 0;
}

// Chooses an item of a saved-lists pull-down by its command tag or saved name, as a click does.
void chooseCommand(QComboBox* pulldown, const QVariant& data)
{
    const int index = pulldown->findData(data);
    ASSERT_GE(index, 0);
    pulldown->setCurrentIndex(index);
    emit pulldown->activated(index);
}

template <class Dialog>
Dialog* openSheet(const QString& objectName = {})
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (Dialog* dialog : top->findChildren<Dialog*>())
            if (dialog->isVisible() && (objectName.isEmpty() || dialog->objectName() == objectName))
                return dialog;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(top); dialog && dialog->isVisible()
                                                        && (objectName.isEmpty() || dialog->objectName() == objectName))
            return dialog;
    return nullptr;
}

// The pointer moved over a widget to pos, no button held, as the window system tells it.
void movePointer(QWidget* widget, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Picks a pull-down's entry as a person does: a click opens its list, the pointer goes over the list to the
// entry and clicks it. An opened list takes no release until the pointer has gone a few pixels from where
// the pull-down was pressed: it passes by the row farthest from the press on its way, as a hand does.
void pickFromPullDown(QComboBox* pulldown, const QVariant& data)
{
    const int index = pulldown->findData(data);
    ASSERT_GE(index, 0);
    const QPoint pressed = pulldown->rect().center();
    QTest::mouseClick(pulldown, Qt::LeftButton, {}, pressed);
    QAbstractItemView* list = pulldown->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    QWidget* rows = list->viewport();
    const QPoint pressedOnRows = rows->mapFromGlobal(pulldown->mapToGlobal(pressed));
    QPoint farthest = pressedOnRows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QPoint center = list->visualRect(list->model()->index(row, pulldown->modelColumn())).center();
        if (rows->rect().contains(center) && (center - pressedOnRows).manhattanLength() > (farthest - pressedOnRows).manhattanLength())
            farthest = center;
    }
    movePointer(rows, farthest);
    const QPoint entry = list->visualRect(list->model()->index(index, pulldown->modelColumn())).center();
    movePointer(rows, entry);
    QTest::mouseClick(rows, Qt::LeftButton, {}, entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000)) << "the click on the entry closes the list";
}

// An application as the desktop knows it: a desktop entry declaring the MIME types it opens.
QString desktopEntry(const QString& file, const QString& mimeTypes)
{
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + file;
    EXPECT_TRUE(testing_support::writeFile(
        path, ("[Desktop Entry]\nType=Application\nName=" + file + "\nMimeType=" + mimeTypes + "\nExec=true\n").toUtf8()));
    return path;
}

// "From an application…" chosen in a row's pull-down, and the application chosen in the panel that opens.
void chooseApplication(QComboBox* pulldown, const QString& application)
{
    ASSERT_NO_FATAL_FAILURE(pickFromPullDown(pulldown, 4));
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), pl::localizedString(QStringLiteral("ask_multiple_types")));
    EXPECT_TRUE(panel->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.desktop")))
        << panel->nameFilters().join(QLatin1Char(' ')).toStdString();
    testing_support::chooseInFilePanel(panel, application);
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
}

// Holds the reading of one chosen application on its thread until let go.
struct HeldApplicationRead {
    explicit HeldApplicationRead(const QString& held) : held(held)
    {
        ViewServices::setApplicationReadHookForTesting([this](const QString& path) {
            if (path != this->held)
                return;
            struct Ended {
                std::atomic<bool>* flag = nullptr;
                ~Ended()
                {
                    if (flag)
                        flag->store(true);
                }
            };
            thread_local Ended ended;
            ended.flag = &threadEnded;
            reading.store(true);
            release.acquire();
        });
    }
    ~HeldApplicationRead()
    {
        release.release();
        ViewServices::setApplicationReadHookForTesting(nullptr);
    }
    // Lets the held read go; its answer has reached the window's thread on return.
    bool letGo()
    {
        release.release();
        if (!waitUntil([&] { return threadEnded.load(); }))
            return false;
        QApplication::processEvents();
        QApplication::processEvents();
        return true;
    }
    QString held;
    QSemaphore release;
    std::atomic<bool> reading{false};
    std::atomic<bool> threadEnded{false};
};

}  // namespace

TEST_F(KindListsTest, AReadyMadeSetFillsTheListAndTheFieldAndUncheckingDropsItsCodes)
{
    PaneWindow w;
    openTypeRowByValue(w);
    ASSERT_TRUE(w.f().typeKindSetPopup->isEnabled());
    choose(w.f().typeKindSetPopup, kPdfKindSet);
    QTableWidget* list = w.f().typeList;
    ASSERT_GE(list->rowCount(), 1);
    EXPECT_TRUE(allChecked(list));
    EXPECT_TRUE(w.f().typeField->text().contains(QStringLiteral("'PDF '"))) << w.f().typeField->text().toStdString();

    choose(w.f().typeKindSetPopup, kImagesKindSet);
    ASSERT_GE(list->rowCount(), 2);
    const QString all = w.f().typeField->text();
    EXPECT_TRUE(all.contains(QStringLiteral("'JPEG'"))) << all.toStdString();
    list->item(0, 0)->setCheckState(Qt::Unchecked);  // the user unticks the first kind
    const QString fewer = w.f().typeField->text();
    EXPECT_LT(fewer.size(), all.size());
    for (const QString& code : w.fileView().currKinds(0).first()->types)
        EXPECT_FALSE(fewer.contains(code)) << code.toStdString();
    // The field is what the row collects, and the engine reads it.
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(criteria_keys::typeStruct).toMap().value(criteria_keys::string),
              QVariant(fewer));
    w.f().typeOffBtn->click();
    EXPECT_TRUE(w.f().typeField->text().isEmpty());
    w.f().typeOnBtn->click();
    EXPECT_EQ(w.f().typeField->text(), all);
}

TEST_F(KindListsTest, TypingCodesShowsTheirKindsWithoutRewritingTheField)
{
    PaneWindow w;
    openTypeRowByValue(w);
    typeInto(w.f().typeField, QStringLiteral("'PDF ','APDF'"));
    EXPECT_EQ(w.f().typeField->text(), QStringLiteral("'PDF ','APDF'"));
    EXPECT_GE(w.f().typeList->rowCount(), 1);
    EXPECT_TRUE(allChecked(w.f().typeList));
    const QStringList shown = namesIn(w.f().typeList);
    // Two characters are no list: the list keeps what it showed.
    typeInto(w.f().typeField, QStringLiteral("'P"));
    EXPECT_EQ(namesIn(w.f().typeList), shown);
    // An empty field empties the list.
    typeInto(w.f().typeField, QString());
    EXPECT_EQ(w.f().typeList->rowCount(), 0);
}

TEST_F(KindListsTest, AllDocumentKindsAreGatheredOnAThreadForBothRows)
{
    PaneWindow w;
    openTypeRowByValue(w);
    w.f().extCheck->click();
    clickCell(w.f().extMtx, 2);
    std::atomic<bool> release{false};
    w.fileView().gatherDocumentKinds = [&release] {
        while (!release.load())
            std::this_thread::yield();
        KindLists::Gathered gathered;
        auto text = std::make_shared<KindListEntry>(KindListEntry{QStringLiteral("Plain text"), true, {QStringLiteral("'TEXT'")}, {}});
        auto textExt = std::make_shared<KindListEntry>(KindListEntry{QStringLiteral("Plain text"), true, {}, {QStringLiteral("txt")}});
        gathered.types = {text};
        gathered.extensions = {textExt};
        return gathered;
    };
    choose(w.f().typeKindSetPopup, kAllDocumentsKindSet);
    EXPECT_TRUE(w.fileView().isGathering(0));
    EXPECT_FALSE(w.f().typeGatherFld->isHidden());
    EXPECT_FALSE(w.f().typeSpinning->isHidden());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !w.fileView().isGathering(0); }));
    EXPECT_TRUE(w.f().typeGatherFld->isHidden());
    EXPECT_EQ(w.f().typeField->text(), QStringLiteral("'TEXT'"));
    // The extension row's slot was filled by the same gathering: it shows at once.
    choose(w.f().extKindSetPopup, kAllDocumentsKindSet);
    EXPECT_FALSE(w.fileView().isGathering(1));
    EXPECT_EQ(w.f().extField->text(), QStringLiteral("\"txt\""));
}

TEST_F(KindListsTest, AnEmptyGatheringLeavesTheTypedFieldAlone)
{
    PaneWindow w;
    openTypeRowByValue(w);
    typeInto(w.f().typeField, QStringLiteral("'ABCD'"));
    w.fileView().gatherDocumentKinds = [] { return KindLists::Gathered(); };
    choose(w.f().typeKindSetPopup, kAllDocumentsKindSet);
    ASSERT_TRUE(waitUntil([&] { return !w.fileView().isGathering(0); }));
    EXPECT_EQ(w.f().typeField->text(), QStringLiteral("'ABCD'"));
    EXPECT_TRUE(w.f().typeGatherFld->isHidden());
}

TEST_F(KindListsTest, ThePaneMayCloseWhileItGathers)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        PaneWindow w;
        openTypeRowByValue(w);
        w.fileView().gatherDocumentKinds = [&] {
            while (!release.load())
                std::this_thread::yield();
            finished = true;
            return KindLists::Gathered();
        };
        choose(w.f().typeKindSetPopup, kAllDocumentsKindSet);
        release = true;
    }  // the window closes: the pane waits for its thread, whose result then goes nowhere
    EXPECT_TRUE(finished.load());
    QCoreApplication::processEvents();
}

TEST_F(KindListsTest, SavedListsAreSavedRemovedAndShownInEveryWindow)
{
    PaneWindow first;
    PaneWindow second;
    openTypeRowByValue(first);
    QComboBox* pulldown = first.f().typeBtn;
    const auto enabledItem = [](QComboBox* p, int tag) {
        auto* model = qobject_cast<QStandardItemModel*>(p->model());
        return model->item(p->findData(tag))->isEnabled();
    };
    EXPECT_FALSE(enabledItem(pulldown, 1));  // nothing to save
    EXPECT_FALSE(enabledItem(pulldown, 2));  // nothing saved
    typeInto(first.f().typeField, QStringLiteral("'JPEG','PNGf'"));
    EXPECT_TRUE(enabledItem(pulldown, 1));
    chooseCommand(pulldown, 1);
    auto* sheet = openSheet<QDialog>(QStringLiteral("customSaveSheet"));
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Pictures"));
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    EXPECT_EQ(prefs->objectForKey(QStringLiteral("Saved Types")).toMap().value(QStringLiteral("Pictures")),
              QVariant(QStringLiteral("'JPEG','PNGf'")));
    // The other window's pull-down lists it; choosing it there fills its field.
    QComboBox* other = second.f().typeBtn;
    ASSERT_GE(other->findData(QStringLiteral("Pictures")), 0);
    openTypeRowByValue(second);
    chooseCommand(other, QStringLiteral("Pictures"));
    EXPECT_TRUE(second.f().typeField->text().contains(QStringLiteral("'JPEG'")));
    // Removing it.
    EXPECT_TRUE(enabledItem(pulldown, 2));
    chooseCommand(pulldown, 2);
    auto* remove = openSheet<QDialog>(QStringLiteral("removeSavedSheet"));
    ASSERT_TRUE(remove);
    auto* names = remove->findChild<QListWidget*>(QStringLiteral("savedList"));
    names->item(0)->setSelected(true);
    remove->findChild<QPushButton*>(QStringLiteral("removeButton"))->click();
    EXPECT_TRUE(prefs->objectForKey(QStringLiteral("Saved Types")).toMap().isEmpty());
    EXPECT_LT(other->findData(QStringLiteral("Pictures")), 0);
}

int sheetBeeps = 0;

// The beep is played from the event loop.
int beepsHeard()
{
    QCoreApplication::processEvents();
    return sheetBeeps;
}

TEST_F(KindListsTest, TheSavedListSheetsComeOneAtATimeDescribeTheKindsAndStayUpForMoreRemovals)
{
    sheetBeeps = 0;
    pl::setBeepSound([] { ++sheetBeeps; });
    prefs->setObject(QVariantMap{{QStringLiteral("beta"), QStringLiteral("\"png\"")},
                                 {QStringLiteral("Zeta"), QStringLiteral("\"txt\"")},
                                 {QStringLiteral("Alpha"), QStringLiteral("\"jpg\",\"png\"")}},
                     QStringLiteral("Saved Extensions"));
    PaneWindow w;
    w.f().extCheck->click();
    clickCell(w.f().extMtx, 2);
    typeInto(w.f().extField, QStringLiteral("\"gif\""));
    QComboBox* pulldown = w.f().extBtn;

    // Save: an empty name beeps and keeps the sheet; a second request beeps and shows no second sheet.
    chooseCommand(pulldown, 1);
    auto* save = openSheet<QDialog>(QStringLiteral("customSaveSheet"));
    ASSERT_TRUE(save);
    save->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    EXPECT_EQ(beepsHeard(), 1);
    EXPECT_TRUE(save->isVisible());
    chooseCommand(pulldown, 1);
    EXPECT_EQ(beepsHeard(), 2);
    int shown = 0;
    for (QWidget* top : QApplication::allWidgets())
        shown += top->objectName() == QStringLiteral("customSaveSheet") && top->isVisible();
    EXPECT_EQ(shown, 1);
    save->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(prefs->objectForKey(QStringLiteral("Saved Extensions")).toMap().contains(QString()));

    // Remove: the names in an order that ignores case, the kind names of the one chosen.
    chooseCommand(pulldown, 2);
    auto* remove = openSheet<QDialog>(QStringLiteral("removeSavedSheet"));
    ASSERT_TRUE(remove);
    chooseCommand(pulldown, 2);
    EXPECT_EQ(beepsHeard(), 3) << "one remove sheet at a time";
    auto* names = remove->findChild<QListWidget*>(QStringLiteral("savedList"));
    ASSERT_EQ(names->count(), 3);
    EXPECT_EQ(names->item(0)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(names->item(1)->text(), QStringLiteral("beta"));
    EXPECT_EQ(names->item(2)->text(), QStringLiteral("Zeta"));
    auto* info = remove->findChild<QTextEdit*>(QStringLiteral("infoFld"));
    auto* removeButton = remove->findChild<QPushButton*>(QStringLiteral("removeButton"));
    EXPECT_FALSE(removeButton->isEnabled());
    names->item(0)->setSelected(true);
    QStringList kinds;
    QVFilesUtilities::sharedControl().kindNamesWithTypes(QString(), QStringLiteral("\"jpg\",\"png\""), &kinds);
    ASSERT_EQ(kinds.size(), 2);
    EXPECT_EQ(info->toPlainText(), kinds.join(QStringLiteral(",\n")));
    names->item(1)->setSelected(true);
    EXPECT_NE(info->toPlainText(), kinds.join(QStringLiteral(",\n"))) << "two chosen: no single description";
    removeButton->click();
    EXPECT_TRUE(remove->isVisible()) << "the sheet stays up for further removals";
    ASSERT_EQ(names->count(), 1);
    EXPECT_EQ(names->item(0)->text(), QStringLiteral("Zeta"));
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_EQ(prefs->objectForKey(QStringLiteral("Saved Extensions")).toMap().keys(), QStringList{QStringLiteral("Zeta")});
    const QPointer<QDialog> closing(remove);
    remove->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    EXPECT_TRUE(!closing || !closing->isVisible());
    pl::setBeepSound(nullptr);
}

TEST_F(KindListsTest, ASampleFileGivesItsExtension)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("sample"));
    ASSERT_TRUE(testing_support::writeFile(folder + QStringLiteral("/holiday.jpg"), "jpeg"));
    PaneWindow w;
    w.scroll.show();
    w.f().extCheck->click();
    clickCell(w.f().extMtx, 2);
    chooseCommand(w.f().extBtn, 3);
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    testing_support::chooseInFilePanel(panel, folder + QStringLiteral("/holiday.jpg"));
    // The chosen file is read on a thread; the field is filled when its answer comes.
    EXPECT_TRUE(waitUntil([&] { return w.f().extField->text() == QStringLiteral("\"jpg\""); })) << w.f().extField->text().toStdString();
}

// A sample file is the user's: its Finder information (type and creator) and its name give the codes,
// read off the window's thread, which never looks at the file.
TEST_F(KindListsTest, ASampleFileIsReadOffTheWindowsThreadForEachRow)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("sample-codes"));
    const QString sample = folder + QStringLiteral("/notes.txt");
    ASSERT_TRUE(testing_support::writeFile(sample, "words"));
    pl::FinderInfo info;
    info.fileType = pl::fourCharCode("TEXT");
    info.fileCreator = pl::fourCharCode("ttxt");
    ASSERT_EQ(pl::writeFinderInfo(sample, info), pl::kNoErr);
    struct Case {
        const char* row;
        std::function<void(PaneWindow&)> open;  // the row's check, its "by value" cell and its sample-file item
        std::function<QLineEdit*(PaneWindow&)> field;
        QString codes;
    };
    const Case cases[] = {
        {"type",
         [](PaneWindow& w) { w.f().typeCheck->click(); clickCell(w.f().typeMtx, 2); chooseCommand(w.f().typeBtn, 3); },
         [](PaneWindow& w) { return w.f().typeField; }, QStringLiteral("'TEXT'")},
        {"extension",
         [](PaneWindow& w) { w.f().extCheck->click(); clickCell(w.f().extMtx, 2); chooseCommand(w.f().extBtn, 3); },
         [](PaneWindow& w) { return w.f().extField; }, QStringLiteral("\"txt\"")},
        {"creator",
         [](PaneWindow& w) { w.f().creatorCheck->click(); clickCell(w.f().creatorMtx, 2); w.f().creatorBtn->click(); },
         [](PaneWindow& w) { return w.f().creatorField; }, QStringLiteral("'ttxt'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PaneWindow w;
        w.scroll.show();
        testing_support::WindowThreadLooks looks(folder);
        c.open(w);
        QFileDialog* panel = testing_support::waitForFilePanel();
        ASSERT_TRUE(panel);
        testing_support::chooseInFilePanel(panel, sample);
        EXPECT_TRUE(waitUntil([&] { return c.field(w)->text() == c.codes; })) << c.field(w)->text().toStdString();
        EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join(QLatin1Char('\n')).toStdString();
    }
}

// A sample file whose codes name no kind known here: the field is rewritten from the kinds of its codes,
// which drops them, and the list and the summary say what the field holds, not the sample chosen before.
TEST_F(KindListsTest, ASampleFileWithoutAKnownKindLeavesNeitherTheListNorTheSummaryStale)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("sample-kinds"));
    const auto sampleWithType = [&](const QString& name, pl::OSType type) {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(testing_support::writeFile(path, "data"));
        pl::FinderInfo info;
        info.fileType = type;
        if (type != 0)
            EXPECT_EQ(pl::writeFinderInfo(path, info), pl::kNoErr);
        return path;
    };
    struct Case {
        const char* row;
        std::function<void(PaneWindow&)> open;  // the row's check, its "by value" cell
        std::function<QComboBox*(PaneWindow&)> pulldown;
        std::function<QLineEdit*(PaneWindow&)> field;
        std::function<QTableWidget*(PaneWindow&)> list;
        QString known, knownCodes, unknown;
        QString flag;
    };
    const Case cases[] = {
        {"type", [](PaneWindow& w) { openTypeRowByValue(w); }, [](PaneWindow& w) { return w.f().typeBtn; },
         [](PaneWindow& w) { return w.f().typeField; }, [](PaneWindow& w) { return w.f().typeList; },
         sampleWithType(QStringLiteral("notes"), pl::fourCharCode("TEXT")), QStringLiteral("'TEXT'"),
         sampleWithType(QStringLiteral("odd"), pl::fourCharCode("ZZZZ")), criteria_keys::isType},
        {"extension", [](PaneWindow& w) { w.f().extCheck->click(); clickCell(w.f().extMtx, 2); },
         [](PaneWindow& w) { return w.f().extBtn; }, [](PaneWindow& w) { return w.f().extField; },
         [](PaneWindow& w) { return w.f().extList; }, sampleWithType(QStringLiteral("holiday.jpg"), 0),
         QStringLiteral("\"jpg\""), sampleWithType(QStringLiteral("odd.zzqx"), 0), criteria_keys::isExtension},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PaneWindow w;
        w.scroll.show();
        c.open(w);
        const auto chooseSample = [&](const QString& path) {
            chooseCommand(c.pulldown(w), 3);
            QFileDialog* panel = testing_support::waitForFilePanel();
            ASSERT_TRUE(panel);
            testing_support::chooseInFilePanel(panel, path);
            ASSERT_TRUE(testing_support::waitForFilePanelEnd());
        };
        chooseSample(c.known);
        ASSERT_TRUE(waitUntil([&] { return c.field(w)->text() == c.knownCodes; })) << c.field(w)->text().toStdString();
        const QStringList kinds = namesIn(c.list(w));
        ASSERT_FALSE(kinds.isEmpty());
        const QString summary = w.hosting.summary()->summary().text;
        EXPECT_TRUE(summary.contains(kinds.first())) << summary.toStdString();

        chooseSample(c.unknown);
        EXPECT_TRUE(waitUntil([&] { return c.field(w)->text().isEmpty(); })) << c.field(w)->text().toStdString();
        EXPECT_EQ(c.list(w)->rowCount(), 0);
        const QString after = w.hosting.summary()->summary().text;
        EXPECT_FALSE(after.contains(kinds.first())) << after.toStdString();
        EXPECT_TRUE(after.contains(QStringLiteral("no valid value"))) << after.toStdString();
        // The search is the one the field and the summary say: the row is not taken.
        EXPECT_FALSE(w.fileView().criteriaValue(nullptr, false).value(c.flag).toBool());
    }
}

// "From an application…" in the type and extension rows: the codes the chosen application declares fill
// the field, and the list shows their kinds, checked.
TEST_F(KindListsTest, AnApplicationChosenFromThePullDownGivesItsDeclaredCodesToTheRow)
{
    const QString viewer = desktopEntry(QStringLiteral("pngviewer.desktop"), QStringLiteral("image/png;"));
    struct Case {
        const char* row;
        std::function<void(PaneWindow&)> open;  // the row's check and its "by value" cell
        std::function<QComboBox*(PaneWindow&)> pulldown;
        std::function<QLineEdit*(PaneWindow&)> field;
        std::function<QTableWidget*(PaneWindow&)> list;
        QString codes;
    };
    const Case cases[] = {
        {"type", [](PaneWindow& w) { openTypeRowByValue(w); }, [](PaneWindow& w) { return w.f().typeBtn; },
         [](PaneWindow& w) { return w.f().typeField; }, [](PaneWindow& w) { return w.f().typeList; }, QStringLiteral("'PNGf','PNG '")},
        {"extension", [](PaneWindow& w) { w.f().extCheck->click(); clickCell(w.f().extMtx, 2); },
         [](PaneWindow& w) { return w.f().extBtn; }, [](PaneWindow& w) { return w.f().extField; },
         [](PaneWindow& w) { return w.f().extList; }, QStringLiteral("\"png\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PaneWindow w;
        w.scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.scroll));
        c.open(w);
        testing_support::WindowThreadLooks looks(QFileInfo(viewer).path());
        ASSERT_NO_FATAL_FAILURE(chooseApplication(c.pulldown(w), viewer));
        EXPECT_TRUE(waitUntil([&] { return c.field(w)->text() == c.codes; })) << c.field(w)->text().toStdString();
        EXPECT_EQ(namesIn(c.list(w)), QStringList{QStringLiteral("PNG image")});
        EXPECT_TRUE(allChecked(c.list(w)));
        EXPECT_TRUE(w.hosting.summary()->summary().text.contains(QStringLiteral("PNG image")))
            << w.hosting.summary()->summary().text.toStdString();
        EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join(QLatin1Char('\n')).toStdString();
    }
}

// A read of an application that answers late, after a later choice for its field, leaves the field to
// that choice: another application, a saved list, or what the user typed.
TEST_F(KindListsTest, AnApplicationReadThatAnswersAfterALaterChoiceForItsFieldIsDropped)
{
    const QString slow = desktopEntry(QStringLiteral("slowviewer.desktop"), QStringLiteral("image/png;"));
    const QString gif = desktopEntry(QStringLiteral("gifstudio.desktop"), QStringLiteral("image/gif;"));
    prefs->setObject(QVariantMap{{QStringLiteral("Pictures"), QStringLiteral("\"jpg\"")}}, QStringLiteral("Saved Extensions"));
    struct Case {
        const char* later;
        std::function<void(PaneWindow&)> choose;
        QString field;
    };
    const Case cases[] = {
        {"another application", [&](PaneWindow& w) { chooseApplication(w.f().extBtn, gif); }, QStringLiteral("\"gif\"")},
        {"a saved list", [](PaneWindow& w) { pickFromPullDown(w.f().extBtn, QStringLiteral("Pictures")); }, QStringLiteral("\"jpg\"")},
        {"typing", [](PaneWindow& w) {
             w.f().extField->selectAll();
             QTest::keyClicks(w.f().extField, QStringLiteral("\"tif\""));
         }, QStringLiteral("\"tif\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        PaneWindow w;
        w.scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.scroll));
        w.f().extCheck->click();
        clickCell(w.f().extMtx, 2);
        HeldApplicationRead held(slow);
        ASSERT_NO_FATAL_FAILURE(chooseApplication(w.f().extBtn, slow));
        ASSERT_TRUE(waitUntil([&] { return held.reading.load(); }));
        ASSERT_NO_FATAL_FAILURE(c.choose(w));
        ASSERT_TRUE(waitUntil([&] { return w.f().extField->text() == c.field; })) << w.f().extField->text().toStdString();
        ASSERT_TRUE(held.letGo());
        EXPECT_EQ(w.f().extField->text(), c.field);
        EXPECT_FALSE(namesIn(w.f().extList).contains(QStringLiteral("PNG image")));
    }
}

TEST_F(KindListsTest, TheStrategyAssistantHidesTheLists)
{
    PaneWindow w;
    w.scroll.show();
    w.fileView().setListsEnabled(false);
    EXPECT_TRUE(w.f().typeList->isHidden());
    EXPECT_TRUE(w.f().extList->isHidden());
    w.fileView().setListsEnabled(true);
    EXPECT_FALSE(w.f().typeList->isHidden());
}
