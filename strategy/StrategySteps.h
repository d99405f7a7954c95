#pragma once
#include "strategy/StrategyBuilders.h"
#include "strategy/StrategyKeys.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

// What the steps ask of the search window's location list.
class QVSVStrategyLocations {
public:
    virtual ~QVSVStrategyLocations() = default;
    // The locations as the list gives them now: their number when they are the strategy's (and, with a
    // place, the records); -1 when they changed or cannot be taken (the list has told the user).
    virtual int checkForLocations(QVariantList* locations) = 0;
    // The records of the locations as the list gives them now; empty when it cannot give them.
    virtual QVariantList locationsArray() = 0;
};

// What the steps ask of the rest of the program.
struct QVSVStrategyServices {
    std::function<void()> beep;
    // The "StrategySameBasket" question: 1 go on (also when it is switched off), anything else stay.
    std::function<int()> askSameBasket;
    std::function<strategy_builders::ApertureFacts()> aperture;
};

// One entry of a step's pop-up, in the order shown; a separator has the tag kSeparator. The titles are
// the window file's.
struct StrategyPopupEntry {
    static constexpr int kSeparator = -1;
    int tag = kSeparator;
    int next = strategy_step::kStay;  // the step that follows this entry, where the entry decides it
    bool isSeparator() const { return tag == kSeparator; }
};

// The step protocol: what the assistant asks of each of its steps.
class QVSVStrategyStep {
public:
    virtual ~QVSVStrategyStep() = default;
    // The criteria after this step, given those before it (nullopt for the first entry of a history).
    virtual QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) = 0;
    // The index of the next step, or kStay.
    virtual int currChosenValue() = 0;
    // The control values kept in the step's history entry.
    virtual QVariantMap values() const { return {{strategy_keys::null, -1}}; }
    // The end step is never left forward and keeps no values.
    virtual bool keepsValues() const { return true; }
    // Sets the controls again from a saved history, in which index is the step's own entry.
    virtual void setSavedCriteria(const QVariantList& history, int index) = 0;

    // The assistant's calls around a step moving in forward: before it is shown (with the criteria of the
    // step being left) and after its entry was made (with that entry's criteria).
    virtual void willShowForward(const QVariantMap& leftCriteria) {}
    virtual void didShowForward(const QVariantMap& entryCriteria) {}
    // The strategy's locations were replaced.
    virtual void strategyLocationsChanged() {}

    void setScanListCntrl(QVSVStrategyLocations* locations) { scanListCntrl = locations; }
    void setServices(const QVSVStrategyServices* services) { services_ = services; }

protected:
    int checkForLocations(QVariantList* locations) const;
    QVariantList locationsArray() const;
    void beep() const;
    strategy_builders::ApertureFacts aperture() const;
    // The criteria of history entry index, or empty.
    static QVariantMap entryCriteria(const QVariantList& history, int index);
    static QVariantMap entryValues(const QVariantList& history, int index);
    static QVariantMap basketOf(const QVariantMap& criteria);

    QVSVStrategyLocations* scanListCntrl = nullptr;
    const QVSVStrategyServices* services_ = nullptr;
};

// A step whose choice is one pop-up entry (kept by tag).
class QVSVStrategyPopupStep : public QVSVStrategyStep {
public:
    explicit QVSVStrategyPopupStep(QList<StrategyPopupEntry> entries, int defaultTag);
    const QList<StrategyPopupEntry>& entries() const { return entries_; }
    int selectedTag() const { return selectedTag_; }
    // False when no entry has the tag (the choice stays).
    bool selectTag(int tag);
    QVariantMap values() const override { return {{strategy_keys::popup, selectedTag_}}; }
    int nextOfSelected() const;

protected:
    QList<StrategyPopupEntry> entries_;
    int selectedTag_;
};

