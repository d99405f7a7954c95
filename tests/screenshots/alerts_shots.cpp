// The progress sheet, a question with its "Do not show me again" box, and the label menu.
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/ui_text/QVProgress.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"
#include "tests/screenshots/shots.h"

#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// Holds the progress object and shows its panel as its own content.
class ProgressShot : public QWidget {
public:
    // The panel starts as a dialog of its own and is turned into plain content here, so the order
    // of the steps counts.
    ProgressShot()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        progress_.showPanel({nullptr, QStringLiteral("OK"), nullptr});
        QDialog* panel = progress_.panel();
        // Qt applies a change of modality only to a hidden window, so the panel is hidden first.
        panel->hide();
        panel->setWindowModality(Qt::NonModal);
        // Qt::Widget takes away the dialog's window flag, without which the panel would stay a
        // separate window. Changing the parent also hides it, hence the show() below.
        panel->setParent(this, Qt::Widget);
        layout->addWidget(panel);
        panel->show();
        progress_.setInfoField(QStringLiteral("Saving the result \u201cHoliday photos\u201d\u2026"));
        progress_.setProcessedCount(12345);
        // Comes last, when the text and the count are in place.
        resize(progress_.panel()->size());
    }

private:
    // Destroyed before the QWidget base deletes its children, so it goes while its panel still
    // exists.
    QVProgress progress_;
};

QString errorsText(const QString& key)
{
    return pl::localizedString(key, kErrorsStringsTable);
}

}  // namespace

SORVANE_SCREENSHOT("progress_sheet")
{
    return std::make_unique<ProgressShot>();
}

SORVANE_SCREENSHOT("alert_question_with_check_box")
{
    AlertRequest request;
    request.style = AlertRequest::Style::Informational;
    request.title = errorsText(QStringLiteral("Missing_Files_Detected"));
    request.message = FillPlaceholders(errorsText(QStringLiteral("Missing_Files_Detected_Mess")), {QStringLiteral("iTunes")});
    request.buttons = {{errorsText(QStringLiteral("Yes")), 1}, {errorsText(QStringLiteral("No")), 0}};
    // reset() takes over the plain pointer, so the request owns the box from here.
    request.checkBox.reset(QVSVErrorDelegate::sharedControl().accessoryView());
    std::unique_ptr<QMessageBox> box(MessageBoxPresenter::buildMessageBox(request, nullptr, nullptr));
    box->setWindowModality(Qt::NonModal);
    // The box has not been shown yet, so its size has to be worked out from its content here.
    box->adjustSize();
    return box;
}

SORVANE_SCREENSHOT("alert_error")
{
    AlertRequest request;
    request.style = AlertRequest::Style::Warning;
    request.title = errorsText(QStringLiteral("Aperture_items_Offline"));
    request.buttons = {{pl::localizedString(kOKKey), 1}};
    std::unique_ptr<QMessageBox> box(MessageBoxPresenter::buildMessageBox(request, nullptr, nullptr));
    box->setWindowModality(Qt::NonModal);
    box->adjustSize();
    return box;
}

SORVANE_SCREENSHOT("label_menu")
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("No Label"));
    menu->addSeparator();
    // Adds one empty action for each entry of the table, which setupLabelMenu needs in place
    // before it is called. Seven entries would make nine actions, with "No Label" and the
    // separator.
    for (int i = 0; i < QVInterfaceUtilities::labelTable().size(); ++i)
        menu->addAction(QString());
    QVInterfaceUtilities::sharedControl().setupLabelMenu(menu.get());
    menu->adjustSize();
    return menu;
}
