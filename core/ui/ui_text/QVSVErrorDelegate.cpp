/*
 * Turns text keys and names into alerts and questions, shows them and gives the answer back as a
 * number. A call from another thread repeats itself on the main thread and waits. There it builds
 * an AlertRequest, adds buttons and perhaps a check box, and passes it to the presenter, whose
 * usual form is a QMessageBox. Questions that can be silenced first consult their preference, and
 * the check box writes that same preference through lastPrefStringUsed_, which therefore has to be
 * set before the alert opens.
 */
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/ui_text/QVFilePanel.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/UiPreferences.h"
#include "platform/mainthread.h"
#include "platform/strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtMath>

namespace {

constexpr int kCheckBoxExtraWidth = 12;
constexpr int kCheckBoxHeight = 16;
// A box is at most about 500 pixels wide; a name may fill this many of its lines before it is elided.
constexpr int kNameWidthLimit = 500 * 6;

// The text of key in the "Errors" table; an empty key gives an empty text.
QString errorsText(const QString& key)
{
    if (key.isEmpty())
        return {};
    return QVInterfaceUtilities::sharedControl().replaceSorvaneName(pl::localizedString(key, kErrorsStringsTable));
}

}  // namespace

// Without a parent the caller must delete the returned box. The request gives up its check box
// here, so it cannot be used to build a second identical alert. Pass null for results when nobody
// will read the answer.
QMessageBox* MessageBoxPresenter::buildMessageBox(AlertRequest& request, QWidget* parent, QHash<QAbstractButton*, int>* results)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(request.style == AlertRequest::Style::Warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setTextFormat(Qt::PlainText);  // names from outside are never markup
    box->setText(request.title);
    if (!request.message.isEmpty())
        box->setInformativeText(request.message);
    QAbstractButton* escapeButton = nullptr;
    for (const AlertRequest::Button& button : request.buttons) {
        // The role, not the position in the list, decides where the platform places a button: 1
        // accepts, 0 rejects, and -1 becomes the destructive choice.
        const QMessageBox::ButtonRole role = button.result == 1   ? QMessageBox::AcceptRole
                                             : button.result == 0 ? QMessageBox::RejectRole
                                                                  : QMessageBox::DestructiveRole;
        QPushButton* added = box->addButton(button.title, role);
        if (results)
            results->insert(added, button.result);
        if (button.result == 1)
            box->setDefaultButton(added);
        // Escape means the alternate button, or the only button there is. An alert with just OK
        // therefore answers 1 on Escape, while one with results 1 and 0 answers 0.
        if (button.result == 0 || request.buttons.size() == 1)
            escapeButton = added;
    }
    box->setEscapeButton(escapeButton);
    // The message box takes ownership of the check box, hence release() and not get(), which would
    // lead to a double delete.
    if (request.checkBox)
        box->setCheckBox(request.checkBox.release());
    // Has to follow setInformativeText, which creates the second label; called earlier, the lookup
    // would miss it.
    showWholeText(box);
    return box;
}

// Finds the labels by the object names QMessageBox gives them. If a name is not found, that label
// is left as it is.
void MessageBoxPresenter::showWholeText(QMessageBox* box)
{
    // The box sizes itself to its labels when it is shown; a fixed width on a label would make it
    // lay the text out for a width the box does not give, and cut it.
    if (auto* titleLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        titleLabel->setMinimumWidth(0);
    }
    // The box gives the informative text its height for width itself, with a check box below it or not.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);  // names from outside are never markup
}

QString MessageBoxPresenter::fittedName(const QString& name)
{
    // Fonts can be measured only with a QApplication; without one the name comes back whole.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return name;
    // Measured in bold because showWholeText makes the title bold, and bold text is usually wider.
    QFont bold = QApplication::font("QMessageBox");
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The limit is 500 * 6 = 3000 pixels: a name 3000 wide stays whole, one of 3001 loses part of
    // its middle.
    if (metrics.horizontalAdvance(name) <= kNameWidthLimit)
        return name;
    return metrics.elidedText(name, Qt::ElideMiddle, kNameWidthLimit);
}

ErrorRecord ErrorRecord::fromDictionary(const QVariantMap& dictionary)
{
    // A missing key yields an empty text or list, so an incomplete dictionary still gives a usable
    // record.
    ErrorRecord record;
    record.error = dictionary.value(kErrorKey).toString();
    record.message = dictionary.value(kMessageKey).toString();
    record.additionName = dictionary.value(kAdditionNameKey).toStringList();
    return record;
}

// Defined here and not in the header, where QCheckBox is only declared: the unique_ptr needs the
// complete type to delete it.
AlertRequest::AlertRequest() = default;
AlertRequest::~AlertRequest() = default;
AlertRequest::AlertRequest(AlertRequest&&) noexcept = default;
AlertRequest& AlertRequest::operator=(AlertRequest&&) noexcept = default;

