/*
 * Connects a search window to the code that runs its searches: it answers the search road's
 * questions about locations, mode and criteria from the window's parts, and supplies the progress
 * object and result windows the road asks for. When criteria are collected with view updates, it
 * remembers which ticked rows lost their tick, so that a note can later be placed under one of
 * them. A refusal for lack of criteria is watched until the panes hold something searchable or
 * another message takes its place. Closing the window during a search passes the engine and its
 * progress object to a holder that outlives the window.
 */
#include "search_window/ui/QVSVSearchRoadWiring.h"

#include "actions/ui/QVSNBDeadRecords.h"

#include "app/menus/QVSVWindowRegistry.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "engine/ui/QVSVSearchProgress.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include "core/ui_text/FillPlaceholders.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "ui_SearchPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

#include <utility>

namespace {

// Used twice: as the message that starts the watch in installInfoTimer, and as the text the watch
// compares with the info field to see whether that refusal is still shown.
const QString kNoCriteriaInfoKey = QStringLiteral("No_Criteria");

// A function-local static is built on first use, so the maker can be set or read regardless of
// static initialisation order. It stays empty until setNewSearchWindow fills it.
std::function<QVSVSearchPanel*()>& newSearchWindowMaker()
{
    static std::function<QVSVSearchPanel*()> maker;
    return maker;
}

}  // namespace

// The folders a move or Trash left empty are searched by the search window whose search made the
// result window, else by the first search window.
void QVSVSearchRoadWiring::handEmptyFoldersToSearchWindow(QWidget* resultWindow, const QVariantMap& userInfo)
{
    // One pass finds both candidates. With search windows A and B, in that order, and a result
    // window registered under B, first becomes A and chosen becomes B, and the loop stops. If
    // neither owns the result window, A is used.
    QVSVSearchPanel* chosen = nullptr;
    QVSVSearchPanel* first = nullptr;
    const QList<QObject*> windows = WindowsArray();
    for (QObject* controller : windows) {
        auto* search = qobject_cast<QVSVSearchPanel*>(controller);
        if (!search || !search->panel() || !search->searchRoad())
            continue;
        if (!first)
            first = search;
        if (QVSVWindowRegistry::shared().resultWindowsOf(search->panel()).contains(resultWindow)) {
            chosen = search;
            break;
        }
    }
    if (!chosen)
        chosen = first;
    // Every search window was closed: the search gets a window of its own.
    if (!chosen)
        chosen = QVSVSearchRoadWiring::openNewSearchWindow();
    // Checked again because openNewSearchWindow returns nullptr when no maker was set, and the
    // loop's check for a road does not cover a newly opened window.
    if (chosen && chosen->searchRoad())
        chosen->searchRoad()->road().proceedToSearchEmptyFolders(userInfo);
}

// The road receives a reference to this object, so it must not outlive it; the destructor resets
// it explicitly. The two handlers are static, shared by all windows, and each new window stores
// the same functions again.
QVSVSearchRoadWiring::QVSVSearchRoadWiring(QVSVSearchPanel& searchPanel)
    : panel(searchPanel), road_(std::make_unique<QVSVSearchRoad>(*this))
{
    QVSVResultList::setEmptyFoldersHandler(&handEmptyFoldersToSearchWindow);
    QVSVFoundItemsController::setDeadRecordsHandler(&QVSNBDeadRecords::showDeadRecords);
}

void QVSVSearchRoadWiring::setNewSearchWindow(std::function<QVSVSearchPanel*()> newSearchWindow)
{
    newSearchWindowMaker() = std::move(newSearchWindow);
}

QVSVSearchPanel* QVSVSearchRoadWiring::openNewSearchWindow()
{
    return newSearchWindowMaker() ? newSearchWindowMaker()() : nullptr;
}

