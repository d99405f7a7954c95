/*
 * Shows the details of the selected found item in a pane of the window's splitter and slides that
 * pane open and shut. A selection enters through showExtraInfoForItem(), which stops the running
 * measurement, keeps the items in currItems_ and fills the fields, the preview and Quick Look from
 * them. Content reading, folder sizes and renames finish later, so their answers are checked
 * against currItems_ or measuredId before they touch a field. The closed flag ends all this: once
 * windowWillClose() has set it, new selections are ignored.
 */
#include "results/ui/QVSVResultDrawer.h"

#include "results/QVSVPathChecks.h"

#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/bridges/AESendEvent.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/files/QVVolumes.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "results/ui/QVSVLookAlikeComparison.h"
#include "platform/claimnotes.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVContentReader.h"
#include "results/QVSVDrawerLogic.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPreviewViews.h"
#include "results/ui/QVSVQuickLookWindow.h"
#include "results/ui/QVSVResultList.h"
#include "ui_ResultDrawer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace dl = drawer_logic;
inline const QString kUnknownKey = QStringLiteral("unknown");
inline const QString kItemsFormatKey = QStringLiteral("%@ - %@ items");
inline const QString kGatheringKey = QStringLiteral("gathering data");
inline const QString kExistsKey = QStringLiteral("FileNameToSaveAlreadyExist");
inline const QString kBadNameKey = QStringLiteral("BadFileNameErr");
inline const QString kPlaceholderLeftKey = QStringLiteral("Placeholder_Left_Named");
// The progress timer ticks every 100 ms, but the notice waits for 500 ms, so a measurement that
// ends sooner shows no notice and no spinner.
constexpr int kProgressTickMs = 100;
constexpr int kNoticeDelayMs = 500;
constexpr int kIconPoints = 48;
constexpr int kSlideDurationMs = 200;
constexpr int kMinimumDrawerWidth = 200;
const QColor kTextColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
const QColor kBackground(58, 60, 64);

QString unknown()
{
    return pl::localizedString(kUnknownKey);
}

QString orUnknown(const QString& value)
{
    return value.isEmpty() ? unknown() : value;
}

int sizeDivider()
{
    return pl::systemVersion() >= 0x1060 ? 1000 : 1024;
}

// The scroll area scrolls only up and down: it is as narrow as what it holds allows, no narrower.
class ScrollOnlyUpAndDown final : public QObject {
public:
    // The area must already hold its widget, because the filter is installed on that widget here.
    // As a child of the area, this object is deleted together with it.
    explicit ScrollOnlyUpAndDown(QScrollArea* area) : QObject(area), area_(area)
    {
        area->widget()->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A LayoutRequest comes when the layout of the content has to be worked out again, which
        // is when its least width can change. The event is only watched: returning false lets the
        // widget handle it as usual.
        if (watched == area_->widget() && event->type() == QEvent::LayoutRequest)
            follow();
        return false;
    }

private:
    void follow()
    {
        // The bar's width is added whether or not the bar shows, so its appearance in a low window
        // hides no content. With content that needs 230 and a bar of 14 the area stays at least
        // 244 wide.
        const int bar = area_->verticalScrollBar()->sizeHint().width();
        area_->setMinimumWidth(area_->widget()->minimumSizeHint().width() + bar);
    }

    QScrollArea* area_;
};

}  // namespace

