#include "smart_baskets/ui/QVSVSBMiscView.h"

#include "core/files/QVFilesUtilities.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/readers/QVMailSupport.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QViPhotoSupport.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsController.h"
#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace sbcriteria;
using namespace sb_parts;


namespace {

constexpr int kCheckColumn = 0;
constexpr int kNameColumn = 1;

const QList<std::pair<QString, int>> kIsOperators{{"op_is", 1}, {"op_is_not", 2}};

struct LibraryNames {
    LibraryKey key;
    QString name;       // outlet prefix
    QString titleKey;   // the library row's title
    QString isInKey;    // the membership row's title
    CriterionKeys lib;
    std::optional<CriterionKeys> isIn;
};

const std::array<LibraryNames, 5>& libraryNames()
{
    static const std::array<LibraryNames, 5> names{{
        {LibraryKey::iTunes, "iTunes", "in_itunes_library", "in_itunes_playlists", kITunesLib, kITunesIsIn},
        {LibraryKey::iPod, "iPod", "in_ipod_library", "in_ipod_playlists", kIPodLib, std::nullopt},
        {LibraryKey::iPhoto, "iPhoto", "in_iphoto_library", "in_iphoto_albums", kIPhotoLib, kIPhotoIsIn},
        {LibraryKey::Aperture, "aperture", "in_aperture_library", "in_aperture_albums", kApertureLib, kApertureIsIn},
        {LibraryKey::Mail, "mail", "in_mail_library", "in_mail_mailboxes", kMailLib, kMailIsIn},
    }};
    return names;
}

QString storedPath(const QString& nativePath)
{
    return pl::volumesPathFromNativePath(nativePath);
}

QString withoutTrailingSlash(QString path)
{
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

}  // namespace

QVSVSBMiscView::QVSVSBMiscView(QWidget* parent) : QVSVSBPane(parent, QStringLiteral("miscView"), QStringLiteral("misc_pane"))
{
    auto* sorvaneLabelView = new OptionBox(this, QStringLiteral("sorvaneLabelView"), QStringLiteral("misc_label_box"));
    auto* itemLocView = new OptionBox(this, QStringLiteral("itemLocView"), QStringLiteral("misc_location_box"));
    auto* eachGroupView = new OptionBox(this, QStringLiteral("eachGroupView"), QStringLiteral("misc_group_box"));
    auto* suppAppView = new OptionBox(this, QStringLiteral("suppAppView"), QStringLiteral("misc_libraries_box"), false);
    for (OptionBox* box : {sorvaneLabelView, itemLocView, eachGroupView, suppAppView})
        paneLayout()->addWidget(box);

    QWidget* b = sorvaneLabelView->box();
    QGridLayout* g = sorvaneLabelView->grid();
    sorvaneLabelCheck = check(b, QStringLiteral("sorvaneLabelCheck"), QStringLiteral("found_in"), 0);
    sorvaneLabelPopup1 = popup(b, QStringLiteral("sorvaneLabelPopup1"), {{"op_one_of", 1}, {"op_none_of", 2}});
    sorvaneLabelPopup2 = new MultipleChoicePopup(b, QStringLiteral("sorvaneLabelPopup2"), 10);
    dupeLocCheck = check(b, QStringLiteral("dupeLocCheck"), QStringLiteral("duplicates"), 1);
    dupeLocPopup1 = popup(b, QStringLiteral("dupeLocPopup1"), {{"op_are", 1}, {"op_are_not", 2}});
    dupeLocDescrFld = label(b, QStringLiteral("dupeLocDescrFld"), QStringLiteral("found_in_lower"));
    dupeLocPopup2 = new MultipleChoicePopup(b, QStringLiteral("dupeLocPopup2"), 10);
    g->addWidget(sorvaneLabelCheck, 0, 0);
    g->addWidget(sorvaneLabelPopup1, 0, 1);
    g->addWidget(sorvaneLabelPopup2, 0, 2, 1, 2, Qt::AlignLeft);
    g->addWidget(dupeLocCheck, 1, 0);
    g->addWidget(dupeLocPopup1, 1, 1);
    g->addWidget(dupeLocDescrFld, 1, 2);
    g->addWidget(dupeLocPopup2, 1, 3, Qt::AlignLeft);
    g->setColumnStretch(3, 1);

    buildLocationRows(itemLocView->grid(), itemLocView->box());
    buildGroupRows(eachGroupView->grid(), eachGroupView->box());
    auto* libraryLayout = new QVBoxLayout;
    suppAppView->grid()->addLayout(libraryLayout, 0, 0);
    buildLibraryRows(suppAppView->box(), libraryLayout);
    paneLayout()->addStretch(1);

    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box == itemLocSFoldersCheck || box == dateMultipleCheck || box == sizeGroupMultipleCheck
            || box == bitRateMultipleCheck) {
            connect(box, &QCheckBox::toggled, this, &QVSVSBPane::criteriaChanged);
            continue;
        }
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
    }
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
    for (MultipleChoicePopup* p : {sorvaneLabelPopup2, dupeLocPopup2}) {
        connect(p, &MultipleChoicePopup::choiceChanged, this, &QVSVSBPane::criteriaChanged);
        MultipleChoicePopup* other = p == sorvaneLabelPopup2 ? dupeLocPopup2 : sorvaneLabelPopup2;
        connect(p->menu(), &QMenu::aboutToShow, this, [this, p, other] { labelMenuWillShow(p, other); });
    }
    connect(eachGroupMtx, &QButtonGroup::idClicked, this, &QVSVSBPane::criteriaChanged);
    intitializeControls({});
}

