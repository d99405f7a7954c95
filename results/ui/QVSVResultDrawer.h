#pragma once
#include "results/QVSVContentReader.h"
#include "results/QVSVDrawerFolderSize.h"
#include "results/QVSVFoundItem.h"
#include "results/ui/QVSVOpenWithMenu.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

class QScrollArea;
class QAction;
class QCheckBox;
class QLabel;
class QVTitleTextFieldBlack;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolButton;
class QWidget;
class QVSVPreviewController;
class QVSVLookAlikeComparison;
class QVSVResultList;
class QVariantAnimation;
namespace Ui {
class ResultDrawer;
}
namespace pl {
struct Notification;
}

// The drawer of a result window: a side panel that describes the one selected item (icon, name, kind,
// dates, size, photo properties, a preview, a song's tags) or says that none or several are selected.
// It renames the shown item, measures a shown folder, offers reveal, open and Open With, and feeds the
// Quick Look window.
class QVSVResultDrawer : public QObject, public QVSVOpenWithOwner {
    Q_OBJECT
public:
    static inline const QString kMultipleSelectionKey = QStringLiteral("isMultipleSelection");
    static inline const QString kEmptySelectionKey = QStringLiteral("isEmptySelection");
    enum DisclosureTag { kAttributeTag = 1, kExifTag = 2, kOptionTag = 3 };
    enum CheckTag { kPreviewCheckTag = 0, kAutoPlayCheckTag = 1 };
    enum MenuTag { kRevealTag = 1, kOpenTag = 2, kOpenWithTag = 3 };
    // The drawer slides out of its window and back in.
    enum class DrawerState { Closed, Opening, Open, Closing };

    // The drawer of `window`, a pane at the right end of `host`.
    QVSVResultDrawer(QWidget* window, QSplitter* host);
    ~QVSVResultDrawer() override;

    // ---- outlets ----
    QWidget* resultDrawer = nullptr;
    QWidget* emptyView = nullptr;
    QLabel* infoDescrFld = nullptr;
    QWidget* previewView = nullptr;  // the sections and the preview area
    QScrollArea* previewScroll = nullptr;  // holds previewView: a low window scrolls it rather than crushing it
    QLabel* imageView = nullptr;
    QLineEdit* nameFld = nullptr;
    QLabel *kindFld = nullptr, *createdFld = nullptr, *modifiedFld = nullptr, *sizeFld = nullptr;
    QLabel* sizeTxtFld = nullptr;
    QCheckBox* calcSizeCheck = nullptr;
    QProgressBar* spinning = nullptr;
    QLabel *dateTakenFld = nullptr, *pixelsFld = nullptr, *orientationFld = nullptr, *latitudeFld = nullptr,
           *longitudeFld = nullptr, *cameraFld = nullptr;
    QCheckBox* previewCheck = nullptr;
    QCheckBox* autoPlayCheck = nullptr;
    QToolButton *attributeDisclosure = nullptr, *exifDisclosure = nullptr, *optionDisclosure = nullptr;
    QVTitleTextFieldBlack *attributeFld = nullptr, *exifFld = nullptr, *optionFld = nullptr;
    QWidget *attributeView = nullptr, *exifView = nullptr, *optionView = nullptr;
    QMenu* cMenu = nullptr;
    QVSVPreviewController* previewCntrl = nullptr;
    // A look-alike beside its group's first, at one scale.
    QVSVLookAlikeComparison* lookAlike_ = nullptr;

    // ---- the drawer ----
    void openDrawer();
    void closeDrawer();
    // The width the drawer takes when it opens: the user's, else its first width.
    int openingWidth() const;
    // The width it took when it opened or the user dragged it to: what a narrow window took from it is
    // given back up to that width when the window widens again.
    int ownWidth() const { return ownWidth_; }
    // The narrowest the open drawer may be, dragged or given way to the list.
    int leastWidth() const;
    DrawerState drawerState() const;
    // Opening or open.
    bool isOpen() const;
    void toolBarInfoAction();
    void drawerWillResizeContents(const QSize& size);
    // Every selection change of the list: the items, "isMultipleSelection" / "isEmptySelection" or empty.
    void showExtraInfoForItem(const QVSVFoundItemList& items, const QString& flag, QVSVResultList* list);
    // The size unit or precision changed: the shown size is written again, nothing else is touched.
    void sizeScaleIsChanged();
    void setInfoToEmptyWithFlag(const QString& flag);
    void setGenericInfoForItem(QVSVFoundItem& item);
    void showExifItemInfo(QVSVFoundItem* item);
    // The selected look-alike beside its group's first, or nothing when the result is not of look-alikes.
    void showLookAlikeOf(const QVSVFoundItemPtr& item, QVSVResultList* list);
    void disclosureAction(QToolButton* button);
    void showInfoView(bool show, QToolButton* button);
    void changeColor();
    bool validateMenuItem(QAction* item) const;
    void contextualMenuAction(int tag);
    QWidget* panel() const { return window_; }
    QString path() const;
    const QVSVFoundItemList& currItems() const { return currItems_; }
    bool isEmptyView() const { return isEmptyView_; }
    void windowWillClose();

