/*
 * Implements what each step of the assistant adds to the criteria, which step follows it and how a
 * saved strategy brings its controls back. currChosenCriteria extends the criteria it is given,
 * and currChosenValue answers the next step's index or kStay. setSavedCriteria gets the history
 * and the step's own index: the entry at index holds what the step was given, the one at index + 1
 * what it answered. Steps that depend on earlier choices must be told of them first, through calls
 * such as setChosenLabel or setIsFolders. Row numbers of the label table link the label, keep and
 * duplicate steps.
 */
#include "strategy/StrategySteps.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/criteria/CriteriaKeys.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

namespace {

namespace c = criteria_keys;
namespace k = strategy_keys;
using strategy_builders::addKindToCriteria;
using strategy_builders::addToCriteria;
using strategy_builders::extensionsText;

constexpr int kSep = StrategyPopupEntry::kSeparator;

QList<int> intList(const QVariant& value)
{
    QList<int> numbers;
    for (const QVariant& item : value.toList())
        numbers.append(item.toInt());
    return numbers;
}

QVariantList variantList(const QList<int>& numbers)
{
    QVariantList list;
    for (int number : numbers)
        list.append(number);
    return list;
}

QStringList stringList(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList())
        strings.append(item.toString());
    return strings;
}

// Missing criteria give two empty texts, which the steps take as no kinds chosen.
StrategyFormat formatOf(const QVariantMap& criteria)
{
    return {criteria.value(c::typeStruct).toMap().value(c::string).toString(),
            criteria.value(c::extensionStruct).toMap().value(c::string).toString()};
}

}  // namespace

// ---- the protocol's helpers ----

int QVSVStrategyStep::checkForLocations(QVariantList* locations) const
{
    // The -1 for a missing list makes the steps that need locations stay, as they do for a count
    // of 0.
    return scanListCntrl ? scanListCntrl->checkForLocations(locations) : -1;
}

QVariantList QVSVStrategyStep::locationsArray() const
{
    return scanListCntrl ? scanListCntrl->locationsArray() : QVariantList();
}

void QVSVStrategyStep::beep() const
{
    // Both the services and the single callback may be missing; the beep is then left out.
    if (services_ && services_->beep)
        services_->beep();
}

strategy_builders::ApertureFacts QVSVStrategyStep::aperture() const
{
    if (services_ && services_->aperture)
        return services_->aperture();
    return {};
}

QVariantMap QVSVStrategyStep::entryCriteria(const QVariantList& history, int index)
{
    // Steps ask for index + 1 without looking at the length, so an entry past the end must read as
    // empty criteria. This happens when the step's entry is the last one.
    if (index < 0 || index >= history.size())
        return {};
    return history.at(index).toMap().value(k::criteria).toMap();
}

QVariantMap QVSVStrategyStep::entryValues(const QVariantList& history, int index)
{
    if (index < 0 || index >= history.size())
        return {};
    return history.at(index).toMap().value(k::values).toMap();
}

QVariantMap QVSVStrategyStep::basketOf(const QVariantMap& criteria)
{
    return criteria.value(k::basketCriteria).toMap();
}

// ---- pop-up and matrix steps ----

QVSVStrategyPopupStep::QVSVStrategyPopupStep(QList<StrategyPopupEntry> entries, int defaultTag)
    : entries_(std::move(entries)), selectedTag_(defaultTag)
{
}

bool QVSVStrategyPopupStep::selectTag(int tag)
{
    // Separators are passed over, so their tag cannot be selected. An unknown tag leaves the
    // selection as it was, which matters when a saved entry has no popup value and the tag reads
    // as 0.
    for (const StrategyPopupEntry& entry : std::as_const(entries_)) {
        if (!entry.isSeparator() && entry.tag == tag) {
            selectedTag_ = tag;
            return true;
        }
    }
    return false;
}

int QVSVStrategyPopupStep::nextOfSelected() const
{
    for (const StrategyPopupEntry& entry : entries_) {
        if (!entry.isSeparator() && entry.tag == selectedTag_)
            return entry.next;
    }
    // Reached when the selected tag belongs to no entry, for instance a default tag missing from
    // the list.
    return strategy_step::kStay;
}

void QVSVStrategyMatrixStep::setSavedCriteria(const QVariantList& history, int index)
{
    const QVariantMap saved = entryValues(history, index);
    // Without a saved value the matrix keeps its present tag; toInt would turn the missing value
    // into 0.
    if (saved.contains(k::matrix))
        matrixTag = saved.value(k::matrix).toInt();
}

// ---- step 0 ----

QVSVSMStartRules::QVSVSMStartRules()
    : QVSVStrategyPopupStep({{kAllItems, strategy_step::kVisibility},
                             {kSep, strategy_step::kStay},
                             {kImages, strategy_step::kImage},
                             {kMusic, strategy_step::kMusic},
                             {kMovies, strategy_step::kMovie},
                             {kAliases, strategy_step::kVisibility},
                             {kFonts, strategy_step::kVisibility},
                             {kPdf, strategy_step::kVisibility},
                             {kText, strategy_step::kText},
                             {kDocuments, strategy_step::kDocuments},
                             {kSep, strategy_step::kStay},
                             {kFolders, strategy_step::kVisibility}},
                            kAllItems)
{
}

