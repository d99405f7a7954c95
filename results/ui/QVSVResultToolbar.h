#pragma once
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class QVSVBasketCntrl;
class QVSVResultList;
class QVSVResultDrawer;

// The toolbar of a result window ("QVSVResultToolbar"): the saved-basket pull-downs, burn, move or copy,
// Trash, export, the search field with its menu, Quick Look and info. Every item is enabled only while
// its window is the active one.
class QVSVResultToolbar : public QObject {
    Q_OBJECT
public:
    static inline const QString kToolbarIdentifier = QStringLiteral("QVSVResultToolbar");
    enum Tag {
        kLoadBasketTag = 1, kHideBasketTag, kModifyBasketTag, kDeleteBasketTag, kBurnTag, kMoveTag, kTrashTag,
        kExportTag, kSearchTag, kQuickLookTag, kInfoTag
    };

    QVSVResultToolbar(QWidget* window, QVSVResultList* list, QVSVBasketCntrl* basketColumn);
    ~QVSVResultToolbar() override;

    QToolBar* toolbar() const { return toolbar_; }
    // The identifiers of the items in toolbar order ("space" and "flexibleSpace" between them).
    QStringList toolbarIdentifiers() const { return identifiers; }
    QWidget* itemView(int tag) const { return views.value(tag); }
    QLineEdit* toolbarSearchField() const { return searchField; }
    QMenu* toolbarSearchMenu() const { return searchMenu; }
    void setPlaceholderSearchStringWithTag(int tag);
    // Quick Look and info act on the window's drawer.
    void setDrawer(QVSVResultDrawer* drawer);
    // Follows the window becoming active or not.
    void validate();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QToolButton* addButton(int tag, const QIcon& icon, const char* labelKey, const char* toolTipKey);
    QMenu* actionMenu(int tag);
    void makeSearchField();

    QPointer<QWidget> window_;
    QVSVResultList* list_;
    QVSVBasketCntrl* basketColumn_;
    QToolBar* toolbar_ = nullptr;
    QStringList identifiers;
    QHash<int, QWidget*> views;
    QList<int> liveTags;
    QLineEdit* searchField = nullptr;
    QMenu* searchMenu = nullptr;
};