namespace {

// A search window closed while its search still runs: stopped, the search may yet wait on a volume that
// does not answer. It is kept, with the progress it reports to, until it ends by itself; then its result
// and both of them go, and the window's thread never waits for it.
void keepUntilItEnds(std::shared_ptr<QVSVSearchController> engine, std::unique_ptr<QVSVSearchProgress> progress)
{
    // Parent of the waiting contexts, so none of them depends on a window that is going away.
    static QObject* const owner = new QObject;  // kept for the process
    auto* context = new QObject(owner);
    struct Held {
        std::shared_ptr<QVSVSearchController> engine;
        std::unique_ptr<QVSVSearchProgress> progress;
    };
    // Held contains a unique_ptr and cannot be copied. Sharing it lets the observer lambda be
    // copied while there is still one engine and one progress object to release.
    auto held = std::make_shared<Held>(Held{std::move(engine), std::move(progress)});
    const QString object = held->engine->windowObjectId();
    pl::NotificationCenter::defaultCenter().addObserver(
        context, kSearchDidTerminateNotification, object, [context, held](const pl::Notification& notification) {
            // The window's object id alone does not identify a search, so the result must also
            // name this very engine; a message about another engine is ignored and the wait goes
            // on.
            if (QVSVSearchController::searchControllerOfResult(notification.userInfo) != held->engine.get())
                return;
            takeOverAndReleaseResult(notification.userInfo, {});
            // The search thread has posted its last message; it ends right after.
            held->engine->waitForSearchThread();
            // The engine goes before the progress object it reports to. The context is deleted
            // later, not at once, because its own callback is still running.
            held->engine.reset();
            held->progress.reset();
            context->deleteLater();
        });
}

}  // namespace

QVSVSearchRoadWiring::~QVSVSearchRoadWiring()
{
    QObject::disconnect(refusalWatch_);
    // The engine must be fetched before the road is reset, as the road is where it is reached.
    // Without a running search the pointer stays null, and the progress object is simply destroyed
    // with this object.
    std::shared_ptr<QVSVSearchController> running = road_ && road_->isSearching() ? road_->searchCntrl() : nullptr;
    road_.reset();  // stops the search
    if (running)
        keepUntilItEnds(std::move(running), std::move(progress));
}

bool QVSVSearchRoadWiring::listToScan(QVariantMap& request, bool showFeedback)
{
    // A function stored in listToScan_ takes precedence over the window's own list. With neither,
    // the answer is false and the request is left unchanged.
    if (listToScan_)
        return listToScan_(request, showFeedback);
    QVSVScanListCntrl* list = panel.scanListCntrl();
    return list && list->listToScan(request, showFeedback);
}

bool QVSVSearchRoadWiring::isBasicMode() const
{
    return panel.isBasicMode();
}

std::optional<QVariantMap> QVSVSearchRoadWiring::basicModeChosenJobCriteria()
{
    if (QVSVBasicModeContrl* basic = panel.mainBasicCntrl())
        return basic->basicModeChosenJobCriteria();
    return std::nullopt;
}

namespace {
// The ticked check boxes of the six panes, in the panes' order.
QList<QPointer<QAbstractButton>> tickedBoxes(QVSVCriteriaHosting& panes)
{
    // Guarded pointers, since the boxes are looked at again after the panes have collected their
    // criteria and a box may have been deleted by then.
    QList<QPointer<QAbstractButton>> ticked;
    for (int tag = 0; tag < 6; ++tag)
        if (QWidget* pane = panes.viewForTag(tag))
            for (QCheckBox* box : pane->findChildren<QCheckBox*>())
                if (box->isChecked())
                    ticked.append(box);
    return ticked;
}
}  // namespace

QVariantMap QVSVSearchRoadWiring::paneCriteria(bool updateViews)
{
    QVSVCriteriaHosting* panes = panel.criteriaHosting();
    if (!panes)
        return {};
    // A plain read leaves switchedOff_ and contentAlone_ as the last updating call set them, so a
    // later pointAtRowSwitchedOff still speaks of that collection.
    if (!updateViews)
        return panes->criteriaDictionary(false);
    // The collection switches off a ticked row that lacks a value or a choice: which, is kept to be shown.
    const QList<QPointer<QAbstractButton>> before = tickedBoxes(*panes);
    const QVariantMap criteria = panes->criteriaDictionary(true);
    // Compares before with after: if boxes A, B and C were ticked and B has lost its tick, the
    // list holds just B.
    switchedOff_.clear();
    for (const QPointer<QAbstractButton>& box : before)
        if (box && !box->isChecked())
            switchedOff_.append(box);
    contentAlone_ = QVSVSearchRoad::contentIsAlone(criteria);
    return criteria;
}

