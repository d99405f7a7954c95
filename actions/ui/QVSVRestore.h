#pragma once
#include "actions/QVSVMoveToTrash.h"
#include "actions/QVSVTrashPlaceLooks.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace Ui {
class Restore;
}
class QVSVMoveAlerts;
class QVSVMoveProgressSheet;

// The Restore window: one row per trash record, "N items moved to the Trash at <time> on <date>";
// the ticked rows are put back, the lowest row first. The rows come from the records at once; where
// their items are now (in the Trash, gone, on a volume that is not mounted or does not answer) is learnt
// on workers and shown as it comes.
class QVSVRestore : public QObject {
    Q_OBJECT
public:
    explicit QVSVRestore(QWidget* parent = nullptr);
    ~QVSVRestore() override;

    struct Row {
        QString name;
        bool isChecked = false;
        QString path;
        bool inProgress = false;  // its Trash job still runs: greyed, not offered until it ends
        // What the row is built from: the record as read, and the looks at its entries' places.
        trash_records::ReadResult read;
        std::shared_ptr<const trash_records::PlaceLooks> looks;
        qint64 askedAtMs = 0;
        qsizetype answersShown = -1;  // what the row's text was last made from
        bool budgetShown = false;
    };

    // True when any record file exists (the Restore menu item follows it).
    static bool thereArePermanentFiles();
    void showWindow();
    void permanentItems();
    // 1 Restore, 2 Close.
    void restoreAction(int tag);

    QDialog* panel() const { return panel_; }
    const QList<Row>& items() const { return items_; }
    void setChecked(int row, bool checked);
    QVSVMoveToTrash* moveCtrl();
    // Who answers the engine's alerts (message boxes on this window unless set).
    void setQuestions(QVSVMoveQuestions* questions) { questions_ = questions; if (moveCtrl_) moveCtrl_->setQuestions(questions); }

    // The row text of a record; entries whose volume has not answered are said only with showUnanswered.
    static QString rowName(const trash_records::RecordSummary& summary, bool inProgress, bool showUnanswered);
    // What the last Restore said: how many items came back, and those that could not.
    QString resultText() const;
    QStringList notRestored() const { return notRestored_; }

private:
    // The row of a record as it is now, with its looks started; nullopt when nothing of it is left.
    std::optional<Row> rowOf(const QString& path) const;
    QString nameOf(const Row& row) const;
    // Takes in the answers of the looks: texts change, rows with nothing left go.
    void takeLookAnswers();
    void showNames();
    void reloadTable();
    void updateRestoreButton();
    // Rows whose job was running are offered once it has ended.
    void refreshRowsInProgress();
    // What a Restore did, over every record it went through.
    struct Outcome {
        int restored = 0;
        int gone = 0;     // no longer in the Trash
        int changed = 0;  // another item under its name in the Trash
        QList<QPair<QString, int>> waitingForVolume;
        QList<QPair<QString, int>> waitingForAnswer;
    };
    void showResult(const Outcome& outcome);

    std::unique_ptr<Ui::Restore> ui_;
    QDialog* panel_ = nullptr;
    QList<Row> items_;
    QVSVMoveToTrash* moveCtrl_ = nullptr;
    std::unique_ptr<QVSVMoveAlerts> alerts_;
    QVSVMoveProgressSheet* progress_ = nullptr;
    bool reloading_ = false;
    QTimer* inProgressTimer_ = nullptr;
    QTimer* looksTimer_ = nullptr;
    QElapsedTimer clock_;
    bool restoring_ = false;  // rows stay as they are while a Restore goes through them
    QStringList notRestored_;
    QVSVMoveQuestions* questions_ = nullptr;
};
