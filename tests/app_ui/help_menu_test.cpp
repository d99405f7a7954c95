// The Help menu and F1 open the help documents that come with the program in the user's browser.
#include "app/help/HelpDocuments.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Receives what the program hands to the user's browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~BrowserRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList openedFiles() const
    {
        QStringList names;
        for (const QUrl& url : opened)
            names << QFileInfo(url.toLocalFile()).fileName();
        return names;
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

using namespace results_testing;

// A search window in front, with the application's menus in its menu bar, as the program shows it.
struct SearchWindowInFront {
    SearchWindowInFront()
    {
        search = documents.newDocument()->searchPanel();
        if (!waitUntil([&] { return search->startUpTerminated(); }, 10000))
            return;
        window = search->panel();
        window->show();
        QApplication::setActiveWindow(window);
        QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000);
    }
    ~SearchWindowInFront()
    {
        if (window)
            window->close();
    }
    QVSVDocumentController documents;
    QVSVSearchPanel* search = nullptr;
    QWidget* window = nullptr;
};

TEST(HelpMenu, TheItemsAndF1OpenTheDocumentsInTheBrowser)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    BrowserRecorder browser;
    QVSVApplicationMenus menus({});  // the desktop's opener, as at launch
    // As the application object does at launch: every search window shows the menus.
    QVSVWindowRegistry::shared().setMenuBarInstaller([&menus](QWidget* window) { menus.installInto(window); });
    SearchWindowInFront front;
    QVSVWindowRegistry::shared().setMenuBarInstaller({});
    ASSERT_NE(front.window, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), front.window);
    Ui::MainMenu& ui = menus.outlets();
    emit ui.helpMenu->aboutToShow();
    menus.validateAllItems();

    EXPECT_TRUE(ui.quickStartItem->isEnabled());
    EXPECT_TRUE(ui.userManualItem->isEnabled());
    // No web site yet: its items stay greyed and open nothing.
    for (QAction* web : {ui.onlineHelpItem, ui.webNewVersionItem, ui.webSupportItem}) {
        EXPECT_FALSE(web->isEnabled()) << web->text().toStdString();
        web->trigger();
    }
    EXPECT_TRUE(browser.opened.isEmpty());

    ui.quickStartItem->trigger();
    ui.userManualItem->trigger();
    QTest::keyClick(front.window, Qt::Key_F1);
    EXPECT_EQ(browser.openedFiles(), (QStringList{"Quick Start Guide.html", "Sorvane! User Manual.html", "Sorvane! User Manual.html"}));
    for (const QUrl& url : browser.opened) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_FALSE(url.hasFragment());
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
        // Found where the program looks for them: its share/sorvane/help.
        EXPECT_TRUE(url.toLocalFile().contains("/share/sorvane/help/")) << url.toString().toStdString();
    }
}

