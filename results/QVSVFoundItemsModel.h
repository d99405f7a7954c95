#pragma once
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVContentReader.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

// The result list as a flat item model over the window's store: one row per found item of the current
// list, one column per installed column identifier. It keeps its own copy of the current list, taken
// on the main thread whenever the controller replaces it, so that a view never sees rows change under it.
class QVSVFoundItemsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,  // QVSVFoundItemId
        GroupRole,                      // groupCount
        ShadeRole,                      // 1 or 2
        InvisibleRole,                  // the name is drawn dimmed
        SecondsRole,                    // dates: the seconds since 1904, 0 for none
        IdentifierRole,                 // the column identifier
    };

    explicit QVSVFoundItemsModel(QVSVFoundItemsController* controller, QObject* parent = nullptr);

    // The window the rows belong to: a drag of rows names it, so that only that window takes the drop.
    void setWindowId(pl::HandleId windowId) { windowId_ = windowId; }

    // The installed column set (identifiers in display order).
    void setColumnIdentifiers(const QStringList& identifiers);
    QStringList columnIdentifiers() const { return columns; }
    int columnOf(const QString& identifier) const { return int(columns.indexOf(identifier)); }

    // Takes the controller's current list again (on the main thread).
    void reload();
    QVSVFoundItemPtr itemAtRow(int row) const;
    int rowOfItem(const QVSVFoundItem* item) const;
    // The row of each item, in the order given (-1 for one not in the list), in one pass over the rows.
    std::vector<int> rowsOfItems(const QVSVFoundItemList& items) const;
    std::vector<uint8_t> shades() const { return rows->shades; }

    // The value a column shows for an item (text, number of seconds, image or check state).
    QVariant valueInfoForItem(QVSVFoundItem& item, const QString& identifier) const;
    // A package's size is never walked for a cell: the cell shows "-" and asks for it here.
    void setPackageSizeWanted(std::function<void(QVSVFoundItemId)> wanted) { packageSizeWanted = std::move(wanted); }
    // The Size cells show again (package sizes came in).
    void sizesChanged();
    // Reads the kinds of the rows shown; the Kind cells show again as they come in.
    QVSVContentReader& kindReader() { return kinds; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A drag of rows: the found-items type (this process's token, the window, the ids) and the files' URLs.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Other programs get copies or links of the files, never a move.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

signals:
    // A check box changed an item's flag (the list may sort again).
    void userFlagChanged();

private:
    // The item is its group's kept copy and its group is still one.
    static bool isShownKept(const QVSVFoundItem& item);
    QPointer<QVSVFoundItemsController> controller;
    QStringList columns;
    // The controller's snapshot, shared: taking the list again copies nothing.
    QVSVCurrentListPtr rows = std::make_shared<const QVSVCurrentList>();
    int checkColumn = -1;
    pl::HandleId windowId_ = pl::kNoHandle;
    std::function<void(QVSVFoundItemId)> packageSizeWanted;
    mutable QVSVContentReader kinds;
};
