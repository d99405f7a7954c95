/*
 * Drives a pane of search rules: labelled locations, folder paths, which item of a duplicate group
 * to report, and membership in five application libraries. The rows' check boxes lead to
 * checksAction, which enables the controls behind them, switches off rules that conflict, and
 * starts or stops the gathering of library lists. Lists are built on worker threads and come back
 * to the main thread in loadEnded. criteriaValue writes the rows into a map and setButtonsValues
 * restores them, parking saved list choices until their list has loaded. The real context must be
 * given through intitializeControls before criteria are restored, because it decides which library
 * rows take part.
 */
#include "smart_baskets/ui/QVSVSBMiscView.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/readers/QVMailSupport.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QViPhotoSupport.h"
#include "platform/backgroundlook.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketPaneRows.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "ui_SBMiscView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using namespace sbcriteria;
using namespace sb_parts;


namespace {

constexpr int kCheckColumn = 0;
constexpr int kNameColumn = 1;

// Pairs a library with the criteria keys of its two rows. An empty isIn means that no membership
// criterion exists for it, and both criteriaValue and setButtonsValues then skip that row.
struct LibraryNames {
    LibraryKey key;
    CriterionKeys lib;
    std::optional<CriterionKeys> isIn;
};

// The order of this table is shared. The widget outlets, the searched flags, the summary words and
// the row tags are matched to it by index, so a library added or moved here has to move in all of
// them.
const std::array<LibraryNames, 5>& libraryNames()
{
    static const std::array<LibraryNames, 5> names{{
        {LibraryKey::iTunes, kITunesLib, kITunesIsIn},
        {LibraryKey::iPod, kIPodLib, std::nullopt},
        {LibraryKey::iPhoto, kIPhotoLib, kIPhotoIsIn},
        {LibraryKey::Aperture, kApertureLib, kApertureIsIn},
        {LibraryKey::Mail, kMailLib, kMailIsIn},
    }};
    return names;
}

// Criteria keep paths in the volumes form, while the pane shows and compares native ones.
// setButtonsValues makes the opposite conversion when it restores the location row.
QString storedPath(const QString& nativePath)
{
    return pl::volumesPathFromNativePath(nativePath);
}

QString withoutTrailingSlash(QString path)
{
    // The size test spares the root: "/" stays "/", while "/a/b/" becomes "/a/b".
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

}  // namespace

// The order of the steps matters. setupUi creates the widgets, the adopt calls fill the fields
// that the loops below compare against, and the rows' actions are first run at the end, when
// fields and connections are in place.
QVSVSBMiscView::QVSVSBMiscView(QWidget* parent) : QVSVSBPane(parent), ui_(std::make_unique<Ui::SBMiscView>())
{
    ui_->setupUi(this);
    adoptLoadedControls();
    installMatrixCellTags(this);
    sorvaneLabelCheck = ui_->sorvaneLabelCheck;
    sorvaneLabelPopup1 = ui_->sorvaneLabelPopup1;
    sorvaneLabelPopup2 = ui_->sorvaneLabelPopup2;
    dupeLocCheck = ui_->dupeLocCheck;
    dupeLocPopup1 = ui_->dupeLocPopup1;
    dupeLocDescrFld = ui_->dupeLocDescrFld;
    dupeLocPopup2 = ui_->dupeLocPopup2;
    adoptLocationRows();
    adoptGroupRows();
    adoptLibraryRows();
    // Comes after the adopt calls, because it reads the tags of the adopted library check boxes
    // and takes a phrase out of the path field before that field serves as input.
    initializeNamesDicts();
    installDisclosure(ui_->sorvaneLabeltriangle, ui_->sorvaneLabelTitle, ui_->sorvaneLabelView);
    installDisclosure(ui_->itemLocTriangle, ui_->itemLocTitle, ui_->itemLocView);
    installDisclosure(ui_->eachGroupTriangle, ui_->eachGroupTitle, ui_->eachGroupView);
    installDisclosure(ui_->suppAppTriangle, ui_->suppAppTitle, ui_->suppAppView);
    installDisclosure(ui_->iTunesTriangle, ui_->iTunesTitle, ui_->iTunesView);
    installDisclosure(ui_->iPodTriangle, ui_->iPodTitle, ui_->iPodView);
    installDisclosure(ui_->iPhotoTriangle, ui_->iPhotoTitle, ui_->iPhotoView);
    installDisclosure(ui_->apertureTriangle, ui_->apertureTitle, ui_->apertureView);
    installDisclosure(ui_->mailTriangle, ui_->mailTitle, ui_->mailView);

    // The four boxes singled out here refine a row instead of turning one on, so toggling them
    // just announces a change. The others switch a row and go through checksAction.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box == itemLocSFoldersCheck || box == dateMultipleCheck || box == sizeGroupMultipleCheck
            || box == bitRateMultipleCheck) {
            connect(box, &QCheckBox::toggled, this, &QVSVSBPane::criteriaChanged);
            continue;
        }
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
    }
    // activated is sent for the user's choice and not for a selection made by code, so restoring
    // criteria does not pass through here. setButtonsValues and checksAction bring the dependent
    // controls up to date themselves.
    for (QComboBox* p : findChildren<QComboBox*>())
        connect(p, &QComboBox::activated, this, [this, p] {
            for (LibraryRows& library : libraries) {
                if (p == library.libPopup)
                    enableIsInControls(library);
                if (p == library.isInPopup)
                    showList(library);
            }
            updateMultipleChecks();
            emit criteriaChanged();
        });
    // Each popup gets the other one as its counterpart, and the check runs as the menu opens, so
    // it works from the ticks the other popup has at that moment.
    for (MultipleChoicePopup* p : {sorvaneLabelPopup2, dupeLocPopup2}) {
        connect(p, &MultipleChoicePopup::choiceChanged, this, &QVSVSBPane::criteriaChanged);
        MultipleChoicePopup* other = p == sorvaneLabelPopup2 ? dupeLocPopup2 : sorvaneLabelPopup2;
        connect(p->menu(), &QMenu::aboutToShow, this, [this, p, other] { labelMenuWillShow(p, other); });
    }
    connect(eachGroupMtx, &QButtonGroup::idClicked, this, &QVSVSBPane::criteriaChanged);
    // The loaders end with the application too, whose panes may outlive its event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QVSVSBMiscView::joinLoaders);
    // Puts the controls in step with a default context until the owner supplies that of a real
    // search.
    intitializeControls({});
}