// buildViews() has to run before the rest, which uses the widgets it creates. The drawer starts
// hidden and stays so until openDrawer() is called; without a host it is put in no splitter and
// setDrawerWidth() leaves widths alone.
QVSVResultDrawer::QVSVResultDrawer(QWidget* window, QSplitter* host)
    : ui_(std::make_unique<Ui::ResultDrawer>()), window_(window), host_(host)
{
    // No width until the user gives the drawer one: the first opening takes a width that fits the window.
    drawerDict = result_prefs::value(dl::kResultDrawerSettingsKey, QVariantMap{{dl::kDrawerSizeKey, QStringLiteral("0, 0")},
                                                                          {dl::kIsOpenKey, true}})
                     .toMap();
    buildViews();
    // No item is selected when the window opens: the empty view says so from the start.
    infoDescrFld->setText(pl::localizedString(kEmptySelectionKey));
    if (host_) {
        host_->addWidget(resultDrawer);
        // The user can drag the drawer narrower but not down to nothing, so hiding it goes through
        // closeDrawer() and state_ stays in step with what is seen.
        host_->setCollapsible(host_->indexOf(resultDrawer), false);
        connect(host_, &QSplitter::splitterMoved, this, [this](int, int handle) {
            // Only the user's own widths of the drawer are kept: not those the slide passes through, nor the
            // one it has while the user drags the basket column's edge.
            if (state_ == DrawerState::Open && handle == host_->indexOf(resultDrawer)) {
                // From now on setDrawerWidth() lets the drawer take up to half of the splitter
                // instead of a fifth.
                widthIsUsers_ = true;
                ownWidth_ = resultDrawer->width();
                drawerWillResizeContents(resultDrawer->size());
            }
        });
    }
    resultDrawer->hide();
    // The filter on the drawer keeps its least width current, and the one on the window follows
    // activation for Quick Look. Both end up in eventFilter().
    resultDrawer->installEventFilter(this);
    if (window_)
        window_->installEventFilter(this);
    QVSVQuickLookWindow::addSource(this);
    // The values arrive after the fields were first filled, and by then another item may be
    // selected. Only the kind and the photo fields are written again, so a preview that plays is
    // not restarted.
    connect(&contentReader_, &QVSVContentReader::valuesRead, this, [this](const QList<QVSVFoundItemId>& ids) {
        if (closed || currItems_.size() != 1 || !ids.contains(currItems_.front()->id()))
            return;
        QVSVFoundItem& item = *currItems_.front();
        kindFld->setText(item.kindToShow());
        if (item.isImage())
            showExifItemInfo(&item);
    });

    // An item a check found moved shows its new name; one found gone keeps what it showed.
    connect(&QVSVPathChecks::shared(), &QVSVPathChecks::pathsChanged, this, [this](const QList<QVSVFoundItemId>& ids) {
        // A name field with the focus may hold a name the user is typing, which must not be
        // overwritten.
        if (closed || currItems_.size() != 1 || !ids.contains(currItems_.front()->id()) || nameFld->hasFocus())
            return;
        nameFld->setText(pl::displayPath(currItems_.front()->name()));
    });

    // The saved choices are restored with setChecked(), which emits toggled but not clicked. The
    // check boxes are connected to clicked, so restoring them neither writes the preferences back
    // nor posts a note.
    isShowPreview = result_prefs::boolValue(dl::kShowPreviewKey, true);
    previewCheck->setChecked(isShowPreview);
    autoPlayCheck->setEnabled(isShowPreview);
    isAutoPlay = result_prefs::boolValue(dl::kAutoPlayKey, false);
    autoPlayCheck->setChecked(isAutoPlay);
    calcFoldSize = result_prefs::boolValue(dl::kCalculateDrawerFolderSizeKey, false);
    calcSizeCheck->setChecked(calcFoldSize);
    // checksAction() posts this note, so a change made in one drawer reaches the check boxes of
    // the others.
    pl::NotificationCenter::distributedCenter().addObserver(this, dl::kCheckPreviewDidTouchedNote, pl::bundleIdentifier(),
                                                            [this](const pl::Notification& note) { checkPreviewDidTouched(note); });
    // Kept with its placeholder still in it, because showExtraInfoForItem() fills the current
    // limit into this text each time it offers the large preview.
    originalAnywayStr = previewCntrl->anywayView()->maxSizeReachedFld->text();
    for (QVTitleTextFieldBlack* title : {attributeFld, exifFld, optionFld})
        title->setTextShadow(true, Qt::AlignLeft, true, 2.0f);
    const struct { QToolButton* button; const QString& key; } sections[] = {
        {attributeDisclosure, dl::kAttributesOpenedKey}, {exifDisclosure, dl::kExifOpenedKey}, {optionDisclosure, dl::kOptionsOpenedKey}};
    for (const auto& section : sections) {
        const bool open = result_prefs::boolValue(section.key, true);
        section.button->setChecked(open);
        // Called even for a section that is already in the right state, since the arrow of its
        // button has to be set as well.
        showInfoView(open, section.button);
    }
    changeColor();
    connect(&folderSize_, &QVSVDrawerFolderSize::measured, this,
            [this](QVSVFoundItemId id, const QVSVDrawerFolderSize::Entry& entry) {
        // A result for an item that is no longer the measured one is dropped here;
        // showExtraInfoForItem() resets measuredId for this purpose.
        if (id != measuredId)
            return;
        showFolderEntry(entry);
        // A package's size is kept once known, for the list and the sheets.
        for (const QVSVFoundItemPtr& item : currItems_)
            if (item->id() == id && item->isPackage())
                item->setPackageSize(entry.size);
    });
    connect(&folderSize_, &QVSVDrawerFolderSize::stopped, this, [this](QVSVFoundItemId id) {
        if (id == measuredId)
            sizeFld->setText(QStringLiteral("-"));
    });
    // An empty flag leaves the message set above in place and only switches to the empty view.
    setInfoToEmptyWithFlag(QString());
}

// A drawer destroyed before windowWillClose() was called does that work here, so that neither the
// notification observer nor the Quick Look source outlives it.
QVSVResultDrawer::~QVSVResultDrawer()
{
    if (!closed)
        windowWillClose();
    folderSize_.cancel();
}