int MessageBoxPresenter::runModal(AlertRequest& request)
{
    QHash<QAbstractButton*, int> results;
    std::unique_ptr<QMessageBox> box(buildMessageBox(request, nullptr, &results));
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // If no button was recorded, the escape button counts as pressed. If there is none either, the
    // lookup finds nothing and the answer is 1.
    if (!clicked)
        clicked = box->escapeButton();
    return results.value(clicked, 1);
}

void MessageBoxPresenter::beginSheet(AlertRequest request, QWidget* window)
{
    QMessageBox* box = buildMessageBox(request, window, nullptr);
    // Nobody keeps a pointer to the sheet: it deletes itself when closed, or goes with its parent
    // window if that is destroyed first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

QVSVErrorDelegate& QVSVErrorDelegate::sharedControl()
{
    // Held by reference to a heap object that is not deleted at exit, so its destructor does not
    // run after QApplication has gone.
    static QVSVErrorDelegate& instance = *new QVSVErrorDelegate;
    return instance;
}

// The presenter is made in the initializer list, before install is called, so the object is
// complete by the time it is handed over.
QVSVErrorDelegate::QVSVErrorDelegate() : presenter_(std::make_unique<MessageBoxPresenter>()) { install(this); }

QVSVErrorDelegate::~QVSVErrorDelegate() { install(nullptr); }

QString QVSVErrorDelegate::chooseExistingFile(const QString& title, const QString& nameFilter)
{
    QString chosen;
    // A panel is a window: it can only run on the main thread, which the caller waits for.
    pl::performOnMainThreadAndWait([&] {
        QVFilePanel::Request request;
        request.mode = QVFilePanel::Mode::OpenFile;
        request.title = title;
        // Only a pattern starting with "*." sets a suffix: "*.txt" becomes "txt", whereas "*"
        // leaves the request without one.
        if (nameFilter.startsWith(QLatin1String("*.")))
            request.suffixes = {nameFilter.mid(2)};
        // value(0) on an empty list gives an empty string, which is what the caller gets when no
        // file comes back.
        chosen = QVFilePanel::askModally(std::move(request)).value(0);
    });
    return chosen;
}

void QVSVErrorDelegate::setPresenter(std::unique_ptr<AlertPresenter> presenter)
{
    // Null brings back the message box presenter, so presenter_ always points to something and can
    // be used unchecked.
    presenter_ = presenter ? std::move(presenter) : std::make_unique<MessageBoxPresenter>();
}

AlertPresenter& QVSVErrorDelegate::presenter()
{
    return *presenter_;
}

AlertRequest QVSVErrorDelegate::makeRequest(AlertRequest::Style style, const QString& title, const QString& message,
                                            const QStringList& additionalNames) const
{
    AlertRequest request;
    request.style = style;
    QStringList names;
    for (const QString& name : additionalNames)
        names << MessageBoxPresenter::fittedName(name);
    // The title is looked up first and filled afterwards, so the names are not themselves treated
    // as keys. Only the title receives names; the message is shown as looked up.
    request.title = replaceContentOfString(errorsText(title), names);
    request.message = errorsText(message);
    return request;
}

void QVSVErrorDelegate::addButtonKeys(AlertRequest& request, const QString& defaultButton, const QString& alternateButton,
                                      const QString& otherButton) const
{
    // Pairs each key with its answer in the order default, alternate, other. Keys "Yes", "No" and
    // an empty one give two buttons, with results 1 and 0.
    const std::pair<const QString*, int> keys[] = {{&defaultButton, 1}, {&alternateButton, 0}, {&otherButton, -1}};
    for (const auto& [key, result] : keys) {
        if (!key->isEmpty())
            request.buttons << AlertRequest::Button{errorsText(*key), result};
    }
    if (request.buttons.isEmpty())  // an alert always has a way out
        request.buttons << AlertRequest::Button{pl::localizedString(kOKKey), 1};
}

bool QVSVErrorDelegate::preferenceAllowsAsking(const QString& preferenceName)
{
    return ui_prefs::objectForKey(preferenceName).toBool();
}

void QVSVErrorDelegate::showError(const ErrorRecord& record)
{
    showError(record.error, record.message, record.additionName);
}

void QVSVErrorDelegate::showError(const QString& error, const QString& message, const QStringList& additionalNames)
{
    if (!pl::isMainThread()) {
        // Capturing by reference is sound only because this thread waits: the arguments outlive
        // the call. The second entry is on the main thread and goes straight on.
        pl::performOnMainThreadAndWait([&] { showError(error, message, additionalNames); });
        return;
    }
    AlertRequest request = makeRequest(AlertRequest::Style::Warning, error, message, additionalNames);
    request.buttons << AlertRequest::Button{pl::localizedString(kOKKey), 1};
    presenter_->runModal(request);
}

void QVSVErrorDelegate::showInformationalPanelForWindow(QWidget* window, const QString& infoMessage, const QString& message,
                                                        const QStringList& additionalNames)
{
    if (!pl::isMainThread()) {
        pl::performOnMainThreadAndWait([&] { showInformationalPanelForWindow(window, infoMessage, message, additionalNames); });
        return;
    }
    AlertRequest request = makeRequest(AlertRequest::Style::Informational, infoMessage, message, additionalNames);
    request.buttons << AlertRequest::Button{kOKButtonTitle, 1};
    // A sheet returns before the user has answered, so the request is moved into it; the modal
    // form only borrows the request until it is dismissed.
    if (window)
        presenter_->beginSheet(std::move(request), window);
    else
        presenter_->runModal(request);
}

int QVSVErrorDelegate::askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                                    const QString& defaultButton, const QString& alternateButton, const QString& otherButton)
{
    if (!pl::isMainThread()) {
        int result = 1;
        pl::performOnMainThreadAndWait([&] {
            result = askToTheUser(title, message, additionalNames, defaultButton, alternateButton, otherButton);
        });
        return result;
    }
    AlertRequest request = makeRequest(AlertRequest::Style::Informational, title, message, additionalNames);
    addButtonKeys(request, defaultButton, alternateButton, otherButton);
    return presenter_->runModal(request);
}

