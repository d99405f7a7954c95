#pragma once
#include "actions/QVSVMoveToTrash.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class Restore;
}
class QVSVMoveAlerts;
class QVSVMoveProgressSheet;

// The Restore window: one row per trash record, "N items moved to the Trash at <time> on <date>";
// the ticked rows are put back, the lowest row first.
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

    // The row text of a record.
    static QString rowName(const trash_records::RecordSummary& summary, bool inProgress = false);
    // What the last Restore said: how many items came back, and those that could not.
    QString resultText() const;
    QStringList notRestored() const { return notRestored_; }

private:
    void reloadTable();
    void updateRestoreButton();
    // Rows whose job was running are offered once it has ended.
    void refreshRowsInProgress();
    void showResult(int restored);

    std::unique_ptr<Ui::Restore> ui_;
    QDialog* panel_ = nullptr;
    QList<Row> items_;
    QVSVMoveToTrash* moveCtrl_ = nullptr;
    std::unique_ptr<QVSVMoveAlerts> alerts_;
    QVSVMoveProgressSheet* progress_ = nullptr;
    bool reloading_ = false;
    QTimer* inProgressTimer_ = nullptr;
    QStringList notRestored_;
    QVSVMoveQuestions* questions_ = nullptr;
};