void QVSVResultDrawer::buildViews()
{
    // Created without a parent; adding it to the splitter in the constructor gives it one.
    resultDrawer = new QWidget;
    ui_->setupUi(resultDrawer);
    QPalette palette = resultDrawer->palette();
    palette.setColor(QPalette::Window, kBackground);
    resultDrawer->setPalette(palette);
    contentHolder = resultDrawer;

    emptyView = ui_->emptyView;
    infoDescrFld = ui_->infoDescrFld;
    previewView = ui_->previewView;
    // In a low window the sections keep their rows' height and the drawer scrolls.
    previewScroll = new QScrollArea(resultDrawer);
    previewScroll->setObjectName(QStringLiteral("previewScroll"));
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewScroll->setWidgetResizable(true);
    previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewScroll->setBackgroundRole(QPalette::Window);
    previewScroll->viewport()->setAutoFillBackground(false);
    // The scroll area first takes the section's place in the layout, and only then takes the
    // section as its content. Done the other way round, the layout would no longer hold the view
    // that is to be replaced.
    ui_->drawerLayout->replaceWidget(previewView, previewScroll);
    previewScroll->setWidget(previewView);
    new ScrollOnlyUpAndDown(previewScroll);
    // The hidden state of the view moves to the scroll area, and the view inside is shown for
    // good. From here on showContent() switches the scroll area, never the view itself.
    previewScroll->setVisible(!previewView->isHidden());
    previewView->show();
    imageView = ui_->imageView;
    nameFld = ui_->nameFld;
    kindFld = ui_->kindFld;
    createdFld = ui_->createdFld;
    modifiedFld = ui_->modifiedFld;
    sizeFld = ui_->sizeFld;
    sizeTxtFld = ui_->sizeTxtFld;
    calcSizeCheck = ui_->calcSizeCheck;
    spinning = ui_->spinning;
    dateTakenFld = ui_->dateTakenFld;
    pixelsFld = ui_->pixelsFld;
    orientationFld = ui_->orientationFld;
    latitudeFld = ui_->latitudeFld;
    longitudeFld = ui_->longitudeFld;
    cameraFld = ui_->cameraFld;
    previewCheck = ui_->previewCheck;
    autoPlayCheck = ui_->autoPlayCheck;
    attributeDisclosure = ui_->attributeDisclosure;
    exifDisclosure = ui_->exifDisclosure;
    optionDisclosure = ui_->optionDisclosure;
    attributeFld = ui_->attributeFld;
    exifFld = ui_->exifFld;
    optionFld = ui_->optionFld;
    attributeView = ui_->attributeView;
    exifView = ui_->exifView;
    optionView = ui_->optionView;
    previewCntrl = new QVSVPreviewController(ui_->previewArea, this);
    // Not part of the form: it is made here and put directly above the preview area. changeColor()
    // therefore has to run after this method to reach it.
    lookAlike_ = new QVSVLookAlikeComparison(previewView);
    ui_->sectionsLayout->insertWidget(ui_->sectionsLayout->indexOf(ui_->previewArea), lookAlike_);

    for (QToolButton* disclosure : {attributeDisclosure, exifDisclosure, optionDisclosure})
        connect(disclosure, &QToolButton::clicked, this, [this, disclosure] { disclosureAction(disclosure); });
    connect(nameFld, &QLineEdit::returnPressed, this, &QVSVResultDrawer::renameAction);
    connect(calcSizeCheck, &QCheckBox::clicked, this, &QVSVResultDrawer::calcSizeAction);
    connect(previewCheck, &QCheckBox::clicked, this, [this] { checksAction(previewCheck); });
    connect(autoPlayCheck, &QCheckBox::clicked, this, [this] { checksAction(autoPlayCheck); });
    connect(previewCntrl->anywayView()->showAnywayBtn, &QPushButton::clicked, this, &QVSVResultDrawer::anywayAction);
    // The auto play box shows only beside a sound or film: initializeViews() hides it for every
    // new item, and this signal brings it back once the media is there.
    connect(previewCntrl, &QVSVPreviewController::mediaShown, this, [this] { autoPlayCheck->show(); });
    connect(previewCntrl, &QVSVPreviewController::mediaFailed, autoPlayCheck, &QWidget::hide);

    cMenu = new QMenu(resultDrawer);
    cMenu->setObjectName(QStringLiteral("cMenu"));
    // The tag travels with the action as a property, where validateMenuItem() reads it. Open With
    // gets no action of its own, because it only opens the submenu set below.
    auto add = [this](int tag, const char* key) {
        QAction* item = cMenu->addAction(pl::localizedString(QString::fromLatin1(key)));
        item->setProperty("tag", tag);
        if (tag != kOpenWithTag)
            connect(item, &QAction::triggered, this, [this, tag] { contextualMenuAction(tag); });
        return item;
    };
    add(kRevealTag, "Show_In_File_Manager");
    add(kOpenTag, "Open_Item");
    add(kOpenWithTag, "Open_With")->setMenu(QVSVOpenWithMenu::sharedControl().newMenuWithDelegate(this, resultDrawer));
    // The selection changes while the menu exists, so each action is checked anew every time the
    // menu is about to show.
    connect(cMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* item : cMenu->actions())
            item->setEnabled(validateMenuItem(item));
    });
    resultDrawer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(resultDrawer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { cMenu->popup(resultDrawer->mapToGlobal(at)); });
}

// ---- opening, size ----

void QVSVResultDrawer::openDrawer()
{
    // Set before the early return, so it is right even when the drawer is already open. A saved
    // size of "0, 0" has width 0 and counts as no width of the user's.
    widthIsUsers_ = usersWidth() > 0;
    if (state_ == DrawerState::Open || state_ == DrawerState::Opening)
        return;
    // Has to be read before show(). A hidden drawer slides from 0, while one caught in the middle
    // of closing is still visible and turns round at the width it has at that moment.
    const bool wasHidden = resultDrawer->isHidden();
    resultDrawer->show();
    slideTo(DrawerState::Opening, wasHidden ? 0 : resultDrawer->width(), widthToOpenTo());
}

void QVSVResultDrawer::closeDrawer()
{
    if (state_ == DrawerState::Closed || state_ == DrawerState::Closing)
        return;
    slideTo(DrawerState::Closing, resultDrawer->width(), 0);
}

// Sets state_ at once, so isOpen() gives the new answer while the drawer still moves. fromWidth is
// not used when there is nothing to see slide.
void QVSVResultDrawer::slideTo(DrawerState moving, int fromWidth, int toWidth)
{
    // Stopped midway, the animation emits no finished signal, so the end state of the interrupted
    // slide is not applied.
    if (slide_)
        slide_->stop();
    state_ = moving;
    const bool opening = moving == DrawerState::Opening;
    if (!host_ || !window_ || !window_->isVisible()) {
        // Nothing to see slide: the drawer takes its end state at once.
        finishSlide(opening, toWidth);
        return;
    }
    // The splitter keeps a pane at its minimum width: while it slides the drawer may be narrower.
    resultDrawer->setMinimumWidth(0);
    if (!slide_) {
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(kSlideDurationMs);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
    }
    // The animation object is used again, and its old connections hold the direction and width of
    // the previous slide. Left in place, the end of an interrupted closing would hide a drawer
    // that has just been opened.
    slide_->disconnect(this, nullptr);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& width) { setDrawerWidth(width.toInt()); });
    connect(slide_, &QVariantAnimation::finished, this, [this, opening, toWidth] { finishSlide(opening, toWidth); });
    slide_->setStartValue(fromWidth);
    slide_->setEndValue(toWidth);
    slide_->start();
}

// Both ways of moving end here, with or without an animation, and so does the closing of the
// window; slideEnded is emitted in each case.
void QVSVResultDrawer::finishSlide(bool opened, int width)
{
    // Gives back the least width that slideTo() set to 0. It comes before setDrawerWidth(), so the
    // splitter already knows this limit when the final sizes are set.
    resultDrawer->setMinimumWidth(leastWidth());
    if (opened) {
        state_ = DrawerState::Open;
        // The width really set can be smaller or larger than the one asked for, so the returned
        // value is kept.
        ownWidth_ = setDrawerWidth(width);
    } else {
        state_ = DrawerState::Closed;
        resultDrawer->hide();
    }
    emit slideEnded();
}

