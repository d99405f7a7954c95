#pragma once
#include "baskets/QVSVSmartBasketEditor.h"
#include "smart_baskets/SmartBasketLibraryLists.h"
#include "smart_baskets/ui/QVSVSBPane.h"

#include <QButtonGroup>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVSVFoundItemsController;
namespace Ui {
class SBMiscView;
}
namespace sb_parts {
class MultipleChoicePopup;
}

// What the miscellaneous pane knows of its result window.
struct QVSVSBMiscContext {
    QList<QVSVEditorLabelBasket> labelBaskets;
    bool isSameSearch = false;
    bool isMultipleLocations = false;
    bool isiTunes = false, isiPod = false, isiPhoto = false, isAperture = false, isMail = false;
    QVSVFoundItemsController* foundItems = nullptr;
};

// The miscellaneous pane: found items by where they were found (location labels, duplicates in
// labelled locations, inside or outside folders), by their place in their duplicate group, and by the
// libraries and the playlists, albums and mailboxes they are in.
using LibraryKey = library_lists::Library;

class QVSVSBMiscView : public QVSVSBPane {
    Q_OBJECT
public:
    explicit QVSVSBMiscView(QWidget* parent = nullptr);
    ~QVSVSBMiscView() override;

    // The result window's locations, search kind and libraries; enables the rows that can apply.
    void intitializeControls(const QVSVSBMiscContext& context);

    static constexpr int kPaneTag = 1;
    int senderViewTag() const override { return kPaneTag; }
    void criteriaValue(QVariantMap& criteria) override;
    void setButtonsValues(const QVariantMap& criteria) override;
    SBPaneDictionaries allDicts() const override;
    // Asks every running list load to stop.
    void setStopGather();
    bool isGathering() const;

    // One library: its library row and its membership row with the list of containers.
    struct LibraryRows {
        LibraryKey key = LibraryKey::iTunes;
        QCheckBox* libCheck = nullptr;
        QComboBox* libPopup = nullptr;
        QCheckBox* isInCheck = nullptr;
        QComboBox* isInPopup = nullptr;
        QTreeWidget* isInList = nullptr;
        QProgressBar* spinning = nullptr;
        bool searched = false;
        std::optional<QVariantList> list;    // the loaded list
        std::shared_ptr<std::atomic<bool>> stop;  // the running load's stop flag; null while none runs
        bool wasStopped = false;
        bool reloadAfterStop = false;        // ticked again while its stopped load was still ending
        QVariantList savedItems;             // saved choices waiting for the list
        bool hasSavedItems = false;
        QString columnTitle;
    };

    QCheckBox* sorvaneLabelCheck = nullptr;
    QComboBox* sorvaneLabelPopup1 = nullptr;
    sb_parts::MultipleChoicePopup* sorvaneLabelPopup2 = nullptr;
    QCheckBox* dupeLocCheck = nullptr;
    QComboBox* dupeLocPopup1 = nullptr;
    QLabel* dupeLocDescrFld = nullptr;
    sb_parts::MultipleChoicePopup* dupeLocPopup2 = nullptr;
    QCheckBox* itemLocCheck = nullptr;
    QComboBox* itemLocPopup = nullptr;
    QCheckBox* itemLocSFoldersCheck = nullptr;
    QLineEdit* itemLocFld = nullptr;
    QPushButton* itemLocBtn = nullptr;
    QListWidget* itemLocList = nullptr;
    QPushButton* itemLocMinusBtn = nullptr;
    QPushButton* itemLocPlusBtn = nullptr;
    QCheckBox* eachGroupCheck = nullptr;
    QButtonGroup* eachGroupMtx = nullptr;
    QCheckBox* dateCreaGroupCheck = nullptr;
    QCheckBox* dateModGroupCheck = nullptr;
    QComboBox* datePopup1 = nullptr;
    QComboBox* datePopup2 = nullptr;
    QCheckBox* dateMultipleCheck = nullptr;
    QCheckBox* sizeGroupCheck = nullptr;
    QComboBox* sizeGroupPopup1 = nullptr;
    QComboBox* sizeGroupPopup2 = nullptr;
    QCheckBox* sizeGroupMultipleCheck = nullptr;
    QCheckBox* bitRateCheck = nullptr;
    QComboBox* bitRatePopup1 = nullptr;
    QComboBox* bitRatePopup2 = nullptr;
    QCheckBox* bitRateMultipleCheck = nullptr;
    std::array<LibraryRows, 5> libraries;

    // The "is in" lists for tests: the library of that key.
    LibraryRows& library(LibraryKey key);

    // The library refresh of a saved basket: the lists loaded so far are dropped, so that the next
    // setting of the controls loads them again, and once the saved choices are ticked again in every
    // list that loads, updateAppSuppCriteria follows (at once when nothing loads).
    void forSavedBasket();
    // Ends the refresh when no list is loading any more.
    void endSavedBasketWhenLoaded();

signals:
    // A list starts or ends loading: saving waits while any list loads.
    void gatheringChanged(bool gathering);
    // The saved choices of a refreshed basket are ticked again; missing: those the lists no longer hold.
    void updateAppSuppCriteria(const QStringList& missing);

private:
    void adoptLocationRows();
    void adoptGroupRows();
    void adoptLibraryRows();
    void checksAction(QCheckBox* sender);
    void groupRowTurnedOn(QCheckBox* sender);
    void updateMultipleChecks();
    void enableIsInControls(LibraryRows& library);
    void updatePathField();
    // The field's colour and the add button for the path shown and what is known of it.
    void showPathState(const QString& path, bool exists);
    void addPathAction();
    void removePathAction();
    void chooseAction();
    void manageSelection();
    void setupLabelMenus(const QList<QVSVEditorLabelBasket>& labels);
    void labelMenuWillShow(sb_parts::MultipleChoicePopup* popup, sb_parts::MultipleChoicePopup* other);
    void prepareToLoadLibraries(LibraryRows& library);
    void startLoad(LibraryRows& library);
    void loadEnded(LibraryKey key, std::optional<QVariantList> list, bool stopped);
    void showList(LibraryRows& library);
    void listItemChanged(LibraryRows& library, QTreeWidgetItem* item);
    void showStopped(LibraryRows& library);
    QList<QWidget*> rowControls(QCheckBox* check) const;
    void initializeNamesDicts();
    QList<SBRowWidgets> controlsDicts() const;
    SBRowWidgets groupControlsDict(int controlsTag, QCheckBox* check, QComboBox* popup1, QComboBox* popup2,
                                   QCheckBox* multiple) const;

    std::unique_ptr<Ui::SBMiscView> ui_;
    QVSVSBMiscContext context;
    std::optional<QStringList> locationsArray;  // native paths, none until the first is added
    struct Loader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Loader> loaders;
    // Waits for every loader, letting the main thread serve what they ask of it meanwhile.
    void joinLoaders();
    bool tearingDown = false;
    bool isForSavedBasket = false;
    QStringList missingSavedItems;
    bool fillingList = false;
    // The looks at the path field's text: the latest one's number, its answer, and a Return pressed
    // before that answer came.
    int pathLooks = 0;
    bool pathExists = false;
    bool addWhenFound = false;
    sbpane::PhraseDictionaries dictNamesViews;
};