QVariantMap QVSVSMStartRules::currChosenCriteria(const std::optional<QVariantMap>&)
{
    // A new strategy always starts from the window's empty criteria.
    QVariantMap criteria = criteria_;
    // Aliases, fonts and folders differ in the second number of the kind: 1, 4 and 3. The 3 is
    // what the visibility step and addFinalCriteria later look for. Images, music, movies, text
    // and documents add nothing here, since their own steps follow.
    switch (selectedTag_) {
    case kAliases:
        return addKindToCriteria(criteria, 1, 1);
    case kFonts:
        return addKindToCriteria(criteria, 1, 4);
    case kPdf:
        return addToCriteria(criteria, QStringLiteral("'PDF ','APDF'"), extensionsText({"pdf", "pdp"}));
    case kFolders:
        return addKindToCriteria(criteria, 1, 3);
    default:
        return criteria;
    }
}

void QVSVSMStartRules::setSavedCriteria(const QVariantList& history, int index)
{
    selectTag(entryValues(history, index).value(k::popup).toInt());
}

// ---- steps 1 to 4 ----

namespace {

QList<StrategyPopupEntry> familyEntries(const QList<int>& formatTags, int next)
{
    // The separators are entries too and count as positions in the pop-up: the tags 2, 3, 4, 5
    // give nine entries with separators at 1 and 6.
    QList<StrategyPopupEntry> entries{{QVSVSMKindFamilyRules::kWholeFamily, next}, {kSep, strategy_step::kStay}};
    for (int tag : formatTags)
        entries.append({tag, next});
    entries.append({kSep, strategy_step::kStay});
    entries.append({QVSVSMKindFamilyRules::kChoiceOfKinds, next});
    entries.append({QVSVSMKindFamilyRules::kApplicationKinds, next});
    return entries;
}

}  // namespace

QVSVSMKindFamilyRules::Family QVSVSMKindFamilyRules::images()
{
    Family family;
    family.entries = familyEntries({2, 3, 4, 5}, strategy_step::kVisibility);
    family.defaultNext = strategy_step::kVisibility;
    // A function and not a fixed pair of texts: the lists are asked for when the criteria are
    // built, not when the step is made.
    family.wholeFamily = [] {
        const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
        return StrategyFormat{files.allImagesTypes(), files.allImagesExtensions()};
    };
    family.formats = {{2, {"'TIFF'", extensionsText({"tif", "tiff"})}},
                      {3, {"'8BPS'", extensionsText({"psd"})}},
                      {4, {"'JPEG','jp2 '", extensionsText({"jpg", "jpeg", "jpe", "jp2"})}},
                      {5, {"'GIF ','GIFf'", extensionsText({"gif"})}}};
    return family;
}

QVSVSMKindFamilyRules::Family QVSVSMKindFamilyRules::music()
{
    Family family;
    // Nine entries, separators at 1, 5 and 7: the formats go on to the music information.
    family.entries = {{1, strategy_step::kMatchKind},
                      {kSep, strategy_step::kStay},
                      {2, strategy_step::kMusicInfo},
                      {3, strategy_step::kMusicInfo},
                      {4, strategy_step::kMusicInfo},
                      {kSep, strategy_step::kStay},
                      {kChoiceOfKinds, strategy_step::kMatchKind},
                      {kSep, strategy_step::kStay},
                      {kApplicationKinds, strategy_step::kMatchKind}};
    family.defaultNext = strategy_step::kMatchKind;
    family.wholeFamily = [] {
        const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
        return StrategyFormat{files.allMusicTypes(), files.allMusicExtensions()};
    };
    // Format 2 is the union of 3 and 4 in both its types and its extensions, so a code added to
    // one of those belongs here as well.
    family.formats = {{2, {"'mp3!','MP3!','MPG3','mpg3','Mp3 ','MP3 ','M4A ','M4P ','M4B '",
                           extensionsText({"mp3", "MP3", "m4a", "m4p", "m4b"})}},
                      {3, {"'mp3!','MP3!','MPG3','mpg3','Mp3 ','MP3 '", extensionsText({"mp3", "MP3"})}},
                      {4, {"'M4A ','M4P ','M4B '", extensionsText({"m4a", "m4p", "m4b"})}}};
    // Makes the three formats set isMusic, which the groups step reads before it lets the bit rate
    // be used. The whole family and the table choices do not set it.
    family.formatsAreMusic = true;
    return family;
}

QVSVSMKindFamilyRules::Family QVSVSMKindFamilyRules::movies()
{
    Family family;
    // Three formats make eight entries. Unlike images and text, movies go on to the match kind
    // step and skip visibility.
    family.entries = familyEntries({2, 3, 4}, strategy_step::kMatchKind);
    family.defaultNext = strategy_step::kMatchKind;
    family.wholeFamily = [] {
        const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
        return StrategyFormat{files.allMoviesTypes(), files.allMoviesExtensions()};
    };
    family.formats = {{2, {"'MooV','moov'", extensionsText({"mov", "qt"})}},
                      {3, {"'VfW '", extensionsText({"avi", "vfw"})}},
                      {4, {"'mpg4','M4V '", extensionsText({"mp4", "mpg4", "m4v"})}}};
    return family;
}