QAbstractButton* QVSVSearchRoadWiring::rowSwitchedOff() const
{
    // isVisible also requires visible parents, so a row in a hidden pane is passed over and the
    // first one the user can see is returned.
    for (const QPointer<QAbstractButton>& box : switchedOff_)
        if (box && box->isVisible())
            return box;
    return nullptr;
}

namespace {

// The vertical layout that stacks the row of box, and the place right under that row.
std::pair<QBoxLayout*, int> placeUnderRow(QWidget* box)
{
    QWidget* pane = box->parentWidget();
    auto* stack = pane ? qobject_cast<QBoxLayout*>(pane->layout()) : nullptr;
    if (!stack)
        return {nullptr, -1};
    // A std::function, because the search calls itself: the box may sit several layouts deep
    // inside its row.
    std::function<bool(QLayout*)> holds = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == box || (item->layout() && holds(item->layout())))
                return true;
        }
        return false;
    };
    for (int i = 0; i < stack->count(); ++i) {
        QLayoutItem* item = stack->itemAt(i);
        // The index is that of the item after the row: a row found at item 2 gives 3, and
        // insertWidget(3) puts the note directly beneath it.
        if (item->widget() == box || (item->layout() && holds(item->layout())))
            return {stack, i + 1};
    }
    return {nullptr, -1};
}

}  // namespace

void QVSVSearchRoadWiring::pointAtRowSwitchedOff()
{
    QAbstractButton* box = rowSwitchedOff();
    QString note;
    // A row that was switched off takes precedence. The content note is considered only when there
    // is none, and its box is looked up by object name in the pane with tag 1.
    if (box) {
        note = FillPlaceholders(pl::localizedString(QStringLiteral("Row_Switched_Off")), {box->text()});
    } else if (contentAlone_) {
        QWidget* files = panel.criteriaHosting() ? panel.criteriaHosting()->viewForTag(1) : nullptr;
        box = files ? files->findChild<QCheckBox*>(QStringLiteral("contCheck")) : nullptr;
        if (box)
            note = FillPlaceholders(pl::localizedString(QStringLiteral("Content_Alone")), {box->text()});
    }
    if (box && box->isVisible())
        showRowNote(box, note);
}

