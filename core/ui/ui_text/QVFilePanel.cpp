#include "core/ui/ui_text/QVFilePanel.h"

#include "core/files/QVPathLook.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/ui/filechooserportal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <algorithm>

namespace {

QString& lastFolder = *new QString;                 // where the last panel of this session was left
QPointer<QVFilePanel>& shownPanel = *new QPointer<QVFilePanel>;   // the panel now up

QList<QPointer<QFileDialog>>& endedPanels()
{
    static QList<QPointer<QFileDialog>>& panels = *new QList<QPointer<QFileDialog>>;
    return panels;
}

// The folders of the names typed in a panel, which its completer may be listing on its model's thread.
const char* const kTypedFoldersProperty = "typedFolders";

void noteTypedFolder(QFileDialog* panel, const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString part = slash == 0 ? QStringLiteral("/") : text.left(slash);
    const QString folder = QDir::cleanPath(part.startsWith(QLatin1Char('/')) ? part : panel->directory().absolutePath() + QLatin1Char('/') + part);
    QStringList typed = panel->property(kTypedFoldersProperty).toStringList();
    if (!typed.contains(folder)) {
        typed.append(folder);
        panel->setProperty(kTypedFoldersProperty, typed);
    }
}

// An ended panel is deleted once every folder it went to or was typed in answers: its model's thread is then waiting on no
// silent volume, and deleting it costs the window's thread nothing. Each one kept holds a thread and its
// folder watches until the session ends.
void releaseOnceItsFoldersAnswer(QFileDialog* panel)
{
    QStringList folders = panel->history();
    folders << panel->directory().absolutePath() << panel->property(kTypedFoldersProperty).toStringList();
    folders.removeDuplicates();
    folders.removeAll(QString());
    const QPointer<QFileDialog> held(panel);
    path_look::lookWithin(panel, folders, QVFilePanel::kLookBudgetMs, [held](const path_look::Found& found) {
        if (!held || !found.answered)
            return;
        endedPanels().removeAll(held);
        held->deleteLater();
    });
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool isSaving(QVFilePanel::Mode mode) { return mode == QVFilePanel::Mode::SaveFile; }

bool choosesFolders(QVFilePanel::Mode mode)
{
    return mode == QVFilePanel::Mode::ChooseFolder || mode == QVFilePanel::Mode::ChooseFolders;
}

bool hasSuffix(const QString& name, const QString& suffix)
{
    return name.size() > suffix.size() + 1 && name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive);
}

// The name the save writes: the panel's required type (the first offered) follows any name without one of
// the offered types, a dot in the name ("my.report", "Dupes 25.12") or another type ("x.txt") included.
QString withSuffix(const QString& path, const QStringList& suffixes)
{
    const QString name = nameOf(path);
    if (suffixes.isEmpty() || std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString& suffix) {
            return hasSuffix(name, suffix);
        }))
        return path;
    return path + QLatin1Char('.') + suffixes.constFirst();
}