QVSVSMKindFamilyRules::Family QVSVSMKindFamilyRules::text()
{
    Family family;
    family.entries = familyEntries({2, 3, 4, 5}, strategy_step::kVisibility);
    family.defaultNext = strategy_step::kVisibility;
    family.wholeFamily = [] {
        const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
        return StrategyFormat{files.allTextTypes(), files.allTextExtensions()};
    };
    // No empty piece after the last plain-text code: an empty code would stand for every file without one.
    family.formats = {{2, {QString(), extensionsText({"rtf"})}},
                      {3, {QString(), extensionsText({"rtfd"})}},
                      {4, {"'TEXT','sEXT','ttro'", extensionsText({"txt", "text"})}},
                      {5, {QString(), extensionsText({"html", "htm"})}}};
    return family;
}

// The base class is set up before family_, so the entries are copied out before the family is
// moved away.
QVSVSMKindFamilyRules::QVSVSMKindFamilyRules(Family family)
    : QVSVStrategyPopupStep(family.entries, kWholeFamily), family_(std::move(family))
{
}

QVariantMap QVSVSMKindFamilyRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    StrategyFormat format;
    // The order of the tests matters: a tag with a format is settled before the table is looked
    // at, and a tag that fits none of the cases hands the criteria on unchanged.
    if (selectedTag_ == kWholeFamily) {
        format = family_.wholeFamily();
    } else if (family_.formats.contains(selectedTag_)) {
        format = family_.formats.value(selectedTag_);
        if (family_.formatsAreMusic)
            criteria.insert(k::isMusic, true);
    } else if (usesTable()) {
        format = tableSelection_;
        // With no kinds chosen in the table the whole family is searched; two empty texts would
        // add no criterion and let every kind of file through.
        if (format.types.isEmpty() && format.extensions.isEmpty())
            format = family_.wholeFamily();
    } else {
        return criteria;
    }
    return addToCriteria(criteria, format.types, format.extensions);
}

int QVSVSMKindFamilyRules::currChosenValue()
{
    const int next = nextOfSelected();
    // A selection without a step of its own falls back to the family's default, so this step does
    // not keep the user here.
    return next == strategy_step::kStay ? family_.defaultNext : next;
}

void QVSVSMKindFamilyRules::setSavedCriteria(const QVariantList& history, int index)
{
    selectTag(entryValues(history, index).value(k::popup).toInt());
    // Cleared first, so that a choice from an earlier replay does not outlive a switch to a pop-up
    // tag that has no table.
    savedTableChoice_.reset();
    if (usesTable()) {
        // The kinds are read from the next entry, because that is where this step's answer was
        // stored. If there is none, both texts are empty and the whole family applies.
        savedTableChoice_ = formatOf(entryCriteria(history, index + 1));
        tableSelection_ = *savedTableChoice_;
    }
}

// ---- step 5 ----

QVSVSMDocumentRules::QVSVSMDocumentRules()
    : QVSVStrategyPopupStep({{kAllDocuments, strategy_step::kVisibility},
                             {kSep, strategy_step::kStay},
                             {kDocumentKinds, strategy_step::kVisibility},
                             {kApplicationKinds, strategy_step::kVisibility}},
                            kAllDocuments)
{
}

QVariantMap QVSVSMDocumentRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // All documents is a kind of its own, 1 and 5, and needs no types or extensions.
    if (selectedTag_ == kAllDocuments)
        return addKindToCriteria(criteria, 1, 5);
    // An empty table adds nothing at all here; there is no fallback to all documents as the family
    // steps have for their whole family.
    if (usesTable())
        return addToCriteria(criteria, tableSelection_.types, tableSelection_.extensions);
    return criteria;
}

void QVSVSMDocumentRules::setSavedCriteria(const QVariantList& history, int index)
{
    selectTag(entryValues(history, index).value(k::popup).toInt());
    savedTableChoice_.reset();
    if (usesTable()) {
        // The saved kinds stand as they were written, whether or not the kinds list is loaded.
        savedTableChoice_ = formatOf(entryCriteria(history, index + 1));
        tableSelection_ = *savedTableChoice_;
    }
}

// ---- steps 6 to 8 ----

QVariantMap QVSVSMMusicInfoRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // Any other choice hands the criteria on as they came, with the format's types and extensions
    // still in force.
    if (matrixTag != kCompareTags)
        return criteria;
    const QVariantMap same{{c::isSame, true}, {c::isUnique, false}, {c::whichItem, false}, {c::string, false}};
    // Also the signal for addFinalCriteria, which leaves out name and dates when the song name is
    // on.
    criteria.insert(c::isSongName, true);
    criteria.insert(c::songNameStruct, same);
    criteria.insert(c::isArtist, true);
    criteria.insert(c::artistStruct, same);
    criteria.insert(c::isAlbum, true);
    criteria.insert(c::albumStruct, same);
    // The songs are now compared by their tags, so the kind criteria from the format step are
    // switched off. The flags decide; the old structs stay in the map.
    criteria.insert(c::isType, false);
    criteria.insert(c::isExtension, false);
    criteria.insert(c::isKind, false);
    return criteria;
}

