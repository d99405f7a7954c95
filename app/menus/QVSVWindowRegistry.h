#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QWidget;

// The application's own list of its search windows and, for each, its result windows, in opening order.
// Windows are known by object, never by title; a destroyed window leaves the list by itself.
// The same object installs the application's menus in the menu bar of every such window. Main thread only.
class QVSVWindowRegistry {
public:
    static QVSVWindowRegistry& shared();

    void addSearchWindow(QWidget* searchWindow);
    // A result window belongs to the search window whose search made it.
    void addResultWindow(QWidget* resultWindow, QWidget* searchWindow);
    // A closed window is no longer listed; the result windows a search window made stay known while open.
    void remove(QObject* window);

    QList<QWidget*> searchWindows() const;
    QList<QWidget*> resultWindowsOf(const QWidget* searchWindow) const;
    bool isSearchWindow(const QObject* window) const;
    bool isResultWindow(const QObject* window) const;

    // A panel (a tip, a help panel) is no window of the Window menu, as a panel is not on the Mac.
    static void excludeFromWindowsMenu(QWidget* panel);
    static bool isExcludedFromWindowsMenu(const QWidget* window);

    // The application object sets the installer at launch; search and result windows call installMenuBar
    // on their window (a QMainWindow) once it is loaded.
    using MenuBarInstaller = std::function<void(QWidget* window)>;
    // The application menus a window fills when one of them opens while it is the key window
    // (setupSearchMenu, setupResultMenu, updateFileMenuItems ...). A window without a server leaves
    // them as they are, except that the File and quick-basket items it would serve are disabled.
    // SaveResult: only the File menu's Save Result item, asked whenever the menus are validated.
    enum class MenuRole { Search, CriteriaPanes, Result, Label, Basket, File, BasketWithFolder, BasketWithParent, Edit,
                          SaveResult };
    using MenuServer = std::function<void(MenuRole role, QMenu* menu)>;
    void setMenuServer(QWidget* window, MenuServer server);
    MenuServer menuServer(const QWidget* window) const;

    void setMenuBarInstaller(MenuBarInstaller installer) { installer_ = std::move(installer); }
    void installMenuBar(QWidget* window) const;

private:
    struct SearchEntry {
        QPointer<QWidget> window;
        QList<QPointer<QWidget>> resultWindows;
    };
    void prune();

    QList<SearchEntry> entries_;
    QList<QPair<QPointer<QWidget>, MenuServer>> servers_;
    MenuBarInstaller installer_;
};
