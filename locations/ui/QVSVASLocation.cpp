/*
 * Keeps the application-libraries row consistent: which boxes may be ticked, what the main title
 * says, how tall the row is and what is painted behind the controls. A tick by the user goes
 * through appsCheckAction, which first applies the group rule and the title, then posts the
 * touched message for the window. Code that ticks a box under actionFlag_ has to make those two
 * calls itself. Height changes meet in fitHeight, which resizes the row, and the frameDidChange
 * signal tells the outside. Between beginHeaderChange and setHeaderHeight an animation owns the
 * geometry, and fitHeight stands still.
 */
#include "locations/ui/QVSVASLocation.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/system.h"
#include "locations/AppSupportLibraries.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "search_window/SearchWindowMessages.h"
#include "ui_ASLocations.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using namespace app_support;

QString text(const char* key) { return pl::localizedString(QString::fromLatin1(key)); }


}  // namespace

// Builds the form, then files its widgets in maps keyed by application code or section tag, which
// the other methods look up. The libraries box must be hidden before the closing setHeaderHeight
// call, since that call works out the row's first height from whether the box is hidden.
QVSVASLocation::QVSVASLocation(QWidget* parent) : QVSVScanListSuperview(parent), ui_(std::make_unique<Ui::ASLocations>())
{
    ui_->setupUi(this);
    setObjectName(kWindowFile);
    triangle_ = ui_->triangle;
    mainIcon_ = ui_->mainIcon;
    invisibleNameBox_ = ui_->invisibleNameBox;
    mainCheck_ = ui_->mainCheck;
    mainName_ = ui_->mainName;
    excludedPopup_ = ui_->excludedPopup;
    invisibleBox_ = ui_->invisibleBox;
    triangle_->setAccessibleName(text("AS_Show_Libraries"));
    mainIcon_->setAccessibleName(text("AS_Row_Name"));
    mainCheck_->setAccessibleName(text("AS_Row_Name"));
    mainName_->setText(text("AS_Row_Name"));
    excludedPopup_->setText(text("AS_Excluded"));
    excludedPopup_->setAccessibleName(text("AS_Excluded"));

    // One line of wiring per library, so that the box, icon, size field and exclude button of a
    // code cannot drift apart. The code becomes the key in four maps.
    struct Library {
        int code;
        QCheckBox* check;
        QLabel* icon;
        QLabel* info;
        QToolButton* exclude;
        const char* titleKey;
    };
    const Library libraries[] = {
        {kITunes, ui_->iTunesCheck, ui_->iTunesIcon, ui_->iTunesInfoFld, ui_->excludeITunesBtn, "AS_iTunes"},
        {kIPod, ui_->iPodCheck, ui_->iPodIcon, ui_->iPodInfoFld, ui_->excludeIPodBtn, "AS_iPod"},
        {kIPhoto, ui_->iPhotoCheck, ui_->iPhotoIcon, ui_->iPhotoInfoFld, ui_->excludeIPhotoBtn, "AS_iPhoto"},
        {kAperture, ui_->apertureCheck, ui_->apertureIcon, ui_->apertureInfoFld, ui_->excludeApertureBtn, "AS_Aperture"},
        {kMail, ui_->mailCheck, ui_->mailIcon, ui_->mailInfoFld, ui_->excludeMailBtn, "AS_Mail"},
    };
    for (const Library& library : libraries) {
        const QString title = text(library.titleKey);
        library.check->setText(title);
        library.check->setAccessibleName(title);
        library.exclude->setText(text("AS_Exclude"));
        library.exclude->setAccessibleName(FillPlaceholders(pl::localizedString(QStringLiteral("AS_Exclude_Library")), {title}));
        checks_.insert(library.code, library.check);
        icons_.insert(library.code, library.icon);
        infoFlds_.insert(library.code, library.info);
        excludeBtns_.insert(library.code, library.exclude);
        // The box is captured by value because the table and its loop variable are gone once the
        // constructor returns. Passing actionFlag_ keeps the action quiet while a ToggleHold on it
        // stands.
        ConnectToggled(library.check, this, [this, check = library.check](bool) { appsCheckAction(check); }, actionFlag_);
    }

    // Sections are numbered by their triangle's tag, not by application code: iTunes and the iPod
    // share section 1, so there are four sections for five libraries.
    struct Section {
        int triangleTag;
        QVDisclosureButton* triangle;
        QWidget* view;
        QLabel* note;
        const char* titleKey;
        const char* noteKey;
    };
    const Section sections[] = {
        {1, ui_->iTunesTriangle, ui_->iTunesView, ui_->iTunesNote, "AS_iTunes", "AS_Application_Note"},
        {2, ui_->iPhotoTriangle, ui_->iPhotoView, ui_->iPhotoNote, "AS_iPhoto", "AS_Application_Note"},
        {3, ui_->apertureTriangle, ui_->apertureView, ui_->apertureNote, "AS_Aperture", "AS_Application_Note"},
        {4, ui_->mailTriangle, ui_->mailView, ui_->mailNote, "AS_Mail", "AS_Mail_Note"},
    };
    for (const Section& section : sections) {
        section.triangle->setAccessibleName(
            FillPlaceholders(pl::accessibleText(QStringLiteral("location_items")), {text(section.titleKey)}));
        section.note->setText(text(section.noteKey));
        // Sections start closed; addApplicationsViews opens those the preferences name.
        section.view->setVisible(false);
        sectionTriangles_.insert(section.triangleTag, section.triangle);
        sectionViews_.insert(section.triangleTag, section.view);
        ConnectToggled(section.triangle, this, [this, tri = section.triangle](bool) { triangleAction(tri); }, actionFlag_);
    }

    // The matrices' ids are their cells' tags.
    apertureMtxBox_ = ui_->apertureMtx;
    excludeMtxBox_ = ui_->excludeMtx;
    apertureMtx_ = ui_->apertureKinds;
    excludeMtx_ = ui_->apertureExcludedKinds;
    const char* kindKeys[] = {"AS_Master_Images", "AS_Version_Images"};
    QAbstractButton* kindCells[] = {ui_->masterImagesCell, ui_->versionImagesCell};
    QAbstractButton* excludedCells[] = {ui_->excludeMasterImagesCell, ui_->excludeVersionImagesCell};
    // Id 0 is the master images and id 1 the version images, in both groups. isMasterImages and
    // the controller rely on these numbers, so the order of the three arrays matters.
    for (int id = 0; id < 2; ++id) {
        for (QAbstractButton* cell : {kindCells[id], excludedCells[id]}) {
            cell->setText(text(kindKeys[id]));
            cell->setAccessibleName(text(kindKeys[id]));
        }
        apertureMtx_->setId(kindCells[id], id);
        excludeMtx_->setId(excludedCells[id], id);
    }
    // The kinds can be chosen only while Aperture is ticked, and updateMainCheck turns this on.
    // The excluded kinds take the same part for an excluded library and stay hidden until then.
    apertureMtxBox_->setEnabled(false);
    excludeMtxBox_->setVisible(false);
    apertureList_ = ui_->apertureList;
    apertureList_->setAccessibleName(text("AS_Aperture_Projects"));
    apertureModel_ = new QStandardItemModel(this);
    apertureList_->setModel(apertureModel_);
    connect(apertureModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (reloading_)
            return;
        // The all-projects row is the top item and has no parent, so it maps to -1; a project maps
        // to its index under that row, which is also its index in apProjects_.
        const int row = item->parent() ? item->row() : -1;
        if (row < 0)
            apProjects_.toggleAll();
        else if (!apProjects_.toggleProject(row))
            pl::beep();
        // The items stay (this runs inside the model's own signal): only their ticks follow.
        reloading_ = true;
        QStandardItem* all = apertureModel_->item(0);
        all->setCheckState(apProjects_.allState() == 1 ? Qt::Checked : Qt::PartiallyChecked);
        // Ticks are copied back from apProjects_, which also undoes the click on a project whose
        // toggle was refused. The double bound stops at the shorter of rows and projects.
        for (int i = 0; i < all->rowCount() && i < apProjects_.projects().size(); ++i)
            all->child(i)->setCheckState(apProjects_.projects().at(i).checked ? Qt::Checked : Qt::Unchecked);
        reloading_ = false;
    });

    invisibleBox_->setVisible(false);
    ConnectToggled(triangle_, this, [this](bool) { triangleAction(triangle_); }, actionFlag_);
    connect(mainIcon_, &QToolButton::clicked, this, &QVSVASLocation::mainIconAction);
    ConnectToggled(mainCheck_, this, [this](bool) { appsCheckAction(mainCheck_); }, actionFlag_);
    // Comes last, when the widgets it places are known and the box is hidden: the row leaves the
    // constructor kBigHeight tall.
    setHeaderHeight(kBigHeight);
}

