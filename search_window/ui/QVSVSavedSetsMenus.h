#pragma once
#include <QObject>
#include <QMenu>
#include <QPointer>

#include <functional>

class QAction;
class QVSVSearchPanel;

// The menus of one search window that list its named sets of criteria and of locations to search,
// rebuilt each time one is about to open; they are the submenus of the Search menu.
class QVSVSavedSetsMenus : public QObject {
    Q_OBJECT
public:
    // Tags of the fixed items.
    enum Tag { SaveTag = 1, RemoveTag = 2, OpenTag = 3, ExportTag = 4, ImportTag = 5, NamedTag = 0 };

    // The export sheet belongs to the application: it is handed a window's criteria from here.
    using CriteriaExporter = std::function<void(QVSVSearchPanel&)>;
    static void setCriteriaExporter(CriteriaExporter exporter);

    explicit QVSVSavedSetsMenus(QVSVSearchPanel& window);
    ~QVSVSavedSetsMenus() override;

    QMenu* subManageCriteriaMenu() const { return criteriaMenu_; }
    QMenu* subManageListScanMenu() const { return listToScanMenu_; }
    QMenu* subStrategyMenu() const { return strategyMenu_; }

    // Hangs this window's submenus under the Search menu's items 2, 5 and 6.
    void setupSearchMenu(QMenu* searchMenu);

    void collectCriteriaMenuItems(QMenu* menu);
    void collectListToScanMenuItems(QMenu* menu);
    void collectStrategyMenuItems(QMenu* menu);
    // A check with no side effects: no alert, no library check.
    bool validateMenuItem(const QAction* item) const;

private:
    void toolbarManageCriteriaAction(const QAction* sender);
    void manageListToScanAction(const QAction* sender);
    QAction* namedItem(QMenu* menu, QAction* before, const QString& title, const QString& toolTip, bool criteria);
    void validate(QMenu* menu) const;

    QVSVSearchPanel& window_;
    QPointer<QMenu> criteriaMenu_;
    QPointer<QMenu> listToScanMenu_;
    QPointer<QMenu> strategyMenu_;
    QPointer<QMenu> searchMenu_;
};