// Sets the drawer's width within its limits, shares the rest among the other panes in proportion
// to their present widths, and returns the width it chose. Each step of a slide passes through
// here.
int QVSVResultDrawer::setDrawerWidth(int width)
{
    if (!host_)
        return width;
    QList<int> sizes = host_->sizes();
    const int index = host_->indexOf(resultDrawer);
    // An index of -1 means that the drawer is not in the splitter, and 0 that no pane stands
    // before it; in both cases the sizes are left alone.
    if (index <= 0 || index >= sizes.size())
        return width;
    const int total = std::accumulate(sizes.cbegin(), sizes.cend(), 0);
    // At least 1, because it divides below: it would be 0 when the drawer has all the room.
    const int others = std::max(1, total - sizes.at(index));
    // The drawer gives way to the list in a small window: at its first width at most a fifth of the window
    // (beside its least width); a width the user gave it is kept while the list keeps half the window.
    const int most = widthIsUsers_ ? total / 2 : total / 5;
    // With panes of 200, 600 and a drawer of 200 the total is 1000. Asked for 250 at a least width
    // of 220, a drawer without a user's width gets max(220, 1000 / 5) = 220, and the others share
    // 780 as 195 and 585. With a user's width the limit is 500, so 250 is kept. The total - 1
    // leaves the other panes something even in a tiny window.
    const int drawer = std::clamp(width, 0, std::max(0, std::min(total - 1, std::max(leastWidth(), most))));
    const int rest = total - drawer;
    for (int i = 0; i < sizes.size(); ++i)
        if (i != index)
            sizes[i] = sizes.at(i) * rest / others;
    sizes[index] = drawer;
    host_->setSizes(sizes);
    return drawer;
}

// Returns 0 as long as the user has not given the drawer a width; widthToOpenTo() then falls back
// to the default.
int QVSVResultDrawer::usersWidth() const
{
    return dl::sizeFromString(drawerDict.value(dl::kDrawerSizeKey).toString()).width();
}

int QVSVResultDrawer::widthToOpenTo() const
{
    const int users = usersWidth();
    return users > 0 ? users : dl::kDefaultDrawerWidth;
}

// The width the drawer would like to open to, never below its least width. In a small window
// setDrawerWidth() can still give it less.
int QVSVResultDrawer::openingWidth() const
{
    return std::max(widthToOpenTo(), leastWidth());
}

int QVSVResultDrawer::leastWidth() const
{
    // What the sections and the previews need (the sound player's row among them), and never less than the
    // drawer's own least width.
    return std::max(kMinimumDrawerWidth, resultDrawer->minimumSizeHint().width());
}

QVSVResultDrawer::DrawerState QVSVResultDrawer::drawerState() const
{
    return state_;
}

// A drawer on its way open counts as open, so a second press of the toolbar button during the
// slide closes it again.
bool QVSVResultDrawer::isOpen() const
{
    const DrawerState state = drawerState();
    return state == DrawerState::Opening || state == DrawerState::Open;
}

// The size goes into the same map as the open flag, and the whole map is saved, so both values
// have to stay in drawerDict.
void QVSVResultDrawer::drawerWillResizeContents(const QSize& size)
{
    drawerDict.insert(dl::kDrawerSizeKey, dl::stringFromSize(size));
    result_prefs::setValue(dl::kResultDrawerSettingsKey, drawerDict);
}

void QVSVResultDrawer::toolBarInfoAction()
{
    if (isOpen()) {
        closeDrawer();
        drawerDict.insert(dl::kIsOpenKey, false);
    } else {
        // Has to come first: it moves state_ to Opening, and the dispatcher makes previews only
        // while isOpen() is true. The item was selected with the drawer shut and so has no preview
        // yet.
        openDrawer();
        if (isShowPreview && listDelegate_ && !currItems_.empty())
            showExtraInfoForItem(QVSVFoundItemList(currItems_), QString(), listDelegate_);
        drawerDict.insert(dl::kIsOpenKey, true);
    }
    result_prefs::setValue(dl::kResultDrawerSettingsKey, drawerDict);
}

// ---- the dispatcher ----

void QVSVResultDrawer::showExtraInfoForItem(const QVSVFoundItemList& items, const QString& flag, QVSVResultList* list)
{
    // A list that empties while its window closes shows nothing any more.
    if (closed)
        return;
    // A measurement of the item shown before stops and reports nothing.
    folderSize_.cancel();
    // Cleared together with the measurement, so that a signal still on its way for the previous
    // item finds no match.
    measuredId = kNoFoundItemId;
    listDelegate_ = list;
    // The selection is assigned here, which is why callers that show the same items again pass a
    // copy of currItems_ and not the member itself.
    currItems_ = items;
    // A new selection starts Quick Look at its first item. After a click on the button that shows
    // a large item anyway, the selection is the same and the position is kept.
    if (!showAnyway)
        indexOfCurrentURL_ = 0;
    // Takes the previous preview away before anything of the new item is shown, and hides the auto
    // play box with it.
    initializeViews();
    showPreviewWithQuickLook(currItems_);
    if (currItems_.size() == 1) {
        // Asks for the values that need the file's content. What is known already is shown at once
        // below, and valuesRead fills in the rest.
        contentReader_.want(currItems_.front());
        QVSVFoundItem& item = *currItems_.front();
        const bool picture = item.isImage();
        showExifItemInfo(picture ? &item : nullptr);
        // Texts, songs and other files have no photo properties to show.
        ui_->exifSection->setVisible(picture);
        if (isEmptyView_)
            showContent(false);
        setGenericInfoForItem(item);
        showLookAlikeOf(currItems_.front(), list);
        if (isShowPreview && isOpen()) {
            alreadyEmptied = false;
            const uint64_t limit = dl::previewSizeLimit(result_prefs::value(dl::kMaxSizeToPreviewKey, 5).toInt(), sizeDivider());
            // A package not measured yet counts as large: it is never walked here.
            uint64_t bytes = 0;
            // The size must be known and below the limit; an item of exactly the limit counts as
            // large.
            const bool small = item.noFolderSizeIfKnown(&bytes) && bytes < limit;
            // A large item is still previewed when the user asked for it or when
            // dl::isNotRightItem() does not hold it back. Otherwise the button to show it anyway
            // appears, with the limit in its text.
            if (showAnyway || small || !dl::isNotRightItem(item)) {
                showPreviewForItem(currItems_.front());
            } else {
                const QString limitText = QVNumberUtilities::sharedControl().sizeToFormatString(limit, 4, false);
                previewCntrl->showAnywayWithText(FillPlaceholders(originalAnywayStr, {limitText}));
            }
        } else if (!isShowPreview && !alreadyEmptied) {
            previewCntrl->setImage(QImage());
            previewCntrl->imagePreview()->show();
            previewView->update();
            // With previews switched off the area is emptied once and not again for each
            // selection. The flag is reset as soon as a preview may be shown.
            alreadyEmptied = true;
        }
    } else {
        // No item or several items: there is no single item to describe, so the comparison goes
        // and the empty view shows the message that the flag names.
        lookAlike_->clear();
        setInfoToEmptyWithFlag(flag);
        previewView->update();
    }
    // The user's wish to see a large item holds for one call only; the next selection meets the
    // limit again.
    showAnyway = false;
}