namespace {

// Waits for a loader, letting the main thread serve what it asks of it meanwhile (the library's open panel).
void joinServing(std::thread& thread, const std::atomic<bool>& done)
{
    // A loader may need the main thread in order to finish, so a plain join could wait forever.
    // Events are run until the loader raises its flag. User input is held back, so no click or key
    // press reaches a pane in the middle of the wait.
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Raising the flag is the loader's last statement, so this join has next to nothing left to
    // wait for.
    thread.join();
}

// The loaders of panes that have gone: told to stop, they end at their next check and their answer finds
// no pane. They are waited for when the application quits, so that none outlives it.
class StoppedLoaders {
public:
    static StoppedLoaders& shared()
    {
        // The object is created on the heap and not deleted, so a pane destroyed late in the
        // shutdown still finds a place to leave its loader.
        static StoppedLoaders& loaders = *new StoppedLoaders;
        return loaders;
    }
    // Takes the thread together with its done flag, since joinServing needs the flag to know when
    // it can stop serving events and join.
    void adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
    {
        std::lock_guard guard(lock_);
        // The connection is made with the first loader handed over. connected_ is tested and set
        // under the lock, so two calls cannot both connect.
        if (!connected_ && qApp) {
            connected_ = true;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { shared().joinAll(); });
        }
        loaders_.push_back({std::move(thread), std::move(done)});
    }
    void joinAll()
    {
        // The list is swapped out before the wait because joinServing runs events. A pane
        // destroyed by one of them calls adopt, which would otherwise block on a mutex that this
        // same thread holds.
        std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> loaders;
        {
            std::lock_guard guard(lock_);
            loaders.swap(loaders_);
        }
        for (auto& [thread, done] : loaders)
            joinServing(thread, *done);
    }
    ~StoppedLoaders()
    {
        // Without an event loop left to serve them, those still waiting are let go with the process.
        for (auto& [thread, done] : loaders_) {
            if (done->load())
                thread.join();
            else
                thread.detach();
        }
    }

private:
    std::mutex lock_;
    bool connected_ = false;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> loaders_;
};

}  // namespace

QVSVSBMiscView::~QVSVSBMiscView()
{
    // The QPointer carried by a loader becomes null only when the base class destructors run. This
    // flag covers the time before that, so an answer delivered meanwhile does not reach loadEnded.
    tearingDown = true;
    // Rewrites list headers as well as raising the stop flags, so it has to run while the child
    // widgets still exist.
    setStopGather();
    // The main thread is not served from here: the windows around the pane are going.
    for (Loader& loader : loaders) {
        if (!loader.thread.joinable())
            continue;
        // Destroying a std::thread that is still joinable ends the process, so each one is either
        // joined or moved away. A finished loader is joined on the spot; a running one is handed
        // over with its flag.
        if (loader.done->load())
            loader.thread.join();
        else
            StoppedLoaders::shared().adopt(std::move(loader.thread), loader.done);
    }
}

void QVSVSBMiscView::joinLoaders()
{
    // Also cancels pending reloads, which the loop below relies on: joinServing runs events, and a
    // loadEnded delivered then could otherwise start a new loader and grow the vector being
    // walked.
    setStopGather();
    for (Loader& loader : loaders)
        if (loader.thread.joinable())
            joinServing(loader.thread, *loader.done);
    // Leaves the destructor nothing to wait for when the pane outlives the event loop.
    loaders.clear();
}

void QVSVSBMiscView::adoptLocationRows()
{
    itemLocCheck = ui_->itemLocCheck;
    itemLocPopup = ui_->itemLocPopup;
    itemLocSFoldersCheck = ui_->itemLocSFoldersCheck;
    itemLocFld = ui_->itemLocFld;
    itemLocBtn = ui_->itemLocBtn;
    itemLocPlusBtn = ui_->itemLocPlusBtn;
    itemLocMinusBtn = ui_->itemLocMinusBtn;
    itemLocList = ui_->itemLocList;
    // textChanged is also sent when code sets the text, so a folder chosen in the panel or a path
    // copied from the list gets the same existence check as one typed in.
    connect(itemLocFld, &QLineEdit::textChanged, this, [this] {
        updatePathField();
        emit criteriaChanged();
    });
    connect(itemLocFld, &QLineEdit::returnPressed, this, &QVSVSBMiscView::addPathAction);
    connect(itemLocPlusBtn, &QPushButton::clicked, this, &QVSVSBMiscView::addPathAction);
    connect(itemLocMinusBtn, &QPushButton::clicked, this, &QVSVSBMiscView::removePathAction);
    connect(itemLocBtn, &QPushButton::clicked, this, &QVSVSBMiscView::chooseAction);
    connect(itemLocList, &QListWidget::itemSelectionChanged, this, &QVSVSBMiscView::manageSelection);
}

void QVSVSBMiscView::adoptGroupRows()
{
    eachGroupCheck = ui_->eachGroupCheck;
    eachGroupMtx = ui_->eachGroupMtx;
    dateCreaGroupCheck = ui_->dateCreaGroupCheck;
    dateModGroupCheck = ui_->dateModGroupCheck;
    datePopup1 = ui_->datePopup1;
    datePopup2 = ui_->datePopup2;
    dateMultipleCheck = ui_->dateMultipleCheck;
    sizeGroupCheck = ui_->sizeGroupCheck;
    sizeGroupPopup1 = ui_->sizeGroupPopup1;
    sizeGroupPopup2 = ui_->sizeGroupPopup2;
    sizeGroupMultipleCheck = ui_->sizeGroupMultipleCheck;
    bitRateCheck = ui_->bitRateCheck;
    bitRatePopup1 = ui_->bitRatePopup1;
    bitRatePopup2 = ui_->bitRatePopup2;
    bitRateMultipleCheck = ui_->bitRateMultipleCheck;
}

void QVSVSBMiscView::adoptLibraryRows()
{
    struct Outlets {
        QCheckBox* libCheck;
        QComboBox* libPopup;
        QCheckBox* isInCheck;
        QComboBox* isInPopup;
        QTreeWidget* isInList;
        QProgressBar* spinning;
    };
    // Listed in the order of libraryNames(), from which each row takes its key by index.
    const Outlets outlets[] = {
        {ui_->iTunesLibCheck, ui_->iTunesLibPopup, ui_->iTunesIsInCheck, ui_->iTunesIsInPopup, ui_->iTunesIsInList, ui_->iTunesSpinning},
        {ui_->iPodLibCheck, ui_->iPodLibPopup, ui_->iPodIsInCheck, ui_->iPodIsInPopup, ui_->iPodIsInList, ui_->iPodSpinning},
        {ui_->iPhotoLibCheck, ui_->iPhotoLibPopup, ui_->iPhotoIsInCheck, ui_->iPhotoIsInPopup, ui_->iPhotoIsInList, ui_->iPhotoSpinning},
        {ui_->apertureLibCheck, ui_->apertureLibPopup, ui_->apertureIsInCheck, ui_->apertureIsInPopup, ui_->apertureIsInList,
         ui_->apertureSpinning},
        {ui_->mailLibCheck, ui_->mailLibPopup, ui_->mailIsInCheck, ui_->mailIsInPopup, ui_->mailIsInList, ui_->mailSpinning},
    };
    for (size_t i = 0; i < libraries.size(); ++i) {
        LibraryRows& library = libraries[i];
        library.key = libraryNames()[i].key;
        library.libCheck = outlets[i].libCheck;
        library.libPopup = outlets[i].libPopup;
        library.isInCheck = outlets[i].isInCheck;
        library.isInPopup = outlets[i].isInPopup;
        library.isInList = outlets[i].isInList;
        library.spinning = outlets[i].spinning;
        library.isInList->setColumnCount(2);
        library.columnTitle = text(QStringLiteral("containers"));
        library.isInList->setHeaderLabels({QString(), library.columnTitle});
        library.isInList->header()->setSectionResizeMode(kCheckColumn, QHeaderView::ResizeToContents);
        library.spinning->setVisible(false);
        // The lambda keeps a reference to the array element, so the elements of libraries must
        // stay in place for as long as the lists are connected.
        connect(library.isInList, &QTreeWidget::itemChanged, this, [this, &library](QTreeWidgetItem* item) {
            listItemChanged(library, item);
        });
    }
}

