/*
 * Runs the criteria area of the smart-basket editor sheet. Panes come from a table of loaders
 * indexed by tag, are stacked top to bottom in one criteria view, and are stacked again when one
 * of them asks for a new layout. Criteria travel outward through the delegate, for the sheet's own
 * controls, and through the criteria view, for the panes. The summary travels back as
 * notifications under the sheet window's handle: a start message opens a cycle, each loaded pane
 * answers, and the last answer rewrites the summary field. awakeFromNib must run before any of
 * this works.
 */
#include "smart_baskets/ui/QVSVSBCriteriaViewCntrl.h"

#include "core/ui/state/ApplicationWindows.h"
#include "platform/notify.h"
#include "smart_baskets/SBSavedDescription.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/ui/QVSVSBAttributesView.h"
#include "smart_baskets/ui/QVSVSBCriteriaSuperview.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

using namespace sbpane;
namespace notes = sb_notifications;

namespace {

// Taken off the viewport width to get the width given to the loaders: a viewport of 420 makes
// panes for 400.
constexpr int kPaneMargin = 20;
const QSize kSummaryImageSize(14, 14);
constexpr int kImageScale = 4;  // drawn larger than shown, so that icons stay sharp on scaled screens

}  // namespace

// The scroll area must not resize its widget, because the controller sets the criteria view's size
// itself from the heights of the stacked panes.
QVSVSBasketScroll::QVSVSBasketScroll(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::Box);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(p);
}

// The table is made on first use and is never destroyed, so it stays valid during program
// shutdown. It is returned by reference, so a loader can be put in for tags 1 to 3, which start
// empty; this has to happen before loadCriteriaPanes runs.
std::array<QVSVSBCriteriaViewCntrl::PaneLoader, QVSVSBCriteriaViewCntrl::kPaneCount>& QVSVSBCriteriaViewCntrl::paneLoaders()
{
    static std::array<PaneLoader, kPaneCount>& loaders = *new std::array<PaneLoader, kPaneCount>{
        [](int width, QVSVSBCriteriaViewCntrl* controller) -> QVSVSBCriteriaSuperview* {
            return QVSVSBAttributesCntrl::initWithWidth(width, controller);
        },
        PaneLoader(), PaneLoader(), PaneLoader()};
    return loaders;
}

QVSVSBCriteriaViewCntrl::QVSVSBCriteriaViewCntrl(QWidget* panel, QVSVSBasketScroll* scroll, QTextEdit* summaryFld,
                                                 QAbstractButton* resetBtn, QVSVSBCriteriaViewDelegate* panelCntrl,
                                                 QObject* parent)
    : QObject(parent), panel_(panel), scroll_(scroll), summaryFld_(summaryFld), resetBtn_(resetBtn), panelCntrl_(panelCntrl)
{
    panelHandle_ = pl::HandleRegistry::shared().add(panel);
    if (panel)
        panel->setProperty(QVSVSBCriteriaSuperview::kWindowHandleProperty, QVariant::fromValue(panelHandle_));
    // With a scroll view the criteria view starts without a parent, since setWidget below takes
    // ownership of it; otherwise the panel owns it.
    criteriaView_ = new QVSVSBCriteriaSuperview(scroll ? nullptr : panel);
    if (scroll_)
        scroll_->setWidget(criteriaView_);
    if (resetBtn_)
        connect(resetBtn_, &QAbstractButton::clicked, this, [this] { resetAction(); });
}

QVSVSBCriteriaViewCntrl::~QVSVSBCriteriaViewCntrl()
{
    // The observers' callbacks capture this controller, so they have to go before its members do.
    pl::NotificationCenter::defaultCenter().removeObservers(&observers_);
    pl::HandleRegistry::shared().remove(panelHandle_);
}

