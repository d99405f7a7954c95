#include "results/ui/QVSVPreviewViews.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFileKinds.h"
#include "core/files/QVVolumes.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/accessibletext.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/QVSVDrawerLogic.h"
#include "results/ClassicSound.h"
#include "results/QVSVPreviewLoader.h"
#include "results/QVSVPreviewReaders.h"

#include <QAudioOutput>
#include <QEvent>
#include <QDir>
#include <QTemporaryFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

constexpr int kPreviewIconSize = 512;
constexpr int kFontSamplePoints = 24;

// The desktop's icon of a content type (or of its generic type); null when its theme has neither.
QImage iconOfContentType(const QString& type, int side)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    if (!mime.isValid())
        return {};
    const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        return {};
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    return image;
}
const QColor kPanelColor(136, 136, 136);
const QColor kOutlineColor = QColor::fromRgbF(0.68f, 0.68f, 0.68f);

QFormLayout* songForm(QWidget* holder)
{
    auto* form = new QFormLayout(holder);
    form->setContentsMargins(6, 6, 6, 6);
    form->setVerticalSpacing(2);
    return form;
}

QLabel* songField(QFormLayout* form, const char* key, const char* objectName)
{
    auto* field = new QLabel(form->parentWidget());
    field->setObjectName(QString::fromLatin1(objectName));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(pl::localizedString(QString::fromLatin1(key)), field);
    return field;
}

}  // namespace

// ---- the panel ----

void QVSVPreviewSuperview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kPanelColor);
    drawFrame(painter, QRectF(rect()));
}

void QVSVPreviewSuperview::drawFrame(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    QPen pen(kOutlineColor);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    painter.restore();
}

// ---- media ----

QVSVPreviewMedia::QVSVPreviewMedia(QWidget* parent) : QVSVPreviewSuperview(parent)
{
    setObjectName(QStringLiteral("mediaView"));
    moviePreview_ = new QWidget(this);
    moviePreview_->setObjectName(QStringLiteral("moviePreview"));
    auto* movieLayout = new QVBoxLayout(moviePreview_);
    movieLayout->setContentsMargins(0, 0, 0, 0);
    movieLayout->setSpacing(0);
    video_ = new QVideoWidget(moviePreview_);
    movieLayout->addWidget(video_, 1);
    bar_ = new QWidget(moviePreview_);
    bar_->setFixedHeight(kBarHeight + 8);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    playButton_ = new QPushButton(bar_);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    playButton_->setAccessibleName(pl::localizedString(QStringLiteral("Play_Pause")));
    playButton_->setFlat(true);
    position_ = new QSlider(Qt::Horizontal, bar_);
    position_->setAccessibleName(pl::localizedString(QStringLiteral("Drawer_Duration")));
    barLayout->addWidget(playButton_);
    barLayout->addWidget(position_, 1);
    movieLayout->addWidget(bar_);

    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
    connect(playButton_, &QPushButton::clicked, this, [this] {
        if (player_->playbackState() == QMediaPlayer::PlayingState)
            player_->pause();
        else
            player_->play();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        playButton_->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                       : QStyle::SP_MediaPlay));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { position_->setRange(0, int(ms)); });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!position_->isSliderDown())
            position_->setValue(int(ms));
    });
    connect(position_, &QSlider::sliderMoved, player_, [this](int ms) { player_->setPosition(ms); });
    connect(player_, &QMediaPlayer::hasVideoChanged, this, [this] { adjustSizeMovieViewWithRect(); });

    // The song panel: a full-height strip at the left edge, shown for songs.
    mp3View_ = new QWidget(this);
    mp3View_->setObjectName(QStringLiteral("mp3View"));
    mp3View_->setFixedWidth(190);
    auto* songLayout = new QVBoxLayout(mp3View_);
    songLayout->setContentsMargins(6, 6, 6, 6);
    coverSongView_ = new QLabel(mp3View_);
    coverSongView_->setObjectName(QStringLiteral("coverSongView"));
    coverSongView_->setFixedSize(96, 96);
    coverSongView_->setAlignment(Qt::AlignCenter);
    songLayout->addWidget(coverSongView_, 0, Qt::AlignHCenter);
    mp3InfoView_ = new QWidget(mp3View_);
    QFormLayout* form = songForm(mp3InfoView_);
    songNameFld = songField(form, "Drawer_Song", "songNameFld");
    artistFld = songField(form, "Drawer_Artist", "artistFld");
    albumFld = songField(form, "Drawer_Album", "albumFld");
    genreFld = songField(form, "Drawer_Genre", "genreFld");
    bitRateFld = songField(form, "Drawer_Bit_Rate", "bitRateFld");
    timeFld = songField(form, "Drawer_Duration", "timeFld");
    songLayout->addWidget(mp3InfoView_);
    songLayout->addStretch(1);
    mp3View_->hide();
    moviePreview_->hide();
}