// The keys passed in by this class were read from a row, so a match is found. The first row at the
// end merely gives the function a reference to return.
QVSVSBMiscView::LibraryRows& QVSVSBMiscView::library(LibraryKey key)
{
    for (LibraryRows& library : libraries)
        if (library.key == key)
            return library;
    return libraries.front();
}

// Fits the pane to a search: stores the context, rebuilds the label menus, decides which check
// boxes can be used, and then runs the rows' actions. It can be called again for another search,
// since the menus are cleared before they are filled.
void QVSVSBMiscView::intitializeControls(const QVSVSBMiscContext& settings)
{
    context = settings;
    setupLabelMenus(context.labelBaskets);
    // The group rules need duplicate groups.
    for (QCheckBox* box : {eachGroupCheck, dateCreaGroupCheck, dateModGroupCheck, sizeGroupCheck, bitRateCheck})
        box->setEnabled(context.isSameSearch);
    // Same order as libraryNames(), as the loop assigns these flags by index.
    const bool searched[] = {context.isiTunes, context.isiPod, context.isiPhoto, context.isAperture, context.isMail};
    for (size_t i = 0; i < libraries.size(); ++i) {
        LibraryRows& library = libraries[i];
        library.searched = searched[i];
        // The library row needs both conditions and the membership row just the first. With
        // searched true and isMultipleLocations false, isInCheck can be ticked while libCheck
        // cannot.
        library.libCheck->setEnabled(library.searched && context.isMultipleLocations);
        library.isInCheck->setEnabled(library.searched);
    }
    // Enabling a box sends no toggled signal, so the actions are called by hand to bring the
    // controls behind each box into line. For a ticked membership row without a list, this also
    // starts the loading.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (box != itemLocSFoldersCheck && box != dateMultipleCheck && box != sizeGroupMultipleCheck
            && box != bitRateMultipleCheck)
            checksAction(box);
}

void QVSVSBMiscView::setupLabelMenus(const QList<QVSVEditorLabelBasket>& labels)
{
    sorvaneLabelPopup2->clearChoices();
    dupeLocPopup2->clearChoices();
    QStringList titles;
    for (int i = 0; i < labels.size(); ++i) {
        QString title = labels[i].title;
        // Equal titles are told apart by a number. Three baskets titled "Music" become "Music",
        // "Music - 1" and "Music - 2": for the third, n = 1 gives a title already taken, so the
        // loop goes on to n = 2. Each try starts from the original title, so the numbers do not
        // pile up.
        for (int n = 1; titles.contains(title); ++n)
            title = QStringLiteral("%1 - %2").arg(labels[i].title).arg(n);
        titles.append(title);
        // Both popups get the basket's index as the tag, which lets labelMenuWillShow recognise
        // the same location in the other popup even though the two menus differ at their end.
        sorvaneLabelPopup2->addChoice(title, i, labels[i].label, labels[i].path);
        dupeLocPopup2->addChoice(title, i, labels[i].label, labels[i].path);
    }
    dupeLocPopup2->addSeparator();
    dupeLocPopup2->addChoice(text(QStringLiteral("in_one_location_only")), kDupeInOneLocationOnly, {});
    dupeLocPopup2->addChoice(text(QStringLiteral("in_all_locations")), kDupeInAllLocations, {});
    // Without labelled locations neither row has anything to choose from. The duplicates row needs
    // duplicate groups as well, just like the group rules.
    sorvaneLabelCheck->setEnabled(!labels.isEmpty());
    dupeLocCheck->setEnabled(!labels.isEmpty() && context.isSameSearch);
}

void QVSVSBMiscView::labelMenuWillShow(MultipleChoicePopup* popup, MultipleChoicePopup* other)
{
    // One labelled location is chosen in one of the two rows only.
    const QList<QAction*> others = other->choices();
    for (QAction* action : popup->choices()) {
        // Tags from firstFixedTag upward are not basket indexes and have no twin in the other
        // popup, so those entries are left as they are.
        const int tag = action->data().toInt();
        if (tag >= popup->firstFixedTag())
            continue;
        // If tag 2 is ticked in the other popup, entry 2 is greyed here. It becomes available
        // again the next time this menu opens after that tick has gone.
        bool takenThere = false;
        for (QAction* o : others)
            if (o->data().toInt() == tag && o->isChecked())
                takenThere = true;
        action->setEnabled(!takenThere);
    }
}

// Tells which widgets belong to a row's check box, so that checksAction, groupRowTurnedOn and
// enableIsInControls can handle different rows in the same way. A new row needs its case here; a
// box without one gets an empty list.
QList<QWidget*> QVSVSBMiscView::rowControls(QCheckBox* box) const
{
    if (box == sorvaneLabelCheck)
        return {sorvaneLabelPopup1, sorvaneLabelPopup2};
    if (box == dupeLocCheck)
        return {dupeLocPopup1, dupeLocPopup2};
    if (box == itemLocCheck)
        return {itemLocPopup, itemLocSFoldersCheck, itemLocFld, itemLocBtn, itemLocList, itemLocMinusBtn, itemLocPlusBtn};
    if (box == eachGroupCheck) {
        QList<QWidget*> cells;
        for (QAbstractButton* cell : eachGroupMtx->buttons())
            cells.append(cell);
        return cells;
    }
    if (box == dateCreaGroupCheck || box == dateModGroupCheck)
        return {datePopup1, datePopup2, dateMultipleCheck};
    if (box == sizeGroupCheck)
        return {sizeGroupPopup1, sizeGroupPopup2, sizeGroupMultipleCheck};
    if (box == bitRateCheck)
        return {bitRatePopup1, bitRatePopup2, bitRateMultipleCheck};
    for (const LibraryRows& library : libraries) {
        if (box == library.libCheck)
            return {library.libPopup};
        if (box == library.isInCheck)
            return {library.isInPopup, library.isInList};
    }
    return {};
}