// Call once, after construction. The panes are loaded, stacked and told of their installation
// before the observers are added, so summary messages sent during that time do not reach this
// controller.
void QVSVSBCriteriaViewCntrl::awakeFromNib()
{
    loadCriteriaPanes();
    installAllViews();
    displayInitialViews();
    auto& center = pl::NotificationCenter::defaultCenter();
    const QVariant panel = QVariant::fromValue(panelHandle_);
    center.addObserver(&observers_, notes::kJustUpdateSummaryField, panel,
                       [this](const pl::Notification& n) { justUpdateSummaryField(n); });
    center.addObserver(&observers_, notes::kStartUpdateSummaryField, panel,
                       [this](const pl::Notification&) { startUpdateSummaryField(); });
    // The text the field holds at this point is kept as the wording for empty criteria; it must be
    // read before the first summary overwrites it.
    noCriteriaString = summaryFld_ ? summaryFld_->toPlainText() : QString();
    summaryArray.clear();
    if (summaryFld_) {
        summaryFld_->setReadOnly(true);
        summaryFld_->setAcceptRichText(true);
        summaryFld_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        summaryFld_->document()->setDocumentMargin(4);
    }
}

// The criteria view takes the viewport's width first, because the stacking steps later read their
// width from it. A tag without a loader leaves its slot null.
void QVSVSBCriteriaViewCntrl::loadCriteriaPanes()
{
    const int viewport = scroll_ ? scroll_->viewport()->width() : criteriaView_->width();
    criteriaView_->resize(viewport, criteriaView_->height());
    const int width = qMax(0, viewport - kPaneMargin);
    for (int tag = 0; tag < kPaneCount; ++tag)
        if (paneLoaders()[tag])
            panes_[tag] = paneLoaders()[tag](width, this);
}

void QVSVSBCriteriaViewCntrl::installAllViews()
{
    for (const QPointer<QVSVSBCriteriaSuperview>& pane : panes_) {
        if (!pane)
            continue;
        pane->setParent(criteriaView_);
        // Explicitly hidden, so restack leaves the pane out until showViewWithTag shows it.
        pane->hide();
        pane->installEventFilter(this);
    }
}

void QVSVSBCriteriaViewCntrl::displayInitialViews()
{
    // showViewWithTag appends at the current height, so the stack has to start from zero.
    criteriaView_->resize(criteriaView_->width(), 0);
    for (int tag = 0; tag < kPaneCount; ++tag) {
        if (!panes_[tag])
            continue;
        showViewWithTag(tag);
        pl::NotificationCenter::defaultCenter().post(notes::kInstallCriteriaNotification,
                                                     QVariant::fromValue(panes_[tag]->paneHandle()));
    }
}

// Puts the pane at the bottom of the stack and lengthens the criteria view by the pane's height.
// With panes 200 and 150 high, the first lies at 0, the second at 200, and the view ends 350 high.
void QVSVSBCriteriaViewCntrl::showViewWithTag(int tag)
{
    QVSVSBCriteriaSuperview* pane = viewForTag(tag);
    if (!pane)
        return;
    const int h = pane->sizeHint().height();
    const int w = qMax(criteriaView_->width(), pane->minimumWidth());
    const int top = criteriaView_->height();
    criteriaView_->resize(w, top + h);
    pane->setGeometry(0, top, w, h);
    pane->show();
}

// Lays out the panes again from the top in tag order, at one common width: the widest of the
// current view and the panes' minimum widths. It therefore never narrows the view.
void QVSVSBCriteriaViewCntrl::restack()
{
    int top = 0;
    int w = criteriaView_->width();
    for (const QPointer<QVSVSBCriteriaSuperview>& pane : panes_)
        if (pane)
            w = qMax(w, pane->minimumWidth());
    for (const QPointer<QVSVSBCriteriaSuperview>& pane : panes_) {
        // isHidden tells whether the pane itself was hidden, so panes still count while the sheet
        // is not yet on screen; isVisible would leave them all out.
        if (!pane || pane->isHidden())
            continue;
        const int h = pane->sizeHint().height();
        pane->setGeometry(0, top, w, h);
        top += h;
    }
    criteriaView_->resize(w, top);
}