// Compares the item with another member of its group, or clears the comparison when the list holds
// no look-alikes, the item is in no group, or no other member is left.
void QVSVResultDrawer::showLookAlikeOf(const QVSVFoundItemPtr& item, QVSVResultList* list)
{
    QVSVFoundItemsController* model = list ? list->foundItemsCntrl() : nullptr;
    const int32_t group = item->groupCount();
    if (!model || !model->isLookAlike() || group <= 0) {
        lookAlike_->clear();
        return;
    }
    // The group's first is its largest picture, as the search ordered it; beside that one, the next.
    QVSVFoundItemPtr first;
    // Takes the first member in the list's order that is not the item itself. In a group of A, B
    // and C, selecting C or B compares it with A, and selecting A compares it with B.
    for (const QVSVFoundItemPtr& member : model->allItems()) {
        if (member->groupCount() == group && member != item) {
            first = member;
            break;
        }
    }
    if (!first) {
        lookAlike_->clear();
        return;
    }
    lookAlike_->compare({item->nativePath(), item->size()}, {first->nativePath(), first->size()});
}

void QVSVResultDrawer::sizeScaleIsChanged()
{
    // Only the size text changes: the preview that plays goes on.
    if (closed || currItems_.size() != 1)
        return;
    QVSVFoundItem& item = *currItems_.front();
    uint64_t bytes = 0;
    const bool known = item.sizeIfKnown(&bytes);
    // Files and packages need only a new text when their size is known; otherwise the field stays
    // as it is. A plain folder is shown again only when its size is already at hand, so a change
    // of scale does not set off a new measurement.
    if (!item.isPlainFolder()) {
        if (known)
            sizeFld->setText(formattedSize(bytes));
    } else if ((known && bytes != 0) || folderSize_.isCached(item.id())) {
        startCalcFolderSize(item);  // a measured folder is shown again from the cache
    }
}

// Exactly one of the two views is shown at a time. isEmptyView_ remembers which, so the dispatcher
// switches only when it has to.
void QVSVResultDrawer::showContent(bool empty)
{
    emptyView->setVisible(empty);
    previewScroll->setVisible(!empty);
    isEmptyView_ = empty;
}

void QVSVResultDrawer::setInfoToEmptyWithFlag(const QString& flag)
{
    // The flag is a key for the localized message. An empty one keeps the message that was shown
    // last.
    if (!flag.isEmpty())
        infoDescrFld->setText(pl::localizedString(flag));
    showContent(true);
    previewCntrl->setImage(QImage());
    previewCntrl->imagePreview()->show();
    imageView->setPixmap(QPixmap());
    const QString none = unknown();
    nameFld->setText(none);
    for (QLabel* field : {kindFld, createdFld, modifiedFld, sizeFld})
        field->setText(none);
}

QString QVSVResultDrawer::formattedSize(quint64 bytes) const
{
    return result_prefs::formattedSize(bytes);
}