QVSVSMVisibilityRules::QVSVSMVisibilityRules()
    : QVSVStrategyPopupStep({{kVisibleOnly, strategy_step::kStay},
                             {kInvisibleOnly, strategy_step::kStay},
                             {kVisibleAndInvisible, strategy_step::kStay}},
                            kVisibleOnly)
{
}

void QVSVSMVisibilityRules::setIsFolders(const QVariantMap& criteria)
{
    // Both parts are needed: the start step's folders choice writes the kind 1, 3, and a struct
    // whose flag is off does not count.
    isFolder_ = criteria.value(c::isKind).toBool() && criteria.value(c::kindStruct).toMap().value(c::whichItem2).toInt() == 3;
}

QVariantMap QVSVSMVisibilityRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // Visible items are the case without a criterion. For the other two the pop-up tag itself is
    // stored as the choice, so the tags must keep their values for saved strategies to read the
    // same.
    if (selectedTag_ != kVisibleOnly) {
        criteria.insert(c::isVisibility, true);
        criteria.insert(c::visibilityStruct, QVariantMap{{c::whichItem, selectedTag_}});
    }
    // Folders skip the match-kind step: their final criteria are written here.
    if (isFolder_)
        criteria = strategy_builders::addFinalCriteria(criteria, 1);
    return criteria;
}

void QVSVSMVisibilityRules::setSavedCriteria(const QVariantList& history, int index)
{
    selectTag(entryValues(history, index).value(k::popup).toInt());
    // Taken from the entry at index, the criteria this step was given, since the folders choice
    // was made before it.
    setIsFolders(entryCriteria(history, index));
}

QVariantMap QVSVSMMatchKindRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    // The matrix tag goes straight in as the tag of the final criteria: 2 adds size and content,
    // unless the criteria ask for folders.
    return strategy_builders::addFinalCriteria(given.value_or(QVariantMap()), matrixTag);
}

// ---- step 10 ----

QVariantMap QVSVSMStartBasketRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // Replaces any basket the given criteria held, so the later steps build on a fresh one when
    // this step is passed again.
    criteria.insert(k::basketCriteria, criteria_);
    return criteria;
}

int QVSVSMStartBasketRules::currChosenValue()
{
    QVariantList locations;
    const int count = checkForLocations(&locations);
    // Two or more locations can be told apart in the label table, whatever they are. With none the
    // user stays; what follows is for a single location.
    if (count >= 2)
        return strategy_step::kLabel;
    if (count <= 0)
        return strategy_step::kStay;
    const QVariantMap location = locations.value(0).toMap();
    // A single folder has no other location to compare with, so the user is asked for folders
    // within it instead.
    if (!location.value(k::isAppSupport).toBool())
        return strategy_step::kMarkCopy;
    const auto on = [&location](const QString& key) { return location.value(key).toBool(); };
    // These are the libraries that getLocations splits into several rows, which gives the label
    // table something to choose among. An Aperture library searched by two projects ends as two
    // rows; with one project it would be a single row, so that case goes on to the groups.
    if ((on(k::isiPhoto) && on(k::isAperture)) || (on(k::isiTunes) && on(k::isiPod))
        || (on(k::isAperture) && !on(k::isAllProjects) && location.value(k::apProjects).toList().size() > 1))
        return strategy_step::kLabel;
    return strategy_step::kGroups;
}

// ---- steps 11 and 13 ----

bool QVSVStrategyLocationTable::isChecked(int row) const
{
    // value answers an empty variant for a row outside the table, which reads as not checked.
    return items_.value(row).toMap().value(k::isChecked).toBool();
}

void QVSVStrategyLocationTable::toggleChecked(int row)
{
    if (row < 0 || row >= items_.size())
        return;
    // The rows are maps held by value: the copy is changed and must be written back.
    QVariantMap item = items_.at(row).toMap();
    item.insert(k::isChecked, !item.value(k::isChecked).toBool());
    items_[row] = item;
}

QVariantList QVSVStrategyLocationTable::labelTableRows() const
{
    return strategy_builders::labelTableRows(locationsArray(), aperture());
}

void QVSVSMLabelRules::viewDidMoveToWindow()
{
    // Coming back to the step keeps the rows and their checks. An empty table is built again,
    // since locations may have been added meanwhile.
    if (!rowsBuilt_ || items_.isEmpty())
        buildRows();
}

QVariantMap QVSVSMLabelRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // What is stored are row numbers of the label table, not paths. They keep their meaning as
    // long as the locations and their order do, and the keep and duplicate steps rely on them.
    QList<int> checked;
    for (int row = 0; row < items_.size(); ++row) {
        if (isChecked(row))
            checked.append(row);
    }
    // Without a checked row the flag stays as it was given, and the following steps take its
    // absence as no choice made.
    if (checked.isEmpty())
        return criteria;
    QVariantMap basket = basketOf(criteria);
    basket.insert(sbcriteria::kSorvaneLabel.flag, true);
    basket.insert(sbcriteria::kSorvaneLabel.structKey,
                  QVariantMap{{sbcriteria::kWhichItemKey, 1}, {sbcriteria::kWhichItemsKey, variantList(checked)}});
    criteria.insert(k::basketCriteria, basket);
    return criteria;
}