// Step 0: the kind of items to compare.
class QVSVSMStartRules : public QVSVStrategyPopupStep {
public:
    enum Tag { kAllItems = 0, kImages = 1, kMusic = 2, kMovies = 3, kAliases = 5, kFonts = 6, kPdf = 7, kText = 8,
               kDocuments = 9, kFolders = 10 };
    QVSVSMStartRules();
    void setEmptyCriteria(const QVariantMap& criteria) { criteria_ = criteria; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override { return nextOfSelected(); }
    void setSavedCriteria(const QVariantList& history, int index) override;

private:
    QVariantMap criteria_;
};

// One format of a kind family: its types and extensions texts.
struct StrategyFormat {
    QString types;
    QString extensions;
};

// Steps 1 to 4: a family of kinds (images, music, movies, text), one of its formats, a choice of its
// kinds in the kinds table (tag 6), or the kinds of an application (tag 7).
class QVSVSMKindFamilyRules : public QVSVStrategyPopupStep {
public:
    enum Tag { kWholeFamily = 1, kChoiceOfKinds = 6, kApplicationKinds = 7 };
    struct Family {
        QList<StrategyPopupEntry> entries;
        int defaultNext = strategy_step::kStay;  // the next step when the entries do not name one
        std::function<StrategyFormat()> wholeFamily;
        QMap<int, StrategyFormat> formats;
        bool formatsAreMusic = false;            // the formats set "isMusic"
    };
    static Family images();
    static Family music();
    static Family movies();
    static Family text();

