// What the Help items and the tip panel do for a user who reads on: a help document that no browser
// opens is named in the window, the manual's table of keys lists every key the menus and the result
// window answer, the Edit menu shows Undo's key, and the result tip closes from the keyboard and is no
// window of the Window menu.
#include "app/help/HelpDocuments.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"
#include "tests/app_ui/app_ui_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

namespace {

QStringList windowMenuTitles(QVSVApplicationMenus& menus)
{
    QMenu* menu = menus.outlets().windowMenu;
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << item->text().trimmed();
    return titles;
}

// The keys of the manual's table of shortcuts, written as QKeySequence writes them ("Ctrl+Shift+O").
QSet<QString> manualShortcuts()
{
    QFile manual(help_documents::helpDocumentPath(help_documents::kUserManual));
    if (!manual.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(manual.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("id=\"shortcuts\""));
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), start);
    const QString table = html.mid(start, end - start);
    QSet<QString> keys;
    static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td>"));
    for (auto match = row.globalMatch(table); match.hasNext();) {
        QString cell = match.next().captured(1);
        cell.remove(QStringLiteral("<kbd>")).remove(QStringLiteral("</kbd>"));
        cell.replace(QStringLiteral("Delete"), QStringLiteral("Del"));
        for (const QString& one : cell.split(QStringLiteral(" or ")))
            keys.insert(QKeySequence(one.trimmed()).toString());
    }
    return keys;
}

void collectShortcuts(const QList<QAction*>& actions, QSet<QString>* keys, QStringList* where)
{
    for (QAction* item : actions) {
        if (item->menu())
            collectShortcuts(item->menu()->actions(), keys, where);
        for (const QKeySequence& key : item->shortcuts()) {
            keys->insert(key.toString());
            where->append(key.toString() + QStringLiteral(" (") + item->text() + QLatin1Char(')'));
        }
        // A key shown after the title, where the window answers it itself.
        const qsizetype tab = item->text().indexOf(u'\t');
        if (tab >= 0) {
            const QString shown = QKeySequence(item->text().mid(tab + 1)).toString();
            keys->insert(shown);
            where->append(shown + QStringLiteral(" (") + item->text().left(tab) + QLatin1Char(')'));
        }
    }
}

}  // namespace

TEST(HelpWithoutBrowser, TheWindowNamesTheDocumentToOpen)
{
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QList<QUrl> asked;
    QVSVApplicationMenus::Commands commands;
    commands.openUrl = [&asked](const QUrl& url) {
        asked << url;
        return false;  // no browser on this desktop
    };
    QVSVApplicationMenus menus(commands);
    menus.validateAllItems();
    Ui::MainMenu& ui = menus.outlets();
    ASSERT_TRUE(ui.userManualItem->isEnabled());
    ui.userManualItem->trigger();
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(alerts.alerts().shown.size(), 1) << "said in a window, not only on the terminal";
    const auto& said = alerts.alerts().shown.first();
    const QString path = asked.first().toLocalFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(said.title.contains(QStringLiteral("Sorvane! User Manual.html"))) << said.title.toStdString();
    EXPECT_TRUE(said.message.contains(path)) << said.message.toStdString();
    EXPECT_FALSE(said.message.contains(QStringLiteral("%@"))) << said.message.toStdString();

    // A browser that opens it: nothing to say.
    QVSVApplicationMenus::Commands working;
    working.openUrl = [](const QUrl&) { return true; };
    QVSVApplicationMenus opened(working);
    opened.validateAllItems();
    opened.outlets().quickStartItem->trigger();
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
}

TEST(HelpManual, TheTableOfKeysListsEveryKeyOfTheMenusAndTheResultWindow)
{
    app_ui_testing::ScopedAppPrefs prefs;
    QVSVApplicationMenus menus({});
    QSet<QString> keys;
    QStringList where;
    for (QMenu* menu : menus.topLevelMenus())
        collectShortcuts(menu->actions(), &keys, &where);
    // The result window's own commands on its list (they have no menu item of their own).
    for (const QString& own : {QStringLiteral("Del"), QStringLiteral("Ctrl+Backspace"), QStringLiteral("Ctrl+Shift+Backspace"),
                               QStringLiteral("Ctrl+Z")})
        keys.insert(QKeySequence(own).toString());
    const QSet<QString> listed = manualShortcuts();
    ASSERT_FALSE(listed.isEmpty()) << "the manual's table of keys";
    for (const QString& key : keys)
        EXPECT_TRUE(listed.contains(key)) << key.toStdString() << " is missing from the manual; menus: "
                                          << where.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(listed.contains(QKeySequence(QKeySequence::Undo).toString()));
    EXPECT_TRUE(listed.contains(QKeySequence(Qt::Key_Delete).toString()));
}

TEST(EditMenu, UndoShowsItsKey)
{
    app_ui_testing::ScopedAppPrefs prefs;
    QVSVApplicationMenus menus({});
    QMenu* edit = menus.outlets().editMenu;
    emit edit->aboutToShow();
    const QString title = menus.outlets().undoItem->text();
    const qsizetype tab = title.indexOf(u'\t');
    ASSERT_GE(tab, 0) << title.toStdString();
    EXPECT_EQ(QKeySequence(title.mid(tab + 1)), QKeySequence(QKeySequence::Undo)) << title.toStdString();
}

TEST(ResultTip, EscapeAndReturnCloseItAndTheWindowMenuNeverListsIt)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Open Result Tip Panel", true}});
    QVSVApplicationMenus menus({});
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    QWidget* tip = help.resultTipPanel();
    ASSERT_NE(tip, nullptr);
    QWidget other;
    other.setWindowTitle(QStringLiteral("A window of ours"));
    other.show();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        help.doNotShowAgainCheck()->setChecked(false);
        help.showResultTipPanel();
        ASSERT_TRUE(tip->isVisible());
        QApplication::setActiveWindow(tip);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == tip; }, 2000));
        // A panel, not a window: the Window menu never lists it (the menu still lists other windows).
        const QStringList listed = windowMenuTitles(menus);
        EXPECT_FALSE(listed.contains(tip->windowTitle())) << "listed while it is open";
        EXPECT_TRUE(listed.contains(other.windowTitle())) << "the other windows are";
        // The key reaches whatever control has the focus in the tip.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : tip;
        QTest::keyClick(focus, key);
        EXPECT_FALSE(tip->isVisible());
        EXPECT_FALSE(windowMenuTitles(menus).contains(tip->windowTitle())) << "gone once closed";
    }
    // Closed by a key, the tick is kept as by the close button.
    help.showResultTipPanel();
    QApplication::setActiveWindow(tip);
    help.doNotShowAgainCheck()->setChecked(true);
    QTest::keyClick(help.doNotShowAgainCheck(), Qt::Key_Escape);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(prefs.prefs().objectForKey(QStringLiteral("Open Result Tip Panel")).toBool());
}