int QVSVSMLabelRules::currChosenValue()
{
    // nullptr asks for the count alone. No location, or no list to ask, keeps the user here.
    if (checkForLocations(nullptr) < 1)
        return strategy_step::kStay;
    if (items_.isEmpty())
        return strategy_step::kDuplicateIn;
    int count = 0;
    bool anyLibrary = false;
    for (int row = 0; row < items_.size(); ++row) {
        const QVariantMap item = items_.at(row).toMap();
        const bool library = strategy_builders::isLibraryRow(item);
        anyLibrary = anyLibrary || library;
        if (isChecked(row))
            ++count;
        // One library checked alone leaves nothing to choose among.
        if (row == items_.size() - 1 && library && count == 1)
            count = 0;
    }
    // The reset above shows its effect in a table of one row: a lone checked library takes count
    // from 1 to 0 and goes on here, while a lone checked folder keeps its 1 and meets the beep
    // below.
    if (count == 0)
        return strategy_step::kDuplicateIn;
    // With every row chosen there would be none left to tell the chosen ones from, so the user has
    // to uncheck one.
    if (count == items_.size()) {
        beep();
        return strategy_step::kStay;
    }
    // The keep step works with folders, so one library anywhere in the table, checked or not,
    // passes it by.
    return anyLibrary ? strategy_step::kDuplicateIn : strategy_step::kKeep;
}

void QVSVSMLabelRules::setSavedCriteria(const QVariantList& history, int index)
{
    const QVariantMap basket = basketOf(entryCriteria(history, index + 1));
    // The rows must be there before they can be checked, and a fresh build also drops checks from
    // before the replay.
    buildRows();
    for (int row : intList(basket.value(sbcriteria::kSorvaneLabel.structKey).toMap().value(sbcriteria::kWhichItemsKey))) {
        // The saved numbers may come from a longer list of locations; those beyond the present
        // rows are passed over.
        if (row < 0 || row >= items_.size())
            continue;
        QVariantMap item = items_.at(row).toMap();
        item.insert(k::isChecked, true);
        items_[row] = item;
    }
}

void QVSVSMDuplicateInRules::setChosenLabel(const QVariantMap& criteria)
{
    const QVariantMap basket = basketOf(criteria);
    QList<int> choice;
    // The struct counts only with its flag on; otherwise the choice is empty.
    if (basket.value(sbcriteria::kSorvaneLabel.flag).toBool())
        choice = intList(basket.value(sbcriteria::kSorvaneLabel.structKey).toMap().value(sbcriteria::kWhichItemsKey));
    // Unset and empty are different states here: on a first visit chosenItems_ is unset, so even
    // an empty choice goes on and builds the list.
    if (chosenItems_ && *chosenItems_ == choice)
        return;  // the user's checks stay
    chosenItems_ = choice;
    prepareListWithlocations(labelTableRows());
}

void QVSVSMDuplicateInRules::prepareListWithlocations(const QVariantList& rows)
{
    items_.clear();
    // The rows chosen in the label step are left out and the rest start checked. Each keeps its
    // label table number under the label key, because its place here shifts: of rows 0, 1, 2 with
    // 1 chosen, places 0 and 1 hold the labels 0 and 2.
    const QList<int> chosen = chosenItems_.value_or(QList<int>());
    for (int row = 0; row < rows.size(); ++row) {
        if (chosen.contains(row))
            continue;
        QVariantMap item = rows.at(row).toMap();
        item.insert(k::isChecked, true);
        item.insert(k::label, row);
        items_.append(item);
    }
    // True when no row was left out, that is when the label step chose none of the present rows.
    noMarkedAsCopy_ = items_.size() == rows.size();
}

int QVSVSMDuplicateInRules::labelOfRow(int row) const
{
    return items_.value(row).toMap().value(k::label).toInt();
}

QVariantMap QVSVSMDuplicateInRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    QList<int> labels;
    for (int row = 0; row < items_.size(); ++row) {
        if (isChecked(row))
            labels.append(labelOfRow(row));
    }
    // All rows checked limits nothing, and neither does none, so both write no rule. With labels 0
    // and 2 listed and the second unchecked, the list 0 is written.
    if (labels.isEmpty() || labels.size() == items_.size())
        return criteria;
    QVariantMap basket = basketOf(criteria);
    basket.insert(sbcriteria::kDuplicateIn.flag, true);
    basket.insert(sbcriteria::kDuplicateIn.structKey,
                  QVariantMap{{sbcriteria::kWhichItemKey, 1}, {sbcriteria::kWhichItemsKey, variantList(labels)}});
    criteria.insert(k::basketCriteria, basket);
    return criteria;
}

int QVSVSMDuplicateInRules::currChosenValue()
{
    if (checkForLocations(nullptr) < 1)
        return strategy_step::kStay;
    for (int row = 0; row < items_.size(); ++row) {
        if (isChecked(row))
            return strategy_step::kGroups;
    }
    // Nothing checked is accepted when the label step has already chosen some rows, since that
    // choice carries a rule of its own. Without one the user must check at least one row here.
    if (noMarkedAsCopy_) {
        beep();
        return strategy_step::kStay;
    }
    return strategy_step::kGroups;
}