    explicit QVSVSMKindFamilyRules(Family family);
    const Family& family() const { return family_; }
    // The types and extensions of the rows selected in the kinds table.
    void setTableSelection(const StrategyFormat& selection) { tableSelection_ = selection; }
    bool usesTable() const { return selectedTag_ == kChoiceOfKinds || selectedTag_ == kApplicationKinds; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    // What a replay shows in the kinds table (tags 6 to 8): the saved types and extensions.
    std::optional<StrategyFormat> savedTableChoice() const { return savedTableChoice_; }

    int oldPopupMenuItemTag = 1;

private:
    Family family_;
    StrategyFormat tableSelection_;
    std::optional<StrategyFormat> savedTableChoice_;
};

// Step 5: all documents, a choice of the document kinds of the installed applications (tag 8), or the
// kinds of an application (tag 7).
class QVSVSMDocumentRules : public QVSVStrategyPopupStep {
public:
    enum Tag { kAllDocuments = 1, kApplicationKinds = 7, kDocumentKinds = 8 };
    QVSVSMDocumentRules();
    void setTableSelection(const StrategyFormat& selection) { tableSelection_ = selection; }
    bool usesTable() const { return selectedTag_ == kApplicationKinds || selectedTag_ == kDocumentKinds; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override { return strategy_step::kVisibility; }
    void setSavedCriteria(const QVariantList& history, int index) override;
    std::optional<StrategyFormat> savedTableChoice() const { return savedTableChoice_; }

    int oldPopupMenuItemTag = 1;

private:
    StrategyFormat tableSelection_;
    std::optional<StrategyFormat> savedTableChoice_;
};

// A step whose choice is one cell of a radio matrix (kept by tag).
class QVSVStrategyMatrixStep : public QVSVStrategyStep {
public:
    explicit QVSVStrategyMatrixStep(int tag) : matrixTag(tag) {}
    QVariantMap values() const override { return {{strategy_keys::matrix, matrixTag}}; }
    void setSavedCriteria(const QVariantList& history, int index) override;
    int matrixTag;
};

// Step 6: whether songs match by their tags (cell 1) whatever their format.
class QVSVSMMusicInfoRules : public QVSVStrategyMatrixStep {
public:
    enum Tag { kCompareTags = 1, kCompareFiles = 2 };
    QVSVSMMusicInfoRules() : QVSVStrategyMatrixStep(kCompareTags) {}
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override { return strategy_step::kMatchKind; }
};

// Step 7: visible items (0), invisible items (1), or both (2).
class QVSVSMVisibilityRules : public QVSVStrategyPopupStep {
public:
    enum Tag { kVisibleOnly = 0, kInvisibleOnly = 1, kVisibleAndInvisible = 2 };
    QVSVSMVisibilityRules();
    void setIsFolders(const QVariantMap& criteria);
    bool isFolder() const { return isFolder_; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override { return isFolder_ ? strategy_step::kLocation : strategy_step::kMatchKind; }
    void setSavedCriteria(const QVariantList& history, int index) override;
    void didShowForward(const QVariantMap& entryCriteria) override { setIsFolders(entryCriteria); }

private:
    bool isFolder_ = false;
};

// Step 8: the same name and dates (1), or also the same size and content (2).
class QVSVSMMatchKindRules : public QVSVStrategyMatrixStep {
public:
    enum Tag { kNameAndDates = 1, kNameDatesSizeContent = 2 };
    QVSVSMMatchKindRules() : QVSVStrategyMatrixStep(kNameDatesSizeContent) {}
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override { return strategy_step::kLocation; }
};

// Step 9: the user ticks the locations in the location list.
class QVSVSMLocationRules : public QVSVStrategyStep {
public:
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override { return criteria.value_or(QVariantMap()); }
    int currChosenValue() override { return strategy_step::kStartBasket; }
    void setSavedCriteria(const QVariantList&, int) override {}
};

// Step 10: the basket starts empty; the next question follows from the locations.
class QVSVSMStartBasketRules : public QVSVStrategyStep {
public:
    void setEmptyCriteria(const QVariantMap& criteria) { criteria_ = criteria; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList&, int) override {}

private:
    QVariantMap criteria_;
};

// Steps 11 and 13: a table of location rows with a check box each.
class QVSVStrategyLocationTable : public QVSVStrategyStep {
public:
    const QVariantList& items() const { return items_; }
    bool isChecked(int row) const;
    // A click on a row's check box turns it over.
    void toggleChecked(int row);
    // The number that picks the row's label image.
    virtual int labelOfRow(int row) const = 0;

protected:
    QVariantList labelTableRows() const;
    QVariantList items_;
};

// Step 11: which of several locations hold the copies.
class QVSVSMLabelRules : public QVSVStrategyLocationTable {
public:
    // Builds the rows the first time the step is shown.
    void viewDidMoveToWindow();
    void buildRows() { items_ = labelTableRows(); rowsBuilt_ = true; }
    int labelOfRow(int row) const override { return row; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    void strategyLocationsChanged() override { buildRows(); }

private:
    bool rowsBuilt_ = false;
};

// Step 13: which of the other locations must hold a duplicate.
class QVSVSMDuplicateInRules : public QVSVStrategyLocationTable {
public:
    void setChosenLabel(const QVariantMap& criteria);
    int labelOfRow(int row) const override;
    bool noMarkedAsCopy() const { return noMarkedAsCopy_; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    void didShowForward(const QVariantMap& entryCriteria) override { setChosenLabel(entryCriteria); }
    void strategyLocationsChanged() override;

private:
    void prepareListWithlocations(const QVariantList& rows);
    std::optional<QList<int>> chosenItems_;
    bool noMarkedAsCopy_ = false;
};

// Whether a path equals, contains or lies inside one of the paths, by path components.
bool strategyPathIsContained(const QString& path, const QStringList& paths);
// Whether path lies inside folder or is it, by path components.
bool strategyPathIsInside(const QString& path, const QString& folder);

// Step 12: sub-locations of the locations chosen on step 11 whose items stay out of the basket.
class QVSVSMKeepRules : public QVSVStrategyStep {
public:
    struct LocationNode {
        QString path;
        int label = 0;  // the location's position in the location list
        QStringList sublocations;
    };
    const QList<LocationNode>& nodes() const { return nodes_; }
    void setChosenLabel(const QVariantMap& criteria);
    // Drops under their locations; a path already covered under a location beeps and is skipped there.
    void addItems(const QStringList& paths);
    // The drop check of a node (nullopt: the list's top) for the first dragged path.
    bool acceptsDropOn(const std::optional<int>& nodeIndex, const QString& firstPath) const;
    // Removes rows: (node, -1) takes every sub-location of the node, (node, i) one sub-location.
    void removeRows(QList<std::pair<int, int>> rows);
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    void didShowForward(const QVariantMap& entryCriteria) override { setChosenLabel(entryCriteria); }
    void strategyLocationsChanged() override;

private:
    void buildNodes();
    std::optional<QList<int>> chosenItems_;
    QList<LocationNode> nodes_;
};

// Step 15: sub-locations of the one searched folder that hold the copies.
class QVSVSMMarkCopyRules : public QVSVStrategyStep {
public:
    const QStringList& items() const { return items_; }
    // Appends each path not yet covered by a listed one; the others are skipped silently.
    void acceptDrop(const QStringList& paths);
    // The searched folder (the strategy's one location, its stored path); empty when none can be told.
    QString searchedFolder() const;
    // Folders chosen in the folder panel, by their native paths: those inside the searched folder are taken as
    // dropped ones; answers the others, which hold none of the items found.
    QStringList acceptChosenFolders(const QStringList& nativePaths);
    void removeRows(QList<int> rows);
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    void strategyLocationsChanged() override { items_.clear(); }

private:
    QStringList items_;
};

// Step 14: which items of each duplicate group the basket takes, or the bit rate to choose by.
class QVSVSMGroupsRules : public QVSVStrategyStep {
public:
    enum GroupTag { kOneOfEachGroup = 0, kAllButOne = 1 };
    enum BitRateTag { kLowestBitRate = 1, kHighestBitRate = 2 };
    void setMP3IsChosen(const QVariantMap& criteria);
    void isOnlyEachGroup(const QVariantMap& criteria);
    // The bit-rate controls are shown (unfolded) only for MP3 and AAC files.
    bool bitRateShown() const { return isMP3_; }
    bool bitRateEnabled() const { return bitRateCheck && isMP3_; }
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override;
    int currChosenValue() override;
    void setSavedCriteria(const QVariantList& history, int index) override;
    void willShowForward(const QVariantMap& leftCriteria) override { setMP3IsChosen(leftCriteria); }
    void didShowForward(const QVariantMap& entryCriteria) override { isOnlyEachGroup(entryCriteria); }

