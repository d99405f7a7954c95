/*
 * Keeps the application's search documents and decides which window an opened or dropped file goes
 * to. A criteria set becomes a new document, which hands the file to its search panel; a saved
 * result makes no document of its own and goes to a search window picked from the present state of
 * the open ones. The document controller owns the documents through its list: adopt connects a
 * document's signals, and the closing of its window takes it out again. File menu commands act on
 * the key window and beep when it does not suit them. Hooks set in other classes lead back here,
 * so they last no longer than the document controller.
 */
#include "app/ui/QVSVController.h"

#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVCrashWindow.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "app/ui/documents/QVSVDocumentDrop.h"
#include "app/ui/documents/QVSVExportCriteria.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultList.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSavedSetsMenus.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

using document_routing::DocumentKind;

// Each document listens from its construction, whether or not it will wait for the crash window.
// The post is matched on this process's id, so a crash window closed in another running copy opens
// nothing here.
QVSVController::QVSVController(QObject* parent) : QObject(parent)
{
    crashWindowObserver_ = pl::NotificationCenter::distributedCenter().addObserver(
        this, QVSVCrashWindow::kCrashWindowDidClose, QVSVCrashWindow::processObject(),
        [this](const pl::Notification&) { openFirstWindow(); });
}

QVSVController::~QVSVController() = default;

// The path is kept for a criteria set only. For a saved result just the flag is set, and the
// caller, who still has the path, must route the file itself.
std::unique_ptr<QVSVController> QVSVController::initWithContentsOfURL(const QString& path, const QString& typeName)
{
    const DocumentKind kind = document_routing::documentKindForTypeName(typeName);
    if (kind == DocumentKind::None)
        return nullptr;
    auto document = std::make_unique<QVSVController>();
    if (kind == DocumentKind::CriteriaSet)
        document->fileURL_ = path;
    else
        document->openedForSavedResult_ = true;
    return document;
}

void QVSVController::makeWindowControllers()
{
    // Makes a second call harmless: the window counts rise once per document, and the notice that
    // the crash window closed changes nothing for a document that already has its window.
    if (openedForSavedResult_ || searchPanel_)
        return;
    IncrementWindowCount();
    IncrementAllCreatedCount();
    searchPanel_ = std::make_unique<QVSVSearchPanel>();
    if (!fileURL_.isEmpty()) {
        // The window takes the file's criteria once its panes exist; the document forgets the file.
        searchPanel_->setCriteriaFileToLoad(fileURL_);
        fileURL_.clear();
    }
    QMainWindow* window = searchPanel_->window();
    QVSVWindowRegistry::shared().addSearchWindow(window);
    QVSVWindowRegistry::shared().installMenuBar(window);
    AddSearchController(searchPanel_.get());
    // A closed window may outlive its close until the nested waits end; it is no longer one to bring back.
    connect(searchPanel_.get(), &QVSVSearchPanel::windowWillClose, this, [this, window] {
        // The registry lets go of the window before the signal goes out, because the signal makes
        // the document controller schedule the deletion of this document, and the search panel
        // goes with it.
        QVSVWindowRegistry::shared().remove(window);
        emit documentDidClose(this);
    });
    QVSVDocumentDrop::install(window, [this](const QString& path) { emit savedResultDropped(path, searchPanel_.get()); });
    window->show();
    window->raise();
    window->activateWindow();
}

void QVSVController::openFirstWindow()
{
    // One notice is enough, so listening ends here. The stored id is set to 0 as it is handed
    // over, which keeps a later call from removing the same observer twice.
    pl::NotificationCenter::distributedCenter().removeObserver(std::exchange(crashWindowObserver_, 0));
    makeWindowControllers();
}

// ---- The document controller ----

QVSVDocumentController::QVSVDocumentController(QObject* parent) : QObject(parent)
{
    // Search code can ask for a new window through this hook without knowing the document
    // controller. It returns the panel of a document that is already adopted, so the caller does
    // not own it.
    QVSVSearchRoadWiring::setNewSearchWindow([this]() -> QVSVSearchPanel* {
        QVSVController* document = newDocument();
        return document ? document->searchPanel() : nullptr;
    });
    // The criteria pull-down's Export item opens the same sheet as File > Export Criteria….
    QVSVSavedSetsMenus::setCriteriaExporter([this](QVSVSearchPanel& window) { exportCriteriaOfWindow(window); });
    // The default handler; setSavedResultHandler replaces it. It governs files that come through
    // prepareToRestoreSavedResultWithURL, while a drop on a free window calls restoreSavedResult
    // directly.
    savedResultHandler_ = [this](const QString& path, QVSVSearchPanel* window) {
        if (window)
            restoreSavedResult(path, *window);
    };
}

QVSVDocumentController::~QVSVDocumentController()
{
    // Both hooks capture this object, so they are emptied before it goes; otherwise a later call
    // would reach a deleted controller.
    QVSVSearchRoadWiring::setNewSearchWindow({});
    QVSVSavedSetsMenus::setCriteriaExporter({});
    // The documents have no QObject parent, so the list is what deletes those still open.
    qDeleteAll(documents_);
}