// Brings the pane in step with one check box. It runs when a box is toggled, by the user or by
// code, and is also called directly when the context changes or criteria are restored, so it must
// give the same result when repeated for an unchanged box.
void QVSVSBMiscView::checksAction(QCheckBox* sender)
{
    const bool on = isOn(sender);
    if (sender == dateCreaGroupCheck || sender == dateModGroupCheck) {
        // The two date rows share their controls: they stay usable while either is on.
        followCheck(rowControls(sender), isOn(dateCreaGroupCheck) || isOn(dateModGroupCheck));
    } else {
        followCheck(rowControls(sender), on);
    }
    // The test is on the tick itself and not on isOn, so a row that is ticked but disabled keeps
    // its choices. Unticking the row releases its locations to the other popup.
    if (sender == sorvaneLabelCheck && !sender->isChecked())
        sorvaneLabelPopup2->untickAll();
    if (sender == dupeLocCheck && !sender->isChecked())
        dupeLocPopup2->untickAll();
    // The plus and minus buttons have conditions beyond the row being on, namely an existing path
    // and a selected entry. These calls apply them after the row's controls have followed the
    // check box.
    if (sender == itemLocCheck && on) {
        updatePathField();
        manageSelection();
    }
    if (on && (sender == eachGroupCheck || sender == dateCreaGroupCheck || sender == dateModGroupCheck
               || sender == sizeGroupCheck || sender == bitRateCheck))
        groupRowTurnedOn(sender);
    // Has to come after the controls have followed their box: rowControls lists the report-all
    // checks with the rest, and their stricter condition must have the last word.
    updateMultipleChecks();
    for (LibraryRows& library : libraries) {
        // Turning the library rule on or off decides whether the membership row beneath it can be
        // used.
        if (sender == library.libCheck)
            enableIsInControls(library);
        if (sender == library.isInCheck && !fillingList)
            prepareToLoadLibraries(library);
    }
    emit criteriaChanged();
}

void QVSVSBMiscView::groupRowTurnedOn(QCheckBox* sender)
{
    // The group rules exclude one another; only the two date rules go together.
    const bool isDate = sender == dateCreaGroupCheck || sender == dateModGroupCheck;
    for (QCheckBox* other : {eachGroupCheck, dateCreaGroupCheck, dateModGroupCheck, sizeGroupCheck, bitRateCheck}) {
        const bool otherIsDate = other == dateCreaGroupCheck || other == dateModGroupCheck;
        if (other == sender || (isDate && otherIsDate) || !other->isChecked())
            continue;
        // Without the blocker, unticking the other rule would run its own checksAction in the
        // middle of this one. The call to followCheck below does the part that is needed here.
        const QSignalBlocker blocker(other);
        other->setChecked(false);
        // The date controls are let go with the last date rule. If the size rule is turned on
        // while both date rules are on, the first pass unticks "created" and leaves the controls,
        // since "modified" is still on; the second pass unticks "modified" and disables them.
        if (!(otherIsDate && (isOn(dateCreaGroupCheck) || isOn(dateModGroupCheck))))
            followCheck(rowControls(other), false);
    }
}

void QVSVSBMiscView::updateMultipleChecks()
{
    // A row's report-all check counts only for "is".
    dateMultipleCheck->setEnabled((isOn(dateCreaGroupCheck) || isOn(dateModGroupCheck)) && tagOf(datePopup1) == 1);
    sizeGroupMultipleCheck->setEnabled(isOn(sizeGroupCheck) && tagOf(sizeGroupPopup1) == 1);
    bitRateMultipleCheck->setEnabled(isOn(bitRateCheck) && tagOf(bitRatePopup1) == 1);
}

// While the library rule is on, the membership row is disabled but keeps its tick, so it returns
// as it was when the rule goes off. The list is shown again because the state of its entries
// depends on whether the row is on.
void QVSVSBMiscView::enableIsInControls(LibraryRows& library)
{
    library.isInCheck->setEnabled(!isOn(library.libCheck) && library.searched);
    followCheck(rowControls(library.isInCheck), isOn(library.isInCheck));
    showList(library);
}

// ---- the location row ----

void QVSVSBMiscView::updatePathField()
{
    // The path as typed may lie on a volume that does not answer: whether it exists is asked on a thread,
    // and the field and its button follow when the answer comes for the text still there.
    const QString path = itemLocFld->text();
    // Each look gets a number, and an answer with an older one is dropped. If the text changes
    // after look 7 has started, pathLooks is 8 when that answer arrives, and it no longer says
    // anything about the text in the field.
    const int look = ++pathLooks;
    pathExists = false;
    // Editing the text withdraws an earlier press of Return, so a path is not added after the user
    // has moved on to another.
    addWhenFound = false;
    // The path is shown as existing until the answer comes, so the text does not turn red at each
    // key. The plus button stays off all the same, because it goes by pathExists, which has just
    // been cleared.
    showPathState(path, true);
    if (path.isEmpty())
        return;
    pl::lookOffMainThread(
        this,
        [path] {
            pl::noteFileAccess(pl::FileAccess::Status, pl::encodeNativePath(path));
            return QFileInfo::exists(path);
        },
        [look](QVSVSBMiscView& view, bool exists) {
            if (look != view.pathLooks)
                return;
            view.pathExists = exists;
            view.showPathState(view.itemLocFld->text(), exists);
            // The request is cleared before it is carried out, so it is served once. addPathAction
            // empties the field, and that comes back through updatePathField.
            if (exists && std::exchange(view.addWhenFound, false))
                view.addPathAction();
        });
}

// The colour follows the argument and the button follows pathExists; updatePathField relies on the
// two being separate. An empty field keeps the normal colour but does not enable the button.
void QVSVSBMiscView::showPathState(const QString& path, bool exists)
{
    QPalette palette = itemLocFld->palette();
    palette.setColor(QPalette::Text, path.isEmpty() || exists ? this->palette().color(QPalette::Text) : QColor(Qt::red));
    itemLocFld->setPalette(palette);
    itemLocPlusBtn->setEnabled(!path.isEmpty() && pathExists && isOn(itemLocCheck));
}

void QVSVSBMiscView::addPathAction()
{
    QString path = itemLocFld->text();
    if (path.isEmpty())
        return;
    if (!pathExists) {
        // Return pressed before the answer came: the path is added if it turns out to exist.
        addWhenFound = true;
        return;
    }
    // The path is made absolute and loses its closing slash before the comparison, so "/a/b" and
    // "/a/b/" count as one location.
    path = withoutTrailingSlash(QFileInfo(path).absoluteFilePath());
    // The array is unset until a first path is added or restored, and criteriaValue unsets it
    // again when the row does not count.
    if (!locationsArray)
        locationsArray = QStringList();
    // A path already in the list is refused with a beep, and the text stays in the field to be
    // edited.
    if (locationsArray->contains(path)) {
        pl::beep();
        return;
    }
    // The array and the list widget grow together, entry for entry, because removePathAction uses
    // the row of the one as the index into the other.
    locationsArray->append(path);
    itemLocList->addItem(path);
    itemLocFld->clear();
    itemLocPlusBtn->setEnabled(false);
    emit criteriaChanged();
}

void QVSVSBMiscView::removePathAction()
{
    const int row = itemLocList->currentRow();
    // currentRow is -1 when there is no current item. The other tests keep the index inside the
    // array before both sides are changed.
    if (row < 0 || !locationsArray || row >= locationsArray->size())
        return;
    locationsArray->removeAt(row);
    // takeItem gives ownership of the item to the caller, so it has to be deleted here.
    delete itemLocList->takeItem(row);
    itemLocList->clearSelection();
    itemLocMinusBtn->setEnabled(false);
    itemLocPlusBtn->setEnabled(true);
    emit criteriaChanged();
}