bool QVSVSBCriteriaViewCntrl::eventFilter(QObject* watched, QEvent* event)
{
    // A pane that opened or closed one of its boxes: the panes below it move.
    if (event->type() == QEvent::LayoutRequest && std::find(panes_.begin(), panes_.end(), watched) != panes_.end())
        QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// Null for a tag out of range, for a pane that was not loaded and for one already destroyed.
QVSVSBCriteriaSuperview* QVSVSBCriteriaViewCntrl::viewForTag(int tag) const
{
    return tag >= 0 && tag < kPaneCount ? panes_[tag].data() : nullptr;
}

QVSVSBAttributesView* QVSVSBCriteriaViewCntrl::attributesView() const
{
    return qobject_cast<QVSVSBAttributesView*>(viewForTag(0));
}

// Each flag is present and false, and no criterion struct is included, so these criteria serve
// both as a reset and as the base for a location basket.
QVariantMap QVSVSBCriteriaViewCntrl::emptyCriteria()
{
    static const char* const flags[] = {
        "isBitRateGroup", "isCreated", "isCreator", "isDateCreatedGroup", "isDateModifiedGroup", "isDuplicateIn",
        "isDuration", "isExtension", "isGenre", "isKind", "isLabel", "isLocation", "isModified", "isName",
        "isPermissions", "isReportGroup", "isSize", "isSongName", "isSorvaneLabel", "isType", "isYear", "loadAlways",
        "isiTunesLib", "isiTunesIsIn", "isiPodLib", "isiPhotoLib", "isiPhotoIsIn", "isApertureLib", "isApertureIsIn",
        "isMailLib", "isMailIsIn", "isDateTaken", "isLatLocationTaken", "isLonLocationTaken", "isWidthPixelsSize",
        "isHeightPixelsSize", "isOrientation", "isCameraMake", "isCameraModel", "isAlbum", "isArtist", "isBitRate"};
    QVariantMap criteria;
    for (const char* flag : flags)
        criteria.insert(QString::fromLatin1(flag), false);
    return criteria;
}

// Starts from the empty criteria, so that rows left from an earlier basket are switched off. An
// option other than 2 or 3 adds no report group.
void QVSVSBCriteriaViewCntrl::setupCriteriaForLocation(const QString& path, short option)
{
    using namespace sbcriteria;
    QVariantMap criteria = emptyCriteria();
    criteria.insert(kLocation.flag, true);
    if (option == 2 || option == 3) {
        criteria.insert(kReportGroup.flag, true);
        criteria.insert(kReportGroup.structKey,
                        QVariantMap{{kWhichItemKey, option == 2 ? int(kReportAllButOne) : int(kReportAnItem)}});
    }
    criteria.insert(kLocation.structKey,
                    QVariantMap{{kWhichItemKey, int(kMemberIs)}, {kPathKey, path}, {kSearchSubFolderKey, true}});
    if (panelCntrl_)
        panelCntrl_->setupCriteriaToModify(criteria);
    setControlsValueFromCriteria(criteria);
}

void QVSVSBCriteriaViewCntrl::resetAction()
{
    const QVariantMap empty = emptyCriteria();
    if (panelCntrl_)
        panelCntrl_->setupCriteriaToModify(empty);
    setControlsValueFromCriteria(empty);
}

void QVSVSBCriteriaViewCntrl::setControlsValueFromCriteria(const QVariantMap& criteria)
{
    criteriaView_->setControlsValueFromCriteria(criteria);
}

QVariantMap QVSVSBCriteriaViewCntrl::criteriaValue() const
{
    QVariantMap criteria;
    if (QVSVSBAttributesView* attributes = attributesView())
        attributes->criteriaValue(&criteria);
    return criteria;
}

QTextDocument* QVSVSBCriteriaViewCntrl::descriptionText() const
{
    return summaryFld_ ? summaryFld_->document() : nullptr;
}

void QVSVSBCriteriaViewCntrl::windowWillClose()
{
    if (QVSVSBAttributesView* attributes = attributesView())
        attributes->windowWillClose();
}

int QVSVSBCriteriaViewCntrl::loadedPaneCount() const
{
    return int(std::count_if(panes_.begin(), panes_.end(), [](const auto& pane) { return !pane.isNull(); }));
}

// One blank slot per tag, so that tags without a pane still have an entry and each answer can be
// stored by tag, whatever order the answers come in.
void QVSVSBCriteriaViewCntrl::startUpdateSummaryField()
{
    countViews = 0;
    summaryArray.clear();
    for (int i = 0; i < kPaneCount; ++i)
        summaryArray.append(PaneSummaryInfo());
}

void QVSVSBCriteriaViewCntrl::justUpdateSummaryField(const pl::Notification& notification)
{
    const PaneSummaryInfo info = PaneSummaryInfo::fromUserInfo(notification.userInfo);
    // Drops answers that arrive before the first start message, when the array is still empty, and
    // those with a tag out of range.
    if (summaryArray.size() != kPaneCount || info.senderViewTag < 0 || info.senderViewTag >= kPaneCount)
        return;
    summaryArray[info.senderViewTag] = info;
    // A cycle ends when every loaded pane has answered; until then the summary shown stays.
    if (++countViews != loadedPaneCount())
        return;
    showSummary(assembleSummary(summaryArray, panelCntrl_ ? panelCntrl_->summaryOptions() : SummaryOptions()));
}

// Works in two passes: text and images first, then styles by position. An inserted image takes one
// character, just like the placeholder it replaces, so the style offsets into summary.text also
// hold in the document.
void QVSVSBCriteriaViewCntrl::showSummary(const AssembledSummary& summary)
{
    if (!summaryFld_)
        return;
    QTextDocument* document = summaryFld_->document();
    document->clear();
    QTextCursor cursor(document);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setCharFormat(QTextCharFormat());
    if (summary.text.isEmpty()) {
        cursor.insertText(noCriteriaString);
        return;
    }
    const QList<QIcon> labels = Labelmages();
    int imageIndex = 0;
    QString run;
    // Text is gathered into runs and written out before each image and once after the loop;
    // without the last call the text after the final image would be lost.
    const auto flush = [&] {
        cursor.insertText(run);
        run.clear();
    };
    for (int i = 0; i < summary.text.size(); ++i) {
        // A placeholder with no image left is kept as ordinary text, so the number of characters
        // does not change.
        if (summary.text[i] != kSummaryImageCharacter || imageIndex >= summary.images.size()) {
            run += summary.text[i];
            continue;
        }
        flush();
        const SummaryImage& image = summary.images[imageIndex];
        QTextImageFormat format;
        if (image.labelNumber >= 0) {
            // Numbered by position in the summary, so that two label images in one document do not
            // share a resource name.
            const QString name = QStringLiteral("sbimage:%1").arg(imageIndex);
            document->addResource(QTextDocument::ImageResource, QUrl(name),
                                  labels.value(image.labelNumber).pixmap(kSummaryImageSize).toImage());
            format.setName(name);
        } else {
            // Named by its resource, so that the saved description shows it in any window.
            const QString name = panelCntrl_ ? panelCntrl_->basketItemImageName(image.basketItemTag) : QString();
            // Drawn at 56 by 56 and shown at 14 by 14 through the width and height set below.
            document->addResource(QTextDocument::ImageResource, QUrl(name),
                                  QIcon(name).pixmap(kSummaryImageSize * kImageScale).toImage());
            format.setName(name);
            sb_description::markAsBasketIcon(format);
        }
        ++imageIndex;
        format.setWidth(kSummaryImageSize.width());
        format.setHeight(kSummaryImageSize.height());
        cursor.insertImage(format);
    }
    flush();
    for (const SummaryStyle& style : summary.styles) {
        QTextCursor range(document);
        range.setPosition(style.start);
        range.setPosition(style.start + style.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        switch (style.kind) {
        case SummaryStyle::Title: {
            QFont bold = summaryFld_->font();
            bold.setBold(true);
            bold.setPointSizeF(12.0);
            format.setFont(bold);
            format.setForeground(Qt::darkGray);
            QTextBlockFormat centred;
            centred.setAlignment(Qt::AlignHCenter);
            // Centring applies to the whole paragraph the range touches, whereas the character
            // format below covers just the range: start 0 and length 5 style characters 0 to 4.
            range.mergeBlockFormat(centred);
            break;
        }
        case SummaryStyle::Invalid:
            format.setForeground(Qt::red);
            break;
        case SummaryStyle::Superscript:
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            break;
        }
        // Merged, not set, so that an image inside the range keeps its name and size.
        range.mergeCharFormat(format);
    }
}