// Takes the document over from its unique_ptr into documents_. Callers adopt before they make the
// window, so that the connections stand before a close or a drop can happen.
QVSVController* QVSVDocumentController::adopt(std::unique_ptr<QVSVController> document)
{
    QVSVController* adopted = document.release();
    adopted->setParent(nullptr);
    documents_.append(adopted);
    connect(adopted, &QVSVController::documentDidClose, this, [this](QVSVController* closed) {
        // Taken out of the list before its deletion is scheduled, so the destructor cannot delete
        // it a second time and the test for the last document counts just the others. A document
        // still waiting for the crash window is in the list too and holds back lastDocumentClosed.
        documents_.removeAll(closed);
        // A window closed while one of its calls waits for an animation is deleted after the wait.
        deleteAfterNestedWaits(closed);
        if (documents_.isEmpty())
            emit lastDocumentClosed();
    });
    // A window that has no search wiring yet is treated like a busy one: the file is routed as if
    // it had been opened from the menu, which may end in a new window.
    connect(adopted, &QVSVController::savedResultDropped, this, [this](const QString& path, QVSVSearchPanel* window) {
        // The window it was dropped on takes it, unless its own search runs.
        if (window && window->searchRoad() && !window->searchRoad()->road().isSearching())
            restoreSavedResult(path, *window);
        else
            prepareToRestoreSavedResultWithURL(path);
    });
    return adopted;
}

QVSVController* QVSVDocumentController::newDocument()
{
    QVSVController* document = adopt(std::make_unique<QVSVController>());
    document->makeWindowControllers();
    // Sent after the window is made, so a receiver finds searchPanel() filled, unlike in
    // newDocumentAfterCrashWindow.
    emit documentOpened(document);
    return document;
}

// Makes no window: the observer set in the document's constructor does that later through
// openFirstWindow. Until then searchPanel() is null, also for receivers of documentOpened.
QVSVController* QVSVDocumentController::newDocumentAfterCrashWindow()
{
    QVSVController* document = adopt(std::make_unique<QVSVController>());
    emit documentOpened(document);
    return document;
}

// The kind found from the path passes through its type name and is looked up again in
// initWithContentsOfURL, which gives nullptr for an unknown kind. For a saved result, true means
// that the file was routed, not that its restore succeeded.
bool QVSVDocumentController::openDocumentWithContentsOfFile(const QString& path)
{
    const DocumentKind kind = document_routing::documentKindForPath(path);
    std::unique_ptr<QVSVController> document =
        QVSVController::initWithContentsOfURL(path, document_routing::typeNameForKind(kind));
    if (!document) {
        QVSVErrorDelegate::sharedControl().showError(kUnknownDocumentKey, QString(),
                                                     {pl::displayPath(QFileInfo(path).fileName())});
        return false;
    }
    // This document was never adopted. It served to tell the kind and is deleted on return, so it
    // does not show up in documents().
    if (document->isOpenedForSavedResult()) {
        // Such a document makes no window: the file goes to a search window.
        prepareToRestoreSavedResultWithURL(path);
        return true;
    }
    QVSVController* adopted = adopt(std::move(document));
    adopted->makeWindowControllers();
    emit documentOpened(adopted);
    return true;
}

void QVSVDocumentController::openFiles(const QStringList& paths)
{
    // The result is ignored on purpose of the loop: a file of an unknown kind shows its message
    // and the files after it are still opened.
    for (const QString& path : paths)
        openDocumentWithContentsOfFile(path);
}

void QVSVDocumentController::prepareToRestoreSavedResultWithURL(const QString& path)
{
    // The two lists grow together, so the index chosen from states is valid in panels. It is no
    // index into WindowsArray(): if that held search A, a result controller and search B, index 1
    // would mean B.
    QList<QVSVSearchPanel*> panels;
    QList<document_routing::SearchWindowState> states;
    for (QObject* controller : WindowsArray()) {
        auto* panel = qobject_cast<QVSVSearchPanel*>(controller);
        if (!panel || !panel->panel())
            continue;
        QWidget* window = panel->panel();
        document_routing::SearchWindowState state;
        state.isKey = window->isActiveWindow();
        // A window-modal dialog open on the window is its sheet (the search progress among them).
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // All three conditions count. Plain child widgets are no windows, a closed dialog may
            // live on hidden, and a non-modal dialog does not block the window.
            if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal)
                state.hasSheet = true;
        }
        panels.append(panel);
        states.append(state);
    }
    const document_routing::SavedResultTarget target = document_routing::chooseWindowForSavedResult(states);
    QVSVSearchPanel* chosen = nullptr;
    // A negative index means that no open window suits; chosen then stays null and a new document
    // supplies the window below.
    if (target.windowIndex >= 0) {
        chosen = panels.at(target.windowIndex);
        if (target.makeKey) {
            chosen->panel()->raise();
            chosen->panel()->activateWindow();
        }
    }
    // A window whose search runs keeps its engine: the result goes to a new window.
    if (chosen && chosen->searchRoad() && chosen->searchRoad()->road().isSearching())
        chosen = nullptr;
    if (!chosen) {
        if (QVSVController* document = newDocument())
            chosen = document->searchPanel();
    }
    if (chosen && savedResultHandler_)
        savedResultHandler_(path, chosen);
}