void QVSVSBMiscView::chooseAction()
{
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::ChooseFolder;
    request.window = window();
    request.title = text(QStringLiteral("ask_add_Location"));
    request.objectName = QStringLiteral("chooseFolderPanel");
    // The panel's answer may come after the pane has gone, hence the QPointer. A chosen folder is
    // just put into the field: it still passes the existence check and is added with the plus
    // button or Return. An empty answer leaves the field unchanged.
    QVFilePanel::ask(std::move(request), [self = QPointer<QVSVSBMiscView>(this)](const QStringList& chosen) {
        if (self && !chosen.isEmpty())
            self->itemLocFld->setText(QDir(chosen.first()).absolutePath());
    });
}

void QVSVSBMiscView::manageSelection()
{
    // Selecting an entry copies its path into the field, where it can be edited, and the change of
    // text starts a new existence check. The minus button needs both a selection and the row being
    // on.
    const bool selected = !itemLocList->selectedItems().isEmpty();
    if (selected)
        itemLocFld->setText(itemLocList->selectedItems().first()->text());
    itemLocMinusBtn->setEnabled(selected && isOn(itemLocCheck));
}

// ---- the library lists ----

bool QVSVSBMiscView::isGathering() const
{
    // The stop flag doubles as the mark of a load under way: startLoad creates it and loadEnded
    // drops it. A load therefore counts until its answer has been handled, not just until its
    // thread has finished.
    for (const LibraryRows& library : libraries)
        if (library.stop)
            return true;
    return false;
}

// Asks the running loaders to end and returns without waiting for them. wasStopped makes
// prepareToLoadLibraries load such a list again the next time its row is ticked, and a reload
// already asked for is cancelled.
void QVSVSBMiscView::setStopGather()
{
    for (LibraryRows& library : libraries)
        if (library.stop) {
            library.reloadAfterStop = false;
            library.stop->store(true);
            library.wasStopped = true;
            showStopped(library);
        }
}

// Decides what the state of a membership row means for its list. A ticked row without a usable
// list loads it, a row unticked during a load stops that load, and in the remaining cases the list
// at hand is shown with saved choices applied.
void QVSVSBMiscView::prepareToLoadLibraries(LibraryRows& library)
{
    if (library.key == LibraryKey::iPod)
        return;  // its playlists are never listed
    // Ticking, unticking and ticking again quickly goes through three states: the first starts a
    // loader, the second raises its stop flag, and the third sets reloadAfterStop. loadEnded then
    // sees a stopped load with a reload waiting and starts afresh.
    if (library.isInCheck->isChecked() && (!library.list || library.wasStopped)) {
        if (!library.stop)
            startLoad(library);
        else
            library.reloadAfterStop = true;  // one loader writes a list at a time: the next follows it
        return;
    }
    if (!library.isInCheck->isChecked() && library.stop) {
        library.reloadAfterStop = false;
        library.stop->store(true);
        library.wasStopped = true;
        showStopped(library);
        return;
    }
    // Saved choices can arrive when the list is already loaded, so they are applied here as well
    // as in loadEnded. They are dropped after use, or a later toggle of the row would put them
    // over what the user has chosen since.
    if (library.list && library.hasSavedItems) {
        missingSavedItems += library_lists::chooseAppItems(*library.list, library.savedItems);
        library.hasSavedItems = false;
        library.savedItems.clear();
    }
    showList(library);
}

void QVSVSBMiscView::startLoad(LibraryRows& library)
{
    library.list.reset();
    library.isInList->clear();
    library.wasStopped = false;
    library.isInList->setHeaderLabels({QString(), library.columnTitle});
    library.spinning->setVisible(true);
    // Every load gets a flag of its own. An old flag, once raised, stays raised for the loader
    // that holds it and cannot stop the new one.
    library.stop = std::make_shared<std::atomic<bool>>(false);
    const LibraryKey key = library.key;
    const std::shared_ptr<std::atomic<bool>> stop = library.stop;
    QVSVFoundItemList found;
    // The found items are fetched here, on the main thread, and moved into the loader, which
    // therefore does not have to reach into the pane or its context.
    if (context.foundItems) {
        switch (key) {
        case LibraryKey::iTunes: found = context.foundItems->iTunesItems(); break;
        case LibraryKey::iPhoto: found = context.foundItems->iPhotoItems(); break;
        case LibraryKey::Aperture: found = context.foundItems->apertureItems(); break;
        case LibraryKey::Mail: found = context.foundItems->mailItems(); break;
        default: break;
        }
    }
    emit gatheringChanged(true);
    QPointer<QVSVSBMiscView> self(this);
    const library_lists::EntryTexts texts = library_lists::EntryTexts::standard();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread works from its captures and the shared readers. It merely carries self along;
    // whether the pane still exists is tested on the main thread, where panes are destroyed.
    std::thread loader([self, key, stop, done, found = std::move(found), texts] {
        const library_lists::StopRequested stopped = [stop] { return stop->load(); };
        std::optional<QVariantList> list;
        switch (key) {
        case LibraryKey::iTunes:
            list = library_lists::iTunesPlaylistsList(QVSNBFilesUtilities::sharedControl().iTunesPlaylists(), found, texts, stopped);
            break;
        case LibraryKey::iPhoto:
            list = library_lists::iPhotoAlbumsList(QViPhotoSupport::sharedControl().iPhotoAlbums(), found, texts, stopped);
            break;
        case LibraryKey::Aperture:
            list = library_lists::apertureAlbumsList(QVApertureSupport::sharedControl().apertureAlbums(), found, texts, stopped);
            break;
        case LibraryKey::Mail: {
            QVMailSupport& mail = QVMailSupport::sharedControl();
            list = library_lists::mailMailboxesList(mail.mailDict().value(mail_keys::mailAccounts).toList(),
                                                    mail.localAccountFName(), found, texts, stopped);
            break;
        }
        default:
            break;
        }
        // Read after the work is done, to tell loadEnded whether the list may have been cut short.
        // A stop raised after this line leaves the list whole; loadEnded recognises that case by
        // library.wasStopped.
        const bool wasStopped = stop->load();
        // The pane may go meanwhile: the end is handed over without waiting.
        QMetaObject::invokeMethod(
            qApp, [self, key, list = std::move(list), wasStopped] {
                // The call is posted to the application object, so it is delivered even if the
                // pane has been destroyed by then, and the test here discards it.
                if (self && !self->tearingDown)
                    self->loadEnded(key, list, wasStopped);
            },
            Qt::QueuedConnection);
        // Raised after the answer has been queued, when the loader needs nothing more from the
        // main thread. Whoever sees the flag can join without serving events.
        done->store(true);
    });
    // The thread object stays here after the thread has ended, until joinLoaders or the destructor
    // joins it.
    loaders.push_back({std::move(loader), std::move(done)});
}

