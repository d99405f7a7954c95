/*
 * Builds the message boxes of a move job and shows them in two ways. A question opens without
 * blocking: its parent comes from questionParent, a box is built on it, and openQuestionBox shows
 * it and runs the reply later, from the box's finished signal. The error report and the stop error
 * use exec instead, so their caller waits until they are closed. question_ holds the one open
 * question; opening another, or destroying the object, withdraws it without running its reply.
 */
#include "actions/ui/QVSVMoveAlerts.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/ui/sheetsonscreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

const QString kErrorsTable = QStringLiteral("Errors");
constexpr int kGapToSheet = 8;

// Common base of the boxes here. The caller adds the buttons and owns the result until it is
// released or goes out of scope.
std::unique_ptr<QMessageBox> alertBox(QMessageBox::Icon icon, const QString& title, const QString& message, QWidget* window)
{
    auto box = std::make_unique<QMessageBox>(window);
    box->setIcon(icon);
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setTextFormat(Qt::PlainText);  // item names are never markup
    box->setText(title);
    // The no-log question and the stop error pass an empty message, so those boxes show only the
    // title text.
    if (!message.isEmpty())
        box->setInformativeText(message);
    MessageBoxPresenter::showWholeText(box.get());
    return box;
}

std::unique_ptr<QMessageBox> continueBox(QWidget* window, const QString& title, const QString& message,
                                         QMessageBox::Icon icon)
{
    auto box = alertBox(icon, title, message, window);
    box->addButton(QVSVMoveAlerts::errorsText(QStringLiteral("Continue_Button")), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QVSVMoveAlerts::errorsText(QStringLiteral("Cancel_Button")), QMessageBox::RejectRole);
    // Return and Escape both lead to Cancel, so going on takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

bool acceptedIn(QMessageBox* box)
{
    // Tests the role, not the button's text or identity, so it serves both Continue and Trash. A
    // box closed with no clicked button counts as a refusal.
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

// The box below the sheet (above it when the screen ends first), centred on it.
void placeBeside(QWidget* box, const QWidget* sheet)
{
    // Without a visible sheet the box stays where it was first shown.
    if (!sheet || !sheet->isVisible())
        return;
    const QRect sheetFrame = sheet->frameGeometry();
    QRect frame = box->frameGeometry();
    frame.moveLeft(sheetFrame.center().x() - frame.width() / 2);
    // QRect::bottom() is top + height - 1. A sheet frame at top 300, 300 high, has its bottom at
    // 599, so the box starts at 607. If the box is 200 high it ends at 806; on a screen ending at
    // 767 it goes above instead, with its bottom at 292 and its top at 93.
    frame.moveTop(sheetFrame.bottom() + kGapToSheet);
    if (const QScreen* screen = sheet->screen()) {
        const QRect available = screen->availableGeometry();
        if (frame.bottom() > available.bottom())
            frame.moveBottom(sheetFrame.top() - kGapToSheet);
        // Then whole on the screen, as every dialog opens.
        const QRect inside = box->geometry();
        // The widths of the window frame on each side. size() and minimumSize() leave the frame
        // out while the position includes it, so placeWithin gets the margins apart.
        const QMargins margins(inside.left() - box->frameGeometry().left(), inside.top() - box->frameGeometry().top(),
                               box->frameGeometry().right() - inside.right(), box->frameGeometry().bottom() - inside.bottom());
        const pl::OnScreenPlace placed = pl::placeWithin(frame.topLeft(), box->size(), box->minimumSize(), margins, available);
        if (placed.size != box->size())
            box->resize(placed.size);
        frame.moveTopLeft(placed.framePosition);
    }
    // move() takes the position of the frame, not of the contents, which is why the frame's corner
    // is passed.
    box->move(frame.topLeft());
}

}  // namespace

QVSVMoveAlerts::~QVSVMoveAlerts()
{
    // The finished handler of an open question captures this. Withdrawing disconnects it, so a box
    // that outlives this object cannot call back into it.
    withdrawQuestions();
}

QString QVSVMoveAlerts::errorsText(const QString& key)
{
    return pl::localizedString(key, kErrorsTable);
}

std::unique_ptr<QMessageBox> QVSVMoveAlerts::sharedQuestionBox(QWidget* window)
{
    // Said plainly: Continue deletes every item of the job, local ones included, with no way back.
    return continueBox(window, errorsText(QStringLiteral("Shared_Item")), errorsText(QStringLiteral("Cannot_Undo_Descr")),
                       QMessageBox::Critical);
}

std::unique_ptr<QMessageBox> QVSVMoveAlerts::securityQuestionBox(const QString& itemName, int groupNumber, QWidget* window,
                                                                 const QString& itemPath)
{
    const QString title = FillPlaceholders(errorsText(QStringLiteral("Security_Alert")),
                                           {MessageBoxPresenter::fittedName(pl::displayPath(itemName)),
                                            QVNumberUtilities().numberToFormatString(groupNumber)});
    QString message = errorsText(QStringLiteral("Security_Alert_Descr"));
    // Members of a group often share their name: the folder says which one is meant.
    if (const qsizetype slash = itemPath.lastIndexOf(QLatin1Char('/')); slash >= 0) {
        // For "/data/set/a.txt" the last slash is at 9 and the folder is "/data/set". For "/a.txt"
        // it is at 0, where left(0) would be empty, so the root is named outright. An empty path
        // gives -1 and no folder line.
        const QString folder = slash == 0 ? QStringLiteral("/") : itemPath.left(slash);
        message = FillPlaceholders(errorsText(QStringLiteral("Security_Alert_Folder")), {pl::displayPath(folder)})
                  + QLatin1Char('\n') + message;
    }
    auto box = alertBox(QMessageBox::Warning, title, message, window);
    box->addButton(errorsText(QStringLiteral("Trash_Button")), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(errorsText(QStringLiteral("Keep_Button")), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Unchecked at first. The reply reads it back through checkBox(), so the box must still exist
    // when the answer is handled.
    box->setCheckBox(new QCheckBox(errorsText(QStringLiteral("Apply_To_All")), box.get()));
    return box;
}

std::unique_ptr<QMessageBox> QVSVMoveAlerts::linkTargetQuestionBox(const QString& itemName, int linkCount, QWidget* window)
{
    const QString title = FillPlaceholders(errorsText(QStringLiteral("Link_Target_Alert")),
                                           {MessageBoxPresenter::fittedName(pl::displayPath(itemName)),
                                            QVNumberUtilities().numberToFormatString(linkCount)});
    auto box = alertBox(QMessageBox::Warning, title, errorsText(QStringLiteral("Link_Target_Alert_Descr")), window);
    box->addButton(errorsText(QStringLiteral("Continue_Button")), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(errorsText(QStringLiteral("Keep_Button")), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    return box;
}

std::unique_ptr<QMessageBox> QVSVMoveAlerts::reportBox(const QVSVErrorReportLine& line, QWidget* window)
{
    // The number is filled in only for a count above 1: a count of 3 puts "3" into the text of
    // titleKey, while a count of 1 uses that text unchanged.
    const QString title = line.count > 1
        ? FillPlaceholders(errorsText(line.titleKey), {QVNumberUtilities().numberToFormatString(line.count)})
        : errorsText(line.titleKey);
    auto box = alertBox(QMessageBox::Warning, title, errorsText(QStringLiteral("Further_Info_Move_Mess")), window);
    box->setStandardButtons(QMessageBox::Ok);
    if (!line.names.isEmpty()) {
        QStringList shown;
        for (const QString& name : line.names)
            shown.append(pl::displayPath(name));
        box->setDetailedText(shown.join(QLatin1Char('\n')));
    }
    return box;
}

QWidget* QVSVMoveAlerts::questionParent()
{
    // Must run before the visibility test below, since the callback is what may make the sheet
    // visible. If the sheet stays hidden, the question goes on the window.
    if (showSheet_)
        showSheet_();
    if (sheet_ && sheet_->isVisible())
        return sheet_;
    return window_;
}

void QVSVMoveAlerts::openQuestionBox(std::unique_ptr<QMessageBox> made, std::function<void(QMessageBox* box)> answered)
{
    // Comes before question_ is replaced; otherwise the earlier box would stay open with nothing
    // here pointing to it.
    withdrawQuestions();  // the engine asks one question at a time
    QMessageBox* box = made.release();
    // Once released from the unique_ptr, the box deletes itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // On the sheet the question is not modal: two modal windows on one window block each other, and the
    // one shown first could take no input. The sheet already blocks the window.
    const bool onSheet = sheet_ && box->parentWidget() == sheet_;
    box->setWindowModality(onSheet ? Qt::NonModal : window_ ? Qt::WindowModal : Qt::ApplicationModal);
    question_ = box;
    QObject::connect(box, &QDialog::finished, box, [this, box, answered = std::move(answered)] {
        // Cleared before the reply runs, because the reply may ask the next question at once, and
        // openQuestionBox would then try to withdraw this finished box. Nothing of this object is
        // used after the reply is called.
        if (question_ == box)
            question_ = nullptr;
        answered(box);
    });
    box->show();
    // Placing follows show(), as the frame's measures are not reliable before the window has been
    // shown.
    bringQuestionForward();
}

QMessageBox* QVSVMoveAlerts::openQuestion() const
{
    return question_;
}

void QVSVMoveAlerts::bringQuestionForward()
{
    if (!question_)
        return;
    placeBeside(question_, sheet_);
    question_->raise();
    question_->activateWindow();
}

void QVSVMoveAlerts::withdrawQuestions()
{
    if (QMessageBox* box = question_) {
        // Cleared first, so that anything asking for the open question during the close finds
        // none.
        question_ = nullptr;
        // Gone without an answer: the engine has answered for it.
        QObject::disconnect(box, &QDialog::finished, nullptr, nullptr);
        // Closing a dialog rejects it and emits finished. Were the handler still connected, the
        // reply would receive a refusal the user never gave.
        box->close();
    }
}

void QVSVMoveAlerts::askNoLog(Answer reply)
{
    openQuestionBox(continueBox(questionParent(), errorsText(QStringLiteral("No_Log_File")), QString(), QMessageBox::Warning),
                    [reply = std::move(reply)](QMessageBox* box) { reply(acceptedIn(box)); });
}

void QVSVMoveAlerts::askShared(Answer reply)
{
    openQuestionBox(sharedQuestionBox(questionParent()), [reply = std::move(reply)](QMessageBox* box) { reply(acceptedIn(box)); });
}

void QVSVMoveAlerts::askSecurity(const QString& itemName, int groupNumber, SecurityReply reply)
{
    // The empty path leaves the folder line out of the box.
    askSecurityForPath(itemName, QString(), groupNumber, std::move(reply));
}

void QVSVMoveAlerts::askSecurityForPath(const QString& itemName, const QString& itemPath, int groupNumber, SecurityReply reply)
{
    openQuestionBox(securityQuestionBox(itemName, groupNumber, questionParent(), itemPath),
                    [reply = std::move(reply)](QMessageBox* box) {
        SecurityAnswer answer;
        answer.trash = acceptedIn(box);
        // Holding Alt while answering does the same as ticking the box. The keyboard is queried at
        // that moment. The flag is independent of trash, so Keep can be applied to all as well.
        answer.applyToAll = (box->checkBox() && box->checkBox()->isChecked())
                            || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
        reply(answer);
    });
}

void QVSVMoveAlerts::askLinkTarget(const QString& itemName, int linkCount, Answer reply)
{
    openQuestionBox(linkTargetQuestionBox(itemName, linkCount, questionParent()),
                    [reply = std::move(reply)](QMessageBox* box) { reply(acceptedIn(box)); });
}

void QVSVMoveAlerts::showStopExecutionError(const QString& description)
{
    auto box = alertBox(QMessageBox::Warning, FillPlaceholders(errorsText(QStringLiteral("Execution_stopped")), {description}),
                        QString(), window_);
    // This box is owned by the local pointer and lives on the stack of exec, so it must not get
    // the delete-on-close attribute that questions have.
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

void QVSVMoveAlerts::showErrorReport(const QList<QVSVErrorReportLine>& lines)
{
    // One box per line, in list order; the next appears only after the one before is closed. An
    // empty list shows nothing.
    for (const QVSVErrorReportLine& line : lines)
        reportBox(line, window_)->exec();
}
