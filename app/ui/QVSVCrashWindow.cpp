/*
 * Shows a crash report as read-only text that can be copied or saved, and posts a notice when the
 * window closes. A save goes from the panel to saveReportTo, which writes off the main thread, and
 * ends in saveDidEnd. Closing passes through done, which puts the close off while saving_ is set;
 * saveDidEnd then calls done again with the kept result. The notice carries this process's id,
 * which the waiting documents listen for.
 */
#include "app/ui/QVSVCrashWindow.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/backgroundwrite.h"
#include "platform/checkedfilewriter.h"
#include "platform/paths.h"
#include "platform/notify.h"
#include "platform/strings.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kTextColumns = 90;
constexpr int kTextLines = 24;

}  // namespace

QVSVCrashWindow::QVSVCrashWindow(QVSVCrashReports::Report report, QWidget* parent)
    : QDialog(parent), report_(std::move(report))
{
    setObjectName(QStringLiteral("crashWindow"));
    setWindowTitle(pl::localizedString(kTitleKey));
    setModal(false);

    auto* message = new QLabel(FillPlaceholders(pl::localizedString(kMessageKey),
                                                {QLocale().toString(report_.written.toLocalTime(), QLocale::LongFormat)}),
                               this);
    message->setObjectName(QStringLiteral("crashMessageFld"));
    message->setWordWrap(true);
    // Keeps QLabel from guessing at rich text, so characters such as < appear as they stand.
    message->setTextFormat(Qt::PlainText);

    reportView_ = new QPlainTextEdit(this);
    reportView_->setObjectName(QStringLiteral("crashReportView"));
    reportView_->setAccessibleName(pl::localizedString(kTextKey));
    reportView_->setReadOnly(true);
    // Each line of the report stays on one row and long ones scroll sideways, which keeps its
    // columns in line with the fixed-width font.
    reportView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    reportView_->setPlainText(report_.text);
    reportView_->moveCursor(QTextCursor::Start);
    const QFontMetrics metrics(reportView_->font());
    reportView_->setMinimumSize(metrics.averageCharWidth() * kTextColumns / 2, metrics.lineSpacing() * kTextLines / 2);

    auto* buttons = new QDialogButtonBox(this);
    copyButton_ = buttons->addButton(pl::localizedString(kCopyKey), QDialogButtonBox::ActionRole);
    copyButton_->setObjectName(QStringLiteral("crashCopyButton"));
    saveAsButton_ = buttons->addButton(pl::localizedString(kSaveAsKey), QDialogButtonBox::ActionRole);
    saveAsButton_->setObjectName(QStringLiteral("crashSaveAsButton"));
    closeButton_ = buttons->addButton(pl::localizedString(kCloseKey), QDialogButtonBox::RejectRole);
    closeButton_->setObjectName(QStringLiteral("crashCloseButton"));
    closeButton_->setDefault(true);
    connect(copyButton_, &QPushButton::clicked, this, &QVSVCrashWindow::copyReport);
    connect(saveAsButton_, &QPushButton::clicked, this, &QVSVCrashWindow::openSavePanel);
    // Only Close has the reject role; the two action buttons leave the window open.
    // QDialog::reject calls the virtual done, so Close meets the wait for a running save.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(reportView_, 1);
    layout->addWidget(buttons);
    resize(metrics.averageCharWidth() * kTextColumns, metrics.lineSpacing() * kTextLines);
}

QVSVCrashWindow::~QVSVCrashWindow()
{
    // A panel may still be asking when the window is deleted; it is cancelled rather than left
    // without its window.
    if (savePanel_)
        savePanel_->cancel();
}

QString QVSVCrashWindow::processObject()
{
    // QVSVController registers its observer with this same text, so both sides must keep using
    // this method.
    return QString::asprintf("%d", int(QCoreApplication::applicationPid()));
}

void QVSVCrashWindow::copyReport()
{
    QApplication::clipboard()->setText(report_.text);
}

void QVSVCrashWindow::openSavePanel()
{
    // One panel at a time: a second click brings the open one forward. When the desktop's portal
    // shows it, there is no Qt panel to raise and the click does nothing.
    if (savePanel_) {
        if (QFileDialog* panel = savePanel()) {
            panel->raise();
            panel->activateWindow();
        }
        return;
    }
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::SaveFile;
    request.window = this;
    request.title = pl::localizedString(kSavePromptKey);
    request.objectName = QStringLiteral("crashSavePanel");
    // Only the last suffix is replaced: "crash.1.log" is suggested as "crash.1.txt".
    request.suggestedName = QFileInfo(report_.path).completeBaseName() + QStringLiteral(".txt");
    request.suffixes = {QStringLiteral("txt")};
    // The QPointer turns null if the window is deleted before the user answers, and an empty list
    // means that no file was chosen.
    savePanel_ = QVFilePanel::ask(std::move(request), [self = QPointer<QVSVCrashWindow>(this)](const QStringList& chosen) {
        if (self && !chosen.isEmpty())
            self->saveReportTo(chosen.constFirst());
    });
}

void QVSVCrashWindow::saveReportTo(const QString& path)
{
    if (saving_)
        return;
    saving_ = true;
    saveAsButton_->setEnabled(false);
    // The writer gets its own copies of the path and the bytes, so it reads no member of the
    // window while it runs.
    pl::writeOffMainThread(
        this, [path, bytes = report_.text.toUtf8()](QString* cause) { return pl::writeFileWhole(path, bytes, cause); },
        [this, path](const pl::WriteOutcome& outcome) { saveDidEnd(path, outcome.written, outcome.error); });
}

void QVSVCrashWindow::saveDidEnd(const QString& path, bool written, const QString& cause)
{
    // Must be cleared before done is called below, or done would put the close off again and the
    // window would stay open.
    saving_ = false;
    saveAsButton_->setEnabled(true);
    if (!written)
        QVSVErrorDelegate::sharedControl().showError(kNotSavedKey, kNotSavedMessageKey,
                                                     {pl::displayPath(QFileInfo(path).fileName()), cause});
    // Runs after a failed write too: the error is shown and the awaited close still goes ahead.
    // The exchange empties the stored result, so it is used once.
    if (const std::optional<int> result = std::exchange(closeAfterSave_, std::nullopt))
        done(*result);
}

void QVSVCrashWindow::done(int result)
{
    if (saving_) {
        // If the user closes several times during one save, the last result replaces the earlier
        // ones.
        closeAfterSave_ = result;
        return;
    }
    // Told before the window goes: the search window it brings is up by then, so closing the only window
    // does not end the application.
    windowWillClose();
    QDialog::done(result);
}

void QVSVCrashWindow::windowWillClose()
{
    // done can run again on a window that has already closed; the flag keeps the notice to a
    // single post.
    if (closeTold_)
        return;
    closeTold_ = true;
    pl::NotificationCenter::distributedCenter().post(kCrashWindowDidClose, processObject());
}