QVSVASLocation::~QVSVASLocation() = default;

QCheckBox* QVSVASLocation::checkWithTag(int code) const { return checks_.value(code); }
QLabel* QVSVASLocation::iconWithTag(int code) const { return icons_.value(code); }
QLabel* QVSVASLocation::infoFldWithTag(int code) const { return infoFlds_.value(code); }
QToolButton* QVSVASLocation::excludeButtonWithTag(int code) const { return excludeBtns_.value(code); }
QVDisclosureButton* QVSVASLocation::sectionTriangle(int tag) const { return sectionTriangles_.value(tag); }

void QVSVASLocation::setAvailability(int code, bool available) { available_.insert(code, available); }

void QVSVASLocation::setExcluded(int code, bool excluded)
{
    if (excluded)
        excluded_.insert(code);
    else
        excluded_.remove(code);
}

// The iPod answers from its mounted flag, so a value stored for it with setAvailability has no
// effect here. A code that was never set counts as not available.
bool QVSVASLocation::availability(int code) const
{
    return code == kIPod ? iPodIsMounted_ : available_.value(code, false);
}

// A ticked box can be greyed, for instance when its library is excluded, and then does not count.
// An unknown code gives false.
bool QVSVASLocation::isTickedAndAvailable(int code) const
{
    const QCheckBox* box = checks_.value(code);
    return box && box->isChecked() && box->isEnabled();
}

