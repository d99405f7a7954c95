#pragma once
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;

// Two pictures of a look-alike group side by side at one scale (the selected one and the group's first,
// its largest), each with its pixel size, file size and format, so that a person sees which to keep.
// The pictures are read on a worker and decoded in the previews' bounded decoder.
class QVSVLookAlikeComparison : public QWidget {
    Q_OBJECT
public:
    struct Picture {
        QString nativePath;
        quint64 fileSize = 0;
    };

    explicit QVSVLookAlikeComparison(QWidget* parent = nullptr);
    ~QVSVLookAlikeComparison() override;

    // The side of the square the larger of the two pictures fills.
    static constexpr int kSide = 150;

    void compare(const Picture& selected, const Picture& first);
    void clear();

    // Their captions and shown sizes (for the window's own checks and the tests).
    QString caption(int which) const;
    QSize shownSize(int which) const;
    // Both pictures came in (or could not be read).
    bool isReady() const { return pending_ == 0; }

signals:
    void ready();

private:
    void showPicture(int which, const QImage& image, const QString& format, const QSize& pixels);
    QString captionFor(const Picture& picture, const QString& format, const QSize& pixels) const;

    QLabel* images_[2] = {};
    QLabel* captions_[2] = {};
    Picture pictures_[2];
    quint64 generation_ = 0;
    int pending_ = 0;
    std::shared_ptr<std::atomic<bool>> abandoned_;
};