// Takes a loader's answer on the main thread and settles the row: it starts a waiting reload, or
// keeps or discards the list, applies saved choices, and shows the result. It has to cope with a
// row that was toggled while the answer was on its way.
void QVSVSBMiscView::loadEnded(LibraryKey key, std::optional<QVariantList> list, bool stopped)
{
    LibraryRows& library = this->library(key);
    library.spinning->setVisible(false);
    // Marks this load as over. It must come before the reload below, as startLoad puts a new flag
    // in its place.
    library.stop.reset();
    const bool reload = std::exchange(library.reloadAfterStop, false);
    // With a reload, gathering simply goes on: startLoad has already announced it, and a saved
    // basket is not ended yet because its list is still to come.
    if (stopped && reload && library.isInCheck->isChecked()) {
        startLoad(library);
        emit criteriaChanged();
        return;
    }
    // A stopped loader may have covered just part of the library, so whatever it returned is
    // discarded.
    if (stopped) {
        list.reset();
    } else if (library.wasStopped) {
        // The loader had finished before the stop reached it: the list is whole.
        library.wasStopped = false;
        library.isInList->setHeaderLabels({QString(), library.columnTitle});
    }
    if (!stopped && !list)
        pl::beep();  // nothing of that library was found, or it has no data
    library.list = std::move(list);
    if (library.list && library.hasSavedItems) {
        missingSavedItems += library_lists::chooseAppItems(*library.list, library.savedItems);
        library.hasSavedItems = false;
        library.savedItems.clear();
    }
    showList(library);
    // Another library may still be loading, so the state is asked for instead of being reported as
    // finished.
    emit gatheringChanged(isGathering());
    emit criteriaChanged();
    // Comes last, when the saved choices for this list have been applied and the entries missing
    // from it are counted.
    endSavedBasketWhenLoaded();
}

// Prepares for restoring a saved basket and belongs before setButtonsValues. With the lists
// dropped, ticking a membership row there loads its library anew, and missing entries are
// collected from zero. A list being loaded was already reset by startLoad.
void QVSVSBMiscView::forSavedBasket()
{
    isForSavedBasket = true;
    missingSavedItems.clear();
    for (LibraryRows& library : libraries)
        if (!library.stop)
            library.list.reset();
}

// Called after each load that is not followed by a reload, but acts once per basket, when the last
// library has finished. With two libraries loading, the first end returns at the test and the
// second sends the missing entries of both in one signal.
void QVSVSBMiscView::endSavedBasketWhenLoaded()
{
    if (!isForSavedBasket || isGathering())
        return;
    isForSavedBasket = false;
    // Choices left over here belong to lists that did not load, for instance because the load was
    // stopped. They are dropped, so that a later load does not tick entries from this basket.
    for (LibraryRows& library : libraries) {
        library.hasSavedItems = false;
        library.savedItems.clear();
    }
    emit updateAppSuppCriteria(std::exchange(missingSavedItems, {}));
}

// Adds the word to the column title alone; startLoad puts the plain title back when a new load
// begins.
void QVSVSBMiscView::showStopped(LibraryRows& library)
{
    library.isInList->setHeaderLabels(
        {QString(), QStringLiteral("%1 - %2").arg(library.columnTitle, pl::localizedString(QStringLiteral("stopped")))});
}

void QVSVSBMiscView::showList(LibraryRows& library)
{
    // Filling in texts and check states would otherwise be reported as itemChanged and taken by
    // listItemChanged for a click of the user.
    fillingList = true;
    const QSignalBlocker blocker(library.isInList);
    library.isInList->clear();
    // Tag 2 in the membership popup is the excluding choice, and it counts only while the popup is
    // enabled.
    const bool excludes = tagOf(library.isInPopup) == 2 && library.isInPopup->isEnabled();
    const bool rowOn = isOn(library.isInCheck);
    // The tree is rebuilt from library.list, which holds the real state. Without a list it is just
    // left empty.
    const QVariantList entries = library.list ? library_lists::entriesOf(*library.list) : QVariantList();
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        auto* item = new QTreeWidgetItem(library.isInList);
        item->setText(kNameColumn, entry.value(kLibEntryNameKey).toString());
        item->setCheckState(kCheckColumn, entry.value(kLibEntryCheckKey).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
        const bool isLibrary = entry.value(kLibEntryIsMainLibraryKey).toBool();
        item->setIcon(kNameColumn, QIcon::fromTheme(isLibrary ? QStringLiteral("folder-music") : QStringLiteral("folder")));
        // The library entry cannot be chosen while the row excludes.
        const bool enabled = rowOn && !(isLibrary && excludes);
        item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable : Qt::NoItemFlags);
    }
    fillingList = false;
}

void QVSVSBMiscView::listItemChanged(LibraryRows& library, QTreeWidgetItem* item)
{
    if (fillingList || !library.list)
        return;
    // The row number serves as the index of the entry, which holds because showList adds one
    // top-level item per entry in the same order. Sorting the tree would break that link.
    library_lists::toggleEntry(*library.list, library.isInList->indexOfTopLevelItem(item));
    // Another entry may have changed with it: the list is shown again after Qt is done with the item.
    QMetaObject::invokeMethod(this, [this, key = library.key] { showList(this->library(key)); }, Qt::QueuedConnection);
    emit criteriaChanged();
}

// ---- criteria ----