QStringList patternsOf(const QStringList& suffixes)
{
    QStringList patterns;
    for (const QString& suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return patterns;
}

// The request's message in a wrapped label above everything else of Qt's panel, whose grid is moved one
// row down for it.
void addMessage(QFileDialog* panel, const QString& message)
{
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    while (grid->count() > 0) {
        Placed at{nullptr, 0, 0, 1, 1};
        grid->getItemPosition(0, &at.row, &at.column, &at.rowSpan, &at.columnSpan);
        at.item = grid->takeAt(0);
        placed.append(at);
    }
    for (int row = grid->rowCount() - 1; row >= 0; --row) {
        grid->setRowStretch(row + 1, grid->rowStretch(row));
        grid->setRowMinimumHeight(row + 1, grid->rowMinimumHeight(row));
    }
    grid->setRowStretch(0, 0);
    grid->setRowMinimumHeight(0, 0);
    int columns = 1;
    for (const Placed& at : placed) {
        grid->addItem(at.item, at.row + 1, at.column, at.rowSpan, at.columnSpan, at.item->alignment());
        columns = std::max(columns, at.column + at.columnSpan);
    }
    auto* label = new QLabel(message, panel);
    label->setObjectName(QStringLiteral("filePanelMessage"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label, 0, 0, 1, columns);
}

QAbstractButton* acceptButton(QFileDialog* panel)
{
    auto* box = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    return nullptr;
}

}  // namespace

// Qt's panel, whose OK goes to the owner's own check instead of the panel's (which stats on this thread).
class QVFilePanel::QtPanel : public QFileDialog {
public:
    QtPanel(QVFilePanel* owner, QWidget* parent, const QString& title, const QString& folder)
        : QFileDialog(parent, title, folder), owner_(owner)
    {
    }
    void accept() override
    {
        if (owner_)
            owner_->qtPanelAccepted();
    }

private:
    QPointer<QVFilePanel> owner_;
};

// Holds a window (none: every window) against input to its content, as a sheet does, leaving the menus
// live; Escape is handed to the panel.
class QVFilePanel::InputHold : public QObject {
public:
    InputHold(QWidget* window, std::function<void()> escape)
        : QObject(qApp), window_(window), holdsAll_(!window), escape_(std::move(escape))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isHeldInput(event->type()) || !(window_ || holdsAll_))
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || inMenu(widget))
            return false;
        // Held: the panel's window, or with none every window but a modal one (an alert shown meanwhile).
        if (window_ ? widget->window() != window_->window() : widget->window()->windowModality() != Qt::NonModal)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Quit's key goes through, as on a progress panel: the quit road ends this panel first.
            if (isQuitKey(*static_cast<QKeyEvent*>(event)))
                return false;
            event->accept();  // the window's other shortcuts wait too; its key presses come here
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && escape_) {
            // Queued: the panel ends this hold, from inside its own filter otherwise.
            QMetaObject::invokeMethod(this, [escape = escape_] { escape(); }, Qt::QueuedConnection);
            escape_ = nullptr;
        }
        return true;
    }

private:
    static bool isHeldInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
    static bool isQuitKey(const QKeyEvent& key)
    {
        const QAction* quit = QuitItem();
        if (!quit)
            return false;
        const QKeySequence pressed(key.keyCombination());
        const QList<QKeySequence> shortcuts = quit->shortcuts();
        return std::any_of(shortcuts.cbegin(), shortcuts.cend(),
                           [&](const QKeySequence& shortcut) { return shortcut.matches(pressed) == QKeySequence::ExactMatch; });
    }
    static bool inMenu(QWidget* widget)
    {
        for (QWidget* at = widget; at; at = at->parentWidget()) {
            if (qobject_cast<QMenuBar*>(at) || qobject_cast<QMenu*>(at))
                return true;
            if (at->isWindow())
                break;
        }
        return false;
    }

    QPointer<QWidget> window_;
    bool holdsAll_;
    std::function<void()> escape_;
};

QVFilePanel* QVFilePanel::ask(Request request, Done done)
{
    // A portal's request still open, whose panel may never come: the user asking again is not kept
    // waiting on it, the request is closed and this one gets our own panel.
    const bool portalHeld = shownPanel && shownPanel->waitsOnPortal();
    if (portalHeld) {
        shownPanel->endPortal();
        shownPanel->finish({});
    }
    auto* panel = new QVFilePanel(std::move(request), std::move(done));
    if (portalHeld) {
        panel->holdWindow(Hold::Modal);
        panel->startQtRoad();
    } else {
        panel->start();
    }
    return panel;
}

