#pragma once
#include <QDialog>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
namespace pl {
class FileChooserPortal;
}

// Every save, open and choose-folder panel of the program. The desktop's file chooser portal is asked
// first: its panel runs out of process, so no folder it shows is looked at by ours. Where none answers,
// Qt's own panel is shown, but only on a folder whose volume answered a budgeted look on a worker, and a
// choice made in it is looked at on a worker before it is taken: the panel's own checks, which stat on
// the window's thread, are never used. A choice whose volume does not answer gets a message and is not
// taken; the window stays live. The caller hears exactly once, with the chosen paths or none.
class QVFilePanel : public QObject {
    Q_OBJECT
public:
    enum class Mode { SaveFile, OpenFile, OpenFiles, ChooseFolder, ChooseFolders };

    struct Request {
        Mode mode = Mode::OpenFile;
        QWidget* window = nullptr;   // a sheet on it; none: modal for the application
        QString title;               // shown as it stands
        QString message;             // above the panel's view, wrapped; the portal shows it as its title
        QString objectName;          // of Qt's panel
        QString suggestedName;       // a save's proposed name
        QString folder;              // where to start; else the folder the last panel was left in, else home
        QStringList suffixes;        // the types offered ("svli"); a saved name without one of them gets the first
        bool acceptsSmartFolders = false;  // folder modes: smart-folder files too (Qt's panel only)
        QWidget* accessory = nullptr;      // controls under Qt's panel (the portal cannot show them)
    };
    // The chosen native paths; empty when the user cancelled or nothing could be taken.
    using Done = std::function<void(const QStringList& chosen)>;

    static constexpr int kLookBudgetMs = 2000;

    // Asks and returns at once; done follows on the window's thread.
    static QVFilePanel* ask(Request request, Done done);
    // Asks and waits, turning the event loop (the windows stay live).
    static QStringList askModally(Request request);

    // Ends the panel with nothing chosen (its owner is going).
    void cancel() { finish({}); }
    // A save's required type changed (a format pop-up): the shown name takes the new type.
    void setSuffixes(const QStringList& suffixes);

    // Qt's panel, once it is shown (none on the portal's road).
    QFileDialog* qtPanel() const { return qtPanel_; }
    // The panel of this kind now up, if any.
    static QVFilePanel* current();

    // The texts of the strings tables it shows.
    static inline const QString kSilentVolumeKey = QStringLiteral("filePanelSilentVolume");
    static inline const QString kSilentVolumeMessageKey = QStringLiteral("filePanelSilentVolumeMess");
    static inline const QString kReplaceKey = QStringLiteral("filePanelReplace");
    static inline const QString kReplaceMessageKey = QStringLiteral("filePanelReplaceMess");
    static inline const QString kReplaceButtonKey = QStringLiteral("filePanelReplaceButton");
    static inline const QString kCancelButtonKey = QStringLiteral("Cancel_Button");

signals:
    // Qt's panel is shown (tests and the window's own set-up).
    void qtPanelShown(QFileDialog* panel);

private:
    class QtPanel;
    class InputHold;
    // How the window is held while the panel is up: not at all, by the panel's modality (Qt's panel and
    // the short looks before it), or against its content's input only while the portal is asked, so
    // that a portal that never shows its panel does not keep the window.
    enum class Hold { None, Modal, Input };
    QVFilePanel(Request request, Done done);
    ~QVFilePanel() override;
    void start();
    void startQtRoad();
    void lookForStartFolder(QStringList candidates);
    void showQtPanel(const QString& folder);
    void qtPanelAccepted();
    void portalChose(const QStringList& paths);
    bool waitsOnPortal() const { return portal_ != nullptr; }
    // The portal's request is closed and our own panel offered instead.
    void leavePortal();
    void endPortal();
    // Looks at the choice on a worker, then takes it, asks, or goes on in Qt's panel.
    void check(const QStringList& paths);
    void resolve(const QStringList& paths, const QList<bool>& exists, const QList<bool>& isFolder);
    QStringList typedPaths() const;
    void showSilent(const QString& folder);
    void finish(const QStringList& chosen);
    void holdWindow(Hold hold);
    QWidget* alertWindow() const;

    Request request_;
    Done done_;
    QPointer<QWidget> window_;
    QPointer<QFileDialog> qtPanel_;
    QPointer<QDialog> guard_;
    InputHold* inputHold_ = nullptr;
    pl::FileChooserPortal* portal_ = nullptr;
    bool checking_ = false;
    bool finished_ = false;
};
