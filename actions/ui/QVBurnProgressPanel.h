#pragma once
#include "actions/QVBurnJob.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
namespace Ui {
class BurnProgress;
}

// The progress of one disc's write: a sheet on the result window for one disc, a panel of its own for
// several. Stop asks the job to stop; at the end the panel says how the write ended and names what was
// left off the disc, and stays until closed.
class QVBurnProgressPanel : public QObject {
    Q_OBJECT
public:
    explicit QVBurnProgressPanel(std::function<void()> stop);
    ~QVBurnProgressPanel() override;

    void burnProgressPanelWillBegin(const QVBurnSetupRequest& disc, const QString& target, QWidget* window);
    void burnProgress(quint64 done, quint64 total);
    void burnProgressPanelDidFinish(const QVBurnDiscResult& result, bool isImageFile, const QList<QVBurnLeftOut>& leftOut);

    QDialog* progressPanel() const { return panel_; }
    Ui::BurnProgress& ui() const { return *ui_; }
    bool isBurning() const { return burning; }

    // One line per item left off, with its reason.
    static QStringList leftOutLines(const QList<QVBurnLeftOut>& leftOut);

private:
    std::unique_ptr<Ui::BurnProgress> ui_;
    QPointer<QDialog> panel_;
    std::function<void()> stop_;
    bool burning = false;
};