QStringList QVFilePanel::askModally(Request request)
{
    QEventLoop loop;
    QStringList chosen;
    bool ended = false;
    ask(std::move(request), [&](const QStringList& paths) {
        chosen = paths;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    return chosen;
}

QVFilePanel* QVFilePanel::current() { return shownPanel; }

QVFilePanel::QVFilePanel(Request request, Done done)
    : QObject(qApp), request_(std::move(request)), done_(std::move(done)), window_(request_.window)
{
    shownPanel = this;
}

QVFilePanel::~QVFilePanel()
{
    holdWindow(Hold::None);
    delete request_.accessory;  // when no panel took it
}

void QVFilePanel::start()
{
    // What the portal cannot show (controls of our own, smart-folder files among folders) takes Qt's panel.
    if (request_.accessory || request_.acceptsSmartFolders) {
        holdWindow(Hold::Modal);
        startQtRoad();
        return;
    }
    holdWindow(Hold::Input);
    portal_ = new pl::FileChooserPortal(this);
    connect(portal_, &pl::FileChooserPortal::chosen, this, [this](const QStringList& paths) {
        endPortal();
        holdWindow(Hold::Modal);
        portalChose(paths);
    });
    connect(portal_, &pl::FileChooserPortal::unanswered, this, [this] {
        endPortal();
        holdWindow(Hold::Modal);
        startQtRoad();
    });
    pl::FileChooserPortal::Request asked;
    asked.save = isSaving(request_.mode);
    asked.directory = choosesFolders(request_.mode);
    asked.multiple = request_.mode == Mode::OpenFiles || request_.mode == Mode::ChooseFolders;
    if (window_ && QGuiApplication::platformName() == QLatin1String("xcb"))
        asked.parentWindow = QStringLiteral("x11:") + QString::number(window_->window()->winId(), 16);
    // The portal's panel has a title and no message: the message, when there is one, is its title.
    asked.title = request_.message.isEmpty() ? request_.title : request_.message.simplified();
    asked.currentName = request_.suggestedName;
    asked.currentFolder = !request_.folder.isEmpty() ? request_.folder : lastFolder;
    asked.patterns = patternsOf(request_.suffixes);
    portal_->ask(asked);
}

void QVFilePanel::endPortal()
{
    if (!portal_)
        return;
    portal_->close();
    portal_->deleteLater();
    portal_ = nullptr;
}

void QVFilePanel::leavePortal()
{
    if (!portal_ || finished_)
        return;
    endPortal();
    holdWindow(Hold::Modal);
    startQtRoad();
}

void QVFilePanel::holdWindow(Hold hold)
{
    if (hold != Hold::Input) {
        delete inputHold_;
        inputHold_ = nullptr;
    }
    if (hold != Hold::Modal)
        delete guard_.data();
    if (hold == Hold::Input && !inputHold_)
        inputHold_ = new InputHold(window_, [self = QPointer<QVFilePanel>(this)] {
            if (self)
                self->leavePortal();
        });
    if (hold != Hold::Modal || guard_)
        return;
    // Never shown on screen: it only holds the window, as a sheet would.
    guard_ = new QDialog(window_);
    guard_->setObjectName(QStringLiteral("filePanelGuard"));
    guard_->setAttribute(Qt::WA_DontShowOnScreen);
    guard_->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    guard_->show();
}

void QVFilePanel::startQtRoad()
{
    QStringList candidates;
    for (const QString& folder : {request_.folder, lastFolder, QDir::homePath(), QStringLiteral("/")})
        if (!folder.isEmpty() && !candidates.contains(folder))
            candidates << folder;
    lookForStartFolder(candidates);
}

void QVFilePanel::lookForStartFolder(QStringList candidates)
{
    if (candidates.isEmpty()) {
        // No folder answers: nothing to show.
        showSilent(request_.folder.isEmpty() ? QDir::homePath() : request_.folder);
        finish({});
        return;
    }
    const QString folder = candidates.takeFirst();
    path_look::lookWithin(this, {folder}, kLookBudgetMs, [this, folder, candidates](const path_look::Found& found) {
        if (found.answered && found.statuses.value(0).isFolder)
            showQtPanel(folder);
        else
            lookForStartFolder(candidates);
    });
}

void QVFilePanel::showQtPanel(const QString& folder)
{
    // Built on a folder that has just answered, so that nothing the panel does on the window's thread
    // as it is made (its start folder, the last one of the session) waits for a silent volume.
    auto* panel = new QtPanel(this, window_, request_.title, folder);
    qtPanel_ = panel;
    if (!request_.objectName.isEmpty())
        panel->setObjectName(request_.objectName);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::DontConfirmOverwrite);  // asked here, after a look on a worker
    panel->setAcceptMode(isSaving(request_.mode) ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (request_.mode) {
    case Mode::SaveFile: panel->setFileMode(QFileDialog::AnyFile); break;
    case Mode::OpenFile: panel->setFileMode(QFileDialog::ExistingFile); break;
    case Mode::OpenFiles: panel->setFileMode(QFileDialog::ExistingFiles); break;
    case Mode::ChooseFolder:
    case Mode::ChooseFolders:
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, !request_.acceptsSmartFolders);
        panel->setOption(QFileDialog::ReadOnly, false);  // folders may be made
        break;
    }
    if (request_.acceptsSmartFolders)
        panel->setNameFilter(QStringLiteral("*.") + QVInterfaceUtilities::kSmartFolderType);
    else if (!request_.suffixes.isEmpty())
        panel->setNameFilter(patternsOf(request_.suffixes).join(QLatin1Char(' ')));
    if (request_.mode == Mode::ChooseFolders)
        for (auto* view : panel->findChildren<QAbstractItemView*>())
            if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt keeps the places and the folders gone through from one panel to the next, and looks at them on
    // the window's thread: only the home folder is kept, no folder of an earlier panel.
    panel->setHistory({});
    panel->setSidebarUrls({QUrl::fromLocalFile(QDir::homePath())});
    if (auto* edit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        // The panel looks at each typed name on the window's thread; it is looked at when chosen instead.
        QObject::disconnect(edit, SIGNAL(textChanged(QString)), panel, nullptr);
        connect(edit, &QLineEdit::textChanged, panel, [this, panel](const QString& text) {
            if (QAbstractButton* ok = acceptButton(panel))
                ok->setEnabled(choosesFolders(request_.mode) || !text.trimmed().isEmpty());
            noteTypedFolder(panel, text);
        });
        if (!request_.suggestedName.isEmpty())
            edit->setText(request_.suggestedName);
    }
    if (!request_.message.isEmpty())
        addMessage(panel, request_.message);
    if (request_.accessory) {
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
            grid->addWidget(request_.accessory, grid->rowCount(), 0, 1, grid->columnCount());
        request_.accessory = nullptr;  // the panel's now
    }
    panel->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    // The modal panel holds back the window's menu bar and its keys; Quit's key reaches it here.
    if (QAction* quit = QuitItem())
        panel->addAction(quit);
    connect(panel, &QDialog::rejected, this, [this] { finish({}); });
    holdWindow(Hold::None);
    panel->open();
    emit qtPanelShown(panel);
}

void QVFilePanel::setSuffixes(const QStringList& suffixes)
{
    const QStringList old = request_.suffixes;
    request_.suffixes = suffixes;
    if (!qtPanel_)
        return;
    if (!suffixes.isEmpty())
        qtPanel_->setNameFilter(patternsOf(suffixes).join(QLatin1Char(' ')));
    auto* edit = qtPanel_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || suffixes.isEmpty())
        return;
    const QString name = edit->text();
    for (const QString& suffix : old)
        if (name.endsWith(QLatin1Char('.') + suffix)) {
            edit->setText(name.left(name.size() - suffix.size()) + suffixes.constFirst());
            return;
        }
}

