#pragma once
#include <memory>
#include "results/QVSVFoundItem.h"
#include "platform/ui/mediaplayer.h"
#include "results/QVSVPreviewReaders.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTextDocument;
class QTextEdit;
class QVSVPreviewLoader;
class QVSVVideoFrameView;

// The grey panel with a rounded outline behind the text, media and "too large" previews.
class QVSVPreviewSuperview : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawFrame(QPainter& painter, const QRectF& rect) const;
};

// Movie or sound. A movie fills the panel with its controller bar below it; a sound is a compact player:
// the song panel's lines (for songs), and below them one row of the play/pause button, the position
// and the time played, as narrow as the drawer may be.
class QVSVPreviewMedia : public QVSVPreviewSuperview {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 16;
    explicit QVSVPreviewMedia(QWidget* parent = nullptr);
    ~QVSVPreviewMedia() override;

    QWidget* moviePreview() const { return moviePreview_; }
    QWidget* mp3View() const { return mp3View_; }
    pl::MediaPlayer* player() const { return player_; }
    QLabel* coverSongView() const { return coverSongView_; }
    QPushButton* playButton() const { return playButton_; }
    QSlider* positionSlider() const { return position_; }
    QLabel* elapsedFld() const { return elapsedFld_; }
    QLabel *songNameFld, *artistFld, *albumFld, *genreFld, *bitRateFld, *timeFld;

    void setMovieHidden(bool hidden);
    // Plays what was given as soon as the player has loaded it ("Play at once").
    void playWhenReady();
    void stop();
    // Plays a sound or a movie read whole on a worker; `url` only names it.
    void setMediaInMemory(const QByteArray& bytes, const QUrl& url);
    // Plays a sound or a movie too large to be read whole: the player's own thread opens and reads it as
    // it plays, never the window's thread.
    void setMediaFed(const QString& nativePath, const QUrl& url);
    // Shows the song's cover, or no room for one when it has none.
    void setCover(const QImage& cover);
    // The length the song's tags give, for the player's position until it knows the length itself.
    void setSongLength(qint64 ms);
    // Places the song panel and the movie view: a movie after its natural size, a sound's bar right
    // below the song's lines.
    void adjustSizeMovieViewWithRect();
    // As narrow as the player's row and the song's lines can be.
    QSize minimumSizeHint() const override;

signals:
    // The player could not play what it was given.
    void mediaFailed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void togglePlaying();
    void showPlaying(bool playing);
    void showElapsed(qint64 ms);
    void showLength(qint64 playerMs);
    // Where the song panel and a sound's player end: the compact player's outline.
    QRect soundPlayerRect() const;
    int songHeight(int width) const;

    QWidget* moviePreview_ = nullptr;  // the video and the controller bar below it
    QVSVVideoFrameView* video_ = nullptr;
    QWidget* bar_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* elapsedFld_ = nullptr;
    QWidget* mp3View_ = nullptr;
    QWidget* mp3InfoView_ = nullptr;
    QLabel* coverSongView_ = nullptr;
    pl::MediaPlayer* player_ = nullptr;
    qint64 songLengthMs_ = 0;
    bool playWhenReady_ = false;
};

// Text and font samples, scrolled.
class QVSVPreviewText : public QVSVPreviewSuperview {
    Q_OBJECT
public:
    explicit QVSVPreviewText(QWidget* parent = nullptr);
    QTextEdit* textFld() const { return textFld_; }

private:
    QTextEdit* textFld_ = nullptr;
};

// The notice for an item too large to preview at once, with its button.
class QVSVPreviewAnyway : public QVSVPreviewSuperview {
    Q_OBJECT
public:
    explicit QVSVPreviewAnyway(QWidget* parent = nullptr);
    QLabel* maxSizeReachedFld = nullptr;
    QPushButton* showAnywayBtn = nullptr;
};

// The preview area: the image view and the three panels stacked in one place, one shown at a time,
// and the choice of the preview for one item. The drawer and the Quick Look window each have one.
class QVSVPreviewController : public QObject {
    Q_OBJECT
public:
    // What the area shows now (for the window's own checks and the tests).
    enum class Shown { nothing, image, icon, text, media, anyway };

    explicit QVSVPreviewController(QWidget* previewView, QObject* parent = nullptr);

    QWidget* previewView() const { return previewView_; }
    QLabel* imagePreview() const { return imagePreview_; }
    QLabel* cannotPreviewFld() const { return cannotPreviewFld_; }
    QVSVPreviewMedia* mediaView() const { return mediaView_; }
    QVSVPreviewText* textView() const { return textView_; }
    QVSVPreviewAnyway* anywayView() const { return anywayView_; }
    QTextEdit* textFld() const { return textView_->textFld(); }
    Shown shown() const { return shown_; }
    // The type the icon shown was told from when a worker read it from the content; empty: the name's.
    QString iconContentType() const { return iconContentType_; }
    // The file is being read for the preview (on a worker); nothing is shown meanwhile.
    bool isLoading() const { return loading_; }

    void setMediaViewHidden(bool hidden);
    void setTextViewHidden(bool hidden);
    void setAnywayViewHidden(bool hidden);
    // Hides every preview and stops a playing movie.
    void initializeViews();
    // The item's preview in the order of kinds: folder or alias icon, font sample, text, picture (and
    // the first page of a PDF), movie or sound, else the large icon. Nothing for a missing file. The file
    // is read on a worker; one that takes longer than the budget "cannot be previewed".
    void showPreviewForItem(const QVSVFoundItemPtr& item, bool autoPlay);
    // The "too large" notice with the limit in its text.
    void showAnywayWithText(const QString& text);
    void setImage(const QImage& image);

signals:
    // A movie or sound is in the media view (the drawer shows its auto-play switch then).
    void mediaShown(bool isSong);
    // The movie or sound shown could not be played: its icon is shown instead.
    void mediaFailed();

private:
    // What the answer of the worker needs of the item it was asked for.
    struct Pending {
        preview_readers::PreviewRequest request;
        bool autoPlay = false;
        bool isSong = false;
        // What the icon is told from: the window's thread never looks at the file for it.
        QString name;
        bool isFolder = false;
        bool isAlias = false;
    };
    void showLoaded(const std::shared_ptr<preview_readers::PreviewContent>& content);
    void showBudgetSpent();
    void showFontSample(const QStringList& families);
    bool showClassicSound(const QByteArray& wav, bool autoPlay);
    static constexpr quint32 kClassicSoundType = 0x7366696C;  // 'sfil'
    void showMediaFailed();
    void showIcon(bool failed, const QString& contentType = QString());
    void showMedia(const preview_readers::PreviewContent& content);

    QVSVPreviewLoader* loader_ = nullptr;
    Pending pending_;
    bool loading_ = false;

    QWidget* previewView_;
    QLabel* imagePreview_ = nullptr;
    QLabel* cannotPreviewFld_ = nullptr;
    QVSVPreviewMedia* mediaView_ = nullptr;
    QVSVPreviewText* textView_ = nullptr;
    QVSVPreviewAnyway* anywayView_ = nullptr;
    QImage image_;
    QPointer<QTextDocument> ownDocument_;
    Shown shown_ = Shown::nothing;
    QString iconContentType_;
};