void QVSVSBMiscView::criteriaValue(QVariantMap& criteria)
{
    // Writes one row as a flag and a struct. Both are first set to "off", so nothing from an
    // earlier state of the map survives. A row that is on but converts to nothing stays off in the
    // criteria and, unless told otherwise, is unticked too.
    const auto put = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<sb_rows::Row()>& convert,
                         bool uncheckWhenUnusable = true) {
        criteria.insert(keys.flag, false);
        criteria.remove(keys.structKey);
        if (!isOn(box))
            return;
        if (const sb_rows::Row row = convert()) {
            criteria.insert(keys.flag, true);
            criteria.insert(keys.structKey, *row);
        } else if (uncheckWhenUnusable) {
            // The change goes through checksAction, so the row's controls follow and
            // criteriaChanged is sent while the map is still being filled.
            box->setChecked(false);
        }
    };
    put(kSorvaneLabel, sorvaneLabelCheck, [&] { return sb_rows::labelRow(tagOf(sorvaneLabelPopup1), sorvaneLabelPopup2->value()); });
    put(kDuplicateIn, dupeLocCheck, [&] { return sb_rows::labelRow(tagOf(dupeLocPopup1), dupeLocPopup2->value()); });
    // An unset array means there is no location at all, which counts as an unusable row. The paths
    // are converted into copies, so locationsArray keeps its native form.
    put(kLocation, itemLocCheck, [&]() -> sb_rows::Row {
        if (!locationsArray)
            return std::nullopt;
        QStringList stored;
        for (const QString& path : *locationsArray)
            stored.append(storedPath(path));
        return sb_rows::locationRow(tagOf(itemLocPopup), stored, itemLocSFoldersCheck->isChecked());
    });
    // A location row that does not count gives up its paths, in the array and in the widget
    // together, and starts empty when it is ticked again.
    if (!criteria.value(kLocation.flag).toBool()) {
        locationsArray.reset();
        itemLocList->clear();
    }
    put(kReportGroup, eachGroupCheck, [&] { return sb_rows::Row(sb_rows::reportRow(eachGroupMtx->checkedId())); });
    const auto extreme = [](QComboBox* p1, QComboBox* p2, QCheckBox* multiple) {
        return [=] { return sb_rows::Row(sb_rows::groupExtremeRow(tagOf(p1), tagOf(p2), multiple->isChecked())); };
    };
    // Both date rows read the same three controls, so with both on they are written with the same
    // choices and differ just in their keys.
    put(kDateCreatedGroup, dateCreaGroupCheck, extreme(datePopup1, datePopup2, dateMultipleCheck));
    put(kDateModifiedGroup, dateModGroupCheck, extreme(datePopup1, datePopup2, dateMultipleCheck));
    put(kSizeGroup, sizeGroupCheck, extreme(sizeGroupPopup1, sizeGroupPopup2, sizeGroupMultipleCheck));
    put(kBitRateGroup, bitRateCheck, extreme(bitRatePopup1, bitRatePopup2, bitRateMultipleCheck));
    for (size_t i = 0; i < libraries.size(); ++i) {
        LibraryRows& library = libraries[i];
        const LibraryNames& names = libraryNames()[i];
        put(names.lib, library.libCheck, [&] { return sb_rows::Row(sb_rows::libraryRow(tagOf(library.libPopup))); });
        if (!names.isIn)
            continue;
        // A membership row counts once its list is loaded and something in it is chosen; it stays checked.
        put(*names.isIn, library.isInCheck, [&]() -> sb_rows::Row {
            if (!library.list)
                return std::nullopt;
            const bool excludes = tagOf(library.isInPopup) == 2 && library.isInPopup->isEnabled();
            const QVariantList chosen = sb_rows::checkedLibraryEntries(*library.list, excludes);
            if (chosen.isEmpty())
                return std::nullopt;
            return QVariantMap{{kWhichItemKey, tagOf(library.isInPopup)}, {kLibArrayKey, chosen}};
        }, false);
    }
}

// The reverse of criteriaValue. Most rows are handed to restoreRow with a function that sets their
// controls and with checksAction as the row's action. Membership rows are handled separately,
// because their entries cannot be ticked before the list exists.
void QVSVSBMiscView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        restoreRow(criteria, keys, box, set, [this, box] { checksAction(box); });
    };
    restore(kSorvaneLabel, sorvaneLabelCheck, [this](const QVariantMap& s) {
        selectTag(sorvaneLabelPopup1, s.value(kWhichItemKey).toInt());
        sorvaneLabelPopup2->setValue(s.value(kWhichItemsKey).toList());
    });
    restore(kDuplicateIn, dupeLocCheck, [this](const QVariantMap& s) {
        selectTag(dupeLocPopup1, s.value(kWhichItemKey).toInt());
        dupeLocPopup2->setValue(s.value(kWhichItemsKey).toList());
    });
    // The paths restored below replace the array but are added to the widget. Old entries left in
    // the widget would put the two out of step.
    if (criteria.value(kLocation.flag).toBool()) {
        locationsArray.reset();
        itemLocList->clear();
    }
    restore(kLocation, itemLocCheck, [this](const QVariantMap& s) {
        QStringList paths;
        // A list of paths takes precedence over a single path, and an empty single path adds no
        // entry.
        if (s.contains(kPathsKey))
            for (const QVariant& path : s.value(kPathsKey).toList())
                paths.append(pl::nativePathFromVolumesPath(path.toString()));
        else if (!s.value(kPathKey).toString().isEmpty())
            paths.append(pl::nativePathFromVolumesPath(s.value(kPathKey).toString()));
        locationsArray = paths;
        itemLocList->addItems(paths);
        selectTag(itemLocPopup, s.value(kWhichItemKey).toInt());
        itemLocSFoldersCheck->setChecked(s.value(kSearchSubFolderKey).toBool());
    });
    restore(kReportGroup, eachGroupCheck, [this](const QVariantMap& s) {
        // button() gives null for an id that is not in the group, and the present choice is then
        // left alone.
        if (QAbstractButton* cell = eachGroupMtx->button(s.value(kWhichItemKey).toInt()))
            cell->setChecked(true);
    });
    const auto extreme = [](QComboBox* p1, QComboBox* p2, QCheckBox* multiple) {
        return [=](const QVariantMap& s) {
            selectTag(p1, s.value(kWhichItemKey).toInt());
            selectTag(p2, s.value(kWhichItem2Key).toInt());
            multiple->setChecked(s.value(kMultipleReportKey).toBool());
        };
    };
    // The two date rows set the same controls, so if both are restored the values of the second
    // remain. criteriaValue gives both the same choices, so nothing is lost for criteria written
    // by it.
    restore(kDateCreatedGroup, dateCreaGroupCheck, extreme(datePopup1, datePopup2, dateMultipleCheck));
    restore(kDateModifiedGroup, dateModGroupCheck, extreme(datePopup1, datePopup2, dateMultipleCheck));
    restore(kBitRateGroup, bitRateCheck, extreme(bitRatePopup1, bitRatePopup2, bitRateMultipleCheck));
    restore(kSizeGroup, sizeGroupCheck, extreme(sizeGroupPopup1, sizeGroupPopup2, sizeGroupMultipleCheck));
    for (size_t i = 0; i < libraries.size(); ++i) {
        LibraryRows& library = libraries[i];
        const LibraryNames& names = libraryNames()[i];
        // A rule for a library this search did not cover is not shown.
        if (library.searched && context.isMultipleLocations)
            restore(names.lib, library.libCheck,
                    [&](const QVariantMap& s) { selectTag(library.libPopup, s.value(kWhichItemKey).toInt()); });
        if (!names.isIn || !library.searched)
            continue;
        const QVariantMap s = criteria.value(names.isIn->structKey).toMap();
        if (criteria.value(names.isIn->flag).toBool() && !s.isEmpty()) {
            selectTag(library.isInPopup, s.value(kWhichItemKey).toInt());
            // The choices are parked before the box is ticked, since ticking it runs
            // prepareToLoadLibraries, which may use them at once when the list is already there.
            // Otherwise they wait for loadEnded.
            library.savedItems = s.value(kLibArrayKey).toList();
            library.hasSavedItems = true;
        }
        const bool on = criteria.value(names.isIn->flag).toBool();
        // setChecked sends toggled only when the state changes. For a box already in the wanted
        // state the action is called directly, so checksAction runs in both cases.
        if (library.isInCheck->isChecked() != on)
            library.isInCheck->setChecked(on);  // its action loads the list
        else
            checksAction(library.isInCheck);
    }
    // Popups set from code send no activated signal, so the report-all checks are matched to the
    // restored popups here.
    updateMultipleChecks();
}

// ---- the summary ----

