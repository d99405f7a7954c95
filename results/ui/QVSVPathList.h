#pragma once
#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>

#include "results/ui/QVSVOpenWithMenu.h"

#include <memory>
#include <mutex>

class QListWidget;
class QMenu;
class QSplitter;
class QVSVPathControl;
class QVSVPathList;

// The pane's Open With submenu answers for the single selected row.
class QVSVPathOpenWithOwner : public QVSVOpenWithOwner {
public:
    explicit QVSVPathOpenWithOwner(QVSVPathList* pane);
    QString openWithPath() const override;
    QWidget* openWithWindow() const override;
    QMenu* menu() const { return menu_; }

private:
    QVSVPathList* pane_;
    QMenu* menu_ = nullptr;
};

// One row of the path pane: a component of the shown path, from the volume down to the item.
struct PathComponentRow {
    QString name;          // as the file system stores it (a volume: its name)
    QString path;          // the component's full path ("/Volumes/..." form, or native on the startup volume)
    bool isInvisible = false;
    int label = 0;         // Finder flags & 0x0E: twice the label index, 0 for none
    bool isFolder = true;
    bool isAlias = false;
};

// The path pane under the found list: where the one selected item lives, one row per component with
// its icon, indented a step per level and drawn on its Finder label's colour. Its rows are revealed,
// opened, opened with another application, or made into a location basket.
class QVSVPathList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumListHeight = 116;
    static constexpr int kPaneLeastHeight = 29;
    // At this height or less (or at its least) the pane shows the one-line path control for its rows.
    static constexpr int kPathControlHeight = 23;
    // The swap's cross-fade lasts as long as a view animation does by default.
    static constexpr int kSwapDurationMs = 500;
    enum MenuTag { kRevealTag = 1, kOpenTag = 2, kOpenWithTag = 3, kBasketFromParentTag = 4 };

    QVSVPathList(QListWidget* list, QSplitter* splitView, QObject* parent = nullptr);
    ~QVSVPathList() override;
    QMenu* openWithMenu() const { return openWMenu->menu(); }

    void graphicPathWithStringPath(const QString& path);
    QList<PathComponentRow> pathArray() const { return pathArray_; }
    // The path the user points at: the clicked component of the path control while it is shown, else
    // the single selected row's, else empty.
    QString path() const;
    QList<PathComponentRow> selectedRows() const;
    QWidget* panel() const;
    QListWidget* list() const { return list_; }
    // The one-line form of the path, shown instead of the rows while the pane is squeezed.
    QVSVPathControl* pathBtn() const { return pathBtn_; }
    bool pathControlIsShown() const;
    // Swaps the rows and the path control by the pane's height (after a move of the divider above it).
    // Animated, the one fades out while the other fades in; until the fade ends both stay shown, so a
    // further move of the divider changes nothing until the end, which then follows the pane's height.
    void hideShowPathButtonWithAnimation(bool animate);
    // The swap's cross-fade while it runs, else null.
    QAbstractAnimation* swapAnimation() const { return swapAnimation_; }
    QMenu* cMenu() const { return cMenu_; }

    // The window whose basket column makes the pane's location baskets.
    void setWindowId(quint64 windowId) { windowId_ = windowId; }
    // A location basket of the component the user points at (its parent folder with parent).
    void newLocationBasketWithParent(bool parent, int option);
    // The single selected row is a folder that is not a package.
    bool selectedItemIsFolder() const;
    // The File menu's basket-from-folder (tags 1 to 3) and basket-from-parent (4 to 6) items.
    void basketQuicklyAction(int tag);
    void revealInFinder();
    void launchWithFinder();
    void doubleClick() { launchWithFinder(); }
    void contextualMenuAction(int tag);
    void fileMenuAction(int tag);
    // Updates the contextual menu's items for the rows selected now.
    void validateMenuItems();
    // The File menu's reveal (-4) and open (-5) items, aimed at the pane.
    void updateFileMenuItems(QMenu* menu);
    void windowWillClose();

private:
    void animationDidEnd();
    void reloadTable();
    // The rows of the components that can be read, with their labels: reads each one (a worker's job).
    static QList<PathComponentRow> rowsForPath(const QString& path);
    // Every component as a row, from the path alone.
    static QList<PathComponentRow> namedRowsForPath(const QString& path);
    void showPathRows(const QList<PathComponentRow>& rows);
    int firstSelectedRow() const;

    QListWidget* list_;
    QWidget* paneView_ = nullptr;  // holds the rows and the path control
    QVSVPathControl* pathBtn_ = nullptr;
    quint64 windowId_ = 0;
    QPointer<QSplitter> splitView;
    QPointer<QAbstractAnimation> swapAnimation_;
    QMenu* cMenu_ = nullptr;
    std::unique_ptr<QVSVPathOpenWithOwner> openWMenu;
    QList<PathComponentRow> pathArray_;
    QString currPath_;
    uint64_t pathGeneration_ = 0;  // main thread; grows with every path shown
    mutable std::recursive_mutex pathLock;
};

// Draws a row of the path pane: indented by its level, on its label's light-to-dark shape, its icon
// at half opacity for an invisible component.
class QVSVPathImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role { IndentRole = Qt::UserRole + 1, LabelRole, InvisibleRole };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