QVSVPreviewMedia::~QVSVPreviewMedia()
{
    player_->stop();
}

void QVSVPreviewMedia::setMovieHidden(bool hidden)
{
    moviePreview_->setHidden(hidden);
    if (!hidden)
        adjustSizeMovieViewWithRect();
    update();
}

void QVSVPreviewMedia::stop()
{
    player_->stop();
    player_->setSource(QUrl());
}

void QVSVPreviewMedia::paintEvent(QPaintEvent* event)
{
    // Nothing while no movie is shown.
    if (moviePreview_->isHidden())
        return;
    QVSVPreviewSuperview::paintEvent(event);
}

void QVSVPreviewMedia::resizeEvent(QResizeEvent* event)
{
    QVSVPreviewSuperview::resizeEvent(event);
    mp3View_->setGeometry(0, 0, mp3View_->width(), height());
    adjustSizeMovieViewWithRect();
}

void QVSVPreviewMedia::adjustSizeMovieViewWithRect()
{
    const bool song = !mp3View_->isHidden();
    const double left = song ? mp3View_->width() : 0;
    const QSizeF area(width() - left, height());
    const bool hasVideo = player_->hasVideo();
    QSizeF natural;
    if (hasVideo) {
        const QSize videoSize = video_->sizeHint();
        natural = videoSize.isValid() && !videoSize.isEmpty() ? QSizeF(videoSize) : QSizeF(area.width(), area.height() * 0.75);
    }
    const double bar = bar_->height();
    // The rule works upwards from the bottom edge; widgets count downwards.
    QRectF frame = drawer_logic::movieFrame(area, natural, hasVideo ? bar : 0, area.height() / 2);
    if (!hasVideo)
        frame.setHeight(bar);
    else if (frame.height() < bar + 8)
        frame.setHeight(bar + 8);
    const double top = area.height() - frame.y() - frame.height();
    moviePreview_->setGeometry(QRectF(left + frame.x(), top, frame.width(), frame.height()).toRect());
    video_->setVisible(hasVideo);
}

// ---- text ----