QStringList QVFilePanel::typedPaths() const
{
    // The names typed or selected (several in quotes), in the folder shown unless they are whole paths.
    auto* edit = qtPanel_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString text = edit ? edit->text().trimmed() : QString();
    QStringList names;
    if (text.contains(QLatin1Char('"'))) {
        const QStringList pieces = text.split(QLatin1Char('"'));
        for (qsizetype i = 1; i < pieces.size(); i += 2)
            if (!pieces.at(i).isEmpty())
                names << pieces.at(i);
    } else if (!text.isEmpty()) {
        names << text;
    }
    const QString shown = qtPanel_->directory().absolutePath();
    QStringList paths;
    for (QString name : names) {
        if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
            name = QDir::homePath() + name.mid(1);
        paths << QDir::cleanPath(name.startsWith(QLatin1Char('/')) ? name : shown + QLatin1Char('/') + name);
    }
    if (paths.isEmpty() && choosesFolders(request_.mode))
        paths << shown;
    return paths;
}

void QVFilePanel::qtPanelAccepted()
{
    if (checking_ || finished_ || !qtPanel_)
        return;
    const QStringList paths = typedPaths();
    if (paths.isEmpty()) {
        pl::beep();
        return;
    }
    check(paths);
}

void QVFilePanel::portalChose(const QStringList& paths)
{
    if (paths.isEmpty()) {
        finish({});
        return;
    }
    check(paths);
}

