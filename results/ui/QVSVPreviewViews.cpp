/*
 * Builds the preview area and fills it for one found item at a time. The controller stacks a
 * picture, a player, a text and a size notice in one grid cell and brings forward the one that
 * fits. showPreviewForItem records the item in pending_ and hands a request to the loader, whose
 * answer comes back to showLoaded, which picks the view by the kind of content. shown_ tells later
 * signals, such as a player error, whether they still concern what is on screen.
 * showPreviewForItem hides no view itself, so initializeViews has to clear the previous preview
 * first.
 */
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
#include "results/ui/QVSVVideoFrameView.h"

#include <algorithm>
#include <utility>
#include <climits>
#include <cstdint>
#include <QEvent>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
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

namespace {

// Side of an item's icon before fitting, large because FitImage shrinks a picture to its view but
// does not enlarge it.
constexpr int kPreviewIconSize = 512;
constexpr int kFontSamplePoints = 24;

// The desktop's icon of a content type (or of its generic type); null when its theme has neither.
QImage iconOfContentType(const QString& type, int side)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    if (!mime.isValid())
        return {};
    // The generic icon is the fallback argument, so the result is null when the theme lacks both.
    const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        return {};
    // The image is made in device pixels but painted in points: a side of 512 at a ratio of 2
    // gives 1024 by 1024 pixels, while the painter still fills a 512 point square.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show through the transparent parts of
    // the icon.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    return image;
}
const QColor kPanelColor(136, 136, 136);
const QColor kOutlineColor = QColor::fromRgbF(0.68f, 0.68f, 0.68f);

constexpr int kPlayerMargin = 8;
constexpr int kPlayerSpacing = 4;
constexpr int kCoverPoints = 96;

QFormLayout* songForm(QWidget* holder)
{
    auto* form = new QFormLayout(holder);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(2);
    form->setHorizontalSpacing(6);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // The fields take the width the captions leave, and the wrapping of the tags follows from that
    // width.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    return form;
}

// One line of the song panel: its caption and the tag, which wraps rather than being cut in a narrow drawer.
QLabel* songField(QFormLayout* form, const char* key, const char* objectName)
{
    auto* field = new QLabel(form->parentWidget());
    field->setObjectName(QString::fromLatin1(objectName));
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(true);
    // Ignored keeps the width of the text out of the layout's demands, so a long title wraps
    // instead of asking for a wider drawer.
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    form->addRow(pl::localizedString(QString::fromLatin1(key)), field);
    return field;
}