// Works out the places without moving anything, so an animation can ask for its end frames ahead
// of time. For a height of 50 the centre is 25: the triangle is at (4, 17), the 36-pixel icon at
// (26, 7) and the name box at (68, 5). The width used is the row's current one.
QVSVASLocation::HeaderFrames QVSVASLocation::headerFramesFor(int height) const
{
    const bool small = height < kBigHeight;
    const int icon = small ? 18 : 36;
    const int centre = height / 2;
    HeaderFrames frames;
    frames.triangle = QRect(4, centre - 8, 16, 16);
    // QRect::right() is the last pixel inside the rectangle, so one is added before the gap: a
    // triangle from 4, 16 wide, has right() 19, and the icon starts at 19 + 1 + 6 = 26.
    frames.icon = QRect(frames.triangle.right() + 1 + 6, centre - icon / 2, icon, icon);
    const int nameX = frames.icon.right() + 1 + (small ? 1 : 6);
    // The 80 leaves room for the popup, which starts 78 pixels from the right edge, with 2 pixels
    // between them. In a narrow row the box keeps 60 pixels and may then reach under the popup.
    frames.nameBox = QRect(nameX, small ? centre - 10 : 5, qMax(60, width() - nameX - 80), 20);
    frames.popup = QRect(width() - 78, small ? centre - 10 : 5, 72, 20);
    return frames;
}

// Sets the header at once and ends a change begun with beginHeaderChange. The flag must be cleared
// before fitHeight, which otherwise returns without fitting the row.
void QVSVASLocation::setHeaderHeight(int height)
{
    headerHeight_ = height;
    headerChanging_ = false;
    const HeaderFrames frames = headerFramesFor(height);
    triangle_->setGeometry(frames.triangle);
    mainIcon_->setGeometry(frames.icon);
    mainIcon_->setIconSize(frames.icon.size());
    invisibleNameBox_->setGeometry(frames.nameBox);
    excludedPopup_->setGeometry(frames.popup);
    fitHeight();
}