void QVSVSMDuplicateInRules::setSavedCriteria(const QVariantList& history, int index)
{
    // The choice must be unset first: setChosenLabel returns early for an equal one and would keep
    // the checks made before the replay.
    chosenItems_.reset();
    items_.clear();
    setChosenLabel(entryCriteria(history, index));
    // The saved choice comes back too, so that going on again writes what was saved.
    const QVariantMap produced = basketOf(entryCriteria(history, index + 1));
    // No flag means that the step wrote no rule, and the rows stay checked as they were built.
    if (!produced.value(sbcriteria::kDuplicateIn.flag).toBool())
        return;
    const QList<int> labels =
        intList(produced.value(sbcriteria::kDuplicateIn.structKey).toMap().value(sbcriteria::kWhichItemsKey));
    // The rows were just built checked, so a toggle unchecks those whose label was not saved.
    // Labels are compared, not places.
    for (int row = 0; row < items_.size(); ++row) {
        if (!labels.contains(labelOfRow(row)))
            toggleChecked(row);
    }
}

void QVSVSMDuplicateInRules::strategyLocationsChanged()
{
    // The old choice holds row numbers of the previous list. Unset, it leaves no row out now, and
    // the next setChosenLabel builds the list again from the criteria.
    chosenItems_.reset();
    prepareListWithlocations(labelTableRows());
}

// ---- step 12 ----

bool strategyPathIsInside(const QString& path, const QString& folder)
{
    // Whole components are compared, so /a/bc does not lie in /a/b although the text begins the
    // same. Empty parts are dropped, which makes trailing and double slashes harmless. A path lies
    // inside itself, and a folder without components, such as /, holds every path.
    const QStringList inner = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList outer = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (inner.size() < outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i) {
        if (inner.at(i) != outer.at(i))
            return false;
    }
    return true;
}

bool strategyPathIsContained(const QString& path, const QStringList& paths)
{
    // The shared file control takes its list as variants, so the strings are wrapped first.
    QVariantList array;
    for (const QString& other : paths)
        array.append(other);
    return QVFilesUtilities::sharedControl().location(path, array);
}

void QVSVSMKeepRules::buildNodes()
{
    // Building drops the sub-locations too, which is why setChosenLabel avoids it while the choice
    // is unchanged.
    nodes_.clear();
    const QList<int> chosen = chosenItems_.value_or(QList<int>());
    const QVariantList locations = locationsArray();
    for (int position = 0; position < locations.size(); ++position) {
        const QVariantMap location = locations.at(position).toMap();
        // chosen holds label table rows, position counts locations. The two agree when there is no
        // library, because only library records get rows added or hidden; the label step leads
        // here in just that case.
        if (location.value(k::isAppSupport).toBool() || !chosen.contains(position))
            continue;
        nodes_.append({location.value(k::path).toString(), position, {}});
    }
}

void QVSVSMKeepRules::setChosenLabel(const QVariantMap& criteria)
{
    const QList<int> choice =
        intList(basketOf(criteria).value(sbcriteria::kSorvaneLabel.structKey).toMap().value(sbcriteria::kWhichItemsKey));
    // An unset choice differs from an empty one, so the first call builds the nodes in any case.
    if (chosenItems_ && *chosenItems_ == choice)
        return;  // the dropped sub-locations stay
    chosenItems_ = choice;
    buildNodes();
}

void QVSVSMKeepRules::addItems(const QStringList& paths)
{
    for (const QString& path : paths) {
        // The search goes on after a match: with one location inside another, a path can be added
        // under both. A path that lies in none of them is dropped without a beep.
        for (LocationNode& node : nodes_) {
            // A path belongs under a location it lies in, compared by path components.
            if (!strategyPathIsInside(path, node.path))
                continue;
            // A path already covered under this node would add nothing to the search rule. The
            // beep tells the user, and the remaining nodes are still tried.
            if (strategyPathIsContained(path, node.sublocations)) {
                beep();
                continue;
            }
            node.sublocations.append(path);
        }
    }
}

bool QVSVSMKeepRules::acceptsDropOn(const std::optional<int>& nodeIndex, const QString& firstPath) const
{
    // A drop beside the nodes is accepted, because addItems finds the right node for each path
    // itself. On a node the first path alone is tested here; addItems sorts out the others.
    if (!nodeIndex)
        return true;
    if (*nodeIndex < 0 || *nodeIndex >= nodes_.size())
        return false;
    return strategyPathIsInside(firstPath, nodes_.at(*nodeIndex).path);
}

void QVSVSMKeepRules::removeRows(QList<std::pair<int, int>> rows)
{
    // Removing from the back keeps the numbers of the rows still to come valid. A sub of -1 stands
    // for the node itself and sorts before its sub-locations, so for (0, -1) and (0, 2) the
    // sub-location goes first and then the rest is cleared. The node stays. The pairs must be
    // distinct.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const auto [node, sub] = *it;
        if (node < 0 || node >= nodes_.size())
            continue;
        if (sub < 0)
            nodes_[node].sublocations.clear();
        else if (sub < nodes_[node].sublocations.size())
            nodes_[node].sublocations.removeAt(sub);
    }
}

