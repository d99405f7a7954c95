#include "actions/ui/QVSVMoveAlerts.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString kErrorsTable = QStringLiteral("Errors");

std::unique_ptr<QMessageBox> continueBox(QWidget* window, const QString& title, const QString& message,
                                         QMessageBox::Icon icon)
{
    auto box = std::make_unique<QMessageBox>(icon, QString(), title, QMessageBox::NoButton, window);
    box->setInformativeText(message);
    box->addButton(QVSVMoveAlerts::errorsText(QStringLiteral("Continue_Button")), QMessageBox::AcceptRole);
    box->setDefaultButton(box->addButton(QVSVMoveAlerts::errorsText(QStringLiteral("Cancel_Button")), QMessageBox::RejectRole));
    return box;
}

bool askContinue(std::unique_ptr<QMessageBox> box)
{
    box->exec();
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

}  // namespace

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

std::unique_ptr<QMessageBox> QVSVMoveAlerts::reportBox(const QVSVErrorReportLine& line, QWidget* window)
{
    const QString title = line.count > 1
        ? FillPlaceholders(errorsText(line.titleKey), {QVNumberUtilities().numberToFormatString(line.count)})
        : errorsText(line.titleKey);
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), title, QMessageBox::Ok, window);
    box->setInformativeText(errorsText(QStringLiteral("Further_Info_Move_Mess")));
    return box;
}

bool QVSVMoveAlerts::askNoLog()
{
    return askContinue(continueBox(window_, errorsText(QStringLiteral("No_Log_File")), QString(), QMessageBox::Warning));
}

bool QVSVMoveAlerts::askShared()
{
    return askContinue(sharedQuestionBox(window_));
}

QVSVMoveQuestions::SecurityAnswer QVSVMoveAlerts::askSecurity(const QString& itemName, int groupNumber)
{
    const QString title = FillPlaceholders(errorsText(QStringLiteral("Security_Alert")),
                                           {pl::displayPath(itemName), QVNumberUtilities().numberToFormatString(groupNumber)});
    QMessageBox box(QMessageBox::Warning, QString(), title, QMessageBox::NoButton, window_);
    box.setInformativeText(errorsText(QStringLiteral("Security_Alert_Descr")));
    QPushButton* trash = box.addButton(errorsText(QStringLiteral("Trash_Button")), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(errorsText(QStringLiteral("Keep_Button")), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    auto* all = new QCheckBox(errorsText(QStringLiteral("Apply_To_All")), &box);
    box.setCheckBox(all);
    box.exec();
    SecurityAnswer answer;
    answer.trash = box.clickedButton() == trash;
    answer.applyToAll = all->isChecked() || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    return answer;
}

void QVSVMoveAlerts::showStopExecutionError(const QString& description)
{
    QMessageBox::warning(window_, QString(), FillPlaceholders(errorsText(QStringLiteral("Execution_stopped")), {description}));
}

void QVSVMoveAlerts::showErrorReport(const QList<QVSVErrorReportLine>& lines)
{
    for (const QVSVErrorReportLine& line : lines)
        reportBox(line, window_)->exec();
}
