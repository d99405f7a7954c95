#pragma once
#include "app/QVSVDocumentRouting.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QVSVSavedResult;
class QVSVSearchPanel;
class QWidget;

// One search document: an untitled search window, or one opened for a criteria-set file, whose window
// takes the file's criteria once its panes are loaded. A document opened for a saved result makes no
// window of its own.
class QVSVController : public QObject {
    Q_OBJECT
public:
    explicit QVSVController(QObject* parent = nullptr);
    ~QVSVController() override;

    // nullptr for a type name other than the two declared ones.
    static std::unique_ptr<QVSVController> initWithContentsOfURL(const QString& path, const QString& typeName);

    void makeWindowControllers();
    // The crash window of this process has closed: the document makes its window (when it has none yet).
    void openFirstWindow();
    QVSVSearchPanel* searchPanel() const { return searchPanel_.get(); }
    bool isOpenedForSavedResult() const { return openedForSavedResult_; }
    QString fileURL() const { return fileURL_; }
    void setFileURL(const QString& path) { fileURL_ = path; }

signals:
    // The document's window has closed; the document controller lets go of the document.
    void documentDidClose(QVSVController* document);
    // A saved-result file was dropped on the document's window.
    void savedResultDropped(const QString& path, QVSVSearchPanel* window);

private:
    std::unique_ptr<QVSVSearchPanel> searchPanel_;
    quint64 crashWindowObserver_ = 0;
    QString fileURL_;
    bool openedForSavedResult_ = false;
};

// The application's documents: makes them, keeps them while their windows are open, and routes opened
// files. Main thread only.
class QVSVDocumentController : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoCriteriaKey = QStringLiteral("No_Criteria");
    static inline const QString kUnknownDocumentKey = QStringLiteral("document_type_unknown");
    static inline const QString kAskSavedFileKey = QStringLiteral("ask_saved_file");
    static inline const QString kCriteriaSetPromptKey = QStringLiteral("ask_criteria_file");

    explicit QVSVDocumentController(QObject* parent = nullptr);
    ~QVSVDocumentController() override;

    QVSVController* newDocument();
    // An untitled document whose window opens once the crash window of this process has closed.
    QVSVController* newDocumentAfterCrashWindow();
    // Opens a file by its extension; false (with a message) for a file of another kind.
    bool openDocumentWithContentsOfFile(const QString& path);
    void openFiles(const QStringList& paths);
    // The saved-result road: picks the receiving window (a new one when none is free) and hands it over.
    void prepareToRestoreSavedResultWithURL(const QString& path);
    // The File menu's open commands.
    void openDocument();
    void openSavedResult();
    // File > Save Result…: the key result window's result, to a file the user names.
    void saveResultOfKeyWindow();
    // File > Export Criteria…: the key search window's criteria and summary, with a note, to a file.
    void exportCriteriaOfKeyWindow();
    // The same for one search window (its criteria pull-down's Export item).
    void exportCriteriaOfWindow(QVSVSearchPanel& search);
    // Opens a saved result in the given search window: one restore object for this file only.
    QVSVSavedResult* restoreSavedResult(const QString& path, QVSVSearchPanel& window);

    QList<QVSVController*> documents() const;
    // Where a routed saved result goes (restoreSavedResult unless a test installs its own).
    using SavedResultHandler = std::function<void(const QString& path, QVSVSearchPanel* window)>;
    void setSavedResultHandler(SavedResultHandler handler) { savedResultHandler_ = std::move(handler); }

signals:
    void documentOpened(QVSVController* document);
    void lastDocumentClosed();

private:
    QVSVController* adopt(std::unique_ptr<QVSVController> document);

    QList<QVSVController*> documents_;
    SavedResultHandler savedResultHandler_;
};
