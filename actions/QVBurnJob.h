#pragma once
#include "actions/QVBurnDiscContents.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <thread>

namespace pl {
class DiscRecorder;
}

// The keys of BurnOptions (the sheet's answer) and BurnItemsInfo (the list's hand-over).
namespace burn_keys {
inline const QString discName = QStringLiteral("discName");
inline const QString option = QStringLiteral("option");
inline const QString preserveDirOption = QStringLiteral("preserveDirOption");
inline const QString cancel = QStringLiteral("cancel");
inline const QString containsFolders = QStringLiteral("containsFolders");
}  // namespace burn_keys

// The "Errors" keys and the name a disc gets when none is typed.
namespace burn_texts {
inline const QString kDefaultDiscName = QStringLiteral("Duplicate");
inline const QString kNotEnoughSpace = QStringLiteral("Not_Enough_Space");
inline const QString kNotEnoughSpaceWaiting = QStringLiteral("Not_Enough_Space_Waiting");
inline const QString kItem = QStringLiteral("item");
inline const QString kItems = QStringLiteral("items");
inline const QString kMultipleBurnDiscs = QStringLiteral("MultipleBurnDiscs");
inline const QString kMultipleBurnDiscsMess = QStringLiteral("MultipleBurnDiscsMess");
inline const QString kContinueButton = QStringLiteral("Continue_Button");
inline const QString kCancelButton = QStringLiteral("Cancel_Button");
}  // namespace burn_texts

// The disc that the setup panel is asked for.
struct QVBurnSetupRequest {
    QString discName;
    quint64 currSizeToBurn = 0;  // 0: the first of several discs, any medium will do
    bool severalDiscs = false;
    int discNumber = 1;
};

// How one disc's write ended.
struct QVBurnDiscResult {
    QString discName;
    QString target;  // the drive or the image file
    enum class Outcome { Written, Stopped, Failed } outcome = Outcome::Failed;
    QString failure;
};

// What the burn asks of its windows. Called on the main thread; the job waits for each answer.
class QVBurnJobDelegate {
public:
    virtual ~QVBurnJobDelegate() = default;
    // The burn sheet ends (one disc, before its setup panel; several discs, after the last).
    virtual void closeOptionsPanel() = 0;
    // The setup panel: a drive or an image file whose medium passes deviceContainsSuitableMedia; null
    // when cancelled.
    virtual std::unique_ptr<pl::DiscRecorder> runSetupPanel(const QVBurnSetupRequest& request) = 0;
    // 1 for the default button, as the alerts of the "Errors" table answer.
    virtual int askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                             const QString& defaultButton, const QString& alternateButton) = 0;
    virtual void beep() = 0;
    // The progress panel: begins (as a sheet on the result window for one disc), follows the write, ends.
    virtual void burnProgressPanelWillBegin(const QVBurnSetupRequest& disc, const QString& target, bool asSheet) = 0;
    virtual void burnProgress(quint64 done, quint64 total) = 0;
    // leftOut: what this job left off its discs so far.
    virtual void burnProgressPanelDidFinish(const QVBurnDiscResult& result, const QList<QVBurnLeftOut>& leftOut) = 0;
};

// The burn of the items the result list handed over: one disc holding every item (a search with
// folders), or as many discs as needed, each filled first-fit in the order given (files only). Runs on
// its own thread; ends with one `finished`.
class QVBurnJob : public QObject {
    Q_OBJECT
public:
    struct Result {
        QList<QVBurnDiscResult> discs;
        QList<QVBurnLeftOut> leftOut;
        bool stopped = false;
    };

    explicit QVBurnJob(QVBurnJobDelegate* delegate, QObject* parent = nullptr);
    ~QVBurnJob() override;

    QVBurnCounters& counters() { return counters_; }
    bool isRunning() const { return running.load(); }
    // Starts the job with the handed items and BurnItemsInfo.
    void start(QList<QVBurnItem> items, const QVariantMap& otherInfo);
    void stop() { counters_.wasStopped = true; }
    void wait();

    // The medium check of the setup panel: a medium holds the disc when its writable space is at least
    // the disc's size; else prompt gets "Not_Enough_Space" with both sizes.
    static bool deviceContainsSuitableMedia(quint64 writableSpace, quint64 currSizeToBurn, QString* prompt);
    // The split of waiting items onto a disc of capacity C, first-fit in order: an item goes on when the
    // running total plus its size (at least 4096) stays below C.
    struct DiscSplit {
        std::vector<int> fitting;
        std::vector<int> waiting;
    };
    static DiscSplit setupMultipleDiscs(const std::vector<quint64>& sizes, quint64 capacity);
    // The question of a disc too small for every waiting item; 1 for Continue.
    int askFileGreaterDiscOfSize(quint64 capacity, const QList<QVBurnItem>& waiting);
    // What a disc loses to its own file system: kept free when discs are filled.
    static constexpr quint64 kFileSystemReserve = 1024 * 1024;

signals:
    void finished(const QVBurnJob::Result& result);

private:
    void prepareToBurn(QList<QVBurnItem> items, QVariantMap otherInfo);
    void burnOneDisc(const QList<QVBurnItem>& items, const QString& discName, bool preserve);
    void burnSeveralDiscs(QList<QVBurnItem> items, const QString& discName, bool preserve);
    QVBurnDiscResult writeDisc(const QVBurnDiscNode& folder, pl::DiscRecorder& recorder, const QVBurnSetupRequest& disc,
                               bool asSheet);
    template <typename F>
    auto onMain(F&& work);

    QVBurnJobDelegate* delegate_;
    QVBurnCounters counters_;
    std::atomic<bool> running{false};
    std::thread worker;
    Result result_;
};

Q_DECLARE_METATYPE(QVBurnJob::Result)
