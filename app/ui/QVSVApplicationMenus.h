#pragma once
#include "app/menus/QVSVMenuValidation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QPageSetupDialog;
class QPrinter;
class QWidget;

namespace Ui {
class MainMenu;
}

// The application's menus (window file "MainMenu"), built once and shown in the menu bar of every search
// and result window. Fills the menus from the key window when they open, rebuilds the Window menu from the
// application's window registry, enables items with a pure check, and answers the unit, column, web and
// help items itself; the rest goes to the application's commands.
class QVSVApplicationMenus : public QObject {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("MainMenu");
    static inline const QString kTagProperty = QStringLiteral("tag");
    static inline const QString kSizeScaleDidChange = QStringLiteral("sizeScaleDidChange");
    static inline const QString kColumnsMenuItemChosen = QStringLiteral("columnsMenuItemChosen");
    static inline const QString kSizeScalePreference = QStringLiteral("Size Scale");
    static inline const QString kDoublePrecisionPreference = QStringLiteral("Double Precision");
    static inline const QString kNewVersionAddressKey = QStringLiteral("newVA");
    static inline const QString kSupportAddressKey = QStringLiteral("supportA");
    static inline const QString kMakerSiteKey = QStringLiteral("makerSite");
    static inline const QString kOnlineHelpPath = QStringLiteral("/Sorvane_2_Help/%1/fls/startUp.html");
    static inline const QString kQuickLookTitleKey = QStringLiteral("Quick Look");
    static inline const QString kQuickLookToolTipKey = QStringLiteral("Quick_Look_Descr");
    static inline const QString kUndoTitleKey = QStringLiteral("Undo");
    static constexpr int kWindowMenuFixedItems = 6;
    static constexpr int kFlagItemTag = 10;
    static constexpr int kQuickLookTag = -6;
    static constexpr int kOpenFoundItemTag = -5;

    struct Commands {
        std::function<void()> newDocument;
        std::function<void()> openDocument;
        std::function<void()> openSavedResult;
        // File > Save Result… of the key result window.
        std::function<void()> saveResult;
        // File > Export Criteria… of the key search window.
        std::function<void()> exportCriteria;
        std::function<void()> showPreferences;
        std::function<void()> showAbout;
        std::function<void()> checkForUpdatesNow;
        std::function<void()> restorePersistent;
        std::function<bool()> thereArePermanentFiles;  // must only read
        std::function<void()> quit;
        // Opens an address or a file; the desktop's opener by default. False when nothing opened it.
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit QVSVApplicationMenus(Commands commands, QObject* parent = nullptr);
    ~QVSVApplicationMenus() override;

    // Shows every menu in the window's menu bar (the same menu objects in every window). A window that is
    // no main window gets a menu bar at the top of its layout.
    void installInto(QMainWindow* window);
    void installInto(QWidget* window);

    Ui::MainMenu& outlets() { return *ui_; }
    QList<QMenu*> topLevelMenus() const;
    static QAction* itemWithTag(const QMenu* menu, int tag);

    // Launch steps: unit menus from the preferences, web addresses, the Quick Look item.
    void setupUnitMenusFromPreferences();
    void setupWebMenu();
    void insertQuickLookItem();

    // Called when a menu opens; also usable directly.
    void menuNeedsUpdate(QMenu* menu);
    // Enables every item from the present state (a pure check).
    void validateAllItems();
    menu_validation::State validationState() const;

    void decimalPrecAction(QAction* sender);
    void sizeScaleAction(QAction* sender);
    void columnsMenuItemAction();
    void showUserManualAction(int tag);
    void webMenuAction(QAction* sender);
    void showStrategyAction();
    // File > Page Setup…: the page layout of the application's print settings, as a sheet on the key window.
    void runPageLayout();
    QPageSetupDialog* pageLayoutSheet() const;
    // The print settings every window shares; made on first use.
    QPrinter& sharedPrintInfo();
    // The help and web items work only when what they open exists.
    bool helpItemWorks(int tag) const;
    bool webItemWorks(const QAction* item) const;

    // The two Result-menu items that a result list without a flag column takes out and puts back:
    // entry 0 the item after the one tagged 10, entry 1 the tagged item; each {"menu", "mItem", "index",
    // "alreadyRemoved"} with pointers as QVariant of QObject*.
    QList<QVariantMap>& flagMenuItems() { return flagMenuItems_; }

protected:
    // A key that may be a menu item's shortcut validates the items first, so that the shortcut of an item
    // whose window became ready since the last focus change works (and a greyed one stays dead).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectActions();
    void rebuildWindowMenu();
    QWidget* keyWindow() const;
    bool keyWindowIsResultWindow() const;

    Commands commands_;
    std::unique_ptr<Ui::MainMenu> ui_;
    std::unique_ptr<QMainWindow> holder_;
    QList<QVariantMap> flagMenuItems_;
    QList<QAction*> windowItems_;
    std::unique_ptr<QPrinter> printInfo_;
    QPointer<QPageSetupDialog> pageLayout_;
};

// The menus the document class looks after, for the parts that fill them; nullptr before the menus exist.
QMenu* SearchMenu();
QMenu* CriteriaPanesMenu();
QMenu* ResultMenu();
QMenu* LabelMenu();
QMenu* BasketMenu();
QVSVApplicationMenus* ApplicationMenus();