    bool bitRateCheck = false;
    int bitRateTag = kLowestBitRate;
    bool multipleCheck = false;
    int groupTag = kAllButOne;

private:
    bool isMP3_ = false;
    bool isOnlyEachGroup_ = true;
};

// Step 16: run the search now, and the strategy's name.
class QVSVSMEndRules : public QVSVStrategyStep {
public:
    QVariantMap currChosenCriteria(const std::optional<QVariantMap>& criteria) override { return criteria.value_or(QVariantMap()); }
    int currChosenValue() override { return strategy_step::kStay; }
    bool keepsValues() const override { return false; }
    void setSavedCriteria(const QVariantList& history, int index) override;
    // {"install", "name"}: an empty name gives the localized "Strategy Wizard".
    QVariantMap endOptions() const;

    bool installCheck = true;
    QString strategyName;
};

// The seventeen steps in index order.
struct QVSVStrategySteps {
    QVSVSMStartRules start;
    QVSVSMKindFamilyRules image{QVSVSMKindFamilyRules::images()};
    QVSVSMKindFamilyRules music{QVSVSMKindFamilyRules::music()};
    QVSVSMKindFamilyRules movie{QVSVSMKindFamilyRules::movies()};
    QVSVSMKindFamilyRules text{QVSVSMKindFamilyRules::text()};
    QVSVSMDocumentRules documents;
    QVSVSMMusicInfoRules musicInfo;
    QVSVSMVisibilityRules visibility;
    QVSVSMMatchKindRules matchKind;
    QVSVSMLocationRules location;
    QVSVSMStartBasketRules startBasket;
    QVSVSMLabelRules label;
    QVSVSMKeepRules keep;
    QVSVSMDuplicateInRules duplicateIn;
    QVSVSMGroupsRules groups;
    QVSVSMMarkCopyRules markCopy;
    QVSVSMEndRules end;

    std::array<QVSVStrategyStep*, strategy_step::kCount> all();
};
