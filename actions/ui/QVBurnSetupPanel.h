#pragma once
#include "actions/QVBurnJob.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
namespace Ui {
class BurnSetup;
}
namespace pl {
class DiscRecorder;
struct DiscDriveInfo;
}

// The setup panel of one disc: a drive found by libburn, or an image file standing for a chosen medium.
// A medium too small for the disc, or one that cannot be written, is refused with its reason and the
// panel stays open for another choice.
class QVBurnSetupPanel : public QObject {
    Q_OBJECT
public:
    QVBurnSetupPanel();
    ~QVBurnSetupPanel() override;

    // Runs the panel modally over window; the opened destination, or null when cancelled.
    std::unique_ptr<pl::DiscRecorder> runForDisc(const QVBurnSetupRequest& request, QWidget* window);
    // Fills the panel for a disc: its title, the drives found and the image file's default name.
    void prepareForDisc(const QVBurnSetupRequest& request);

    QDialog* setupPanel() const { return panel_; }
    Ui::BurnSetup& ui() const { return *ui_; }
    // Presses Burn: opens and checks the destination; false (with the prompt shown) when refused. A
    // used rewritable disc is erased once the user agrees.
    bool burnAction();

    // Where the panel finds and opens its drives: libburn, unless a stand-in is set (empty calls put
    // libburn back).
    struct Drives {
        std::function<QList<pl::DiscDriveInfo>()> scan;
        std::function<std::unique_ptr<pl::DiscRecorder>(const QString& address, QString* error)> open;
    };
    static void setDrives(Drives drives);

private:
    // Asks before a used rewritable disc is erased, and erases it; false when it is not.
    bool eraseAfterAsking(pl::DiscRecorder& recorder);
    void chooseImageFile();
    void destinationChanged();
    void fillDestinations();
    void fitPopUpsToTheirItems();

    std::unique_ptr<Ui::BurnSetup> ui_;
    QPointer<QDialog> panel_;
    QVBurnSetupRequest request_;
    std::unique_ptr<pl::DiscRecorder> chosen_;
    QString confirmedImagePath_;  // the file the save panel agreed to replace
};
