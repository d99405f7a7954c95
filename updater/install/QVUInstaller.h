// changed: install() also removes the archive, in every case.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What to install: a verified archive, the name of the application folder it holds, and the
// installed application folder it replaces.
struct InstallRequest {
    QString archivePath;        // .tar.xz, .tar.gz or .zip, already verified
    QString QVUName;            // the archive holds "<QVUName>.app" at its top level
    QString applicationFolder;  // the folder to replace (the client's install folder)
    QString executableName;     // must be a file in the new folder for it to count as complete
    QString stagingParent;      // where the private staging folder is made; "": the download folder
    // Non-empty when applicationFolder holds other programs too: only these files of it are replaced,
    // by the files of the same names in the new application folder.
    QStringList ownFiles;
    // The version the verified signature covers, and the one installed now: an update that is not newer
    // is refused before anything is unpacked.
    QString newVersion;
    QString installedVersion;
    // Tests only: answers true to make the step fail; with ownFiles, the steps of a file come once for each file.
    std::function<bool(int step)> faultForTests;
};

struct InstallOutcome {
    bool succeeded = false;
    QString message;  // the failure text; empty on success
};

// Unpacks the archive into an empty private staging folder, finds and checks the new application
// folder and puts it in place of the old one, which comes back whole on any failure. The staging
// folder is removed in every case, and so is the archive, which is of no further use. Touches nothing but the staging folder, the
// note of its steps in the state folder and, beside the application folder (or beside each of its own files in a shared
// folder), its hidden incoming copy and backup.
class QVUInstaller : public QObject {
    Q_OBJECT
public:
    // The steps a test can make fail (faultForTests).
    enum Step {
        AfterUnpack = 1,    // the archive is unpacked
        AfterCopy = 2,      // the incoming copy beside the application folder is complete
        AfterSetAside = 3,  // the old folder has been moved to its backup name
        AfterPutInPlace = 4, // the new folder holds the application folder's name
        AfterExchange = 5    // the new folder and the old swapped names in one step
    };

    explicit QVUInstaller(InstallRequest request, QObject* parent = nullptr);
    ~QVUInstaller() override;

    // Runs install() on one worker thread; finished() follows on this object's thread.
    void start();
    bool isRunning() const;

    // The whole installation, on the calling thread.
    static InstallOutcome install(const InstallRequest& request);

signals:
    void finished(bool succeeded, const QString& message);

private:
    InstallRequest request_;
    class QThread* thread_ = nullptr;
};