    // ---- previews ----
    void showPreviewForItem(const QVSVFoundItemPtr& item);
    void anywayAction();
    void checksAction(QCheckBox* sender);
    void initializeViews();

    // ---- Quick Look ----
    void quickLookAction();
    void showPreviewWithQuickLook(const QVSVFoundItemList& items);
    void windowDidBecomeKey();
    // The item Quick Look shows among the selected ones, kept for its return from another window.
    void setIndexOfCurrentURL(int index) { indexOfCurrentURL_ = index; }
    void setLastKeyWindowWasQuickLook(bool wasQuickLook) { lastKeyWindowWasQuickLook = wasQuickLook; }
    // The list that last dispatched (key presses of the Quick Look window go to it).
    QVSVResultList* listDelegate() const { return listDelegate_; }

    // ---- rename and folder size ----
    // The name field's new name: checked here, given to the file on a worker (a volume that stops
    // answering would hold the window in the rename), and followed by the list when it is done.
    void renameAction();
    bool isRenaming() const { return renaming_; }
    void startCalcFolderSize(QVSVFoundItem& item);
    void calcSizeAction();
    void updateProgressStatus();
    bool isSearching() const { return folderSize_.isSearching(); }

    // ---- QVSVOpenWithOwner ----
    QString openWithPath() const override;
    bool openWithItemIsPackage() const override;
    QWidget* openWithWindow() const override { return window_; }

signals:
    // The drawer came to rest, open at its width or closed: the window's panes have their room.
    void slideEnded();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void buildViews();
    void slideTo(DrawerState moving, int fromWidth, int toWidth);
    void finishSlide(bool opened, int width);
    // Gives the drawer that width in its splitter, within what the window allows; the other panes share the
    // rest as they did. Answers the width it gave.
    int setDrawerWidth(int width);
    // The width the user gave the drawer, 0 while it has none; and the width it opens to.
    int usersWidth() const;
    int widthToOpenTo() const;
    void setTextColorToFields(const QList<QWidget*>& views);
    void checkPreviewDidTouched(const pl::Notification& note);
    void showContent(bool empty);
    void showFolderEntry(const QVSVDrawerFolderSize::Entry& entry);
    QString formattedSize(quint64 bytes) const;
    void renameDidEnd(const QVSVFoundItemPtr& item, int status, const QString& newName,
                      const QStringList& placeholdersLeft = {});

    std::unique_ptr<Ui::ResultDrawer> ui_;
    QPointer<QWidget> window_;
    QPointer<QSplitter> host_;
    DrawerState state_ = DrawerState::Closed;
    bool widthIsUsers_ = false;  // the width is one the user dragged the drawer to, not the first one
    int ownWidth_ = 0;
    QVariantAnimation* slide_ = nullptr;
    QWidget* contentHolder = nullptr;
    bool isShowPreview = true;
    bool isAutoPlay = false;
    bool isEmptyView_ = true;
    bool calcFoldSize = false;
    bool alreadyEmptied = false;
    bool showAnyway = false;
    bool justOpened = false;
    bool lastKeyWindowWasQuickLook = false;
    bool spinningAlreadyShown = false;
    QString originalAnywayStr;
    QPointer<QVSVResultList> listDelegate_;
    QVariantMap drawerDict;
    QVSVFoundItemList currItems_;
    int indexOfCurrentURL_ = 0;
    QVSVDrawerFolderSize folderSize_;
    // The kind and photo properties of the item shown, read on a worker; the fields follow when they come.
    QVSVContentReader contentReader_;
    QVSVFoundItemId measuredId = kNoFoundItemId;
    QTimer* progressTimer = nullptr;
    qint64 startTimeMs = 0;
    bool closed = false;
    bool renaming_ = false;
};
