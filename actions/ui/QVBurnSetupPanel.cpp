/*
 * Lets the user pick a drive or an image file for one disc and hands the opened recorder to the
 * caller. runForDisc fills the fields, runs the dialog modally and moves the recorder out; in
 * between, each press of Burn goes through burnAction, which opens the destination, offers an
 * erase where one is possible and checks the space. The dialog is accepted only when all of that
 * succeeds; a refusal puts its reason in the prompt and leaves the dialog open. Slow calls run on
 * a worker thread while a local event loop keeps the window alive.
 */
#include "actions/ui/QVBurnSetupPanel.h"

#include "core/ui/views/KeepWrappedTextsWhole.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/disc.h"
#include "platform/strings.h"

#include "ui_BurnSetup.h"

#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QDir>
#include "core/ui/ui_text/QVFilePanel.h"

#include <QPointer>
#include <QFileInfo>
#include <QPushButton>

#include <thread>

namespace {

// Stored as the data of the image entry, where a drive's entry holds its address; comparing with
// it decides between the two ways of opening.
inline const QString kImageTarget = QStringLiteral("image");

// Media an image may stand for, in bytes as their discs hold them (2048-byte blocks).
struct Medium {
    const char* key;
    quint64 bytes;
};
// The ull suffix matters: 360000 * 2048 is 737,280,000 and fits a 32-bit int, but 2298496 * 2048
// is 4,707,319,808 and does not.
constexpr Medium kMedia[] = {
    {"Burn_Medium_Any", 0},
    {"Burn_Medium_CD", 360000ull * 2048},
    {"Burn_Medium_DVD", 2298496ull * 2048},
    {"Burn_Medium_DVD_DL", 4171712ull * 2048},
    {"Burn_Medium_BD", 12219392ull * 2048},
};

QString text(const char* key)
{
    return pl::localizedString(QString::fromLatin1(key));
}

QVBurnSetupPanel::Drives& drives()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit. There is no lock, and burnAction reads it from its worker thread, so set it only while
    // no destination is being opened.
    static QVBurnSetupPanel::Drives& set = *new QVBurnSetupPanel::Drives;
    return set;
}

QList<pl::DiscDriveInfo> scanDrives()
{
    // Each call falls back separately: a set with only scan filled still opens its drives through
    // pl::DiscRecorder.
    return drives().scan ? drives().scan() : pl::scanDiscDrives();
}

std::unique_ptr<pl::DiscRecorder> openDrive(const QString& address, QString* error)
{
    return drives().open ? drives().open(address, error) : pl::DiscRecorder::openDrive(address, error);
}

}  // namespace

void QVBurnSetupPanel::setDrives(Drives set)
{
    drives() = std::move(set);
}

QVBurnSetupPanel::QVBurnSetupPanel() : ui_(std::make_unique<Ui::BurnSetup>()), panel_(new QDialog)
{
    ui_->setupUi(panel_);
    // A pop-up's least size is worked out once, before it holds its items: the panel's smallest width
    // would elide them. Each is given the width its items need, after every refill.
    for (QComboBox* popup : {ui_->destinationPopUp, ui_->mediumPopUp})
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Medium& medium : kMedia)
        ui_->mediumPopUp->addItem(text(medium.key), QVariant::fromValue<qulonglong>(medium.bytes));
    fitPopUpsToTheirItems();
    new KeepWrappedTextsWhole(panel_);
    connect(ui_->chooseBtn, &QPushButton::clicked, this, &QVBurnSetupPanel::chooseImageFile);
    connect(ui_->cancelBtn, &QPushButton::clicked, panel_, &QDialog::reject);
    connect(ui_->burnBtn, &QPushButton::clicked, this, [this] {
        if (burnAction())
            panel_->accept();
    });
    connect(ui_->destinationPopUp, &QComboBox::currentIndexChanged, this, &QVBurnSetupPanel::destinationChanged);
    connect(ui_->imagePathFld, &QLineEdit::textEdited, this, [this] { ui_->promptFld->clear(); });
}

QVBurnSetupPanel::~QVBurnSetupPanel()
{
    // The dialog may be a child of the window it last ran over and be gone with it; the QPointer
    // is then null.
    delete panel_;
}

void QVBurnSetupPanel::fillDestinations()
{
    // The choice is kept by address, since a new scan may change the positions of the drives. If
    // the address is no longer found, the first entry is taken.
    const QString current = ui_->destinationPopUp->currentData().toString();
    ui_->destinationPopUp->clear();
    for (const pl::DiscDriveInfo& drive : scanDrives())
        ui_->destinationPopUp->addItem(drive.title.isEmpty() ? drive.address : drive.title, drive.address);
    // Added after the drives whatever the scan found, so the list is never empty and index 0
    // exists.
    ui_->destinationPopUp->addItem(text("Burn_Image_File"), kImageTarget);
    const int index = ui_->destinationPopUp->findData(current);
    ui_->destinationPopUp->setCurrentIndex(index >= 0 ? index : 0);
    fitPopUpsToTheirItems();
    // Called directly because setCurrentIndex sends no signal when the index stays the same.
    destinationChanged();
}

