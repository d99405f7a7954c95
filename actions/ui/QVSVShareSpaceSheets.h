#pragma once
#include "actions/QVSVShareSpaceJob.h"
#include "actions/QVSVSharePlan.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The sheets of sharing the copies' space on a result window: what the job will do, its progress with
// Stop, and what it did.
class QVSVShareSheet : public QDialog {
    Q_OBJECT
public:
    explicit QVSVShareSheet(QWidget* window);
    // Every chosen item, those that cannot be shared greyed with their reason.
    void showPlan(const share_space::Plan& plan);
    QPushButton* shareButton() const { return share_; }
    QTreeWidget* itemsList() const { return items_; }

private:
    QLabel* text_ = nullptr;
    QLabel* greyedNote_ = nullptr;
    QTreeWidget* items_ = nullptr;
    QPushButton* share_ = nullptr;
};

class QVSVShareProgressSheet : public QDialog {
    Q_OBJECT
public:
    explicit QVSVShareProgressSheet(QWidget* window);
    void showProgress(int done, int total, const QString& name);
    QPushButton* stopButton() const { return stop_; }
    // Escape is Stop: the sheet goes only when its job ends.
    void reject() override;

signals:
    void stopRequested();

private:
    QLabel* info_ = nullptr;
    QLabel* item_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
};

class QVSVShareResultSheet : public QDialog {
    Q_OBJECT
public:
    explicit QVSVShareResultSheet(QWidget* window);
    void showResult(const QVSVShareSpaceJob::Result& result, int total);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_ = nullptr;
    QLabel* stopped_ = nullptr;
    QLabel* leftTitle_ = nullptr;
    QTreeWidget* left_ = nullptr;
};