// Records the height the header is going to, but moves nothing: the animation does that. Until
// setHeaderHeight is called, fitHeight does no work and resizeEvent leaves the libraries box
// alone.
void QVSVASLocation::beginHeaderChange(int height)
{
    headerHeight_ = height;
    headerChanging_ = true;
}

// For a header of 50 and an open box that wants 200 the answer is 250; with the box closed it is
// 50. isHidden is asked rather than isVisible, because an open box in a row not yet on screen is
// not visible but must still count.
int QVSVASLocation::wantedHeight() const
{
    return headerHeight_ + (!invisibleBox_->isHidden() ? invisibleBox_->sizeHint().height() : 0);
}

// Gives the box its place first, then resizes the row if its height is wrong. When the height
// already fits, no signal goes out. During a header change the frames belong to the animation, so
// nothing is done.
void QVSVASLocation::fitHeight()
{
    if (headerChanging_)
        return;
    invisibleBox_->setGeometry(0, headerHeight_, width(), invisibleBox_->sizeHint().height());
    if (height() == wantedHeight())
        return;
    resize(width(), wantedHeight());
    // A hidden view gets its resize event only when shown: the list must hear of it now.
    if (!isVisible())
        emit frameDidChange();
}

void QVSVASLocation::resizeEvent(QResizeEvent* event)
{
    QVSVScanListSuperview::resizeEvent(event);
    // While the header changes the box keeps its place from the row's bottom edge (its autoresizing).
    if (!headerChanging_)
        invisibleBox_->setGeometry(0, headerHeight_, width(), invisibleBox_->sizeHint().height());
    // Keeps the popup 78 pixels from the right edge, as headerFramesFor does, but leaves its
    // height in the row alone because an animation may be moving it.
    excludedPopup_->move(width() - 78, excludedPopup_->y());
    emit frameDidChange();
}

// The order matters: updateMainCheck settles which boxes are enabled, and the message then reports
// kinds by boxes that are both ticked and enabled.
void QVSVASLocation::appsCheckAction(QCheckBox* box)
{
    updateMainCheck(box);
    sendTouchedNotification(box, true);
}

// Applies the group rule for the box that changed, then derives the row's title and main check
// from the ticks. Ticking iTunes greys iPhoto, Aperture and Mail but leaves the iPod free, as both
// are music. It posts nothing. The main check itself changes no library, so switching the row off
// keeps the choice below.
void QVSVASLocation::updateMainCheck(QCheckBox* box)
{
    const int t = box->property("tag").toInt();
    if (t == kMain)
        return;
    // A library that is not available is left as it is, so that lifting the group rule never
    // enables a box with nothing behind it. An excluded one stays greyed even when its group is
    // free.
    auto enable = [this](int code, bool on) {
        if (availability(code))
            checks_.value(code)->setEnabled(on && !excluded_.contains(code));
    };
    auto ticked = [this](int code) { return checks_.value(code)->isChecked(); };
    if (t == kITunes || t == kIPod) {
        const bool on = ticked(kITunes) || ticked(kIPod);
        for (int code : {kIPhoto, kMail, kAperture})
            enable(code, !on);
        apertureMtxBox_->setEnabled(false);
    } else if (t == kIPhoto || t == kAperture) {
        const bool on = ticked(kIPhoto) || ticked(kAperture);
        for (int code : {kITunes, kMail, kIPod})
            enable(code, !on);
        apertureMtxBox_->setEnabled(ticked(kAperture));
        // The list is rebuilt because its rows can be edited only while Aperture is ticked or
        // excluded, and this tick may have changed that.
        reloadApertureList();
    } else if (t == kMail) {
        for (int code : {kIPhoto, kITunes, kAperture, kIPod})
            enable(code, !ticked(kMail));
        apertureMtxBox_->setEnabled(false);
    }
    // Two ticks of one group give the joint title, one tick gives that library's own name. If the
    // iPod and iTunes are ticked and iTunes is then cleared, the title goes from the joint music
    // title to the iPod's name.
    QString name;
    if (ticked(kIPod) && ticked(kITunes))
        name = pl::localizedString(kMusicTitleKey);
    else if (ticked(kIPhoto) && ticked(kAperture))
        name = pl::localizedString(kImagesTitleKey);
    else
        for (int code : {kIPhoto, kAperture, kIPod, kITunes})
            if (ticked(code)) {
                name = checks_.value(code)->text();
                break;
            }
    // Mail is not in the search above, so its title comes from here, when its own box was the one
    // just ticked.
    if (name.isEmpty() && box->isChecked())
        name = box->text();
    currName_ = name;
    mainName_->setVisible(name.isEmpty());
    mainCheck_->setEnabled(!name.isEmpty());
    {
        // Without the hold, setting the main check would run its own action and post a second
        // touched message for the same change.
        const ToggleHold hold(actionFlag_);
        mainCheck_->setChecked(!name.isEmpty());
    }
    mainCheck_->setText(name);
    mainCheck_->setVisible(!name.isEmpty());
    if (isVisible()) {
        // The frame-change message fits the title.
        resize(width() - 1, height());
        // width() is already one less here, so the row ends at its old width. The pair gives two
        // real resize events, while a resize to the same size would give none.
        resize(width() + 1, height());
    }
    update();
}

