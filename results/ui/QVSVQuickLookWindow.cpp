#include "results/ui/QVSVQuickLookWindow.h"

#include "core/state/ApplicationState.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPreviewViews.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr QSize kDefaultSize(560, 480);

// The result windows with a drawer, for telling them from the other windows.
QList<QPointer<QVSVResultDrawer>>& drawers()
{
    static QList<QPointer<QVSVResultDrawer>>& list = *new QList<QPointer<QVSVResultDrawer>>;
    return list;
}

}  // namespace

namespace {
QVSVQuickLookWindow*& sharedWindow()
{
    static QVSVQuickLookWindow* window = nullptr;
    return window;
}

bool sharedExists()
{
    return sharedWindow() != nullptr;
}
}  // namespace

QVSVQuickLookWindow& QVSVQuickLookWindow::shared()
{
    if (!sharedWindow())
        sharedWindow() = new QVSVQuickLookWindow;
    return *sharedWindow();
}

QVSVQuickLookWindow::QVSVQuickLookWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("quickLookWindow"));
    setWindowTitle(pl::localizedString(QStringLiteral("Quick_Look_Window")));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    titleFld_ = new QLabel(this);
    titleFld_->setObjectName(QStringLiteral("quickLookTitleFld"));
    titleFld_->setAlignment(Qt::AlignCenter);
    auto* area = new QWidget(this);
    layout->addWidget(titleFld_);
    layout->addWidget(area, 1);
    previewCntrl_ = new QVSVPreviewController(area, this);
    resize(kDefaultSize);
    connect(qApp, &QApplication::focusChanged, this, [this] { keyWindowChanged(QApplication::activeWindow()); });
}

void QVSVQuickLookWindow::addSource(QVSVResultDrawer* drawer)
{
    if (!drawers().contains(drawer))
        drawers().append(drawer);
}

void QVSVQuickLookWindow::forgetSource(QVSVResultDrawer* drawer)
{
    drawers().removeAll(drawer);
    drawers().removeAll(nullptr);
    if (!sharedExists())
        return;
    QVSVQuickLookWindow& window = shared();
    if (window.source_ == drawer) {
        window.previewCntrl_->initializeViews();
        window.items_.clear();
        window.source_ = nullptr;
    }
}

void QVSVQuickLookWindow::showPanel()
{
    show();
    raise();
}

void QVSVQuickLookWindow::hidePanel()
{
    previewCntrl_->initializeViews();
    hide();
}

void QVSVQuickLookWindow::showItems(const QVSVFoundItemList& items, int index, QVSVResultDrawer* source)
{
    if (source && !drawers().contains(source))
        drawers().append(source);
    items_ = items;
    source_ = source;
    showItemAt(index);
}

void QVSVQuickLookWindow::showItemAt(int index)
{
    previewCntrl_->initializeViews();
    if (items_.empty()) {
        index_ = 0;
        titleFld_->setText(pl::localizedString(QStringLiteral("isEmptySelection")));
        return;
    }
    index_ = std::clamp(index, 0, int(items_.size()) - 1);
    QVSVFoundItem& item = *items_.at(size_t(index_));
    const QString name = pl::displayPath(item.name());
    // One pass: a name holding "%1" is never filled in again.
    titleFld_->setText(items_.size() == 1 ? name
                                          : QStringLiteral("%1 (%2/%3)").arg(name, QString::number(index_ + 1),
                                                                             QString::number(items_.size())));
    // The window shows every item whatever its size: it is asked for on purpose.
    previewCntrl_->showPreviewForItem(items_.at(size_t(index_)), false);
    if (previewCntrl_->shown() == QVSVPreviewController::Shown::nothing && !previewCntrl_->isLoading())
        titleFld_->setText(name);
}

QString QVSVQuickLookWindow::title() const
{
    return titleFld_->text();
}

void QVSVQuickLookWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the user, not put to sleep by the application: Quick Look ends.
    if (!QuickLookIsAsleep())
        SetQuickLookIsActive(false);
    previewCntrl_->initializeViews();
    QWidget::closeEvent(event);
}

void QVSVQuickLookWindow::changeEvent(QEvent* event)
{
    // Having been key itself, the window follows the window that the user went to.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        keyWindowChanged(QApplication::activeWindow());
    QWidget::changeEvent(event);
}

void QVSVQuickLookWindow::keyPressEvent(QKeyEvent* event)
{
    // The left and right arrows browse the items handed over; the list's selection stays as it is.
    const bool browsing = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (browsing && items_.size() > 1 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        const int count = int(items_.size());
        showItemAt((index_ + step + count) % count);
        if (source_)
            source_->setIndexOfCurrentURL(index_);
        event->accept();
        return;
    }
    // Other keys move the selection of the list that feeds the window, which feeds it again.
    if (source_ && source_->listDelegate()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(source_->listDelegate()->list(), &copy);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QVSVQuickLookWindow::keyWindowChanged(QWidget* now)
{
    if (!isVisible() || !now || now == this)
        return;
    for (const QPointer<QVSVResultDrawer>& drawer : drawers())
        if (drawer && drawer->panel() == now)
            return;
    // Another kind of window: the panel sleeps until a result window is key again, and that return
    // wakes it whichever window was key before.
    SetQuickLookIsAsleep(true);
    hidePanel();
    for (const QPointer<QVSVResultDrawer>& drawer : drawers())
        if (drawer)
            drawer->setLastKeyWindowWasQuickLook(false);
}