void QVBurnSetupPanel::fitPopUpsToTheirItems()
{
    for (QComboBox* popup : {ui_->destinationPopUp, ui_->mediumPopUp})
        popup->setMinimumWidth(popup->sizeHint().width());
}

void QVBurnSetupPanel::destinationChanged()
{
    const bool image = ui_->destinationPopUp->currentData().toString() == kImageTarget;
    for (QWidget* widget : {static_cast<QWidget*>(ui_->imagePathFld), static_cast<QWidget*>(ui_->chooseBtn),
                            static_cast<QWidget*>(ui_->imagePathDescrFld), static_cast<QWidget*>(ui_->mediumPopUp),
                            static_cast<QWidget*>(ui_->mediumDescrFld)})
        widget->setEnabled(image);
    ui_->promptFld->clear();
}

std::unique_ptr<pl::DiscRecorder> QVBurnSetupPanel::runForDisc(const QVBurnSetupRequest& request, QWidget* window)
{
    prepareForDisc(request);
    panel_->setParent(window, Qt::Dialog);
    panel_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // A cancelled run must return null, so nothing opened earlier may remain here.
    if (panel_->exec() != QDialog::Accepted)
        chosen_.reset();
    panel_->hide();
    // A member is not moved implicitly on return; the move leaves chosen_ null and the caller as
    // the owner.
    return std::move(chosen_);
}

void QVBurnSetupPanel::prepareForDisc(const QVBurnSetupRequest& request)
{
    // Kept because burnAction later compares the medium's space with this disc's size.
    request_ = request;
    chosen_.reset();
    ui_->titleFld->setText(request.severalDiscs
                               ? FillPlaceholders(text("Burn_Setup_Disc"),
                                                  {QVNumberUtilities::sharedControl().numberToFormatString(request.discNumber),
                                                   request.discName})
                               : FillPlaceholders(text("Burn_Setup_Title"), {request.discName}));
    QString fileName = request.discName;
    // With several discs named "Photos", the first suggests "Photos.iso" and the second "Photos
    // 2.iso".
    if (request.severalDiscs && request.discNumber > 1)
        fileName += QStringLiteral(" %1").arg(request.discNumber);
    // The folder of the previous image is kept, so the images of several discs are suggested side
    // by side; an empty field starts in the home folder.
    const QString folder = ui_->imagePathFld->text().isEmpty() ? QDir::homePath()
                                                                 : QFileInfo(ui_->imagePathFld->text()).absolutePath();
    // A slash in the disc's name would read as a folder: "Trip 1/2" becomes "Trip 1-2.iso".
    ui_->imagePathFld->setText(QDir(folder).filePath(fileName.replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".iso")));
    // Consent to replace a file holds for one disc and must not carry over to the next.
    confirmedImagePath_.clear();
    fillDestinations();
}

void QVBurnSetupPanel::chooseImageFile()
{
    const QString current = ui_->imagePathFld->text();
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::SaveFile;
    request.window = panel_;
    request.title = text("Burn_Choose_Image");
    request.objectName = QStringLiteral("burnImagePanel");
    // "/home/u/a.iso" gives the name "a.iso" and the folder "/home/u". For "/a.iso" the last slash
    // is at 0, and the minimum of 1 keeps "/" as the folder. Without a slash, lastIndexOf gives -1
    // and the whole text is the name.
    request.suggestedName = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1);
    if (current.startsWith(QLatin1Char('/')))
        request.folder = current.left(std::max<qsizetype>(1, current.lastIndexOf(QLatin1Char('/'))));
    request.suffixes = {QStringLiteral("iso")};
    // The setup panel may be gone by the time the answer comes, hence the QPointer. An empty
    // answer leaves the path and the earlier consent as they were.
    QVFilePanel::ask(std::move(request), [self = QPointer<QVBurnSetupPanel>(this)](const QStringList& chosen) {
        if (!self || chosen.isEmpty())
            return;
        self->ui_->imagePathFld->setText(chosen.constFirst());
        self->confirmedImagePath_ = chosen.constFirst();
        // setText does not emit textEdited, so the prompt is not cleared by that connection.
        self->ui_->promptFld->clear();
    });
}