// Tells the window which kind of library is chosen. For a library box the message carries that
// box's code. For the main check it carries the first ticked library in the order below, or code 0
// when nothing is ticked.
void QVSVASLocation::sendTouchedNotification(QCheckBox* box, bool needsUpdate)
{
    const int tag = box->property("tag").toInt();
    // The map is allocated once and never destroyed, so a message sent while the program's static
    // objects are going down still finds it.
    static const QMap<int, QString>& types = *new QMap<int, QString>{{kITunes, QStringLiteral("isiTunes")}, {kIPod, QStringLiteral("isiPod")},
                                         {kIPhoto, QStringLiteral("isIPhoto")}, {kAperture, QStringLiteral("isAperture")},
                                         {kMail, QStringLiteral("isMail")}};
    auto checked = [this](int code) { return checks_.value(code)->isChecked(); };
    QString type;
    int code = tag;
    QCheckBox* concerned = box;
    if (tag == kMain) {
        code = 0;
        for (int c : {kIPod, kITunes, kIPhoto, kAperture, kMail})
            if (checked(c)) {
                code = c;
                break;
            }
        type = code ? types.value(code) : QStringLiteral("isMail");
        if (code == kIPod || code == kITunes)
            concerned = checks_.value(code);
    } else {
        type = types.value(tag, QStringLiteral("isMail"));
    }
    // When the main check is cleared the three kind flags are all false, though the library boxes
    // stay ticked. With iTunes ticked and enabled, isMusic is true if the main check is on and
    // false if it is off.
    const bool counts = tag != kMain || box->isChecked();
    auto kind = [&](std::initializer_list<int> codes) {
        for (int c : codes)
            if (isTickedAndAvailable(c))
                return counts;
        return false;
    };
    // The tag travels as a string, and the controller reads it back as a number. isChecked is the
    // state of the box that was touched, which for the main check may differ from the library
    // named by the tag.
    QVariantMap info{{QStringLiteral("type"), type},
                     {QStringLiteral("tag"), QString::number(code)},
                     {QStringLiteral("isMusic"), kind({kIPod, kITunes})},
                     {QStringLiteral("isImage"), kind({kIPhoto, kAperture})},
                     {QStringLiteral("isMail"), kind({kMail})},
                     {QStringLiteral("isChecked"), box->isChecked()},
                     {QStringLiteral("needsUpdate"), needsUpdate},
                     {QStringLiteral("checkBtn"), concerned->property("tag")}};
    pl::NotificationCenter::defaultCenter().post(kAppsSupportWasTouched, windowId_, info);
}