void QVSVDocumentController::openDocument()
{
    // Both kinds of file are offered, so the choice goes through openDocumentWithContentsOfFile,
    // which sorts them by kind. A cancelled panel or an empty choice does nothing.
    QVInterfaceUtilities::sharedControl().askForTypes(
        [this](const QStringList& chosen, int returnCode, const QVariant&) {
            if (returnCode == 1 && !chosen.isEmpty())
                openDocumentWithContentsOfFile(chosen.constFirst());
        },
        nullptr, {document_routing::kCriteriaSetExtension, document_routing::kSavedResultExtension},
        kCriteriaSetPromptKey, {});
}

void QVSVDocumentController::openSavedResult()
{
    // Asks for the saved-result extension alone and therefore goes straight to the routing,
    // without a test of the file's kind.
    QVInterfaceUtilities::sharedControl().askForTypes(
        [this](const QStringList& chosen, int returnCode, const QVariant&) {
            if (returnCode == 1 && !chosen.isEmpty())
                prepareToRestoreSavedResultWithURL(chosen.constFirst());
        },
        nullptr, {document_routing::kSavedResultExtension}, kAskSavedFileKey, {});
}

void QVSVDocumentController::saveResultOfKeyWindow()
{
    // Also a result window whose search window was closed.
    QWidget* key = QApplication::activeWindow();
    auto* result = key ? dynamic_cast<QVSVResultPanel*>(QVWindowActivityDelegate::delegateForWindow(key)) : nullptr;
    // The order of the tests matters: a null result ends them at once, and the result list is
    // asked only after showWindowTerminated has said yes.
    if (!result || result->panel() != key || !result->showWindowTerminated() || !result->resultList()->canSaveResult()) {
        pl::beep();  // no result window, its list is still being made, a job runs, or it is the empty-folders window
        return;
    }
    // The window keeps one saving object for all its saves.
    auto* saver = result->findChild<QVSVSavedResult*>(QString(), Qt::FindDirectChildrenOnly);
    // Made as a direct child of the result panel, so the next save finds it with findChild and it
    // is deleted with the panel.
    if (!saver)
        saver = new QVSVSavedResult(result);
    saver->openSavePanelWithDict(*result);
}

// The key window is looked up among the search panels by comparing window pointers. With no key
// window, or one that is no wired search window, it beeps.
void QVSVDocumentController::exportCriteriaOfKeyWindow()
{
    QWidget* key = QApplication::activeWindow();
    for (QObject* controller : WindowsArray()) {
        auto* search = qobject_cast<QVSVSearchPanel*>(controller);
        if (search && search->searchRoad() && key && search->panel() == key) {
            exportCriteriaOfWindow(*search);
            return;
        }
    }
    pl::beep();
}

void QVSVDocumentController::exportCriteriaOfWindow(QVSVSearchPanel& search)
{
    // Three cases end in the same beep and message: the window has no wiring, its search is
    // running, or collectCriteria gives nothing. The criteria are not collected at all during a
    // search.
    QVSVSearchRoadWiring* wiring = search.searchRoad();
    const std::optional<QVariantMap> criteria =
        !wiring || wiring->road().isSearching() ? std::nullopt : wiring->road().collectCriteria(false);
    if (!criteria) {
        pl::beep();
        search.installInfoTimer(kNoCriteriaKey);
        return;
    }
    QVSVCriteriaHosting* panes = search.criteriaHosting();
    // Missing panes or a missing collector do not stop the export; it then goes out with an empty
    // summary.
    const RenderedSummary summary = panes && panes->summary() ? panes->summary()->summary() : RenderedSummary();
    QVSVExportCriteria::sharedControl().exportCriteriaWithDict(search.panel(), *criteria, wiring->descriptionData(),
                                                               summary);
}

// The restore object deletes itself after jobDidEnd, so the returned pointer is good only until
// then. The signal is connected before the job starts, so that even a job that ends at once is
// cleaned up.
QVSVSavedResult* QVSVDocumentController::restoreSavedResult(const QString& path, QVSVSearchPanel& window)
{
    auto* restore = new QVSVSavedResult(this);
    connect(restore, &QVSVSavedResult::jobDidEnd, restore, &QObject::deleteLater);
    restore->openWithULR(path, window);
    return restore;
}

QList<QVSVController*> QVSVDocumentController::documents() const
{
    // The list is a copy that later closes leave unchanged; its pointers are not owned by the
    // caller and go stale once a document is deleted.
    return documents_;
}
