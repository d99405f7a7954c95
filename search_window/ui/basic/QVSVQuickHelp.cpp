/*
 * Builds two small help panels from one form, shows them when the preferences allow it, and opens
 * the installed help documents. The constructor loads the form once, detaches both panels from it
 * and wires their buttons, the document menu and an event filter. Close buttons, Escape and Return
 * then meet in closeAction, and the help button and the menu items meet in helpAction, which turns
 * a tag into a URL for openHelpDocument. The preferences carry the state from one run to the next:
 * both show methods read their flag first, showing or closing a panel writes it back.
 */
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include "app/help/HelpDocuments.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"

#include "ui_QuickHelp.h"


#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace {

// One property name serves two sets of numbers: on the help button it picks a document (1 or 2),
// on a close button it picks the panel to close (1 or 3).
constexpr char kTagProperty[] = "tag";
const QString kNoBrowserTitleKey = QStringLiteral("No_Browser_For_Help");
const QString kNoBrowserMessageKey = QStringLiteral("No_Browser_For_Help_Mess");

// The fallback is used when there is no preferences object or the key was never stored. A stored
// false is a valid variant, so it wins over a fallback of true.
bool boolPreference(const QString& key, bool fallback)
{
    const QVSVPreferences* prefs = GetGlobalPrefs();
    const QVariant value = prefs ? prefs->objectForKey(key) : QVariant();
    return value.isValid() ? value.toBool() : fallback;
}

// Without a preferences object the value is dropped silently, and the next read gives its fallback
// again.
void setBoolPreference(const QString& key, bool value)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        prefs->setObject(value, key);
        prefs->saveDefaults();
    }
}

// The texts set in the form are the lookup keys, so this runs once on a freshly built form. It has
// to come before takePanel, because findChildren reaches a panel's controls only while the panel
// is still under root.
void localize(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        label->setText(pl::localizedString(label->text()));
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        button->setText(pl::localizedString(button->text()));
}

// A panel of the window file becomes a small titled window of its own, which the Window menu leaves out.
QWidget* takePanel(QWidget* panel)
{
    const QString title = pl::localizedString(panel->windowTitle());
    // A null parent makes the panel a top-level window and ends the form's ownership of it, so
    // whoever calls takePanel must delete the result.
    panel->setParent(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setWindowTitle(title);
    QVSVWindowRegistry::excludeFromWindowsMenu(panel);
    panel->adjustSize();
    return panel;
}

}  // namespace

QVSVQuickHelp& QVSVQuickHelp::sharedControl()
{
    // Created at the first call, which has to come after the QApplication exists because widgets
    // are built, and kept for the rest of the process. Like other widget code it belongs to the
    // GUI thread.
    static QVSVQuickHelp* instance = nullptr;
    if (!instance)
        instance = new QVSVQuickHelp();
    return *instance;
}

QVSVQuickHelp::QVSVQuickHelp()
{
    loadWindowFile();
}

QVSVQuickHelp::~QVSVQuickHelp()
{
    // The panels have had no parent since takePanel, so nothing else here deletes them. A QPointer
    // whose panel is already gone yields null, and deleting null does nothing.
    delete getStartedPanel_.data();
    delete resultTipPanel_.data();
}

