#pragma once
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Writes a report of found items (an HTML 4.01 table or a text table) on a worker thread. The file is
// written through a temporary file and renamed into place only when every byte reached the disk, so a
// failed export never leaves a short report; a stopped one is a complete document with the rows so far.
class QVSVExportJob : public QObject {
    Q_OBJECT
public:
    struct Column {
        QString identifier;
        QString title;  // header text; a column without one is left out
    };
    struct CellSettings {
        bool calculateFolderSize = false;
        qint16 sizeScale = 4;
        bool doublePrecision = true;
    };
    struct Options {
        QString location;  // native path (decoded form)
        bool isHtml = true;
        bool isTab = true;
        QList<Column> columns;
        QVSVFoundItemList items;
        CellSettings cells;
        // Fills durations and bit rates; called once on the worker before the rows when such a column is
        // exported.
        std::function<void()> songHeadersInfo;
    };
    struct Result {
        int rowsWritten = 0;
        bool stopped = false;
        QString location;
        QString error;  // empty when the report was written
        bool succeeded() const { return error.isEmpty(); }
    };

    explicit QVSVExportJob(QObject* parent = nullptr);
    ~QVSVExportJob() override;  // stops the job and waits for it

    // false when a job already runs.
    bool start(Options options);
    void stop() { stopRequested_ = true; }
    bool isRunning() const { return running_.load(); }
    int alreadyProcessed() const { return alreadyProcessed_.load(); }
    void waitForJob();

    // The text of one cell; "    " for an identifier that has no text or no item.
    static QString valueWithIdentifier(const QString& identifier, QVSVFoundItem* item, const CellSettings& settings);
    // The report's bytes for the given options, written to `sink` piece by piece; false as soon as the
    // sink refuses a piece.
    using Sink = std::function<bool(const QByteArray& piece)>;
    static bool writeReport(const Options& options, const Sink& sink, const std::function<bool()>& stopped,
                            const std::function<void(int rows)>& rowDone, const std::function<void(bool)>& gathering);

signals:
    // At most ten a second, on the main thread.
    void progress(int rowsWritten);
    // Durations are being gathered (the Stop button is off meanwhile); on the main thread.
    void gatheringSongHeaders(bool gathering);
    // Exactly once per job, on the main thread.
    void finished(const QVSVExportJob::Result& result);

private:
    void run(Options options);

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> alreadyProcessed_{0};
};