// The application's style, but a left click on a slider's groove moves the handle to the click.
class ClickToPlaceStyle : public QProxyStyle {
public:
    // QWidget::setStyle takes no ownership, so the style is made a child of its slider and goes
    // with it. Constructed without a base style, the proxy follows the application's style.
    explicit ClickToPlaceStyle(QObject* owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A time as the drawer writes a song's length.
QString timeText(qint64 ms)
{
    // Part seconds are dropped, so 2999 ms reads as 2 seconds. The cap comes before the cast, so
    // that a huge length cannot wrap to a negative number.
    return QVNumberUtilities::sharedControl().secondsToFormatString(qint32(std::min<qint64>(ms / 1000, INT32_MAX)));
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

// Draws the rounded outline alone, without a fill, so that a sound's player can be framed on the
// plain background. The painter's pen and brush are restored for the caller.
void QVSVPreviewSuperview::drawFrame(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    QPen pen(kOutlineColor);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so the path is moved in by half of the 1.5 pen width. In
    // a rectangle 100 wide the path is 98.5 wide and the line ends exactly at the edge.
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
    video_ = new QVSVVideoFrameView(moviePreview_);
    // The video takes all spare height and the bar keeps its own. With the video hidden, as for a
    // sound, the bar is all that is left in this widget.
    movieLayout->addWidget(video_, 1);

    // The controller: play/pause, the position, the time played, in one row.
    bar_ = new QWidget(moviePreview_);
    bar_->setObjectName(QStringLiteral("playerBar"));
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(kPlayerSpacing);
    playButton_ = new QPushButton(bar_);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setFocusPolicy(Qt::StrongFocus);
    playButton_->setIconSize(QSize(kBarHeight, kBarHeight));
    position_ = new QSlider(Qt::Horizontal, bar_);
    position_->setObjectName(QStringLiteral("positionSlider"));
    position_->setAccessibleName(pl::accessibleText(QStringLiteral("preview_position")));
    position_->setMinimumWidth(40);
    // An empty range holds the handle at 0 until showLength has a length to set.
    position_->setRange(0, 0);
    // A click on the bar plays from the place clicked, not a page further.
    position_->setStyle(new ClickToPlaceStyle(position_));
    elapsedFld_ = new QLabel(bar_);
    elapsedFld_->setObjectName(QStringLiteral("elapsedFld"));
    elapsedFld_->setAccessibleName(pl::accessibleText(QStringLiteral("preview_elapsed")));
    elapsedFld_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barLayout->addWidget(playButton_);
    barLayout->addWidget(position_, 1);
    barLayout->addWidget(elapsedFld_);
    movieLayout->addWidget(bar_);
    // These two calls touch just the button and the label, so they can run before the player
    // exists.
    showPlaying(false);
    showElapsed(0);

    player_ = new pl::MediaPlayer(this);
    connect(playButton_, &QPushButton::clicked, this, &QVSVPreviewMedia::togglePlaying);
    connect(player_, &pl::MediaPlayer::playbackStateChanged, this,
            [this](pl::MediaPlayer::PlaybackState state) { showPlaying(state == pl::MediaPlayer::PlaybackState::Playing); });
    connect(player_, &pl::MediaPlayer::durationChanged, this, [this](qint64 ms) { showLength(ms); });
    connect(player_, &pl::MediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user holds the handle, the player's reports must not pull it away; the time
        // text still follows the sound. setValue does not emit actionTriggered, so following the
        // player causes no seek in return.
        if (!position_->isSliderDown())
            position_->setValue(int(std::min<qint64>(ms, INT_MAX)));
        showElapsed(ms);
    });
    // Dragged, clicked or moved by the arrow keys: the sound goes on from there.
    connect(position_, &QSlider::actionTriggered, this, [this] {
        // Qt emits actionTriggered when sliderPosition is already new but value is still old,
        // hence sliderPosition here. During a drag nothing is sent to the player; the move is made
        // once, on release.
        if (!position_->isSliderDown())
            player_->setPosition(position_->sliderPosition());
    });
    connect(position_, &QSlider::sliderReleased, this, [this] { player_->setPosition(position_->value()); });
    // Until the player knows it can move in what it plays.
    position_->setEnabled(false);
    connect(player_, &pl::MediaPlayer::seekableChanged, position_, &QSlider::setEnabled);
    connect(player_, &pl::MediaPlayer::errorOccurred, this, &QVSVPreviewMedia::mediaFailed);
    connect(player_, &pl::MediaPlayer::ready, this, [this] {
        // The wish is cleared as it is read, so a later ready signal does not start playing by
        // itself.
        if (std::exchange(playWhenReady_, false))
            player_->play();
    });
    connect(player_, &pl::MediaPlayer::videoFrameChanged, this, [this](const QImage& frame) {
        // A frame can change the natural size of the video, and the layout has to follow then.
        // Comparing the hints spares a new layout for frames of an unchanged size.
        const QSize before = video_->sizeHint();
        video_->setFrame(frame, player_->videoSize());
        if (video_->sizeHint() != before)
            adjustSizeMovieViewWithRect();
    });
    connect(player_, &pl::MediaPlayer::hasVideoChanged, this, [this] {
        // Whether there is video decides the layout, the minimum height and what paintEvent draws,
        // so all three are renewed.
        adjustSizeMovieViewWithRect();
        updateGeometry();
        update();
    });

    // The song panel: the cover, then a line for each tag.
    mp3View_ = new QWidget(this);
    mp3View_->setObjectName(QStringLiteral("mp3View"));
    auto* songLayout = new QVBoxLayout(mp3View_);
    songLayout->setContentsMargins(0, 0, 0, 0);
    songLayout->setSpacing(kPlayerSpacing);
    coverSongView_ = new QLabel(mp3View_);
    coverSongView_->setObjectName(QStringLiteral("coverSongView"));
    // The fixed size is also the box setCover scales into, and it counts in minimumSizeHint even
    // while the cover is hidden.
    coverSongView_->setFixedSize(kCoverPoints, kCoverPoints);
    coverSongView_->setAlignment(Qt::AlignCenter);
    coverSongView_->hide();
    songLayout->addWidget(coverSongView_, 0, Qt::AlignHCenter);
    mp3InfoView_ = new QWidget(mp3View_);
    mp3InfoView_->setObjectName(QStringLiteral("mp3InfoView"));
    QFormLayout* form = songForm(mp3InfoView_);
    songNameFld = songField(form, "Drawer_Song", "songNameFld");
    artistFld = songField(form, "Drawer_Artist", "artistFld");
    albumFld = songField(form, "Drawer_Album", "albumFld");
    genreFld = songField(form, "Drawer_Genre", "genreFld");
    bitRateFld = songField(form, "Drawer_Bit_Rate", "bitRateFld");
    timeFld = songField(form, "Drawer_Duration", "timeFld");
    songLayout->addWidget(mp3InfoView_);
    // Both parts start hidden: showMedia shows the song lines for a song, and setMovieHidden shows
    // the player.
    mp3View_->hide();
    moviePreview_->hide();
}

QVSVPreviewMedia::~QVSVPreviewMedia()
{
    // The destructor's body runs before QObject deletes the children, so the player and the video
    // view still exist here.
    stop();
}

// A click on a player that is not playing goes through playWhenReady, so one made while the source
// still loads takes effect once the player is ready. A pause also drops any waiting wish to play.
void QVSVPreviewMedia::togglePlaying()
{
    if (player_->playbackState() == pl::MediaPlayer::PlaybackState::Playing) {
        playWhenReady_ = false;
        player_->pause();
    } else {
        playWhenReady();
    }
}

void QVSVPreviewMedia::showPlaying(bool playing)
{
    // The button says what it does next, to the eye and to a screen reader.
    playButton_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    const QString name = pl::accessibleText(playing ? QStringLiteral("preview_pause") : QStringLiteral("preview_play"));
    playButton_->setAccessibleName(name);
    playButton_->setToolTip(name);
}

// Keeps the length from the tags and applies it at once. A length the player reports above zero
// still wins in showLength.
void QVSVPreviewMedia::setSongLength(qint64 ms)
{
    songLengthMs_ = ms;
    showLength(player_->duration());
}

// Runs when the player reports a duration and when the tags' length is set, in either order. With
// neither known the range stays 0 to 0.
void QVSVPreviewMedia::showLength(qint64 playerMs)
{
    // The player may not know a song's length (an MP3 without an index) until it has read it all: the
    // tags' length stands in meanwhile.
    const qint64 ms = playerMs > 0 ? playerMs : songLengthMs_;
    position_->setRange(0, int(std::clamp<qint64>(ms, 0, INT_MAX)));
    // A page is a tenth of the length but at least a second: 185000 ms gives 18500, while 5000 ms
    // would give 500 and is raised to 1000.
    position_->setPageStep(std::max(1000, int(std::clamp<qint64>(ms / 10, 0, INT_MAX))));
    position_->setSingleStep(1000);
    // Room for the longest time of this sound, so that the row keeps still while it plays.
    QString widest = timeText(ms);
    // Digits may differ in width, so each one is measured as an 8: a text such as 3:11 reserves
    // the room of 8:88.
    for (QChar& c : widest)
        if (c.isDigit())
            c = QLatin1Char('8');
    elapsedFld_->setMinimumWidth(elapsedFld_->fontMetrics().horizontalAdvance(widest));
}

void QVSVPreviewMedia::showElapsed(qint64 ms)
{
    elapsedFld_->setText(timeText(ms));
}

void QVSVPreviewMedia::setCover(const QImage& cover)
{
    QPixmap picture;
    if (!cover.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // The cover is scaled in device pixels to stay sharp. At a ratio of 2 the box is 192 by
        // 192, so a 300 by 150 cover becomes 192 by 96 pixels and shows as 96 by 48 points.
        picture = QPixmap::fromImage(cover.scaled(coverSongView_->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture.setDevicePixelRatio(ratio);
    }
    // For a song without a cover the pixmap is null, which removes the picture of the song before
    // it.
    coverSongView_->setPixmap(picture);
    coverSongView_->setVisible(!cover.isNull());
    // Showing or hiding the cover changes the height of the song panel, and with it the place of
    // the bar below.
    adjustSizeMovieViewWithRect();
}

// Shows or empties the player's display. Hiding does not stop the sound: initializeViews calls
// stop before it hides the view.
void QVSVPreviewMedia::setMovieHidden(bool hidden)
{
    moviePreview_->setHidden(hidden);
    if (hidden) {
        // The tags' length must not serve for the next sound, whose own length may be unknown at
        // first.
        songLengthMs_ = 0;
        showPlaying(false);
        showElapsed(0);
        // Setting the value in code does not seek, since the player listens to actionTriggered and
        // sliderReleased alone.
        position_->setValue(0);
    } else {
        adjustSizeMovieViewWithRect();
    }
    updateGeometry();
    update();
}

// The waiting wish is a single flag that the ready handler consumes. Setting a new source,
// stopping or pausing drops it, so it belongs to the current source.
void QVSVPreviewMedia::playWhenReady()
{
    // A play asked before the player has loaded its source may be lost on the way: it waits for the load.
    if (player_->isReady())
        player_->play();
    else
        playWhenReady_ = true;
}

void QVSVPreviewMedia::stop()
{
    // Cleared first, so that a ready signal still on its way does not start the sound that is
    // being stopped.
    playWhenReady_ = false;
    // The player's thread is let go, not waited for.
    player_->clearSource();
    video_->clear();
}

// Drops a play asked for the previous source, and its last frame, before the new source is set. A
// caller that wants to play must therefore ask after this call, as showMedia does.
void QVSVPreviewMedia::setMediaFed(const QString& nativePath, const QUrl& url)
{
    playWhenReady_ = false;
    video_->clear();
    player_->setSourceFile(nativePath, url);
}

// Keeps the same order as setMediaFed, so a wish to play is again given afterwards. The bytes are
// what is played, with the url passed beside them.
void QVSVPreviewMedia::setMediaInMemory(const QByteArray& bytes, const QUrl& url)
{
    playWhenReady_ = false;
    video_->clear();
    player_->setSourceBytes(bytes, url);
}

// Asks for height only while a sound is shown, so that its bar and tags are not cut; a movie or an
// empty view reports 0. The fixed cover of 96 and two margins of 8 make the width at least 112.
QSize QVSVPreviewMedia::minimumSizeHint() const
{
    const int width = std::max(bar_->minimumSizeHint().width(),
                               std::max(mp3InfoView_->minimumSizeHint().width(), coverSongView_->width()));
    int height = 0;
    if (!moviePreview_->isHidden() && !player_->hasVideo())
        height = soundPlayerRect().height();
    return QSize(width + 2 * kPlayerMargin, height);
}

int QVSVPreviewMedia::songHeight(int width) const
{
    // The tags wrap: their height follows the width they get.
    const int height = mp3View_->heightForWidth(width);
    // heightForWidth returns -1 when the layout's height does not depend on its width; the plain
    // size hint is used then.
    return height >= 0 ? height : mp3View_->sizeHint().height();
}

QRect QVSVPreviewMedia::soundPlayerRect() const
{
    const int room = std::max(1, width() - 2 * kPlayerMargin);
    int bottom = kPlayerMargin + bar_->sizeHint().height();
    if (!mp3View_->isHidden())
        bottom += songHeight(room) + kPlayerSpacing;
    return QRect(0, 0, width(), bottom + kPlayerMargin);
}

void QVSVPreviewMedia::paintEvent(QPaintEvent* event)
{
    // Nothing while no movie is shown.
    if (moviePreview_->isHidden())
        return;
    if (player_->hasVideo()) {
        QVSVPreviewSuperview::paintEvent(event);
        return;
    }
    // A sound: an outline around its player only, the texts on the background they are coloured for.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFrame(painter, QRectF(soundPlayerRect()));
}

void QVSVPreviewMedia::resizeEvent(QResizeEvent* event)
{
    QVSVPreviewSuperview::resizeEvent(event);
    adjustSizeMovieViewWithRect();
}

// Places the song lines and the player by hand, because this view has no layout of its own. It has
// to run again after a change to the width, the cover, the video's size or the presence of video.
void QVSVPreviewMedia::adjustSizeMovieViewWithRect()
{
    const bool hasVideo = player_->hasVideo();
    // At least 1, since a view not yet laid out can be narrower than its two margins.
    const int room = std::max(1, width() - 2 * kPlayerMargin);
    int top = kPlayerMargin;
    if (!mp3View_->isHidden()) {
        const int height = songHeight(room);
        mp3View_->setGeometry(kPlayerMargin, top, room, height);
        top += height + kPlayerSpacing;
    }
    video_->setVisible(hasVideo);
    if (!hasVideo) {
        // A sound: the bar right below the song's lines.
        moviePreview_->setGeometry(kPlayerMargin, top, room, bar_->sizeHint().height());
        return;
    }
    // Adding the margin back gives a movie without song lines the full height, as top is then just
    // that margin. In a view 300 high with song lines of 100, top is 112 and the area is 196 high.
    const QSizeF area(width(), std::max(0, height() - top + kPlayerMargin));
    const QSize videoSize = video_->sizeHint();
    // Until a frame has told the video's size, a shape as wide as the area and three quarters as
    // high is assumed.
    const QSizeF natural = videoSize.isValid() && !videoSize.isEmpty() ? QSizeF(videoSize) : QSizeF(area.width(), area.height() * 0.75);
    const double bar = bar_->sizeHint().height();
    // The rule works upwards from the bottom edge; widgets count downwards.
    QRectF frame = drawer_logic::movieFrame(area, natural, bar, area.height() / 2);
    // Keeps at least 8 points for the picture above the bar, however small the frame came out.
    if (frame.height() < bar + 8)
        frame.setHeight(bar + 8);
    // Turns a distance from the bottom into one from the top: in a view 300 high, a frame 100 high
    // that starts 20 above the bottom gets y = 180.
    const double y = height() - frame.y() - frame.height();
    moviePreview_->setGeometry(QRectF(frame.x(), y, frame.width(), frame.height()).toRect());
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
    // The margin belongs to this first document, not to the edit. A document installed later by
    // showLoaded brings its own.
    textFld_->document()->setDocumentMargin(4);
    layout->addWidget(textFld_);
}

// ---- too large ----

QVSVPreviewAnyway::QVSVPreviewAnyway(QWidget* parent) : QVSVPreviewSuperview(parent)
{
    setObjectName(QStringLiteral("anywayView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // Equal stretches above and below keep the notice and its button in the middle of the area.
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
    // The filter is a child of the label and goes with it. The image is borrowed, not copied: each
    // fit reads its current value, so it must stay valid for as long as the label can be resized.
    FitImage(QLabel* view, const QImage* image) : QObject(view), view_(view), image_(image) { view->installEventFilter(this); }
    void fit()
    {
        if (image_->isNull()) {
            view_->setPixmap(QPixmap());
            return;
        }
        const qreal ratio = view_->devicePixelRatioF();
        // The picture is shrunk to fit but not enlarged. At a ratio of 1, a 1000 by 500 image in a
        // 300 by 400 view becomes 300 by 150, while one of 100 by 80 keeps its size.
        const QSize room = (view_->size() * ratio).boundedTo(image_->size());
        // A side of 0 would make the scaled image null, so the target is at least one pixel each
        // way.
        QPixmap pixmap = QPixmap::fromImage(image_->scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        view_->setPixmap(pixmap);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The label already has its new size when the resize event arrives, so fit can measure it.
        // Returning false lets the label handle the event as well.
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
    // Without this the pixmap's size would feed back into the layout, and the area could not
    // shrink below the picture it shows.
    imagePreview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Nothing keeps a pointer to the fitter: the label owns it, and setImage finds it again among
    // the label's children.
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
    // All four share one cell, so stacking order decides what is in front; the setters below raise
    // the view they show.
    for (QWidget* view : {static_cast<QWidget*>(imageHolder), static_cast<QWidget*>(mediaView_),
                          static_cast<QWidget*>(textView_), static_cast<QWidget*>(anywayView_)})
        grid->addWidget(view, 0, 0);
    // The media view is not hidden here: with its player hidden it paints nothing, and it stays in
    // the grid as an empty layer.
    imagePreview_->hide();
    textView_->hide();
    anywayView_->hide();
    connect(mediaView_, &QVSVPreviewMedia::mediaFailed, this, &QVSVPreviewController::showMediaFailed);
    loader_ = new QVSVPreviewLoader(this);
    connect(loader_, &QVSVPreviewLoader::loaded, this, &QVSVPreviewController::showLoaded);
    connect(loader_, &QVSVPreviewLoader::budgetSpent, this, &QVSVPreviewController::showBudgetSpent);
}

// The media view itself stays visible and just its contents are hidden. While empty it lets the
// mouse through, or it would take the clicks meant for the views beneath it.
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

// image_ must be set before the fit, because the fitter reads the picture through its pointer to
// that member.
void QVSVPreviewController::setImage(const QImage& image)
{
    image_ = image;
    imagePreview_->setPixmap(QPixmap());
    // FitImage has no Q_OBJECT macro, so it is recognised with dynamic_cast rather than
    // qobject_cast.
    for (QObject* child : imagePreview_->children())
        if (auto* fitter = dynamic_cast<FitImage*>(child))
            fitter->fit();
}

// Brings the area back to empty before another preview. pending_ is left as it is, which lets
// showMediaFailed call this and still show the icon of the same item.
void QVSVPreviewController::initializeViews()
{
    // A preview still being read is abandoned: the next one does not wait for it.
    loader_->cancel();
    loading_ = false;
    imagePreview_->hide();
    cannotPreviewFld_->hide();
    // Tested before setMediaViewHidden below, which sets the very flag read here; in the other
    // order the player would go on sounding.
    if (!mediaView_->moviePreview()->isHidden()) {
        mediaView_->stop();
        mediaView_->mp3View()->hide();
    }
    // The edit is used again for the next text, which should start at its top.
    textFld()->verticalScrollBar()->setValue(0);
    setMediaViewHidden(true);
    setTextViewHidden(true);
    setAnywayViewHidden(true);
    // From here on an error from the stopped player is ignored, as showMediaFailed acts only while
    // media is shown.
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
    // No usable type, or none in the theme: the icon is chosen from the name and flags in
    // pending_, which must therefore be filled before this call.
    if (icon.isNull())
        icon = QVVolumes().iconOfNamedItem(pending_.name, pending_.isFolder, pending_.isAlias,
                                           QSizeF(kPreviewIconSize, kPreviewIconSize));
    // Records the type that was asked for, even if the icon came from the name after all.
    iconContentType_ = contentType;
    setImage(icon);
    imagePreview_->show();
    cannotPreviewFld_->setVisible(failed);
    shown_ = Shown::icon;
}

// Returns false for an empty sound and leaves the area untouched, so that showLoaded can show the
// icon instead.
bool QVSVPreviewController::showClassicSound(const QByteArray& wav, bool autoPlay)
{
    if (wav.isEmpty())
        return false;
    // The player reads the converted sound from memory: no copy of the user's sound is left on a disk.
    mediaView_->setMediaInMemory(wav, pl::fileUrlOfNativePath(pending_.request.nativePath));
    setMediaViewHidden(false);
    // Asked after the source is set, because setting a source drops an earlier wish to play.
    if (autoPlay)
        mediaView_->playWhenReady();
    shown_ = Shown::media;
    emit mediaShown(false);
    return true;
}

// Fills the song panel first and then sets the source, so that the player is laid out below lines
// already in place. For anything but a song the panel stays as initializeViews left it, hidden.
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
        // The localized format marks its place with %@, which QString::arg does not know, so the
        // number is put in by replacement.
        view->bitRateFld->setText(pl::localizedString(QStringLiteral("Drawer_Bit_Rate_Format"))
                                      .replace(QLatin1String("%@"), QString::number(song.bitRate)));
        view->mp3View()->show();
        view->setCover(cover);
        // Seconds to milliseconds, 185 to 185000; widening before the multiplication keeps a long
        // duration from overflowing.
        view->setSongLength(qint64(song.duration) * 1000);
    }
    // Bytes that came with the content are played from memory; with none, the player is given the
    // file's path.
    if (!content.bytes.isEmpty()) {
        view->setMediaInMemory(content.bytes, pl::fileUrlOfNativePath(pending_.request.nativePath));
    } else {
        view->setMediaFed(pending_.request.nativePath, pl::fileUrlOfNativePath(pending_.request.nativePath));
    }
    setMediaViewHidden(false);
    if (pending_.autoPlay)
        view->playWhenReady();
    shown_ = Shown::media;
    emit mediaShown(pending_.isSong);
}

void QVSVPreviewController::showPreviewForItem(const QVSVFoundItemPtr& shownItem, bool autoPlay)
{
    QVSVFoundItem& item = *shownItem;
    // An earlier read is given up first, so that its answer is not taken for the new item's.
    loader_->cancel();
    loading_ = false;
    // The recorded path: a file gone since is found so by the worker's read.
    const QString nativePath = item.nativePath();
    if (nativePath.isEmpty())
        return;
    // Starts from defaults, so no request or flag of the previous item survives into paths that
    // set only some of the fields.
    pending_ = Pending{};
    pending_.name = item.name();
    pending_.isFolder = item.isPlainFolder();
    pending_.isAlias = item.isAlias();
    // A folder or an alias shows its icon at once, without a worker.
    if (item.isPlainFolder() || item.isAlias()) {
        showIcon(false);
        previewView_->update();
        return;
    }
    // Everything else reads the file, which happens on a worker: the area stays empty until it answers.
    static const QVFileKinds& kinds = *new QVFileKinds;
    preview_readers::PreviewRequest request;
    request.nativePath = nativePath;
    // The size wanted in device pixels, with a floor for an area that is small or not yet laid
    // out: 200 by 400 at a ratio of 2 becomes 256 by 400 and then 512 by 800.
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
    // The request is kept, not just passed on: showLoaded needs its path and sends it again when a
    // supposed font turns out not to be one.
    pending_.request = request;
    pending_.autoPlay = autoPlay;
    pending_.isSong = request.isSong;
    loading_ = true;
    loader_->start(request);
}

// Takes the loader's answer for pending_ and shows the view for its kind. Each case sets shown_,
// directly or through the method it calls, except the font retry, which leaves the area empty and
// waits on.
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
        // Released from the content's ownership, the document becomes a child of the edit. Qt
        // allows this only from the thread the document lives in, so it has to arrive as an object
        // of the window's thread.
        text->setParent(textFld());
        textFld()->setDocument(text);
        // The previous text goes only after the edit has switched to the new one, as an edit must
        // not be left with a deleted document.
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
        // An empty result of the conversion falls back to the icon, without the message that the
        // item cannot be previewed.
        if (!showClassicSound(content->bytes, pending_.autoPlay))
            showIcon(false);
        break;
    case Kind::media:
        showMedia(*content);
        break;
    case Kind::none:
        // The message appears under the icon only for content marked unreadable; a kind that
        // simply has no preview gets the icon alone.
        showIcon(content->unreadable, content->contentType);
        break;
    }
    previewView_->update();
}

// Writes the sample into the document the edit has now, which may be one left by a text preview;
// clearing it removes that text first.
void QVSVPreviewController::showFontSample(const QStringList& families)
{
    QTextDocument* document = textFld()->document();
    document->clear();
    QTextCursor cursor(document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    // Set on the first block, the centring is passed on to the blocks that line breaks in the
    // inserted text create.
    cursor.setBlockFormat(centred);
    for (const QString& family : families) {
        QTextCharFormat face;
        face.setFontFamilies({family});
        face.setFontPointSize(kFontSamplePoints);
        // The arg call with several strings replaces them in one pass, so a family name that
        // contains %2 is not expanded in turn.
        cursor.insertText(QStringLiteral("%1\n%2\n%3\n\n").arg(family, QStringLiteral("ABCDFGHIJKLMNOPQRSTUVWXYZ"),
                                                               QStringLiteral("abcdefghijklmnopqrstuvwxyz\n0123456789")),
                          face);
    }
    setTextViewHidden(false);
    shown_ = Shown::text;
}

void QVSVPreviewController::showMediaFailed()
{
    // A damaged movie or sound, or one no decoder reads: its icon, and that it cannot be previewed.
    if (shown_ != Shown::media)
        return;
    // Stops the player and clears the area first. That resets shown_, so a second error from the
    // same source is ignored until new media is shown.
    initializeViews();
    showIcon(true);
    previewView_->update();
    emit mediaFailed();
}

// Ends the wait without any content: the item's icon is chosen from its name, with the message
// that it cannot be previewed.
void QVSVPreviewController::showBudgetSpent()
{
    loading_ = false;
    showIcon(true);
    previewView_->update();
}