void QVSVResultDrawer::setGenericInfoForItem(QVSVFoundItem& item)
{
    const QString nativePath = item.nativePath();
    // Without a path nothing can be described, and the fields keep their present texts.
    if (nativePath.isEmpty())
        return;
    // From the name and the search's record: the window's thread never opens the item.
    const QImage icon = QVVolumes().iconOfNamedItem(item.name(), item.isPlainFolder(), item.isAlias(),
                                                    QSizeF(kIconPoints, kIconPoints));
    imageView->setPixmap(QPixmap::fromImage(icon.scaled(imageView->size() * imageView->devicePixelRatioF(),
                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    nameFld->setText(pl::displayPath(item.name()));
    kindFld->setText(item.kindToShow());
    createdFld->setText(item.formattedDateCreated());
    modifiedFld->setText(item.formattedDateModified());
    const bool folder = item.isPlainFolder();
    // The check box and the plain size label take turns: folders get the box that starts a
    // measurement, all other items the label.
    calcSizeCheck->setVisible(folder);
    sizeTxtFld->setVisible(!folder);
    if (folder) {
        // A folder is measured when the user wants it, or shown at once when it already has a
        // size. Otherwise the field gets a dash, since its size is unknown rather than 0.
        if (calcFoldSize || item.size() != 0)
            startCalcFolderSize(item);
        else
            sizeFld->setText(QStringLiteral("-"));
    } else if (uint64_t bytes = 0; item.sizeIfKnown(&bytes)) {
        sizeFld->setText(formattedSize(bytes));
    } else {
        startCalcFolderSize(item);  // a package not measured yet: never walked on this thread
    }
}

void QVSVResultDrawer::showExifItemInfo(QVSVFoundItem* item)
{
    // Null means that the item has no photo properties: each field is set to the unknown text, so
    // nothing of the previous picture stays behind.
    if (!item) {
        for (QLabel* field : {dateTakenFld, pixelsFld, orientationFld, latitudeFld, longitudeFld, cameraFld})
            field->setText(unknown());
        return;
    }
    dateTakenFld->setText(orUnknown(item->formattedDateTaken()));
    pixelsFld->setText(FillPlaceholders(pl::localizedString(QStringLiteral("Drawer_Pixels_Format")),
                                        {QString::number(item->width()), QString::number(item->height())}));
    orientationFld->setText(orUnknown(item->orientation()));
    latitudeFld->setText(orUnknown(item->formattedLatitude()));
    longitudeFld->setText(orUnknown(item->formattedLongitude()));
    cameraFld->setText(orUnknown(item->camera()));
}

// ---- sections, colours ----

void QVSVResultDrawer::disclosureAction(QToolButton* button)
{
    // By the time clicked is emitted the button has changed its state, so isChecked() already
    // gives the new one.
    const bool open = button->isChecked();
    const int tag = button->property("tag").toInt();
    const QString key = tag == kAttributeTag ? dl::kAttributesOpenedKey : tag == kExifTag ? dl::kExifOpenedKey : dl::kOptionsOpenedKey;
    result_prefs::setValue(key, open);
    showInfoView(open, button);
}

void QVSVResultDrawer::showInfoView(bool show, QToolButton* button)
{
    // The sections sit in one column: the ones below a hidden section move up and the preview area
    // takes the room it leaves, 9 points of spacing included.
    QWidget* view = nullptr;
    switch (button->property("tag").toInt()) {
    case kAttributeTag: view = attributeView; break;
    case kExifTag: view = exifView; break;
    case kOptionTag: view = optionView; break;
    default: return;
    }
    button->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    // isHidden() tells the view's own state, whatever its parents do. isVisible() would be false
    // for every section while the drawer is shut, as it is when the constructor restores the
    // sections.
    if (view->isHidden() == !show)
        return;
    view->setVisible(show);
}

void QVSVResultDrawer::changeColor()
{
    setTextColorToFields({attributeView, exifView, optionView, previewCntrl->mediaView()->mp3View(),
                          previewCntrl->mediaView()->elapsedFld(), emptyView, attributeFld, exifFld, optionFld,
                          previewCntrl->cannotPreviewFld(), lookAlike_});
}

// Colours each view given and all the widgets inside it. Widgets added to these views later are
// not reached unless this runs again.
void QVSVResultDrawer::setTextColorToFields(const QList<QWidget*>& views)
{
    for (QWidget* view : views) {
        QList<QWidget*> all = view->findChildren<QWidget*>();
        all.prepend(view);
        for (QWidget* widget : all) {
            if (qobject_cast<QLineEdit*>(widget)) {
                // The editable name keeps the platform's field colours.
                QPalette own = QApplication::palette(widget);
                // Setting a colour to the value it already has looks idle, but it marks the role
                // as the field's own. Roles left unmarked would be taken from the parent's
                // palette, and with it the light text meant for the dark drawer.
                for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText,
                                                       QPalette::PlaceholderText, QPalette::Highlight,
                                                       QPalette::HighlightedText})
                    own.setColor(role, own.color(role));
                widget->setPalette(own);
                continue;
            }
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, kTextColor);
            palette.setColor(QPalette::ButtonText, kTextColor);
            palette.setColor(QPalette::Text, kTextColor);
            widget->setPalette(palette);
        }
    }
}

// ---- menus ----

bool QVSVResultDrawer::validateMenuItem(QAction* item) const
{
    // With nothing selected every action of the menu is disabled.
    if (currItems_.empty())
        return false;
    if (item->property("tag").toInt() == kOpenWithTag) {
        const QVSVFoundItemPtr& first = currItems_.front();
        // A package is a directory too, but it is opened like a document, so Open With stays
        // available for it and is disabled for plain folders.
        return item->menu() && (!first->isDirectory() || first->isPackage());
    }
    return true;
}

// Acts on the first selected item only. The request is answered later, and a status other than 0
// is shown to the user as a number in a panel on the window.
void QVSVResultDrawer::contextualMenuAction(int tag)
{
    if (currItems_.empty())
        return;
    const QString itemPath = currItems_.front()->path();
    if (itemPath.isEmpty())
        return;
    const auto report = [this](qint16 status) {
        if (status != 0)
            QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window_, QString::number(status), QString(), {});
    };
    if (tag == kRevealTag)
        AESendEvent::revealLater(itemPath, this, report);
    else if (tag == kOpenTag)
        AESendEvent::launchItemsLater({itemPath}, this, report);
}

QString QVSVResultDrawer::path() const
{
    return currItems_.empty() ? QString() : currItems_.front()->path();
}

QString QVSVResultDrawer::openWithPath() const
{
    return currItems_.empty() ? QString() : currItems_.front()->nativePath();
}

bool QVSVResultDrawer::openWithItemIsPackage() const
{
    return !currItems_.empty() && currItems_.front()->isPackage();
}

// Can be called more than once; the destructor calls it too if the window did not.
void QVSVResultDrawer::windowWillClose()
{
    if (closed)
        return;
    // Set before anything else, so that a signal or a new selection arriving during the steps
    // below already finds the drawer closed.
    closed = true;
    folderSize_.cancel();
    initializeViews();
    previewCntrl->setImage(QImage());
    if (slide_)
        slide_->stop();
    // Ends in the closed state at once, without a slide. The saved open flag is not touched, so
    // closing a window while its drawer is open does not count as the user shutting the drawer.
    finishSlide(false, 0);
    pl::NotificationCenter::distributedCenter().removeObservers(this);
    QVSVQuickLookWindow::forgetSource(this);
}

// ---- previews ----

void QVSVResultDrawer::initializeViews()
{
    previewCntrl->initializeViews();
    autoPlayCheck->hide();
}

void QVSVResultDrawer::showPreviewForItem(const QVSVFoundItemPtr& item)
{
    previewCntrl->showPreviewForItem(item, isAutoPlay);
}

void QVSVResultDrawer::anywayAction()
{
    // The flag takes the dispatcher past the size limit, and the dispatcher clears it again at its
    // end.
    showAnyway = true;
    showExtraInfoForItem(QVSVFoundItemList(currItems_), QString(), listDelegate_);
}