void QVFilePanel::check(const QStringList& paths)
{
    // A save looks at the name, its folder, and the name with its type; the others at each path.
    QStringList looked = paths;
    if (isSaving(request_.mode))
        looked = {paths.constFirst(), folderOf(paths.constFirst()), withSuffix(paths.constFirst(), request_.suffixes)};
    checking_ = true;
    if (qtPanel_)
        qtPanel_->setEnabled(false);
    path_look::lookWithin(this, looked, kLookBudgetMs, [this, paths, looked](const path_look::Found& found) {
        checking_ = false;
        if (qtPanel_)
            qtPanel_->setEnabled(true);
        if (!found.answered) {
            const QString first = looked.constFirst();
            showSilent(isSaving(request_.mode) ? looked.value(1) : choosesFolders(request_.mode) ? first : folderOf(first));
            if (!qtPanel_)
                finish({});  // the portal's panel is gone: nothing is taken
            return;
        }
        QList<bool> exists;
        QList<bool> isFolder;
        for (const path_look::Status& status : found.statuses) {
            exists << status.exists;
            isFolder << status.isFolder;
        }
        resolve(looked, exists, isFolder);
    });
}

void QVFilePanel::resolve(const QStringList& looked, const QList<bool>& exists, const QList<bool>& isFolder)
{
    // A folder among the names is gone into (it has just answered), as the panel does.
    auto enter = [this](const QString& folder) {
        if (!qtPanel_)
            return false;
        qtPanel_->setDirectory(folder);
        if (auto* edit = qtPanel_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
        return true;
    };
    auto refuse = [this] {
        pl::beep();
        if (!qtPanel_)
            finish({});
    };
    if (isSaving(request_.mode)) {
        if (isFolder.value(0) && enter(looked.at(0)))
            return;
        const QString target = looked.at(2);
        if (isFolder.value(2)) {
            refuse();
            return;
        }
        if (exists.value(2)) {
            const int answer = QVSVErrorDelegate::sharedControl().askToTheUser(
                kReplaceKey, kReplaceMessageKey, {pl::displayPath(nameOf(target))}, kReplaceButtonKey, kCancelButtonKey,
                QString());
            if (answer != 1) {
                if (!qtPanel_)
                    finish({});
                return;
            }
        }
        finish({target});
        return;
    }
    for (int i = 0; i < looked.size(); ++i) {
        const bool smartFolder = request_.acceptsSmartFolders && exists.value(i) && !isFolder.value(i)
                                 && looked.at(i).endsWith(QLatin1Char('.') + QVInterfaceUtilities::kSmartFolderType);
        if (choosesFolders(request_.mode) ? !(isFolder.value(i) || smartFolder) : !exists.value(i)) {
            refuse();
            return;
        }
        if (!choosesFolders(request_.mode) && isFolder.value(i)) {
            if (!enter(looked.at(i)))
                refuse();
            return;
        }
    }
    finish(request_.mode == Mode::ChooseFolder || request_.mode == Mode::OpenFile ? looked.mid(0, 1) : looked);
}

QWidget* QVFilePanel::alertWindow() const
{
    if (qtPanel_ && qtPanel_->isVisible())
        return qtPanel_;
    return window_;
}

void QVFilePanel::showSilent(const QString& folder)
{
    QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(alertWindow(), kSilentVolumeKey,
                                                                       kSilentVolumeMessageKey, {pl::displayPath(folder)});
}

void QVFilePanel::finish(const QStringList& chosen)
{
    if (finished_)
        return;
    finished_ = true;
    endPortal();
    holdWindow(Hold::None);
    // The next panel starts where this one chose, else where it was left.
    if (!chosen.isEmpty())
        lastFolder = folderOf(chosen.constFirst());
    if (QFileDialog* panel = qtPanel_) {
        if (chosen.isEmpty())
            lastFolder = panel->directory().absolutePath();
        disconnect(panel, nullptr, this, nullptr);
        panel->hide();
        // Its model's own thread may be held by a volume that stopped answering (a folder it listed, a
        // name being completed), and deleting the panel waits for that thread on this one: a panel that
        // has ended is kept, hidden, for the rest of the session, away from the window that may close.
        panel->setParent(nullptr);
        endedPanels().append(panel);
        releaseOnceItsFoldersAnswer(panel);
    }
    if (shownPanel == this)
        shownPanel = nullptr;
    const Done done = std::move(done_);
    deleteLater();
    if (done)
        done(chosen);
}