TEST(HelpMenu, MissingDocumentsGreyTheirItems)
{
    app_ui_testing::ScopedAppPrefs prefs;
    BrowserRecorder browser;
    QVSVApplicationMenus menus({});
    Ui::MainMenu& ui = menus.outlets();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    help_documents::overrideHelpFolders({empty.path()});
    menus.validateAllItems();
    EXPECT_FALSE(ui.quickStartItem->isEnabled());
    EXPECT_FALSE(ui.userManualItem->isEnabled());
    menus.showUserManualAction(0);
    menus.showUserManualAction(1);
    EXPECT_TRUE(browser.opened.isEmpty());

    QFile guide(empty.filePath("Quick Start Guide.html"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.close();
    menus.validateAllItems();
    EXPECT_TRUE(ui.quickStartItem->isEnabled());
    EXPECT_FALSE(ui.userManualItem->isEnabled());
    ui.quickStartItem->trigger();
    help_documents::overrideHelpFolders({});
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(QFileInfo(browser.opened[0].toLocalFile()), QFileInfo(guide.fileName()));
}

// Every page, picture and section a help document points to is there, and every picture is shown at
// the size it was taken (the screenshots are of 100 % scale).
TEST(HelpDocuments, EveryLinkAndPictureOfTheDocumentsIsThere)
{
    const QString manualPath = help_documents::helpDocumentPath(help_documents::kUserManual);
    const QString guidePath = help_documents::helpDocumentPath(help_documents::kQuickStartGuide);
    ASSERT_FALSE(manualPath.isEmpty());
    ASSERT_FALSE(guidePath.isEmpty());
    const QDir folder = QFileInfo(manualPath).dir();
    ASSERT_EQ(QFileInfo(guidePath).dir(), folder);

    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto idsOf = [](const QString& html) {
        QSet<QString> ids;
        for (const QRegularExpressionMatch& m : QRegularExpression(R"re(\bid="([^"]+)")re").globalMatch(html))
            ids.insert(m.captured(1));
        return ids;
    };
    QHash<QString, QSet<QString>> ids;
    for (const QString& path : {manualPath, guidePath})
        ids.insert(QFileInfo(path).fileName(), idsOf(read(path)));
    // The sections the quick-help panels open.
    EXPECT_TRUE(ids.value("Sorvane! User Manual.html").contains("result-window"));

    int pictures = 0;
    for (const QString& path : {manualPath, guidePath}) {
        const QString html = read(path);
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        for (const QRegularExpressionMatch& m : QRegularExpression(R"re(\bhref="([^"]*)")re").globalMatch(html)) {
            const QUrl link(m.captured(1));
            const QString target = link.path().isEmpty() ? name : QUrl::fromPercentEncoding(link.path().toUtf8());
            EXPECT_TRUE(folder.exists(target)) << m.captured(1).toStdString();
            if (link.hasFragment())
                EXPECT_TRUE(ids.value(target).contains(link.fragment())) << m.captured(1).toStdString();
        }
        static const QRegularExpression image(R"re(<img src="([^"]+)" width="(\d+)" height="(\d+)")re");
        int declared = 0;
        for (const QRegularExpressionMatch& m : image.globalMatch(html)) {
            ++declared;
            const QImage picture(folder.filePath(m.captured(1)));
            ASSERT_FALSE(picture.isNull()) << m.captured(1).toStdString();
            EXPECT_EQ(picture.size(), QSize(m.captured(2).toInt(), m.captured(3).toInt())) << m.captured(1).toStdString();
        }
        EXPECT_EQ(html.count("<img "), declared) << "each picture names its file and size";
        pictures += declared;
    }
    EXPECT_GT(pictures, 0);
}

}  // namespace

#include "help_menu_test.moc"

namespace {

// A menu item's title as the menu shows it: without its mnemonic mark and the key shown after a tab.
QString shownTitle(const QAction* item)
{
    QString title = item->text().section(QLatin1Char('\t'), 0, 0);
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    return title.replace(QLatin1Char('\x01'), QLatin1Char('&')).trimmed();
}

// Where the path leads in the bar's menus, or nothing.
const QAction* itemAtPath(const QMenuBar* bar, const QStringList& path)
{
    QList<QAction*> items = bar->actions();
    const QAction* found = nullptr;
    for (const QString& step : path) {
        found = nullptr;
        for (const QAction* item : items)
            if (!item->isSeparator() && shownTitle(item) == step)
                found = item;
        if (!found)
            return nullptr;
        items = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

// Every menu and "Menu ▸ Item" the documents name in the menu bar: the menu spans of the text (not those
// of the list's contextual menu) and the cells of the shortcut table, without what follows in brackets.
QStringList menuPathsOf(const QString& html)
{
    QStringList paths;
    static const QRegularExpression places(
        QStringLiteral(R"(<span class="menu">(.*?)</span>(\s*in the list's contextual menu)?|<td>([^<]*▸[^<]*)</td>)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bracketed(QStringLiteral(R"(\s*\(.*\)$)"));
    for (auto match = places.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch place = match.next();
        if (!place.captured(2).isEmpty())
            continue;
        QString text = (place.captured(1).isEmpty() ? place.captured(3) : place.captured(1)).simplified();
        text.remove(bracketed);
        paths << text;
    }
    paths.removeDuplicates();
    return paths;
}

}  // namespace

TEST(HelpDocuments, EveryMenuPathTheDocumentsNameIsInTheMenuBar)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus({});
    QVSVWindowRegistry::shared().setMenuBarInstaller([&menus](QWidget* window) { menus.installInto(window); });
    SearchWindowInFront front;
    QVSVWindowRegistry::shared().setMenuBarInstaller({});
    ASSERT_NE(front.window, nullptr);
    const QMenuBar* bar = front.window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);

    QStringList named;
    for (const QString& document : {help_documents::kUserManual, help_documents::kQuickStartGuide}) {
        QFile file(help_documents::helpDocumentPath(document));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << document.toStdString();
        for (const QString& path : menuPathsOf(QString::fromUtf8(file.readAll()))) {
            SCOPED_TRACE(document.toStdString() + ": " + path.toStdString());
            const QStringList steps = path.split(QStringLiteral(" ▸ "));
            EXPECT_NE(itemAtPath(bar, steps), nullptr);
            named << path;
        }
    }
    // The reading finds them: the first path of both documents, and one written across two lines.
    EXPECT_TRUE(named.contains(QStringLiteral("File ▸ New Search Window")));
    EXPECT_TRUE(named.contains(QStringLiteral("Sorvane ▸ Check for Updates Now")));
}