QVSVSBMiscView::~QVSVSBMiscView()
{
    setStopGather();
    for (std::thread& loader : loaders)
        if (loader.joinable())
            loader.join();
}

void QVSVSBMiscView::buildLocationRows(QGridLayout* g, QWidget* b)
{
    itemLocCheck = check(b, QStringLiteral("itemLocCheck"), QStringLiteral("location"), 2);
    itemLocPopup = popup(b, QStringLiteral("itemLocPopup"), {{"op_inside", 1}, {"op_outside", 2}});
    itemLocSFoldersCheck = check(b, QStringLiteral("itemLocSFoldersCheck"), QStringLiteral("sub_folders_too"), 2);
    itemLocFld = field(b, QStringLiteral("itemLocFld"), QStringLiteral("folder_path"));
    itemLocBtn = new QPushButton(text(QStringLiteral("choose")), b);
    itemLocBtn->setObjectName(QStringLiteral("itemLocBtn"));
    itemLocPlusBtn = new QPushButton(QStringLiteral("+"), b);
    itemLocPlusBtn->setObjectName(QStringLiteral("itemLocPlusBtn"));
    itemLocPlusBtn->setAccessibleName(text(QStringLiteral("add_folder")));
    itemLocMinusBtn = new QPushButton(QStringLiteral("−"), b);
    itemLocMinusBtn->setObjectName(QStringLiteral("itemLocMinusBtn"));
    itemLocMinusBtn->setAccessibleName(text(QStringLiteral("remove_folder")));
    for (QPushButton* button : {itemLocPlusBtn, itemLocMinusBtn})
        button->setFixedWidth(28);
    itemLocList = new QListWidget(b);
    itemLocList->setObjectName(QStringLiteral("itemLocList"));
    itemLocList->setAccessibleName(text(QStringLiteral("chosen_folders")));
    itemLocList->setMaximumHeight(72);
    g->addWidget(itemLocCheck, 0, 0);
    g->addWidget(itemLocPopup, 0, 1);
    g->addWidget(itemLocSFoldersCheck, 0, 2);
    auto* pathLine = new QHBoxLayout;
    pathLine->addWidget(itemLocFld, 1);
    pathLine->addWidget(itemLocBtn);
    pathLine->addWidget(itemLocPlusBtn);
    pathLine->addWidget(itemLocMinusBtn);
    g->addLayout(pathLine, 1, 1, 1, 3);
    g->addWidget(itemLocList, 2, 1, 1, 3);
    g->setColumnStretch(3, 1);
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

void QVSVSBMiscView::buildGroupRows(QGridLayout* g, QWidget* b)
{
    eachGroupCheck = check(b, QStringLiteral("eachGroupCheck"), QStringLiteral("of_each_group"), 3);
    eachGroupMtx = new QButtonGroup(b);
    eachGroupMtx->setObjectName(QStringLiteral("eachGroupMtx"));
    auto* anItem = new QRadioButton(text(QStringLiteral("one_item")), b);
    anItem->setObjectName(QStringLiteral("eachGroupAnItem"));
    auto* allButOne = new QRadioButton(text(QStringLiteral("all_but_one")), b);
    allButOne->setObjectName(QStringLiteral("eachGroupAllButOne"));
    eachGroupMtx->addButton(anItem, kReportAnItem);
    eachGroupMtx->addButton(allButOne, kReportAllButOne);
    anItem->setChecked(true);
    g->addWidget(eachGroupCheck, 0, 0);
    g->addWidget(anItem, 0, 1);
    g->addWidget(allButOne, 0, 2);

    const auto groupLine = [&](int line, QCheckBox* first, QCheckBox* second, QComboBox* p1, QComboBox* p2, QCheckBox* multiple) {
        auto* checks = new QVBoxLayout;
        checks->addWidget(first);
        if (second)
            checks->addWidget(second);
        g->addLayout(checks, line, 0);
        g->addWidget(p1, line, 1);
        g->addWidget(p2, line, 2);
        g->addWidget(multiple, line, 3);
    };
    dateCreaGroupCheck = check(b, QStringLiteral("dateCreaGroupCheck"), QStringLiteral("date_created_of_group"), 4);
    dateModGroupCheck = check(b, QStringLiteral("dateModGroupCheck"), QStringLiteral("date_modified_of_group"), 4);
    datePopup1 = popup(b, QStringLiteral("datePopup1"), kIsOperators);
    datePopup2 = popup(b, QStringLiteral("datePopup2"), {{"newest", 1}, {"oldest", 2}});
    dateMultipleCheck = check(b, QStringLiteral("dateMultipleCheck"), QStringLiteral("report_all"), 4);
    groupLine(1, dateCreaGroupCheck, dateModGroupCheck, datePopup1, datePopup2, dateMultipleCheck);
    sizeGroupCheck = check(b, QStringLiteral("sizeGroupCheck"), QStringLiteral("size_of_group"), 5);
    sizeGroupPopup1 = popup(b, QStringLiteral("sizeGroupPopup1"), kIsOperators);
    sizeGroupPopup2 = popup(b, QStringLiteral("sizeGroupPopup2"), {{"smallest", 1}, {"biggest", 2}});
    sizeGroupMultipleCheck = check(b, QStringLiteral("sizeGroupMultipleCheck"), QStringLiteral("report_all"), 5);
    groupLine(2, sizeGroupCheck, nullptr, sizeGroupPopup1, sizeGroupPopup2, sizeGroupMultipleCheck);
    bitRateCheck = check(b, QStringLiteral("bitRateCheck"), QStringLiteral("bit_rate_of_group"), 6);
    bitRatePopup1 = popup(b, QStringLiteral("bitRatePopup1"), kIsOperators);
    bitRatePopup2 = popup(b, QStringLiteral("bitRatePopup2"), {{"lowest", 1}, {"highest", 2}});
    bitRateMultipleCheck = check(b, QStringLiteral("bitRateMultipleCheck"), QStringLiteral("report_all"), 6);
    groupLine(3, bitRateCheck, nullptr, bitRatePopup1, bitRatePopup2, bitRateMultipleCheck);
    g->setColumnStretch(4, 1);
}

void QVSVSBMiscView::buildLibraryRows(QWidget* b, QVBoxLayout* layout)
{
    for (size_t i = 0; i < libraries.size(); ++i) {
        const LibraryNames& names = libraryNames()[i];
        LibraryRows& library = libraries[i];
        library.key = names.key;
        const int tag = int(names.key);
        auto* box = new OptionBox(b, names.name + QStringLiteral("View"), names.titleKey, false);
        layout->addWidget(box);
        QWidget* inner = box->box();
        QGridLayout* g = box->grid();
        library.libCheck = check(inner, names.name + QStringLiteral("LibCheck"), names.titleKey, tag - 1);
        library.libPopup = popup(inner, names.name + QStringLiteral("LibPopup"), {{"op_is_item", 1}, {"op_is_not_item", 2}});
        library.isInCheck = check(inner, names.name + QStringLiteral("IsInCheck"), names.isInKey, tag);
        library.isInPopup = popup(inner, names.name + QStringLiteral("IsInPopup"), {{"op_in", 1}, {"op_not_in", 2}});
        library.isInList = new QTreeWidget(inner);
        library.isInList->setObjectName(names.name + QStringLiteral("IsInList"));
        library.isInList->setProperty("tag", tag);
        library.isInList->setAccessibleName(text(names.isInKey));
        library.isInList->setColumnCount(2);
        library.columnTitle = text(QStringLiteral("containers"));
        library.isInList->setHeaderLabels({QString(), library.columnTitle});
        library.isInList->setRootIsDecorated(false);
        library.isInList->header()->setSectionResizeMode(kCheckColumn, QHeaderView::ResizeToContents);
        library.isInList->setMaximumHeight(96);
        library.spinning = new QProgressBar(inner);
        library.spinning->setObjectName(names.name + QStringLiteral("Spinning"));
        library.spinning->setRange(0, 0);
        library.spinning->setMaximumWidth(60);
        library.spinning->setVisible(false);
        g->addWidget(library.libCheck, 0, 0);
        g->addWidget(library.libPopup, 0, 1);
        g->addWidget(library.isInCheck, 1, 0);
        g->addWidget(library.isInPopup, 1, 1);
        g->addWidget(library.spinning, 1, 2, Qt::AlignLeft);
        g->addWidget(library.isInList, 2, 1, 1, 3);
        g->setColumnStretch(3, 1);
        connect(library.isInList, &QTreeWidget::itemChanged, this, [this, &library](QTreeWidgetItem* item) {
            listItemChanged(library, item);
        });
    }
}

QVSVSBMiscView::LibraryRows& QVSVSBMiscView::library(LibraryKey key)
{
    for (LibraryRows& library : libraries)
        if (library.key == key)
            return library;
    return libraries.front();
}

void QVSVSBMiscView::intitializeControls(const QVSVSBMiscContext& settings)
{
    context = settings;
    setupLabelMenus(context.labelBaskets);
    // The group rules need duplicate groups.
    for (QCheckBox* box : {eachGroupCheck, dateCreaGroupCheck, dateModGroupCheck, sizeGroupCheck, bitRateCheck})
        box->setEnabled(context.isSameSearch);
    const bool searched[] = {context.isiTunes, context.isiPod, context.isiPhoto, context.isAperture, context.isMail};
    for (size_t i = 0; i < libraries.size(); ++i) {
        LibraryRows& library = libraries[i];
        library.searched = searched[i];
        library.libCheck->setEnabled(library.searched && context.isMultipleLocations);
        library.isInCheck->setEnabled(library.searched);
    }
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
        for (int n = 1; titles.contains(title); ++n)
            title = QStringLiteral("%1 - %2").arg(labels[i].title).arg(n);
        titles.append(title);
        sorvaneLabelPopup2->addChoice(title, i, labels[i].label, labels[i].path);
        dupeLocPopup2->addChoice(title, i, labels[i].label, labels[i].path);
    }
    dupeLocPopup2->addSeparator();
    dupeLocPopup2->addChoice(text(QStringLiteral("in_one_location_only")), kDupeInOneLocationOnly, {});
    dupeLocPopup2->addChoice(text(QStringLiteral("in_all_locations")), kDupeInAllLocations, {});
    sorvaneLabelCheck->setEnabled(!labels.isEmpty());
    dupeLocCheck->setEnabled(!labels.isEmpty() && context.isSameSearch);
}