QVariantMap QVSVSMKeepRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    QStringList paths;
    // The rule knows no nodes: the sub-locations of all of them go into one list.
    for (const LocationNode& node : std::as_const(nodes_))
        paths += node.sublocations;
    if (paths.isEmpty())
        return criteria;
    // The 2 makes it the rule for items outside these folders; the mark copy step uses the same
    // rule with 1.
    return strategy_builders::addCopyLocationsToCriteria(criteria, 2, paths);
}

int QVSVSMKeepRules::currChosenValue()
{
    return checkForLocations(nullptr) > 0 ? strategy_step::kDuplicateIn : strategy_step::kStay;
}

void QVSVSMKeepRules::setSavedCriteria(const QVariantList& history, int index)
{
    // The paths come from this step's answer in the next entry, the choice of rows from the entry
    // it was given.
    const QStringList paths = stringList(
        basketOf(entryCriteria(history, index + 1)).value(sbcriteria::kLocation.structKey).toMap().value(sbcriteria::kPathsKey));
    chosenItems_.reset();
    nodes_.clear();
    // The nodes must exist before addItems can place the saved paths, and the reset above makes
    // sure that they are built. Saved paths that lie in none of them are dropped.
    setChosenLabel(entryCriteria(history, index));
    addItems(paths);
}

void QVSVSMKeepRules::strategyLocationsChanged()
{
    // The chosen positions belong to the old list of locations. With the choice unset no node is
    // built, until setChosenLabel brings the choice again.
    chosenItems_.reset();
    buildNodes();
}

// ---- step 15 ----

void QVSVSMMarkCopyRules::acceptDrop(const QStringList& paths)
{
    for (const QString& path : paths) {
        // The list grows during the loop, so each path is also tested against those taken just
        // before it, and the order of a drop can matter. Skipped paths give no beep.
        if (items_.contains(path) || strategyPathIsContained(path, items_))
            continue;
        items_.append(path);
    }
}

QString QVSVSMMarkCopyRules::searchedFolder() const
{
    // The first location that is a folder with a path counts. Libraries are passed over, and
    // without such a folder the answer is empty.
    for (const QVariant& entry : locationsArray()) {
        const QVariantMap location = entry.toMap();
        if (!location.value(k::isAppSupport).toBool() && !location.value(k::path).toString().isEmpty())
            return location.value(k::path).toString();
    }
    return {};
}

QStringList QVSVSMMarkCopyRules::acceptChosenFolders(const QStringList& nativePaths)
{
    // Told apart by their native paths, kept in the searched folder's own form, as a dropped one is.
    const QString searched = searchedFolder();
    const QString nativeSearched = searched.isEmpty() ? QString() : pl::nativePathFromVolumesPath(searched);
    QStringList inside, outside;
    for (const QString& native : nativePaths) {
        // Without a searched folder every path counts as outside. Those paths are handed back for
        // the caller to deal with and are not added to the list.
        if (nativeSearched.isEmpty() || !strategyPathIsInside(native, nativeSearched)) {
            outside.append(native);
            continue;
        }
        // Swaps the front of the path: if the searched folder S has the native path N, a chosen
        // N/x is kept as S/x. When N is / alone the cut also takes the slash of x, so it is put
        // back.
        QString below = native.mid(nativeSearched.size());
        if (!below.startsWith(QLatin1Char('/')))
            below.prepend(QLatin1Char('/'));
        QString stored = searched;
        // Trailing slashes are cut because below brings its own; S/ and /x would otherwise join as
        // S//x.
        while (stored.endsWith(QLatin1Char('/')))
            stored.chop(1);
        // The searched folder itself leaves nothing below it, and is kept exactly as the location
        // spells it.
        inside.append(below == QLatin1String("/") ? searched : stored + below);
    }
    acceptDrop(inside);
    return outside;
}

void QVSVSMMarkCopyRules::removeRows(QList<int> rows)
{
    // From the back, so that a removal does not shift the rows still to be removed: for 1 and 3,
    // row 3 goes first and 1 is still in its place. The rows must be distinct.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it >= 0 && *it < items_.size())
            items_.removeAt(*it);
    }
}

QVariantMap QVSVSMMarkCopyRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    // With no folder marked the basket gets no location rule, which the groups step reads as one
    // choice less.
    if (items_.isEmpty())
        return criteria;
    return strategy_builders::addCopyLocationsToCriteria(criteria, 1, items_);
}

int QVSVSMMarkCopyRules::currChosenValue()
{
    return checkForLocations(nullptr) > 0 ? strategy_step::kGroups : strategy_step::kStay;
}

void QVSVSMMarkCopyRules::setSavedCriteria(const QVariantList& history, int index)
{
    // Replaces the list outright, without the tests of acceptDrop; if the step wrote no rule, the
    // list becomes empty.
    items_ = stringList(
        basketOf(entryCriteria(history, index + 1)).value(sbcriteria::kLocation.structKey).toMap().value(sbcriteria::kPathsKey));
}

// ---- step 14 ----

void QVSVSMGroupsRules::setMP3IsChosen(const QVariantMap& criteria)
{
    isMP3_ = criteria.value(k::isMusic).toBool();
    // The bit rate can be compared for the music formats alone, so a check left from an earlier
    // walk is cleared when the criteria are not of that sort.
    if (!isMP3_)
        bitRateCheck = false;
}