void QVSVSearchRoadWiring::showRowNote(QAbstractButton* box, const QString& note)
{
    // The old note goes before the place is computed; if it stood above this row in the same
    // layout, it would shift the index by one. The guarded pointer is null when the label has
    // already deleted itself, and deleting null does nothing.
    delete rowNote_.data();
    const auto [stack, index] = placeUnderRow(box);
    if (!stack)
        return;
    auto* label = new QLabel(note, box->parentWidget());
    label->setObjectName(QStringLiteral("rowNote"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Under the row's name, in the colour of a warning that the eye meets where it looks.
    label->setContentsMargins(box->x() - stack->contentsMargins().left(), 0, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x20));
    label->setPalette(palette);
    label->setAccessibleName(note);
    stack->insertWidget(index, label);
    label->show();
    rowNote_ = label;
    // Until the row changes: its box ticked or unticked, or the row taken away with its pane.
    QObject::connect(box, &QAbstractButton::toggled, label, &QObject::deleteLater);
}

void QVSVSearchRoadWiring::clearRefusalWhenSearchable()
{
    QVSVCriteriaHosting* panes = panel.criteriaHosting();
    // A live connection in refusalWatch_ means a watch is already running, so repeated refusals do
    // not stack up connections.
    if (!panes || !panes->summary() || refusalWatch_)
        return;
    // The window as context ends the connection with the window, but the lambda uses this object,
    // which may go first; hence the disconnect in the destructor.
    refusalWatch_ = QObject::connect(panes->summary(), &QVSVSummaryCollector::summaryChanged, panel.panel(), [this] {
        QVSVCriteriaHosting* hosting = panel.criteriaHosting();
        if (panel.outlets().infoField->text() != pl::localizedString(kNoCriteriaInfoKey)) {
            // Another message has replaced the refusal and must not be cleared. Emptying
            // refusalWatch_ lets the next refusal start a new watch.
            QObject::disconnect(std::exchange(refusalWatch_, {}));
            return;
        }
        // Reads with false so that checking does not switch off rows the user is still filling in.
        if (hosting && !panel.isBasicMode() && QVSVSearchRoad::criteriaAreSearchable(hosting->criteriaDictionary(false))) {
            panel.installInfoTimer(QString());
            QObject::disconnect(std::exchange(refusalWatch_, {}));
        }
    });
}

QString QVSVSearchRoadWiring::advancedSummary() const
{
    QVSVCriteriaHosting* panes = panel.criteriaHosting();
    if (!panes || !panes->summary())
        return {};
    return panes->summary()->summary().text;
}

QString QVSVSearchRoadWiring::criteriaDescription() const
{
    if (panel.isBasicMode()) {
        if (QVSVBasicModeContrl* basic = panel.mainBasicCntrl())
            return basic->searchDescription();
        return {};
    }
    return advancedSummary();
}

QString QVSVSearchRoadWiring::styledCriteriaDescription() const
{
    QVSVCriteriaHosting* panes = panel.criteriaHosting();
    // Basic mode, missing panes and an empty summary all fall back to the plain description.
    if (panel.isBasicMode() || !panes || !panes->summary() || panes->summary()->summary().text.isEmpty())
        return criteriaDescription();
    QTextDocument document;
    QVSVSummaryTextView::writeSummary(document, panes->summary()->summary(), QApplication::font());
    return document.toHtml();
}

QVariant QVSVSearchRoadWiring::criteriaDescriptionInfos() const
{
    QVSVCriteriaHosting* panes = panel.criteriaHosting();
    if (panel.isBasicMode() || !panes || !panes->summary())
        return {};
    // As the drawer's view keeps them: six empty slots, each paragraph inserted at its pane's slot.
    QVariantList infos(6, QString());
    // Inserting shifts the empty slots instead of replacing them: paragraphs for slots 0 and 1
    // land at indexes 0 and 1, and the list grows from six entries to eight. The bound keeps a
    // slot outside the list at its nearest end.
    for (const RenderedSummary::Paragraph& paragraph : panes->summary()->summary().paragraphs)
        infos.insert(qBound(0, paragraph.slot, int(infos.size())),
                     QVariantMap{{QVSVSearchTextView::kStartKey, paragraph.start}, {QVSVSearchTextView::kEndKey, paragraph.end}});
    return infos;
}

QByteArray QVSVSearchRoadWiring::descriptionData() const
{
    // Takes the panes' summary in either mode, unlike criteriaDescription, which asks the basic
    // mode when that is active.
    return advancedSummary().toUtf8();
}

void QVSVSearchRoadWiring::installInfoTimer(const QString& messageKey)
{
    panel.installInfoTimer(messageKey);
    if (messageKey == kNoCriteriaInfoKey)
        clearRefusalWhenSearchable();
}

QObject* QVSVSearchRoadWiring::searchWindowObject()
{
    return panel.panel();
}

QVSVSearchDelegate* QVSVSearchRoadWiring::progressDelegate()
{
    // Made on first request and then reused. It is a member so that the destructor can pass it on
    // together with an engine that is still running.
    if (!progress)
        progress = std::make_unique<QVSVSearchProgress>(panel.panel());
    return progress.get();
}

std::unique_ptr<QVSVResultWindowLink> QVSVSearchRoadWiring::createResultWindow()
{
    auto resultPanel = std::make_unique<QVSVResultPanel>();
    // The result window belongs to this search window in the Window menu, and shows the application's menus.
    if (QWidget* window = resultPanel->panel()) {
        // This registration is also what lets handEmptyFoldersToSearchWindow find the search
        // window a result window came from.
        QVSVWindowRegistry::shared().addResultWindow(window, panel.panel());
        QVSVWindowRegistry::shared().installMenuBar(window);
    }
    return resultPanel;
}

void QVSVSearchRoadWiring::requestUserAttention()
{
    if (QWidget* window = panel.panel())
        QApplication::alert(window);
}

void QVSVSearchRoadWiring::showResultTip()
{
    QVSVQuickHelp::sharedControl().showResultTipPanel();
}

void QVSVSearchRoadWiring::showDeadRecords(const QVariantList& records, bool isiPhoto)
{
    QVSVFoundItemsController::showDeadRecordsPanel(records, isiPhoto);
}