void QVSVResultDrawer::checksAction(QCheckBox* sender)
{
    const int tag = sender->property("tag").toInt();
    const bool on = sender->isChecked();
    // Tells the other drawers about the change. The note carries the tag of the box and its state
    // as 1 or 0, which checkPreviewDidTouched() reads back.
    pl::NotificationCenter::distributedCenter().post(dl::kCheckPreviewDidTouchedNote, pl::bundleIdentifier(),
                                                     {{QStringLiteral("tag"), tag}, {QStringLiteral("state"), on ? 1 : 0}});
    if (tag == kAutoPlayCheckTag) {
        isAutoPlay = on;
        result_prefs::setValue(dl::kAutoPlayKey, on);
    } else {
        isShowPreview = on;
        result_prefs::setValue(dl::kShowPreviewKey, on);
        // Switching previews on shows the selected item at once, through the dispatcher because
        // the size limit has to be applied again.
        if (on && listDelegate_ && !currItems_.empty())
            showExtraInfoForItem(QVSVFoundItemList(currItems_), QString(), listDelegate_);
    }
}

// Brings this drawer in line with a change noted elsewhere. setChecked() emits no clicked signal,
// so the note is not posted again and cannot go round in circles; the preference was already
// written by the sender.
void QVSVResultDrawer::checkPreviewDidTouched(const pl::Notification& note)
{
    const bool on = note.userInfo.value(QStringLiteral("state")).toInt() == 1;
    if (note.userInfo.value(QStringLiteral("tag")).toInt() == kAutoPlayCheckTag) {
        isAutoPlay = on;
        autoPlayCheck->setChecked(on);
    } else {
        isShowPreview = on;
        previewCheck->setChecked(on);
    }
    // Auto play means something only while previews are shown.
    autoPlayCheck->setEnabled(isShowPreview);
}

// ---- Quick Look ----

void QVSVResultDrawer::quickLookAction()
{
    // The active state is shared and not kept in this drawer, so it is turned over first and then
    // read again to see which way it went.
    SetQuickLookIsActive(!QuickLookIsActive());
    QVSVQuickLookWindow& quickLook = QVSVQuickLookWindow::shared();
    if (!QuickLookIsActive()) {
        quickLook.hidePanel();
        return;
    }
    // Has to be cleared before the items are handed over, because showPreviewWithQuickLook() does
    // nothing while Quick Look is asleep.
    SetQuickLookIsAsleep(false);
    quickLook.showPanel();
    // The window shows without taking the focus; when it took it anyway, the list's window takes it
    // back and that activation is not a return from elsewhere.
    if (window_ && !window_->isActiveWindow()) {
        // Set before the window is activated, since that activation can reach windowDidBecomeKey()
        // before the next line runs.
        justOpened = true;
        window_->activateWindow();
        QApplication::setActiveWindow(window_);
    }
    showPreviewWithQuickLook(currItems_);
}

void QVSVResultDrawer::showPreviewWithQuickLook(const QVSVFoundItemList& items)
{
    if (!QuickLookIsActive() || QuickLookIsAsleep())
        return;
    QVSVQuickLookWindow::shared().showItems(items, indexOfCurrentURL_, this);
}

void QVSVResultDrawer::windowDidBecomeKey()
{
    // Wakes Quick Look when the user returns from elsewhere. Coming back from the Quick Look
    // window itself, or from the activation made while opening it, needs nothing, as the panel
    // already shows these items.
    if (QuickLookIsActive() && !justOpened && !lastKeyWindowWasQuickLook) {
        SetQuickLookIsAsleep(false);
        QVSVQuickLookWindow::shared().showPanel();
        showPreviewWithQuickLook(currItems_);
    }
    // Both marks hold for one activation only; left set, they would make the next real return go
    // unnoticed.
    justOpened = false;
    lastKeyWindowWasQuickLook = false;
}

