#pragma once
#include "search_window/ui/QVSearchWindowToolbarItem.h"

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractButton;
class QMainWindow;
class QMenu;
#include <QToolBar>
class QToolButton;
class QVSVCPVisibilityToolbarView;
class QVSVModeToolbarView;

// The fixed toolbar of a search window: list-to-scan pull-down, mode buttons, strategy pull-down, the
// criteria-pane visibility bar, criteria pull-down and the drawer button.
class QVSVSearchToolbar : public QObject {
    Q_OBJECT
public:
    static inline const QString kToolbarIdentifier = QStringLiteral("QVSVToolbar");
    static inline const QString kFlexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static inline const QString kSpace = QStringLiteral("NSToolbarSpaceItem");
    static inline const QString kSeparator = QStringLiteral("NSToolbarSeparatorItem");

    struct Window {
        QMainWindow* window = nullptr;
        QMenu* listToScanMenu = nullptr;
        QMenu* strategyMenu = nullptr;
        QMenu* criteriaMenu = nullptr;
        // A mode button was clicked.
        std::function<void(QAbstractButton*)> toggleModeAction;
        // The drawer button.
        std::function<void()> toolbarSummaryAction;
        // Fills a pane pop-up's menu (append, replace, remove of that pane).
        std::function<void(QMenu*, int)> criteriaViewMenuItems;
        std::function<QVSearchWindowToolbarItem::State()> state;
    };

    explicit QVSVSearchToolbar(Window window, QObject* parent = nullptr);

    void setupSearchToolbar(bool basicModeOn);
    void inizializeToolbar();
    // Applies the enabling rules to every item.
    void validateItems();

    QToolBar* toolbar() const { return toolbar_; }
    const QStringList& searchToolbarIdentifiers() const { return searchToolbarIdentifiers_; }
    QVSearchWindowToolbarItem* item(int tag) const { return searchToolbarItems_.value(tag); }
    QVSVModeToolbarView* modesView() const { return modesView_; }
    QVSVCPVisibilityToolbarView* visibilityBar() const { return visibilityBar_; }

private:
    QToolButton* toolbarPullDownMenu(const QString& image, QMenu* menu, const QString& name);
    QToolButton* descriptionCriteriaToolbarView(const QString& image);
    void addToolbarItem(int tag, const QString& labelKey, const QString& toolHelpKey, QWidget* content);

    Window window_;
    QPointer<QToolBar> toolbar_;
    QStringList searchToolbarIdentifiers_;
    QMap<int, QPointer<QVSearchWindowToolbarItem>> searchToolbarItems_;
    QPointer<QVSVModeToolbarView> modesView_;
    QPointer<QVSVCPVisibilityToolbarView> visibilityBar_;
    // Holds the items until the toolbar takes them.
    std::unique_ptr<QWidget> holder_;
};
