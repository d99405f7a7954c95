#pragma once
#include "platform/notify.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Sorvane's side of the updater: builds QVUpdate's command line, starts it and listens for its
// answer. Only notifications from the QVUpdate process it started are taken.
class QVSVUpdaterLauncher : public QObject {
    Q_OBJECT
public:
    static inline const QString kUpdaterProgram = QStringLiteral("QVUpdate");
    static inline const QString kInstallMode = QStringLiteral("1");
    static inline const QString kNoWindowFlag = QStringLiteral("0");
    static inline const QString kFeedItemName = QStringLiteral("SorvaneUpdate.xml");
    static inline const QString kLanguageKey = QStringLiteral("language");
    // The feed folder preference and its default (a reserved example domain until a real one exists).
    static inline const QString kFeedFolderPreference = QStringLiteral("Update Feed Folder");
    static inline const QString kDefaultFeedFolder = QStringLiteral("https://updates.example.com/Receipts/Sorvane/");

    explicit QVSVUpdaterLauncher(QObject* parent = nullptr);
    // A QVUpdate still running is left to finish its work (in install mode it waits for us to quit).
    ~QVSVUpdaterLauncher() override;

    // "1", language, identifier, feed folder, "0", "SorvaneUpdate.xml", version.
    static QStringList updaterCommandLine(const QString& language, const QString& identifier,
                                          const QString& feedFolder, const QString& version);
    // The preference's value when it is an https address, else the default.
    static QString feedFolder();
    // QVUpdate beside the Sorvane executable.
    static QString defaultUpdaterPath();

    void setUpdaterPath(const QString& path) { updaterPath_ = path; }
    void setFeedFolder(const QString& folder) { feedFolder_ = folder; }

    // Starts QVUpdate with the application's language, identifier and version; false when it cannot start.
    bool startCheckUpdate();
    qint64 updaterPid() const { return updaterPid_; }
    bool isRunning() const;

signals:
    void checkDidTerminateForUI();
    void noUpdates(const QString& errorDescription);
    // The updater we started has ended (after its answer, or without one).
    void updaterFinished();

private:
    bool fromOurUpdater(const pl::Notification& notification) const;

    QString updaterPath_;
    QString feedFolder_;
    std::unique_ptr<QProcess> process_;
    qint64 updaterPid_ = 0;
    QObject observerContext_;
};