void QVSVSBMiscView::labelMenuWillShow(MultipleChoicePopup* popup, MultipleChoicePopup* other)
{
    // One labelled location is chosen in one of the two rows only.
    const QList<QAction*> others = other->choices();
    for (QAction* action : popup->choices()) {
        const int tag = action->data().toInt();
        if (tag >= popup->firstFixedTag())
            continue;
        bool takenThere = false;
        for (QAction* o : others)
            if (o->data().toInt() == tag && o->isChecked())
                takenThere = true;
        action->setEnabled(!takenThere);
    }
}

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

void QVSVSBMiscView::checksAction(QCheckBox* sender)
{
    const bool on = isOn(sender);
    if (sender == dateCreaGroupCheck || sender == dateModGroupCheck) {
        // The two date rows share their controls: they stay usable while either is on.
        followCheck(rowControls(sender), isOn(dateCreaGroupCheck) || isOn(dateModGroupCheck));
    } else {
        followCheck(rowControls(sender), on);
    }
    if (sender == sorvaneLabelCheck && !sender->isChecked())
        sorvaneLabelPopup2->untickAll();
    if (sender == dupeLocCheck && !sender->isChecked())
        dupeLocPopup2->untickAll();
    if (sender == itemLocCheck && on) {
        updatePathField();
        manageSelection();
    }
    if (on && (sender == eachGroupCheck || sender == dateCreaGroupCheck || sender == dateModGroupCheck
               || sender == sizeGroupCheck || sender == bitRateCheck))
        groupRowTurnedOn(sender);
    updateMultipleChecks();
    for (LibraryRows& library : libraries) {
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
        const QSignalBlocker blocker(other);
        other->setChecked(false);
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

void QVSVSBMiscView::enableIsInControls(LibraryRows& library)
{
    library.isInCheck->setEnabled(!isOn(library.libCheck) && library.searched);
    followCheck(rowControls(library.isInCheck), isOn(library.isInCheck));
    showList(library);
}

// ---- the location row ----

void QVSVSBMiscView::updatePathField()
{
    const QString path = itemLocFld->text();
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    QPalette palette = itemLocFld->palette();
    palette.setColor(QPalette::Text, path.isEmpty() || exists ? this->palette().color(QPalette::Text) : QColor(Qt::red));
    itemLocFld->setPalette(palette);
    itemLocPlusBtn->setEnabled(exists && isOn(itemLocCheck));
}

void QVSVSBMiscView::addPathAction()
{
    QString path = itemLocFld->text();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    path = withoutTrailingSlash(QFileInfo(path).absoluteFilePath());
    if (!locationsArray)
        locationsArray = QStringList();
    if (locationsArray->contains(path)) {
        pl::beep();
        return;
    }
    locationsArray->append(path);
    itemLocList->addItem(path);
    itemLocFld->clear();
    itemLocPlusBtn->setEnabled(false);
    emit criteriaChanged();
}

void QVSVSBMiscView::removePathAction()
{
    const int row = itemLocList->currentRow();
    if (row < 0 || !locationsArray || row >= locationsArray->size())
        return;
    locationsArray->removeAt(row);
    delete itemLocList->takeItem(row);
    itemLocList->clearSelection();
    itemLocMinusBtn->setEnabled(false);
    itemLocPlusBtn->setEnabled(true);
    emit criteriaChanged();
}

void QVSVSBMiscView::chooseAction()
{
    auto* dialog = new QFileDialog(window(), text(QStringLiteral("ask_add_Location")));
    dialog->setObjectName(QStringLiteral("chooseFolderPanel"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::accepted, this, [this, dialog] {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty())
            itemLocFld->setText(QDir(chosen.first()).absolutePath());
    });
    dialog->open();
}

void QVSVSBMiscView::manageSelection()
{
    const bool selected = !itemLocList->selectedItems().isEmpty();
    if (selected)
        itemLocFld->setText(itemLocList->selectedItems().first()->text());
    itemLocMinusBtn->setEnabled(selected && isOn(itemLocCheck));
}

// ---- the library lists ----

bool QVSVSBMiscView::isGathering() const
{
    for (const LibraryRows& library : libraries)
        if (library.stop)
            return true;
    return false;
}

void QVSVSBMiscView::setStopGather()
{
    for (LibraryRows& library : libraries)
        if (library.stop) {
            library.stop->store(true);
            library.wasStopped = true;
            showStopped(library);
        }
}

void QVSVSBMiscView::prepareToLoadLibraries(LibraryRows& library)
{
    if (library.key == LibraryKey::iPod)
        return;  // its playlists are never listed
    if (library.isInCheck->isChecked() && (!library.list || library.wasStopped)) {
        if (!library.stop)
            startLoad(library);
        return;
    }
    if (!library.isInCheck->isChecked() && library.stop) {
        library.stop->store(true);
        library.wasStopped = true;
        showStopped(library);
        return;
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
    library.stop = std::make_shared<std::atomic<bool>>(false);
    const LibraryKey key = library.key;
    const std::shared_ptr<std::atomic<bool>> stop = library.stop;
    QVSVFoundItemList found;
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
    loaders.emplace_back([self, key, stop, found = std::move(found), texts] {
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
        const bool wasStopped = stop->load();
        // The pane may go meanwhile: the end is handed over without waiting.
        QMetaObject::invokeMethod(
            qApp, [self, key, list = std::move(list), wasStopped] {
                if (self)
                    self->loadEnded(key, list, wasStopped);
            },
            Qt::QueuedConnection);
    });
}

void QVSVSBMiscView::loadEnded(LibraryKey key, std::optional<QVariantList> list, bool stopped)
{
    LibraryRows& library = this->library(key);
    library.spinning->setVisible(false);
    library.stop.reset();
    if (stopped)
        list.reset();
    else if (!list)
        pl::beep();  // nothing of that library was found, or it has no data
    library.list = std::move(list);
    if (library.list && library.hasSavedItems) {
        library_lists::chooseAppItems(*library.list, library.savedItems);
        library.hasSavedItems = false;
        library.savedItems.clear();
    }
    showList(library);
    emit gatheringChanged(isGathering());
    emit criteriaChanged();
}

void QVSVSBMiscView::showStopped(LibraryRows& library)
{
    library.isInList->setHeaderLabels(
        {QString(), QStringLiteral("%1 - %2").arg(library.columnTitle, pl::localizedString(QStringLiteral("stopped")))});
}

void QVSVSBMiscView::showList(LibraryRows& library)
{
    fillingList = true;
    const QSignalBlocker blocker(library.isInList);
    library.isInList->clear();
    const bool excludes = tagOf(library.isInPopup) == 2 && library.isInPopup->isEnabled();
    const bool rowOn = isOn(library.isInCheck);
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
    library_lists::toggleEntry(*library.list, library.isInList->indexOfTopLevelItem(item));
    // Another entry may have changed with it: the list is shown again after Qt is done with the item.
    QMetaObject::invokeMethod(this, [this, key = library.key] { showList(this->library(key)); }, Qt::QueuedConnection);
    emit criteriaChanged();
}

// ---- criteria ----

void QVSVSBMiscView::criteriaValue(QVariantMap& criteria)
{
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
            box->setChecked(false);
        }
    };
    put(kSorvaneLabel, sorvaneLabelCheck, [&] { return sb_rows::labelRow(tagOf(sorvaneLabelPopup1), sorvaneLabelPopup2->value()); });
    put(kDuplicateIn, dupeLocCheck, [&] { return sb_rows::labelRow(tagOf(dupeLocPopup1), dupeLocPopup2->value()); });
    put(kLocation, itemLocCheck, [&]() -> sb_rows::Row {
        if (!locationsArray)
            return std::nullopt;
        QStringList stored;
        for (const QString& path : *locationsArray)
            stored.append(storedPath(path));
        return sb_rows::locationRow(tagOf(itemLocPopup), stored, itemLocSFoldersCheck->isChecked());
    });
    if (!criteria.value(kLocation.flag).toBool()) {
        locationsArray.reset();
        itemLocList->clear();
    }
    put(kReportGroup, eachGroupCheck, [&] { return sb_rows::Row(sb_rows::reportRow(eachGroupMtx->checkedId())); });
    const auto extreme = [](QComboBox* p1, QComboBox* p2, QCheckBox* multiple) {
        return [=] { return sb_rows::Row(sb_rows::groupExtremeRow(tagOf(p1), tagOf(p2), multiple->isChecked())); };
    };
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

void QVSVSBMiscView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        const bool on = criteria.value(keys.flag).toBool();
        {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
        if (on && criteria.contains(keys.structKey))
            set(criteria.value(keys.structKey).toMap());
        checksAction(box);
    };
    restore(kSorvaneLabel, sorvaneLabelCheck, [this](const QVariantMap& s) {
        selectTag(sorvaneLabelPopup1, s.value(kWhichItemKey).toInt());
        sorvaneLabelPopup2->setValue(s.value(kWhichItemsKey).toList());
    });
    restore(kDuplicateIn, dupeLocCheck, [this](const QVariantMap& s) {
        selectTag(dupeLocPopup1, s.value(kWhichItemKey).toInt());
        dupeLocPopup2->setValue(s.value(kWhichItemsKey).toList());
    });
    if (criteria.value(kLocation.flag).toBool()) {
        locationsArray.reset();
        itemLocList->clear();
    }
    restore(kLocation, itemLocCheck, [this](const QVariantMap& s) {
        QStringList paths;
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
            library.savedItems = s.value(kLibArrayKey).toList();
            library.hasSavedItems = true;
        }
        const bool on = criteria.value(names.isIn->flag).toBool();
        if (library.isInCheck->isChecked() != on)
            library.isInCheck->setChecked(on);  // its action loads the list
        else
            checksAction(library.isInCheck);
    }
    updateMultipleChecks();
}

QStringList QVSVSBMiscView::summaryParts() const
{
    QStringList parts;
    QList<QCheckBox*> rows{sorvaneLabelCheck, dupeLocCheck, itemLocCheck, eachGroupCheck, dateCreaGroupCheck,
                           dateModGroupCheck, sizeGroupCheck, bitRateCheck};
    for (const LibraryRows& library : libraries) {
        rows.append(library.libCheck);
        rows.append(library.isInCheck);
    }
    for (QCheckBox* box : rows) {
        if (!isOn(box))
            continue;
        QList<QWidget*> words{box};
        QList<QWidget*> controls = rowControls(box);
        if (box == itemLocCheck) {
            words.append(itemLocPopup);
            QString paths = locationsArray ? locationsArray->join(QStringLiteral(", ")) : QString();
            parts.append(rowSentence(words) + (paths.isEmpty() ? QString() : u' ' + paths));
            continue;
        }
        if (box == eachGroupCheck) {
            if (QAbstractButton* cell = eachGroupMtx->checkedButton())
                words.append(cell);
        } else {
            for (QWidget* control : controls)
                if (!qobject_cast<QTreeWidget*>(control) && !qobject_cast<QCheckBox*>(control))
                    words.append(control);
        }
        parts.append(rowSentence(words));
    }
    return parts;
}