bool QVSVQuickHelp::loadWindowFile()
{
    // Kept as a member so that whatever remains of the form after both panels are taken out has an
    // owner.
    windowFile_ = std::make_unique<QWidget>();
    Ui::QuickHelp ui;
    ui.setupUi(windowFile_.get());
    localize(windowFile_.get());
    getStartedPanel_ = takePanel(ui.getStartedPanel);
    resultTipPanel_ = takePanel(ui.resultTipPanel);
    doNotShowAgainCheck_ = ui.doNotShowAgainCheck;
    closeGetStartingWBtn_ = ui.closeGetStartingWBtn;
    closeResultWBtn_ = ui.closeResultWBtn;
    helpBtn_ = ui.helpBtn;
    helpPopup_ = ui.helpPopup;

    // QToolButton::setMenu does not take ownership, so the menu gets the button as its parent.
    // Each item carries its tag as data too, because updateHelpControls has to know which document
    // an item stands for.
    auto* menu = new QMenu(helpPopup_);
    menu->addAction(pl::localizedString(QStringLiteral("QuickHelp_QuickStart")), this, [this] { helpAction(1); })
        ->setData(1);
    menu->addAction(pl::localizedString(QStringLiteral("QuickHelp_Manual")), this, [this] { helpAction(2); })->setData(2);
    helpPopup_->setMenu(menu);
    updateHelpControls();
    // Tag and anchor are read at the click, so the properties on the button decide what opens and
    // a later change to them takes effect without a new connection.
    connect(ui.helpBtn, &QPushButton::clicked, this, [this] {
        helpAction(helpBtn_->property(kTagProperty).toInt(), helpBtn_->property(qPrintable(kHelpAnchorProperty)).toString());
    });
    // The button passes itself on, since closeAction tells the panels apart by the sender's tag.
    for (QAbstractButton* close : {closeGetStartingWBtn_.data(), closeResultWBtn_.data()})
        connect(close, &QAbstractButton::clicked, this, [this, close] { closeAction(close); });
    // The window's own close button keeps the tick as the panel's button does; Escape and Return close
    // a panel as its close button does (the keys the panel's controls leave unused come to it).
    resultTipPanel_->installEventFilter(this);
    getStartedPanel_->installEventFilter(this);
    return true;
}

// Tags other than 1 and 2 give an empty name.
QString QVSVQuickHelp::helpDocumentName(int tag)
{
    return tag == 1 ? help_documents::kQuickStartGuide : tag == 2 ? help_documents::kUserManual : QString();
}

void QVSVQuickHelp::updateHelpControls()
{
    // A document that is not installed is offered greyed, not as a click that does nothing.
    const auto installed = [](int tag) { return !help_documents::helpDocumentPath(helpDocumentName(tag)).isEmpty(); };
    // Collects whether at least one item stayed enabled. With only the manual installed, item 1 is
    // greyed, item 2 is enabled and the popup stays usable; with neither, the popup itself is
    // greyed.
    bool any = false;
    for (QAction* item : helpPopup_->menu()->actions()) {
        item->setEnabled(installed(item->data().toInt()));
        any = any || item->isEnabled();
    }
    helpPopup_->setEnabled(any);
    helpBtn_->setEnabled(installed(helpBtn_->property(kTagProperty).toInt()));
}

void QVSVQuickHelp::showGettingStartedPanel(QWidget* searchWindow)
{
    // Outside basic mode the flag is cleared without showing anything, so a later switch to basic
    // mode does not bring the panel up. A mode that was never stored counts as basic.
    if (!boolPreference(kIsBasicSearchKey, true)) {
        setBoolPreference(kOpenGettingStartedPanelKey, false);
        return;
    }
    if (!boolPreference(kOpenGettingStartedPanelKey, true))
        return;
    updateHelpControls();
    if (searchWindow) {
        // The size must be final before the centre is worked out. For a window frame of 800 x 600
        // at (100, 100) the centre is (499, 399), and a panel frame of 400 x 300 then gets its top
        // left at (300, 250).
        getStartedPanel_->adjustSize();
        QRect frame = getStartedPanel_->frameGeometry();
        frame.moveCenter(searchWindow->frameGeometry().center());
        getStartedPanel_->move(frame.topLeft());
    }
    getStartedPanel_->show();
    getStartedPanel_->raise();
    getStartedPanel_->activateWindow();
    // Cleared on showing, not on closing, so the panel counts as seen however it is closed.
    setBoolPreference(kOpenGettingStartedPanelKey, false);
}