bool QVBurnSetupPanel::burnAction()
{
    // The image's folder is the user's and a drive may take its time to answer: the checks and the open
    // run on a thread while the window turns, as the erase does.
    struct Opened {
        std::unique_ptr<pl::DiscRecorder> recorder;
        QString error;
        const char* promptKey = nullptr;  // a refusal before anything was opened
    } opened;
    // The widgets belong to the main thread, so their values are copied before the worker starts.
    const QString target = ui_->destinationPopUp->currentData().toString();
    const QString path = ui_->imagePathFld->text().trimmed();
    const QString confirmed = confirmedImagePath_;
    const quint64 mediumSize = ui_->mediumPopUp->currentData().toULongLong();
    // The loop below goes on delivering clicks; a second press of Burn would start another open on
    // top of this one.
    ui_->burnBtn->setEnabled(false);
    ui_->cancelBtn->setEnabled(false);
    QEventLoop loop;
    std::thread worker([&] {
        if (target != kImageTarget) {
            opened.recorder = openDrive(target, &opened.error);
        } else if (path.isEmpty() || QFileInfo(path).isDir()) {
            // Only the path the save panel returned may exist already. After it confirmed
            // "/d/x.iso", editing the field to an existing "/d/y.iso" is refused, while a new name
            // needs no consent.
            opened.promptKey = "Burn_Image_Needed";
        } else if (QFileInfo::exists(path) && QFileInfo(path).absoluteFilePath() != QFileInfo(confirmed).absoluteFilePath()) {
            // A typed name never replaces a file; the save panel asks before it does.
            opened.promptKey = "Burn_Image_Exists";
        } else {
            opened.recorder = pl::DiscRecorder::openImageFile(QFileInfo(path).absoluteFilePath(), mediumSize, &opened.error);
        }
        // Queued, so a worker that finishes before loop.exec() starts leaves its quit waiting in
        // the queue; a direct quit at that moment would be lost and the loop would never end.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker writes to opened and uses loop by reference, so it must have ended before either
    // is read or goes out of scope.
    worker.join();
    ui_->burnBtn->setEnabled(true);
    ui_->cancelBtn->setEnabled(true);
    if (opened.promptKey) {
        ui_->promptFld->setText(text(opened.promptKey));
        return false;
    }
    std::unique_ptr<pl::DiscRecorder> recorder = std::move(opened.recorder);
    if (!recorder) {
        ui_->promptFld->setText(FillPlaceholders(text("Burn_Cannot_Open"), {opened.error}));
        return false;
    }
    // The erase is offered just for a medium that cannot be written as it is; when it is declined
    // or fails, eraseAfterAsking has already set the prompt.
    if (!recorder->mediumIsWritable() && recorder->mediumIsErasable() && !eraseAfterAsking(*recorder))
        return false;
    // Asked again since an erase may have changed the answer; this also catches media that cannot
    // be erased.
    if (!recorder->mediumIsWritable()) {
        ui_->promptFld->setText(FillPlaceholders(text("Burn_Not_Writable"), {recorder->title()}));
        return false;
    }
    QString prompt;
    if (!QVBurnJob::deviceContainsSuitableMedia(recorder->writableSpace(), request_.currSizeToBurn, &prompt)) {
        ui_->promptFld->setText(prompt);
        return false;
    }
    // Kept only after the last check: on every refusal above, the local recorder is destroyed on
    // return.
    chosen_ = std::move(recorder);
    return true;
}

bool QVBurnSetupPanel::eraseAfterAsking(pl::DiscRecorder& recorder)
{
    // Only the answer 1, the Erase button, counts as consent; any other leaves the disc untouched.
    if (QVSVErrorDelegate::sharedControl().askToTheUser(QStringLiteral("Burn_Erase_Disc"), QStringLiteral("Burn_Erase_Disc_Mess"),
                                                        {recorder.title()}, QStringLiteral("Erase_Button"),
                                                        QStringLiteral("Cancel_Button"), QString())
        != 1) {
        ui_->promptFld->setText(FillPlaceholders(text("Burn_Not_Writable"), {recorder.title()}));
        return false;
    }
    // The drive blanks the disc on its own; the panel waits without holding the window.
    ui_->promptFld->setText(FillPlaceholders(text("Burn_Erasing"), {recorder.title()}));
    ui_->burnBtn->setEnabled(false);
    ui_->cancelBtn->setEnabled(false);
    bool erased = false;
    QString error;
    QEventLoop loop;
    std::thread worker([&] {
        // Same scheme as in burnAction: the worker writes erased and error by reference, and they
        // are read only after the join.
        erased = recorder.erase(&error);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    ui_->burnBtn->setEnabled(true);
    ui_->cancelBtn->setEnabled(true);
    if (!erased) {
        ui_->promptFld->setText(FillPlaceholders(text("Burn_Erase_Failed"), {recorder.title(), error}));
        return false;
    }
    ui_->promptFld->clear();
    return true;
}