void QVSVSMGroupsRules::isOnlyEachGroup(const QVariantMap& criteria)
{
    const QVariantMap basket = basketOf(criteria);
    // True when none of the label, duplicate and location rules is on: nothing then tells one copy
    // from another but the group rule of this step.
    isOnlyEachGroup_ = !basket.value(sbcriteria::kSorvaneLabel.flag).toBool()
                       && !basket.value(sbcriteria::kDuplicateIn.flag).toBool()
                       && !basket.value(sbcriteria::kLocation.flag).toBool();
}

QVariantMap QVSVSMGroupsRules::currChosenCriteria(const std::optional<QVariantMap>& given)
{
    QVariantMap criteria = given.value_or(QVariantMap());
    QVariantMap basket = basketOf(criteria);
    // One of two rules is written: groups by bit rate, with the choice and the multiple setting,
    // or the plain report group with its tag.
    if (bitRateEnabled()) {
        basket.insert(sbcriteria::kBitRateGroup.flag, true);
        basket.insert(sbcriteria::kBitRateGroup.structKey,
                      QVariantMap{{sbcriteria::kWhichItemKey, 1}, {sbcriteria::kWhichItem2Key, bitRateTag},
                                  {sbcriteria::kMultipleReportKey, multipleCheck}});
    } else {
        basket.insert(sbcriteria::kReportGroup.flag, true);
        basket.insert(sbcriteria::kReportGroup.structKey, QVariantMap{{sbcriteria::kWhichItemKey, groupTag}});
    }
    criteria.insert(k::basketCriteria, basket);
    return criteria;
}

int QVSVSMGroupsRules::currChosenValue()
{
    QVariantList locations;
    if (checkForLocations(&locations) < 1)
        return strategy_step::kStay;
    // With a rule from an earlier step the strategy is complete, and no question is needed.
    if (!isOnlyEachGroup_)
        return strategy_step::kEnd;
    // A single library ends without the question too. iTunes with an iPod is excepted, because it
    // stands for two places and counts as several locations.
    if (locations.size() == 1) {
        const QVariantMap location = locations.first().toMap();
        if (location.value(k::isAppSupport).toBool()
            && !(location.value(k::isiTunes).toBool() && location.value(k::isiPod).toBool()))
            return strategy_step::kEnd;
    }
    if (isMP3_ && bitRateCheck)
        return strategy_step::kEnd;
    // What is left has neither an earlier rule nor a bit rate to choose by, so the user is asked.
    // The answer 1 goes on and any other stays; without a callback it counts as 1.
    const int answer = services_ && services_->askSameBasket ? services_->askSameBasket() : 1;
    return answer == 1 ? strategy_step::kEnd : strategy_step::kStay;
}

void QVSVSMGroupsRules::setSavedCriteria(const QVariantList& history, int index)
{
    const QVariantMap basket = basketOf(entryCriteria(history, index + 1));
    // Comes before the bit rate is restored, since it clears bitRateCheck when the given criteria
    // are not music.
    setMP3IsChosen(entryCriteria(history, index));
    bitRateCheck = false;
    if (basket.value(sbcriteria::kBitRateGroup.flag).toBool()) {
        const QVariantMap bitRate = basket.value(sbcriteria::kBitRateGroup.structKey).toMap();
        bitRateTag = bitRate.value(sbcriteria::kWhichItem2Key).toInt();
        multipleCheck = bitRate.value(sbcriteria::kMultipleReportKey).toBool();
        bitRateCheck = true;
    } else {
        // Without a saved report group the tag reads as 0.
        groupTag = basket.value(sbcriteria::kReportGroup.structKey).toMap().value(sbcriteria::kWhichItemKey).toInt();
    }
    // Judged by the entry the step was given, as on the first walk; the group rule in the next
    // entry plays no part.
    isOnlyEachGroup(entryCriteria(history, index));
}

// ---- step 16 ----

void QVSVSMEndRules::setSavedCriteria(const QVariantList& history, int index)
{
    // Read from the entry at index itself: the end step has no entry after it, and
    // strategyDataToSave writes the basket's name into the last one.
    strategyName = basketOf(entryCriteria(history, index)).value(sbcriteria::kBasketNameKey).toString();
}

QVariantMap QVSVSMEndRules::endOptions() const
{
    QString name = strategyName;
    // The name becomes the basket's name when the strategy is saved, so an empty field is replaced
    // by the localized default title. strategyName itself stays empty.
    if (name.isEmpty())
        name = pl::localizedString(k::strategyWizardKey);
    return {{k::name, name}, {k::install, installCheck}};
}

std::array<QVSVStrategyStep*, strategy_step::kCount> QVSVStrategySteps::all()
{
    // The order must be that of strategy_step::Index, because the history finds a step by its
    // number; a new step has to be added in both places. The pointers lead into this object, so it
    // must outlive whoever holds the array.
    return {&start, &image, &music, &movie, &text, &documents, &musicInfo, &visibility, &matchKind, &location,
            &startBasket, &label, &keep, &duplicateIn, &groups, &markCopy, &end};
}