void QVSVQuickHelp::showResultTipPanel()
{
    if (!resultTipPanel_ || !boolPreference(kOpenResultTipPanelKey, true))
        return;
    updateHelpControls();
    // The panel is placed only when it was hidden. If it is still open when the next result
    // arrives, it stays where the user moved it and just comes to the front.
    if (!resultTipPanel_->isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = resultTipPanel_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            resultTipPanel_->move(frame.topLeft());
        }
        resultTipPanel_->show();
    }
    resultTipPanel_->raise();
    resultTipPanel_->activateWindow();
}

void QVSVQuickHelp::closeAction(QAbstractButton* sender)
{
    // A null sender gives tag 0, which matches no panel, so nothing closes.
    const int tag = sender ? sender->property(kTagProperty).toInt() : 0;
    if (tag == kCloseGettingStartedTag) {
        getStartedPanel_->close();
    } else if (tag == kCloseResultTipTag) {
        // The choice is stored before closing. The close event then passes through eventFilter,
        // which stores the same value once more while the panel is visible.
        storeResultTipChoice();
        resultTipPanel_->close();
    }
}

void QVSVQuickHelp::storeResultTipChoice()
{
    // The tick says "do not show" and the preference says "show", hence the negation: ticked
    // stores false.
    setBoolPreference(kOpenResultTipPanelKey, !doNotShowAgainCheck_->isChecked());
}

bool QVSVQuickHelp::eventFilter(QObject* watched, QEvent* event)
{
    // Covers the window's own close button, which does not pass through closeAction. A close event
    // sent to a hidden panel must not write the preference, and the event goes on so that the
    // panel does close.
    if (watched == resultTipPanel_ && event->type() == QEvent::Close && resultTipPanel_->isVisible())
        storeResultTipChoice();
    if (event->type() == QEvent::KeyPress && (watched == resultTipPanel_ || watched == getStartedPanel_)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad arrives with KeypadModifier, so that one is accepted too.
        // Shift+Return and other combinations pass through unchanged.
        const bool closing = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        if (closing && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            closeAction(watched == resultTipPanel_ ? closeResultWBtn_.data() : closeGetStartingWBtn_.data());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<QWidget> QVSVQuickHelp::panelCopy(bool resultTip)
{
    // A separate form is built on the stack, and the chosen panel is detached before the rest is
    // destroyed on return. The caller owns the copy; no close action, help action or event filter
    // is attached to it here.
    QWidget file;
    Ui::QuickHelp ui;
    ui.setupUi(&file);
    localize(&file);
    std::unique_ptr<QWidget> panel(takePanel(resultTip ? ui.resultTipPanel : ui.getStartedPanel));
    return panel;
}

void QVSVQuickHelp::helpAction(int tag, const QString& anchor)
{
    const QUrl document = help_documents::helpDocumentUrl(helpDocumentName(tag), anchor);
    if (document.isEmpty())
        return;
    // The active window is the one the user clicked in, so a failure is reported there; the
    // getting-started panel stands in when the application has no active window.
    QWidget* panel = QApplication::activeWindow();
    openHelpDocument(document, panel ? panel : getStartedPanel_.data());
}

bool QVSVQuickHelp::openHelpDocument(const QUrl& document, QWidget* window, const std::function<bool(const QUrl&)>& opener)
{
    // An empty opener means the desktop's handler; a caller that passes its own function decides
    // the result by what it returns.
    const bool opened = opener ? opener(document) : QDesktopServices::openUrl(document);
    if (opened)
        return true;
    // Only a line on the terminal would leave the user with a menu item that does nothing.
    const QString path = document.toLocalFile();
    // A URL that is not a local file has an empty local path, so the message shows the whole URL
    // instead.
    const QString message = FillPlaceholders(pl::localizedString(kNoBrowserMessageKey, QStringLiteral("Errors")),
                                             {path.isEmpty() ? document.toString() : path});
    QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window, kNoBrowserTitleKey, message,
                                                                      {QFileInfo(path).fileName()});
    return false;
}