bool QVSVResultDrawer::eventFilter(QObject* watched, QEvent* event)
{
    // Follows a change of the least width, for instance when a player's row appears. It waits for
    // the open state, because a slide needs the minimum at 0, and it compares first so that
    // setting the width does not bring on further layout rounds.
    if (watched == resultDrawer && event->type() == QEvent::LayoutRequest && state_ == DrawerState::Open
        && resultDrawer->minimumWidth() != leastWidth())
        resultDrawer->setMinimumWidth(leastWidth());
    else if (watched == window_ && event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    else if (watched == window_ && event->type() == QEvent::WindowDeactivate && QuickLookIsActive()) {
        QWidget* now = QApplication::activeWindow();
        if (now == &QVSVQuickLookWindow::shared()) {
            // Remembered for windowDidBecomeKey(), which then knows that the next activation comes
            // from the panel. The window is also noted as the one that the panel was serving.
            lastKeyWindowWasQuickLook = true;
            SetLastServedWindow(window_);
        }
        else
            QVSVQuickLookWindow::shared().keyWindowChanged(now);
    }
    return QObject::eventFilter(watched, event);
}

// ---- rename ----

void QVSVResultDrawer::renameAction()
{
    // The list is needed as well: renameDidEnd() updates its rows once the file has its new name.
    if (currItems_.empty() || !listDelegate_)
        return;
    // A shared pointer of its own, because the rename runs on another thread and the selection may
    // change before it ends.
    QVSVFoundItemPtr item = currItems_.front();
    // The field shows the name's bytes that are not UTF-8 as escapes: those the user left stay the bytes.
    const QString newName = pl::pathFromEditedDisplay(item->name(), nameFld->text());
    // One rename at a time: renaming_ stays true until renameDidEnd() has the answer. A second try
    // meanwhile only beeps, and the text in the field is left as typed.
    if (item->isSyncSong() || renaming_) {
        QApplication::beep();
        return;
    }
    // An empty or unchanged name is no rename; the field returns to the item's name without a
    // message.
    if (newName.isEmpty() || newName == item->name()) {
        nameFld->setText(pl::displayPath(item->name()));
        return;
    }
    if (!dl::isAcceptableFileName(newName)) {
        nameFld->setText(pl::displayPath(item->name()));
        QVSVErrorDelegate::sharedControl().showError(kBadNameKey, QString(), {pl::displayPath(newName)});
        return;
    }
    const QString nativePath = item->nativePath();
    if (nativePath.isEmpty())
        return;
    renaming_ = true;
    // The drawer can be gone before the rename ends. The worker only carries this pointer along,
    // and it is tested on the window's thread, where the drawer is destroyed.
    QPointer<QVSVResultDrawer> self(this);
    windowFileReaders().start([self, item, nativePath, newName] {
        // A new name moves the item's change time: held open around the rename, the item is known to be
        // changed by this rename only, and not counted as changed since the search.
        const int fd = ::open(pl::encodeNativePath(nativePath).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        // Closes the descriptor however the task ends; a failed open leaves it at -1, and then
        // there is nothing to close.
        const auto closeItem = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        const QVSVItemStamp before = QVSVItemStamp::ofDescriptor(fd);
        QString renamedPath;
        pl::takeLeftPlaceholders();  // a thread of a pool: only what this rename leaves is its to say
        const dl::RenameStatus status = dl::renameInFolder(nativePath, newName, &renamedPath);
        const QStringList left = pl::takeLeftPlaceholders();
        // The item takes its new values only after a rename that succeeded, so after a failure its
        // name is still the old one and renameDidEnd() can show it.
        if (status == dl::RenameStatus::renamed) {
            item->followOwnChange(before, QVSVItemStamp::ofDescriptor(fd));
            item->setNewValues(pl::makeFSRef(renamedPath));
        }
        // Goes through the application object, so the answer is handled on its thread even when
        // the drawer no longer exists. In that case the item already has its new name and only the
        // display is skipped.
        QMetaObject::invokeMethod(qApp, [self, item, status, newName, left] {
            if (self)
                self->renameDidEnd(item, int(status), newName, left);
        }, Qt::QueuedConnection);
    });
}

void QVSVResultDrawer::renameDidEnd(const QVSVFoundItemPtr& item, int status, const QString& newName,
                                    const QStringList& placeholdersLeft)
{
    // Comes first, so that every way out below leaves the drawer ready for another rename.
    renaming_ = false;
    // The volume refused to remove the empty item that held the new name: it stands under that name.
    for (const QString& path : placeholdersLeft)
        QVSVErrorDelegate::sharedControl().showError(kPlaceholderLeftKey, QString(), {pl::displayPath(path)});
    // The user may have selected another item meanwhile. Then the name field belongs to that item
    // and is left alone, while errors are still reported.
    const bool shown = !currItems_.empty() && currItems_.front() == item;
    if (dl::RenameStatus(status) != dl::RenameStatus::renamed) {
        if (shown)
            nameFld->setText(pl::displayPath(item->name()));
        if (dl::RenameStatus(status) == dl::RenameStatus::nameExists)
            QVSVErrorDelegate::sharedControl().showError(kExistsKey, QString(), {pl::displayPath(newName)});
        else if (dl::RenameStatus(status) == dl::RenameStatus::badName)
            QVSVErrorDelegate::sharedControl().showError(kBadNameKey, QString(), {pl::displayPath(newName)});
        return;
    }
    item->path();  // kept again, so that the list and the drawer see the item under its new name
    QVSVResultList* list = listDelegate_;
    if (!list)
        return;
    QVSVFoundItemsModel* model = list->model();
    // Negative when the list no longer shows the item; then there is no row to refresh.
    const int row = model->rowOfItem(item.get());
    if (row >= 0)
        emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
    list->performChangeSelectionWork();
    // A new name can move the item only if the list is sorted by name first, so any other order is
    // left as it is.
    const QVSVSortDescriptors descriptors = list->sortDescriptors();
    if (!descriptors.empty() && descriptors.front().key == QLatin1String("Name"))
        list->startToSort(descriptors);
}

// ---- folder size ----

void QVSVResultDrawer::startCalcFolderSize(QVSVFoundItem& item)
{
    // A size of 0 counts as not measured, so an item that has it goes on to a measurement. A known
    // size is shown at once, without starting the timer.
    if (uint64_t bytes = 0; item.sizeIfKnown(&bytes) && bytes != 0) {
        sizeFld->setText(formattedSize(bytes));
        return;
    }
    // Set before start(), so that an answer passes the check in the measured handler however early
    // it comes.
    measuredId = item.id();
    startTimeMs = QDateTime::currentMSecsSinceEpoch();
    spinningAlreadyShown = false;
    // One timer serves all measurements; it is made with the first and started again for each
    // later one.
    if (!progressTimer) {
        progressTimer = new QTimer(this);
        progressTimer->setInterval(kProgressTickMs);
        connect(progressTimer, &QTimer::timeout, this, &QVSVResultDrawer::updateProgressStatus);
    }
    folderSize_.start(item.id(), item.nativePath());
    progressTimer->start();
}

// Runs on each tick. At 100 to 400 ms it changes nothing; from 500 ms on it shows the notice and
// the spinner once, if the search still runs.
void QVSVResultDrawer::updateProgressStatus()
{
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startTimeMs;
    if (elapsed >= kNoticeDelayMs && !spinningAlreadyShown && folderSize_.isSearching()) {
        sizeFld->setText(pl::localizedString(kGatheringKey));
        spinning->show();
        spinningAlreadyShown = true;
    }
    // Also true after a measurement was cancelled or stopped, so the spinner goes and the timer
    // stops itself at the next tick, whichever way the search ended.
    if (!folderSize_.isSearching()) {
        spinning->hide();
        progressTimer->stop();
    }
}

void QVSVResultDrawer::showFolderEntry(const QVSVDrawerFolderSize::Entry& entry)
{
    // The size fills the first placeholder and the number of items the second: 3 folders and 12
    // files count as 15.
    sizeFld->setText(FillPlaceholders(pl::localizedString(kItemsFormatKey),
                                      {formattedSize(entry.size),
                                       QVNumberUtilities::sharedControl().numberToFormatString(entry.folders + entry.files)}));
}

// Switching the box off calls stop() and not cancel(): the stopped signal then puts a dash in the
// size field, whereas cancel() would leave the notice standing there.
void QVSVResultDrawer::calcSizeAction()
{
    calcFoldSize = calcSizeCheck->isChecked();
    result_prefs::setValue(dl::kCalculateDrawerFolderSizeKey, calcFoldSize);
    if (calcFoldSize && !currItems_.empty())
        startCalcFolderSize(*currItems_.front());
    else if (!calcFoldSize)
        folderSize_.stop();
}
