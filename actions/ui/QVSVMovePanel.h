#pragma once
#include "actions/ui/QVAliasWindow.h"
#include "results/QVSVFoundItem.h"

#include <QDialog>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace Ui {
class MoveOptions;
}

inline const QString kContinueToMoveNotification = QStringLiteral("continueToMove");

// Keys of the dictionary that shows the sheet and of its answer.
namespace move_options_keys {
inline const QString window = QStringLiteral("window");
inline const QString delegate = QStringLiteral("delegate");
inline const QString info = QStringLiteral("info");
inline const QString sAvailable = QStringLiteral("sAvailable");
inline const QString isAperture = QStringLiteral("isAperture");
inline const QString isMasterImages = QStringLiteral("isMasterImages");
inline const QString isExcludeFolder = QStringLiteral("isExcludeFolder");
inline const QString isSameSearch = QStringLiteral("isSameSearch");
inline const QString isLookAlike = QStringLiteral("isLookAlike");
inline const QString flagColumnIsInstalled = QStringLiteral("flagColumnIsInstalled");
inline const QString isTrash = QStringLiteral("isTrash");
inline const QString option = QStringLiteral("option");
inline const QString reportEmptyFolders = QStringLiteral("reportEmptyFolders");
inline const QString neastedEmptied = QStringLiteral("neastedEmptied");
inline const QString aliasDict = QStringLiteral("aliasDict");
inline const QString renameOption = QStringLiteral("renameOption");
inline const QString preserveDirOption = QStringLiteral("preserveDirOption");
inline const QString cancel = QStringLiteral("cancel");
}  // namespace move_options_keys

// What the move options sheet asks of the result list that showed it.
class QVSVMovePanelDelegate {
public:
    virtual ~QVSVMovePanelDelegate() = default;
    // Size of the parked items of a subset (1 unflagged, 2 flagged, other all); adds their number to count.
    virtual quint64 sizeOfParkedItemsWithFlagOption(int option, int* count) = 0;
    virtual bool isASearchForEmptyFoldersAfterTrashed() const = 0;
    // The parked items of a subset, as found items (the alias window's items to replace).
    virtual QVSVFoundItemList itemsToSubstituteWithOption(int /*option*/) { return {}; }
    // The window's model and basket column, handed to the alias window.
    virtual QVSVFoundItemsController* foundItemsCntrl() const { return nullptr; }
    virtual QVSVBasketColumn* basketCntrl() const { return nullptr; }
    // False while a size of the parked items is still being measured.
    virtual bool sizeOfParkedItemsIsKnown() const { return true; }
    // When a subset holds one item: its name and its native path, so that the sheet says which; false otherwise.
    virtual bool onlyParkedItemWithFlagOption(int /*option*/, QString* /*name*/, QString* /*path*/) { return false; }
    // How many items of a subset links with these settings leave where they are (their group has no master).
    virtual int itemsLeftWithoutMaster(int /*option*/, const QVariantMap& /*aliasDict*/) { return 0; }
    // How many items of a subset a symbolic link found in the search leads to.
    virtual int linkTargetsWithFlagOption(int /*option*/) { return 0; }
};

// The sheet shown before found items go to the Trash or to a folder: which of the parked items, the
// options of the action, and notes on what can be undone. It answers once per showing with the local
// "continueToMove", whose object is the result list's id.
class QVSVMovePanel : public QObject, public QVAliasWindowDelegate {
    Q_OBJECT
public:
    QVSVMovePanel();
    ~QVSVMovePanel() override;

    // Keys read: "delegate" (opaque id, object of the answer), "isTrash", "isAperture", "isMasterImages",
    // "isExcludeFolder", "flagColumnIsInstalled", "sAvailable", "info", "isSameSearch", "isLookAlike", "window" (a
    // QWidget* as QVariant::fromValue). The delegate interface is given apart.
    void showPanelWithDict(const QVariantMap& dict, QVSVMovePanelDelegate* delegate);
    // Ends the sheet as its button with this tag would (1 proceeds).
    void performAction(int tag);
    // The delegate's count and total changed (a size it measured came in).
    void refreshTotals() { showTotals(); }

    QDialog* panel() const { return panel_; }
    Ui::MoveOptions* ui() const { return ui_.get(); }
    int selectedOption() const;
    // The alias window's answer: the chosen masters, or an empty dictionary for none.
    void setAliasItems(const QVariantMap& aliasDict) override;
    QVariantMap aliasDict() const { return aliasDict_; }
    QVAliasWindow* aliasContrl() const { return aliasContrl_.get(); }

signals:
    void continueToMove(const QVariantMap& answer);

private:
    void optionsMtxAction();
    // The chosen subset's count and size; the chosen masters stay.
    void showTotals();
    void showSingleItem(int count);
    static constexpr int kSingleItemLetters = 56;
    void emptyFoldersAction();
    void checkForRenameButton(bool hide);
    void showAliasControls(bool show);
    // The sheet's width for the rows of this showing, kept until the next one.
    void fixSizeForThisShowing();
    // The Trash note, or for application library items what becomes of them.
    void assignApertureText(bool isAperture, bool isMasterImages);
    void settingsAliasAction(int tag);
    bool linksAsked() const;
    // The alias settings the answer carries while links are asked for: the chosen ones, or none chosen.
    QVariantMap aliasAnswer() const;
    // What links would leave in place, said before Continue; answers whether nothing at all would move.
    bool showLinksNote(int count);
    // Says when items that go are what links found in the search lead to: those links would lead nowhere.
    void showLinkTargetsNote();

    std::unique_ptr<Ui::MoveOptions> ui_;
    QDialog* panel_ = nullptr;
    QVSVMovePanelDelegate* delegate_ = nullptr;
    QVariant delegateId_;
    bool isTrash_ = false;
    QString flaggedStr_;
    QString unflaggedStr_;
    QString checkAliasString_;
    QString trashNoteString_;
    QString mastersButtonTitle_;
    bool aliasCntrlsAlreadyVisible_ = false;
    bool updateAliasLists_ = true;
    int mastersOption_ = 0;  // the subset the masters were chosen among
    QVariantMap aliasDict_;
    std::unique_ptr<QVAliasWindow> aliasContrl_;
};