int QVSVErrorDelegate::askToTheUserWithView(const QString& title, const QString& message, const QStringList& additionalNames,
                                            const QString& defaultButton, const QString& alternateButton,
                                            const QString& otherButton, const QString& preferenceName)
{
    if (!pl::isMainThread()) {
        int result = 1;
        pl::performOnMainThreadAndWait([&] {
            result = askToTheUserWithView(title, message, additionalNames, defaultButton, alternateButton, otherButton,
                                          preferenceName);
        });
        return result;
    }
    // Checked before anything is built. A silenced question answers 1, exactly as if the default
    // button had been pressed, so callers should make the default the choice that may happen
    // unasked.
    if (!preferenceAllowsAsking(preferenceName))
        return 1;
    AlertRequest request = makeRequest(AlertRequest::Style::Informational, title, message, additionalNames);
    addButtonKeys(request, defaultButton, alternateButton, otherButton);
    request.checkBox.reset(accessoryView());
    // Must come before runModal: the check box can be toggled while the alert is open, and its
    // handler reads this name to know which preference to change.
    lastPrefStringUsed_ = preferenceName;
    return presenter_->runModal(request);
}

void QVSVErrorDelegate::showInformationalPanelWithView(const QString& title, const QString& message,
                                                       const QStringList& additionalNames, const QString& preferenceName)
{
    if (!pl::isMainThread()) {
        pl::performOnMainThreadAndWait([&] { showInformationalPanelWithView(title, message, additionalNames, preferenceName); });
        return;
    }
    if (!preferenceAllowsAsking(preferenceName))
        return;
    AlertRequest request = makeRequest(AlertRequest::Style::Informational, title, message, additionalNames);
    request.buttons << AlertRequest::Button{kOKButtonTitle, 1};
    request.checkBox.reset(accessoryView());
    // Set before the alert runs, or a tick would be stored under the previous alert's preference.
    lastPrefStringUsed_ = preferenceName;
    presenter_->runModal(request);
}

QString QVSVErrorDelegate::replaceContentOfString(const QString& string, const QStringList& strings) const
{
    return FillPlaceholders(string, strings);
}

QCheckBox* QVSVErrorDelegate::accessoryView()
{
    const QString title = errorsText(kDoNotShowAgainKey);
    auto* box = new QCheckBox(title);
    const QSizeF measured = QVInterfaceUtilities::sharedControl().sizeOfString(title, QVInterfaceUtilities::kThemeSystemFont, 0);
    // The width is rounded up before the margin is added: a title measuring 120.3 gives 121 + 12 =
    // 133, by 16 high.
    box->setGeometry(0, 0, qCeil(measured.width()) + kCheckBoxExtraWidth, kCheckBoxHeight);
    box->setEnabled(true);
    box->setChecked(false);
    // Connected after the initial state is set, so only later changes are stored. With the box as
    // context, the connection ends when the box is destroyed.
    QObject::connect(box, &QCheckBox::toggled, box, [this, box] { changeUserWarningVisibility(box); });
    return box;
}

void QVSVErrorDelegate::changeUserWarningVisibility(QCheckBox* sender)
{
    // Until an alert with a check box has named its preference, there is nothing to write to.
    if (lastPrefStringUsed_.isEmpty() || !sender)
        return;
    // The preference means "ask", the box means "do not ask", hence the negation. Unticking the
    // box before closing the alert stores true again.
    ui_prefs::setObject(!sender->isChecked(), lastPrefStringUsed_);
    ui_prefs::saveDefaults();
}