void QVSVSBMiscView::initializeNamesDicts()
{
    namespace pk = sbpane::phrase_keys;
    // Some controls of the form carry pieces of the summary sentence in this property. They are
    // moved into dictNamesViews and then cleared, so this must run just once on a fresh form: a
    // second run would find them empty and store empty phrases.
    constexpr char kAlternateTitle[] = "alternateTitle";
    const auto alternate = [&](const QObject* o) { return o->property(kAlternateTitle).toString(); };
    const QString noLocation = alternate(itemLocCheck);
    // The path field starts out holding a phrase and not a path. The phrase is read here, and the
    // field is emptied at the end of this method.
    const QString nothingChosen = itemLocFld->text();
    const QString oneOf = alternate(itemLocPlusBtn);
    dictNamesViews[0] = {{pk::invalidString, noLocation}, {pk::MustBeGreater, QString()},
                         {pk::ExtraStr, alternate(sorvaneLabelCheck)}};
    dictNamesViews[1] = {{pk::invalidString, noLocation}, {pk::MustBeGreater, dupeLocDescrFld->text()},
                         {pk::ExtraStr, alternate(dupeLocCheck)}};
    dictNamesViews[2] = {{pk::invalidString, nothingChosen}, {pk::MustBeGreater, QString()}, {pk::ExtraStr, oneOf}};
    dictNamesViews[3] = {{pk::invalidString, QString()}, {pk::MustBeGreater, QString()},
                         {pk::ExtraStr, ui_->eachGroupTitle->text()}};
    // The phrase kept on the iTunes row serves the membership rows of all five libraries; the
    // library's own word is added separately.
    const QString inList = alternate(ui_->iTunesIsInCheck);
    const std::array<std::pair<QString, QString>, 5> libraryWords{{
        {QStringLiteral("in iTunes' library"), QStringLiteral("iTunes'")},
        {QStringLiteral("in iPod's library"), QStringLiteral("iPod's")},
        {QStringLiteral("in iPhoto's library"), QStringLiteral("iPhoto's")},
        {QStringLiteral("in Aperture's library"), QStringLiteral("Aperture's")},
        {QStringLiteral("in Mail's mailboxes"), QStringLiteral("Mail's")},
    }};
    for (size_t i = 0; i < libraries.size(); ++i) {
        // The tags set on the check boxes in the form index the phrases, so they must differ from
        // one another and from the 0 to 3 used above.
        const int libTag = libraries[i].libCheck->property("tag").toInt();
        const int isInTag = libraries[i].isInCheck->property("tag").toInt();
        dictNamesViews[libTag] = {{pk::name, pl::localizedString(libraryWords[i].first)}};
        dictNamesViews[isInTag] = {{pk::invalidString, nothingChosen}, {pk::ExtraStr, oneOf}, {pk::name, inList},
                                   {pk::ExtraStr2, pl::localizedString(libraryWords[i].second)}};
    }
    // The pieces are read once; the controls that kept them show nothing of them.
    for (QObject* o : std::initializer_list<QObject*>{itemLocPlusBtn, ui_->iTunesIsInCheck, sorvaneLabelCheck,
                                                      dupeLocCheck, itemLocCheck})
        o->setProperty(kAlternateTitle, QString());
    itemLocFld->clear();
}

SBRowWidgets QVSVSBMiscView::groupControlsDict(int controlsTag, QCheckBox* check, QComboBox* popup1,
                                               QComboBox* popup2, QCheckBox* multiple) const
{
    using namespace sbpane::keys;
    // The parameter named check hides the function of that name from sbpane::keys, which is why
    // the second one is written with its full name.
    return rowOf(controlsTag, check, {{popup(1), popup1}, {popup(2), popup2}, {sbpane::keys::check(2), multiple}});
}

// Describes the rows for the summary, in order of their tags. The widgets are passed along as they
// are, while the paths and the chosen library entries go in as lists of text.
QList<SBRowWidgets> QVSVSBMiscView::controlsDicts() const
{
    using namespace sbpane::keys;
    QList<SBRowWidgets> rows;
    rows.append(rowOf(10, sorvaneLabelCheck, {{popup(1), sorvaneLabelPopup1}, {popup(2), sorvaneLabelPopup2}}));
    rows.append(rowOf(11, dupeLocCheck,
                      {{popup(1), dupeLocPopup1}, {stringField(1), dupeLocDescrFld}, {popup(2), dupeLocPopup2}}));
    SBRowWidgets location = rowOf(12, itemLocCheck,
                                  {{popup(1), itemLocPopup},
                                   {check(2), itemLocSFoldersCheck},
                                   {field(1), itemLocFld},
                                   {btn(1), itemLocBtn},
                                   {tableView1, itemLocList},
                                   {btn(2), itemLocMinusBtn},
                                   {btn(3), itemLocPlusBtn}});
    location.locationsArray = locationsArray.value_or(QStringList());
    rows.append(location);
    rows.append(rowOf(13, eachGroupCheck, {{matrix, eachGroupMtx}}));
    rows.append(groupControlsDict(14, dateCreaGroupCheck, datePopup1, datePopup2, dateMultipleCheck));
    rows.append(groupControlsDict(15, dateModGroupCheck, datePopup1, datePopup2, dateMultipleCheck));
    rows.append(groupControlsDict(16, sizeGroupCheck, sizeGroupPopup1, sizeGroupPopup2, sizeGroupMultipleCheck));
    rows.append(groupControlsDict(17, bitRateCheck, bitRatePopup1, bitRatePopup2, bitRateMultipleCheck));
    for (size_t i = 0; i < libraries.size(); ++i) {
        const LibraryRows& library = libraries[i];
        // Each library takes two tags in a row: iTunes has 18 and 19, iPod 20 and 21, and so on up
        // to Mail with 26 and 27. The order of libraries therefore fixes the tags.
        const int libraryTag = 18 + 2 * int(i);
        rows.append(rowOf(libraryTag, library.libCheck, {{popup(1), library.libPopup}}));
        SBRowWidgets isIn = rowOf(libraryTag + 1, library.isInCheck,
                                  {{popup(1), library.isInPopup}, {tableView1, library.isInList}});
        // The chosen names are collected just when a description is being made. A library without
        // a list gives no names.
        if (isForDescrString()) {
            const bool excludes = tagOf(library.isInPopup) == 2 && library.isInPopup->isEnabled();
            QStringList names;
            // The sentence skips the three places an icon takes before a container's name; ours is drawn apart.
            for (const QVariant& entry : library.list ? sb_rows::checkedLibraryEntries(*library.list, excludes)
                                                      : QVariantList())
                names.append(QStringLiteral("   ") + entry.toMap().value(kLibEntryNameKey).toString());
            isIn.locationsArray = names;
        }
        rows.append(isIn);
    }
    return rows;
}

// Brings together the row descriptions, built anew at each call, and the phrases stored once by
// initializeNamesDicts.
SBPaneDictionaries QVSVSBMiscView::allDicts() const
{
    SBPaneDictionaries dicts;
    dicts.allControlsDicts = controlsDicts();
    dicts.allNamesDicts = dictNamesViews;
    dicts.name = paneName();
    dicts.senderViewTag = kPaneTag;
    return dicts;
}