void QVSVASLocation::mainIconAction()
{
    isSelected_ = !isSelected_;
    update();
    pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId_);
}

void QVSVASLocation::setIsSelected(bool selected)
{
    isSelected_ = selected;
    update();
}

// Tag 0 is the row's own triangle and opens the whole box; other tags open one section. A tag
// without a section changes nothing. Only the sections' positions are saved, so the row's own
// triangle is not remembered here.
void QVSVASLocation::triangleAction(QAbstractButton* sender)
{
    const int tag = sender->property("tag").toInt();
    const bool open = sender->isChecked();
    if (tag == 0) {
        invisibleBox_->setVisible(open);
    } else if (QWidget* view = sectionViews_.value(tag)) {
        if (QVSVPreferences* prefs = GetGlobalPrefs()) {
            // The map is read, changed and written back whole, which keeps the positions of the
            // other sections.
            QVariantMap positions = prefs->objectForKey(kTrianglePositionPreference).toMap();
            positions.insert(QString::number(tag), open);
            prefs->setObject(positions, kTrianglePositionPreference);
            prefs->saveDefaults();
        }
        view->setVisible(open);
        // The box's size hint is stale until its layout has run again, and fitHeight below takes
        // the row's height from that hint.
        invisibleBox_->layout()->activate();
    }
    fitHeight();
}

// Restores the saved section positions. A section with no saved value is closed.
void QVSVASLocation::addApplicationsViews()
{
    const QVariantMap positions =
        GetGlobalPrefs() ? GetGlobalPrefs()->objectForKey(kTrianglePositionPreference).toMap() : QVariantMap();
    for (auto it = sectionTriangles_.cbegin(); it != sectionTriangles_.cend(); ++it) {
        const bool open = positions.value(QString::number(it.key())).toBool();
        // Held so that restoring a triangle does not run triangleAction, which would save the
        // preferences once per section. The section is therefore shown or hidden by hand below.
        const ToggleHold hold(actionFlag_);
        it.value()->setChecked(open);
        sectionViews_.value(it.key())->setVisible(open);
    }
    invisibleBox_->layout()->activate();
    fitHeight();
}

void QVSVASLocation::setIsAnimating(bool animating)
{
    isAnimating_ = animating;
    update();
}

void QVSVASLocation::setAnimatioProgress(float progress)
{
    progress_ = progress;
    update();
}

// The list is rebuilt before the signal, so whoever listens finds the rows already enabled or
// disabled to match.
void QVSVASLocation::setApertureIsExcluded(bool excluded)
{
    apertureIsExcluded_ = excluded;
    reloadApertureList();
    emit apertureExclusionChanged();
}

void QVSVASLocation::setApertureProjects(int version, QList<ApertureProjects::Project> projects)
{
    apProjects_.setProjects(version, std::move(projects));
    reloadApertureList();
}