QVSVPreviewText::QVSVPreviewText(QWidget* parent) : QVSVPreviewSuperview(parent)
{
    setObjectName(QStringLiteral("textView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    textFld_ = new QTextEdit(this);
    textFld_->setObjectName(QStringLiteral("textFld"));
    textFld_->setAccessibleName(pl::accessibleText(QStringLiteral("preview_text")));
    textFld_->setReadOnly(true);
    textFld_->setFrameShape(QFrame::NoFrame);
    textFld_->document()->setDocumentMargin(4);
    layout->addWidget(textFld_);
}

// ---- too large ----

QVSVPreviewAnyway::QVSVPreviewAnyway(QWidget* parent) : QVSVPreviewSuperview(parent)
{
    setObjectName(QStringLiteral("anywayView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    maxSizeReachedFld = new QLabel(pl::localizedString(QStringLiteral("Max_Size_Reached")), this);
    maxSizeReachedFld->setObjectName(QStringLiteral("maxSizeReachedFld"));
    maxSizeReachedFld->setWordWrap(true);
    maxSizeReachedFld->setAlignment(Qt::AlignCenter);
    layout->addWidget(maxSizeReachedFld);
    showAnywayBtn = new QPushButton(pl::localizedString(QStringLiteral("Show_Anyway")), this);
    showAnywayBtn->setObjectName(QStringLiteral("showAnywayBtn"));
    layout->addWidget(showAnywayBtn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

// ---- the stack and the choice ----

namespace {

// Keeps the shown picture fitted to its view.
class FitImage : public QObject {
public:
    FitImage(QLabel* view, const QImage* image) : QObject(view), view_(view), image_(image) { view->installEventFilter(this); }
    void fit()
    {
        if (image_->isNull()) {
            view_->setPixmap(QPixmap());
            return;
        }
        const qreal ratio = view_->devicePixelRatioF();
        const QSize room = (view_->size() * ratio).boundedTo(image_->size());
        QPixmap pixmap = QPixmap::fromImage(image_->scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        view_->setPixmap(pixmap);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    QLabel* view_;
    const QImage* image_;
};

}  // namespace

QVSVPreviewController::QVSVPreviewController(QWidget* previewView, QObject* parent)
    : QObject(parent), previewView_(previewView)
{
    auto* grid = new QGridLayout(previewView_);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* imageHolder = new QWidget(previewView_);
    auto* imageLayout = new QVBoxLayout(imageHolder);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imagePreview_ = new QLabel(imageHolder);
    imagePreview_->setObjectName(QStringLiteral("imagePreview"));
    imagePreview_->setAlignment(Qt::AlignCenter);
    imagePreview_->setMinimumSize(64, 64);
    imagePreview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    new FitImage(imagePreview_, &image_);
    cannotPreviewFld_ = new QLabel(pl::localizedString(QStringLiteral("Cannot_Preview")), imageHolder);
    cannotPreviewFld_->setObjectName(QStringLiteral("cannotPreviewFld"));
    cannotPreviewFld_->setWordWrap(true);
    cannotPreviewFld_->setAlignment(Qt::AlignCenter);
    cannotPreviewFld_->hide();
    imageLayout->addWidget(imagePreview_, 1);
    imageLayout->addWidget(cannotPreviewFld_);
    mediaView_ = new QVSVPreviewMedia(previewView_);
    textView_ = new QVSVPreviewText(previewView_);
    anywayView_ = new QVSVPreviewAnyway(previewView_);
    for (QWidget* view : {static_cast<QWidget*>(imageHolder), static_cast<QWidget*>(mediaView_),
                          static_cast<QWidget*>(textView_), static_cast<QWidget*>(anywayView_)})
        grid->addWidget(view, 0, 0);
    imagePreview_->hide();
    textView_->hide();
    anywayView_->hide();
    loader_ = new QVSVPreviewLoader(this);
    connect(loader_, &QVSVPreviewLoader::loaded, this, &QVSVPreviewController::showLoaded);
    connect(loader_, &QVSVPreviewLoader::budgetSpent, this, &QVSVPreviewController::showBudgetSpent);
}

void QVSVPreviewController::setMediaViewHidden(bool hidden)
{
    mediaView_->setMovieHidden(hidden);
    mediaView_->setAttribute(Qt::WA_TransparentForMouseEvents, hidden);
    if (!hidden)
        mediaView_->raise();
}

void QVSVPreviewController::setTextViewHidden(bool hidden)
{
    textView_->setHidden(hidden);
    if (!hidden)
        textView_->raise();
}

void QVSVPreviewController::setAnywayViewHidden(bool hidden)
{
    anywayView_->setHidden(hidden);
    if (!hidden)
        anywayView_->raise();
}

void QVSVPreviewController::setImage(const QImage& image)
{
    image_ = image;
    imagePreview_->setPixmap(QPixmap());
    for (QObject* child : imagePreview_->children())
        if (auto* fitter = dynamic_cast<FitImage*>(child))
            fitter->fit();
}

void QVSVPreviewController::initializeViews()
{
    // A preview still being read is abandoned: the next one does not wait for it.
    loader_->cancel();
    loading_ = false;
    imagePreview_->hide();
    cannotPreviewFld_->hide();
    if (!mediaView_->moviePreview()->isHidden()) {
        mediaView_->stop();
        mediaView_->mp3View()->hide();
    }
    classicSound_.reset();
    textFld()->verticalScrollBar()->setValue(0);
    setMediaViewHidden(true);
    setTextViewHidden(true);
    setAnywayViewHidden(true);
    shown_ = Shown::nothing;
}

void QVSVPreviewController::showAnywayWithText(const QString& text)
{
    anywayView_->maxSizeReachedFld->setText(text);
    setAnywayViewHidden(false);
    shown_ = Shown::anyway;
}

void QVSVPreviewController::showIcon(bool failed, const QString& contentType)
{
    // The type a worker read from the content, else the name's: the window's thread never looks at the file.
    QImage icon = contentType.isEmpty() ? QImage() : iconOfContentType(contentType, kPreviewIconSize);
    if (icon.isNull())
        icon = QVVolumes().iconOfNamedItem(pending_.name, pending_.isFolder, pending_.isAlias,
                                           QSizeF(kPreviewIconSize, kPreviewIconSize));
    iconContentType_ = contentType;
    setImage(icon);
    imagePreview_->show();
    cannotPreviewFld_->setVisible(failed);
    shown_ = Shown::icon;
}

bool QVSVPreviewController::showClassicSound(const QByteArray& wav, bool autoPlay)
{
    if (wav.isEmpty())
        return false;
    // The player reads the converted sound from a private file that lives as long as the preview.
    auto converted = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/sorvane-sound-XXXXXX.wav"));
    if (!converted->open() || converted->write(wav) != wav.size() || !converted->flush())
        return false;
    classicSound_ = std::move(converted);
    mediaView_->player()->setSource(QUrl::fromLocalFile(classicSound_->fileName()));
    setMediaViewHidden(false);
    if (autoPlay)
        mediaView_->player()->play();
    shown_ = Shown::media;
    emit mediaShown(false);
    return true;
}

void QVSVPreviewController::showMedia(const preview_readers::PreviewContent& content)
{
    QVSVPreviewMedia* view = mediaView_;
    const QImage& cover = content.image;
    if (pending_.isSong) {
        const preview_readers::SongTags& song = content.song;
        const QString unknown = pl::localizedString(QStringLiteral("unknown"));
        auto orUnknown = [&](const QString& value) { return value.isEmpty() ? unknown : value; };
        view->songNameFld->setText(orUnknown(song.songName));
        view->artistFld->setText(orUnknown(song.artist));
        view->albumFld->setText(orUnknown(song.album));
        view->genreFld->setText(orUnknown(song.genre));
        view->timeFld->setText(QVNumberUtilities::sharedControl().secondsToFormatString(song.duration));
        view->bitRateFld->setText(pl::localizedString(QStringLiteral("Drawer_Bit_Rate_Format"))
                                      .replace(QLatin1String("%@"), QString::number(song.bitRate)));
        view->coverSongView()->setPixmap(cover.isNull() ? QPixmap()
                                                        : QPixmap::fromImage(cover.scaled(view->coverSongView()->size(),
                                                                                          Qt::KeepAspectRatio,
                                                                                          Qt::SmoothTransformation)));
        view->mp3View()->show();
    }
    view->player()->setSource(pl::fileUrlOfNativePath(pending_.request.nativePath));
    setMediaViewHidden(false);
    if (pending_.autoPlay)
        view->player()->play();
    shown_ = Shown::media;
    emit mediaShown(pending_.isSong);
}

void QVSVPreviewController::showPreviewForItem(const QVSVFoundItemPtr& shownItem, bool autoPlay)
{
    QVSVFoundItem& item = *shownItem;
    loader_->cancel();
    loading_ = false;
    // The recorded path: a file gone since is found so by the worker's read.
    const QString nativePath = item.nativePath();
    if (nativePath.isEmpty())
        return;
    pending_ = Pending{};
    pending_.name = item.name();
    pending_.isFolder = item.isPlainFolder();
    pending_.isAlias = item.isAlias();
    if (item.isPlainFolder() || item.isAlias()) {
        showIcon(false);
        previewView_->update();
        return;
    }
    // Everything else reads the file, which happens on a worker: the area stays empty until it answers.
    static const QVFileKinds kinds;
    preview_readers::PreviewRequest request;
    request.nativePath = nativePath;
    request.fit = previewView_->size().expandedTo(QSize(256, 256)) * previewView_->devicePixelRatioF();
    request.isFont = item.isFont();
    request.isText = item.isText();
    request.isClassicSound = item.type() == kClassicSoundType;
    request.isMediaKind = kinds.isMediaItem(item.type(), item.extension()) || kinds.isMovieItem(item.type(), item.extension());
    request.isSong = kinds.isMP3File(item.type(), item.extension()) || kinds.isAACFile(item.type(), item.extension())
                     || file_content::isVorbisCommentSong(item.extension());
    if (request.isSong)
        request.songTags = [shownItem] {
            return preview_readers::SongTags{shownItem->songName(), shownItem->artist(), shownItem->album(),
                                             shownItem->genre(),    shownItem->duration(), shownItem->bitRate()};
        };
    request.isReadableKind = item.isImage() || item.isText() || item.isFont();
    pending_.request = request;
    pending_.autoPlay = autoPlay;
    pending_.isSong = request.isSong;
    loading_ = true;
    loader_->start(request);
}

void QVSVPreviewController::showLoaded(const std::shared_ptr<preview_readers::PreviewContent>& content)
{
    using Kind = preview_readers::PreviewContent::Kind;
    loading_ = false;
    const QString& nativePath = pending_.request.nativePath;
    switch (content->kind) {
    case Kind::font: {
        const QStringList families = preview_readers::fontFamilies(nativePath, content->bytes);
        if (families.isEmpty()) {
            // No font after all: the next kinds are tried, on the worker again.
            loading_ = true;
            loader_->start(pending_.request, true);
            return;
        }
        showFontSample(families);
        break;
    }
    case Kind::text: {
        // The document loads nothing its text refers to; the one it replaces goes.
        QTextDocument* text = content->document.release();
        text->setParent(textFld());
        textFld()->setDocument(text);
        delete ownDocument_.data();
        ownDocument_ = textFld()->document();
        setTextViewHidden(false);
        shown_ = Shown::text;
        break;
    }
    case Kind::image:
        setImage(content->image);
        imagePreview_->show();
        shown_ = Shown::image;
        break;
    case Kind::classicSound:
        if (!showClassicSound(content->bytes, pending_.autoPlay))
            showIcon(false);
        break;
    case Kind::media:
        showMedia(*content);
        break;
    case Kind::none:
        showIcon(content->unreadable, content->contentType);
        break;
    }
    previewView_->update();
}

void QVSVPreviewController::showFontSample(const QStringList& families)
{
    QTextDocument* document = textFld()->document();
    document->clear();
    QTextCursor cursor(document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    cursor.setBlockFormat(centred);
    for (const QString& family : families) {
        QTextCharFormat face;
        face.setFontFamilies({family});
        face.setFontPointSize(kFontSamplePoints);
        cursor.insertText(QStringLiteral("%1\n%2\n%3\n\n").arg(family, QStringLiteral("ABCDFGHIJKLMNOPQRSTUVWXYZ"),
                                                               QStringLiteral("abcdefghijklmnopqrstuvwxyz\n0123456789")),
                          face);
    }
    setTextViewHidden(false);
    shown_ = Shown::text;
}

void QVSVPreviewController::showBudgetSpent()
{
    loading_ = false;
    showIcon(true);
    previewView_->update();
}
