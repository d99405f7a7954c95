/*
 * Couples the view of one location row with its state and the model of its contents outline. Path,
 * name and the disk and smart-folder questions are answered from the one LocationRowState, so
 * neither view nor model is a second source for them. A row made from a name alone stays
 * look-pending until lookedUp brings what a worker found; if the find does not match the name, the
 * list drops the row and makes a new one instead. The list holds its rows as raw pointers and
 * deletes them itself.
 */
#pragma once
#include "locations/LocationContentsModel.h"
#include "locations/LocationRowState.h"
#include "locations/QVSVLocationTreeNode.h"
#include "locations/ui/LocationViewAnimation.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class QAction;
class QCheckBox;
#include <QLabel>
class QMenu;
class QToolButton;
class QVSVLocationOutlineView;
class QVSVScanListCntrl;
class QVSVScanLocation;

// The controller of one folder, disk or smart-folder row of a location list.
class QVSVLocationController : public QObject, public LocationTreeUpdateDelegate {
    Q_OBJECT
public:
    // Menu item tags.
    enum RowMenuTag { kRevealLocation = 1, kRemoveLocation = 2 };
    // The values overlap with RowMenuTag: 1 is kRevealLocation there and kExcludeItems here. A tag
    // means something only together with its menu, so the two handlers that take a plain int must
    // not be swapped.
    enum ListMenuTag { kExcludeItems = 1, kAddAsLocations = 2, kRevealItem = 3, kOpenItems = 4 };
    // Check box tags in the box.
    enum CheckTag { kShowInvisiblesTag = 1, kExcludeSystemTag = 2 };
    static inline const QString kRestoreExcludedKey = QStringLiteral("Restore_Excluded");
    static inline const QString kRestoreAllExcludedKey = QStringLiteral("Restore_All_Excluded");
    static inline const QString kLockImageName = QStringLiteral("lock");
    static inline const QString kMenuTagProperty = QStringLiteral("tag");
    // Sizes of the size switch.
    static constexpr int kSmallBand = 24;
    static constexpr int kSmallIcon = 18;
    static constexpr int kBigIcon = 36;
    static constexpr int kTriangleGap = 6;
    static constexpr int kSmallIconGap = 1;
    static constexpr int kBigIconGap = 5;
    static constexpr int kDiskCheckFromTop = 22;

    // nullptr for an empty dictionary.
    static std::unique_ptr<QVSVLocationController> initWithDict(const QVariantMap& dict, QVSVScanListCntrl* delegate);
    ~QVSVLocationController() override;

    // Read through a guarded pointer, so this is nullptr once the widget has been destroyed.
    QVSVScanLocation* locationView() const { return locationView_; }
    const QString& path() const { return state_.path(); }
    bool isDisk() const { return state_.isDisk(); }
    bool isSmartFolder() const { return state_.isSmartFolder(); }
    const QString& name() const { return state_.name(); }
    QCheckBox* excludeSystemCheck() const;
    const QStringList& excludedItems() const { return state_.excludedItems(); }
    const LocationRowState& state() const { return state_; }
    QVSVLocationTreeNode* rootItem() const { return model_.root(); }
    // Points into this object: the model goes with the row, so nobody may keep the pointer after
    // the row is deleted.
    LocationContentsModel* contentsModel() { return &model_; }
    QMenu* cMenu() const { return cMenu_; }
    QMenu* lcMenu() const { return lcMenu_; }

    QVariantMap locationToSearch(bool showFeedback);
    // record may be empty: the list passes an empty one with excludeSystemItems true for the rows
    // that carry a given tag.
    void setLocation(const QVariantMap& record, bool excludeSystemItems);
    // The list passes 0 for off and 1 for on. When it changes many rows it keeps needsUpdate for
    // the last one, so that one update follows the whole batch.
    void setLocationCheckValue(int state, bool needsUpdate);
    void setExcludeSysItems();
    // The worker's look for a row made from its name: its system items (the box that excludes them).
    void lookedUp(const QVariantMap& looked);

    // Row actions.
    void checksAction(QCheckBox* sender);
    void excludeAction(const QModelIndex& index);
    void excludedPopupWasTouched();
    // path: a menu item's title; empty: the item that gives back everything.
    void restoreExcludedAction(const QString& path, bool all);
    void contextualMenuAction(int tag);
    void listContextualMenuAction(int tag);
    bool validateListMenuItem(int tag) const;
    void reloadList();
    void triangleDidOpen();
    void triangleDidClose();
    void updateQueryResult(QVSVLocationTreeNode* root) override;

    // Size switch and width fitting.
    float changeViewInSmallSize(bool small, bool withAnimation, QList<ViewAnimationEntry>* animations);
    void setOldMasks();
    void createGhostImageView();
    QLabel* imageViewForAnimation() const { return imageViewForAnimation_; }
    void locationViewChanged();
    static float newWidthWithPoint(float textWidth, float spaceAvailable, float maxWidth);

private:
    // Private, as a row can be refused: initWithDict is the way in, and its caller has to test for
    // nullptr.
    QVSVLocationController(QVSVScanListCntrl* delegate);
    bool loadWindowFile();
    void awakeFromNib();
    void initializeLocation();
    void updateExcludedPopup();
    void reloadOutlineIfLoaded();
    QWidget* panelWindow() const;
    QVariant windowId() const;
    void postProgress(bool start);
    QModelIndexList selectedLines() const;
    void saveMask(QWidget* view, unsigned mask);

    QPointer<QVSVScanLocation> locationView_;
    // Not owned. The list deletes its rows in its own destructor, so it outlives them.
    QVSVScanListCntrl* delegate_ = nullptr;
    LocationRowState state_;
    LocationContentsModel model_;
    QMenu* cMenu_ = nullptr;
    QMenu* lcMenu_ = nullptr;
    QString excludeCheckName_;
    QString showInvisibleCheckName_;
    QIcon image_;
    QRect bigSize_;
    // The guarded pointer lets an entry outlive its widget: control then reads as null and must be
    // tested before the mask is used.
    struct SavedMask {
        QPointer<QWidget> control;
        unsigned mask;
    };
    QList<SavedMask> oldResizingMasks_;
    QPointer<QLabel> imageViewForAnimation_;
};