// Rebuilds the outline from apProjects_, which holds the truth; the items are only its picture.
// reloading_ keeps the model's own signals from being taken for clicks. Since clear() deletes the
// items, this must not be called from the itemChanged handler. With no projects the list stays
// empty.
void QVSVASLocation::reloadApertureList()
{
    if (!apertureModel_)
        return;
    reloading_ = true;
    apertureModel_->clear();
    const QList<ApertureProjects::Project>& projects = apProjects_.projects();
    const bool editable = checks_.value(kAperture)->isChecked() || apertureIsExcluded_;
    if (!projects.isEmpty()) {
        QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
        const QIcon projectIcon = QIcon::fromTheme(QStringLiteral("folder-pictures"), QIcon::fromTheme(QStringLiteral("folder")));
        auto* all = new QStandardItem(pl::localizedString(QStringLiteral("All Projects - %@"), QStringLiteral("Aperture"))
                                          .replace(QStringLiteral("%@"), numbers.numberToFormatString(double(projects.size()))));
        all->setCheckable(true);
        // A click by the user then switches only between on and off; the program can still show
        // the partial state.
        all->setUserTristate(false);
        all->setCheckState(apProjects_.allState() == 1 ? Qt::Checked : Qt::PartiallyChecked);
        all->setEnabled(editable);
        all->setEditable(false);
        for (const ApertureProjects::Project& project : projects) {
            QString title = project.name;
            // A negative count means no number is shown: a project named Trip with 12 photos reads
            // "Trip (12)", with -1 just "Trip".
            if (project.photoCount >= 0)
                title = QStringLiteral("%1 (%2)").arg(project.name, numbers.numberToFormatString(double(project.photoCount)));
            auto* item = new QStandardItem(projectIcon, title);
            item->setCheckable(true);
            item->setCheckState(project.checked ? Qt::Checked : Qt::Unchecked);
            item->setEnabled(editable);
            item->setEditable(false);
            all->appendRow(item);
        }
        apertureModel_->appendRow(all);
        // Rows made anew start collapsed, which would hide the projects under the all-projects
        // row.
        apertureList_->expandAll();
    }
    reloading_ = false;
}

void QVSVASLocation::checkApProjectsWithArray(const QVariantList& records, bool all)
{
    apProjects_.checkApProjectsWithArray(records, all);
    reloadApertureList();
}

// With no kind ticked checkedId() is -1, so the answer is false.
bool QVSVASLocation::isMasterImages() const
{
    return apertureMtx_->checkedId() == 0;
}

// Paints from the back forward: the open box's outline, the selection, the dividing line and the
// strip of icons. During an animation headerHeight_ is already the height being moved to, so the
// small or big look is that of the end, not of the moment.
void QVSVASLocation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool small = headerHeight_ < kBigHeight;
    const QRectF closed = closedRectWithRect(hilightRectFromControl(mainIcon_), small);
    const qreal alpha = isAnimating_ ? progress_ : 1.0;
    if (!invisibleBox_->isHidden())
        drawLocationRect(painter, closed, QRectF(QPointF(0, 0), QSizeF(size())));
    // No selection is drawn during an animation, when the controller has hidden the real icon and
    // a moving copy stands in for it.
    if (isSelected_ && !isAnimating_) {
        const QRect icon = ViewFrame(mainIcon_);
        QRectF around = QRectF(icon).adjusted(-2, -2, 2, 2);
        if (small) {
            const QRect name = ViewFrame(invisibleNameBox_);
            around = QRectF(icon.x() - 2, icon.y() - 1, name.x() + name.width() - icon.x() + 2, icon.height() + 1);
        }
        drawHilitedRect(painter, around);
    }
    // A small closed row at rest has no line. While a closed row is animated the last argument
    // follows the progress but never falls below 0.8; otherwise it is 1.
    if (!(small && !!invisibleBox_->isHidden() && !isAnimating_))
        drawHorizontalLine(painter, QRectF(QPointF(0, 0), QSizeF(size())),
                           isAnimating_ && !!invisibleBox_->isHidden() ? qMax(progress_, 0.8f) : 1.0f);
    if (small && !isAnimating_)
        return;
    // The strip of the libraries' icons under the name.
    const int side = 16;
    // At a header height of 50 the name box ends at pixel 24, so the icons stand at y 27 and end
    // at 43, inside the header. The first is at x 84 and the next 18 further on. Where they would
    // not fit in the header, the strip is left out.
    int x = invisibleNameBox_->x() + 16;
    const int y = invisibleNameBox_->geometry().bottom() + 3;
    if (y + side > headerHeight_)
        return;
    painter.setOpacity(alpha);
    for (int code : {kITunes, kIPod, kIPhoto, kAperture, kMail}) {
        const QLabel* icon = icons_.value(code);
        // Libraries that are missing or have no picture yet take up no room, so the icons that
        // follow close up.
        if (!availability(code) || icon->pixmap().isNull())
            continue;
        painter.drawPixmap(QRect(x, y, side, side), icon->pixmap());
        x += side + 2;
    }
}
