/*
 * Builds the About panel on the first request and keeps it for later ones, while the credits,
 * scroll position and timer are renewed each time it opens from hidden. The timer drives
 * scrollAboutText, which moves the text one unit per tick and wraps at the ends. A click in the
 * text and the dialog's finished signal both lead to terminateTimer, which does nothing the second
 * time.
 */
#include "app/ui/QVAbout.h"

#include "ui_About.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace {
// The scroll range, measured at the first scroll step of the process.
float scrollRange = 0;
}  // namespace

QVAboutTextView::QVAboutTextView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
}

void QVAboutTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QTextBrowser::mouseReleaseEvent(event);
    emit closeAction();
}

QVAbout::QVAbout() = default;

QVAbout::~QVAbout()
{
    terminateTimer();
}

QString QVAbout::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    const QStringList parts = version.split(u'.');
    const QString shortVersion = parts.size() > 2 ? parts.mid(0, 2).join(u'.') : version;
    return QStringLiteral(" %1 (%2)").arg(shortVersion, version);
}

QString QVAbout::setupText(const QString& credits, const QString& versionText)
{
    QString text = credits;
    qsizetype from = 0;
    for (int replaced = 0; replaced < 2; ++replaced) {
        // The search resumes behind the inserted text, so a marker inside the version text itself
        // is not replaced again. A third marker in the credits stays as it is.
        const qsizetype at = text.indexOf(kVersionMarker, from);
        if (at < 0)
            break;
        text.replace(at, kVersionMarker.size(), versionText);
        from = at + versionText.size();
    }
    return text;
}

void QVAbout::openAboutPanel(QObject* delegate, bool runModal)
{
    delegate_ = delegate;
    if (!panel_) {
        ui_ = std::make_unique<Ui::About>();
        panel_ = std::make_unique<QDialog>();
        ui_->setupUi(panel_.get());
        panel_->setObjectName(QStringLiteral("aboutPanel"));
        // The application's image; without a window icon (a test, the screenshots) our own picture.
        const QIcon image = QApplication::windowIcon().isNull() ? QIcon(QStringLiteral(":/icons/org.sorvane.Sorvane.svg"))
                                                                : QApplication::windowIcon();
        ui_->imageView->setPixmap(image.pixmap(96, 96));
        connect(ui_->creditsFld, &QVAboutTextView::closeAction, this, &QVAbout::closeAction);
        connect(panel_.get(), &QDialog::finished, this, &QVAbout::windowWillClose);
    }
    // A panel already on screen keeps its text and position and is merely brought forward.
    if (!panel_->isVisible()) {
        scrollPosition_ = 0;
        QFile credits(kCreditsResource);
        const QString text = credits.open(QIODevice::ReadOnly) ? QString::fromUtf8(credits.readAll()) : QString();
        ui_->creditsFld->setHtml(setupText(text, versionText()));
        ui_->creditsFld->verticalScrollBar()->setValue(0);
        terminateTimer();
        scrollTimer_ = new QTimer(this);
        scrollTimer_->setInterval(kScrollIntervalMs);
        connect(scrollTimer_, &QTimer::timeout, this, &QVAbout::scrollAboutText);
        scrollTimer_->start();
        if (QScreen* screen = QApplication::primaryScreen())
            panel_->move(screen->availableGeometry().center() - panel_->rect().center());
    }
    panel_->setWindowModality(runModal ? Qt::ApplicationModal : Qt::NonModal);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void QVAbout::scrollAboutText()
{
    if (!panel_)
        return;
    QScrollBar* bar = ui_->creditsFld->verticalScrollBar();
    // A range of 0 counts as not yet measured, so the next tick asks the scroll bar again. Once
    // positive, it is kept for later openings too.
    if (scrollRange <= 0)
        scrollRange = float(bar->maximum());
    // The modifier is read live because a timer tick carries no key state. With a range of 200,
    // going back from 1 jumps to 200, and going forward from 200 jumps to 0.
    if (QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier)) {
        scrollPosition_ -= 1;
        if (scrollPosition_ <= 0)
            scrollPosition_ = scrollRange;
    } else {
        scrollPosition_ += 1;
        if (scrollPosition_ > scrollRange)
            scrollPosition_ = 0;
    }
    bar->setValue(int(scrollPosition_));
}

void QVAbout::closeAction()
{
    if (panel_)
        panel_->close();
    windowWillClose();
}

void QVAbout::windowWillClose()
{
    terminateTimer();
}

void QVAbout::terminateTimer()
{
    if (scrollTimer_) {
        scrollTimer_->stop();
        // The null pointer makes isScrolling false at once, though the timer object itself lives
        // until the event loop deletes it.
        scrollTimer_->deleteLater();
        scrollTimer_ = nullptr;
    }
}
