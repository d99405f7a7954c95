/*
 * Keeps a dock widget on the right of a search window that shows the criteria summary as text. The
 * constructor reads the shared settings map into drawerDict_, builds the dock hidden and then
 * watches it through an event filter. The first show queues the stored width, and later resizes by
 * the user go back to the preferences through storeSettings(). A summary replaces the text and
 * sets lenght_, and a note is appended behind that mark, so setSummary() must come before
 * addNote().
 */
#include "search_window/ui/QVSVSearchDrawer.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/strings.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QRegularExpression>
#include <QResizeEvent>

namespace {

// "Drawer Size" is written as "{w, h}" (or "w, h").
QSize sizeFromString(const QString& text)
{
    const QRegularExpression numbers(QStringLiteral("(-?\\d+(?:\\.\\d+)?)\\s*,\\s*(-?\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = numbers.match(text);
    // Text without two numbers gives the default QSize, whose width of -1 falls below
    // kMinimumWidth, so callers need no separate check.
    if (!match.hasMatch())
        return {};
    // Fractions are cut off: "{212.5, 0}" becomes 212 by 0.
    return QSize(int(match.captured(1).toDouble()), int(match.captured(2).toDouble()));
}

QString stringFromSize(const QSize& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

}  // namespace

QVSVSearchDrawer::QVSVSearchDrawer(QMainWindow* parentWindow, QObject* parent) : QObject(parent), window_(parentWindow)
{
    if (QVSVPreferences* prefs = GetGlobalPrefs())
        drawerDict_ = prefs->objectForKey(kSettingsKey).toMap();
    searchDrawer_ = new QDockWidget(pl::localizedString(QStringLiteral("summary_title")), parentWindow);
    searchDrawer_->setObjectName(QStringLiteral("searchDrawer"));
    // Without dock features the user cannot close, move or float the drawer; it is shown and
    // hidden by code alone.
    searchDrawer_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    summaryFld_ = new QVSVSearchTextView(searchDrawer_);
    summaryFld_->setMinimumWidth(kMinimumWidth);
    summaryFld_->initializeInfos();
    searchDrawer_->setWidget(summaryFld_);
    if (parentWindow) {
        parentWindow->addDockWidget(Qt::RightDockWidgetArea, searchDrawer_);
        // With nothing stored the width is -1, and qMax turns that into 170.
        const int width = qMax(kMinimumWidth, sizeFromString(drawerDict_.value(kDrawerSizeKey).toString()).width());
        parentWindow->resizeDocks({searchDrawer_}, {width}, Qt::Horizontal);
    }
    searchDrawer_->hide();
    summaryFld_->installEventFilter(this);
    searchDrawer_->installEventFilter(this);
}

QVSVSearchDrawer::~QVSVSearchDrawer() = default;

void QVSVSearchDrawer::setSummary(const RenderedSummary& summary)
{
    if (!summaryFld_)
        return;
    summaryFld_->setSummaryWithInfos(summary);
    // Marks where the summary ends, so that description() can leave out a note added later.
    lenght_ = summary.text.isEmpty() ? 0 : int(summary.text.size());
}

bool QVSVSearchDrawer::isOpen() const
{
    // isVisible() is also false while the window itself is hidden, even if the drawer would show
    // with it.
    return searchDrawer_ && searchDrawer_->isVisible();
}

bool QVSVSearchDrawer::storedIsOpen()
{
    // Open unless the user closed it.
    QVSVPreferences* prefs = GetGlobalPrefs();
    return !prefs || prefs->objectForKey(kSettingsKey).toMap().value(kIsOpenKey, true).toBool();
}

void QVSVSearchDrawer::openDrawer()
{
    // A toggle, whatever the name says: an open drawer is hidden. Nothing is stored here.
    if (searchDrawer_)
        searchDrawer_->setVisible(!searchDrawer_->isVisible());
}

void QVSVSearchDrawer::toolbarSummaryAction()
{
    openDrawer();
    // Must follow the toggle, because it records the state that results from it.
    drawerDict_.insert(kIsOpenKey, isOpen());
    storeSettings();
}

void QVSVSearchDrawer::drawerWillResizeContents(const QSize& size)
{
    drawerDict_.insert(kDrawerSizeKey, stringFromSize(size));
    storeSettings();
}

void QVSVSearchDrawer::storeSettings()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    if (!prefs)
        return;
    // The other windows may have changed the shared settings since this one read them.
    QVariantMap stored = prefs->objectForKey(kSettingsKey).toMap();
    // Stored keys that drawerDict_ lacks survive; for a key in both, this window's value is
    // written.
    for (auto it = drawerDict_.cbegin(); it != drawerDict_.cend(); ++it)
        stored.insert(it.key(), it.value());
    prefs->setObject(stored, kSettingsKey);
    prefs->saveDefaults();
}

void QVSVSearchDrawer::addNote(const QString& note)
{
    if (!summaryFld_ || note.isEmpty())
        return;
    QTextCursor cursor(summaryFld_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n\n") + note);
}

QString QVSVSearchDrawer::description() const
{
    return summaryFld_ ? summaryFld_->toPlainText().left(lenght_) : QString();
}

QVariantList QVSVSearchDrawer::infos() const
{
    return summaryFld_ ? summaryFld_->infos() : QVariantList();
}

void QVSVSearchDrawer::applyStoredSize()
{
    if (!window_ || !searchDrawer_)
        return;
    const int width = sizeFromString(drawerDict_.value(kDrawerSizeKey).toString()).width();
    // The stored width is the text view's, but resizeDocks() takes the dock's, so the difference
    // is added: stored 240, dock 258 and view 250 give 248.
    if (width >= kMinimumWidth)
        window_->resizeDocks({searchDrawer_}, {width + (searchDrawer_->width() - summaryFld_->width())}, Qt::Horizontal);
}

bool QVSVSearchDrawer::eventFilter(QObject* watched, QEvent* event)
{
    // The stored width is given once the drawer is laid out in its window.
    if (watched == searchDrawer_ && event->type() == QEvent::Show && !sizeApplied_) {
        // Done once per drawer, so showing it again does not undo a width the user has set since.
        sizeApplied_ = true;
        QMetaObject::invokeMethod(this, &QVSVSearchDrawer::applyStoredSize, Qt::QueuedConnection);
    }
    // Only a resize the user makes while the drawer is open is kept, not the layout of a new window.
    if (watched == summaryFld_ && event->type() == QEvent::Resize && isOpen() && window_ && window_->isVisible()
        && window_->isActiveWindow()) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        const QSize stored = sizeFromString(drawerDict_.value(kDrawerSizeKey).toString());
        // Height changes write nothing: the height is stored as 0, and no reader here uses it.
        if (size.width() != stored.width())
            drawerWillResizeContents(QSize(size.width(), 0));
    }
    return QObject::eventFilter(watched, event);
}
