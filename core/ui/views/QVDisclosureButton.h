#pragma once
#include <QAbstractButton>
#include <QIcon>
#include <functional>
#include <memory>

class QMouseEvent;

// The triangle's images and state: closed (east), open (south), half-turned (south-east) while the
// mouse is pressed inside it; white on a highlighted row or when colour change is off, else gray.
class QVDisclosureCell {
public:
    static inline const QString kInvalidImageMessage = QStringLiteral("Image is invalid");

    QVDisclosureCell();

    static bool prefersTrackingUntilMouseUp() { return true; }

    void setState(int value, QWidget* view);
    int state() const { return state_ ? 1 : 0; }
    void setSuperviewIsHighlighted(bool highlighted, QWidget* view);
    void setChangeColorWhenHighlighted(bool change);
    bool isChangeColorWhenHighlighted() const { return isChangeColorWhenHighlighted_; }
    bool isHighlighted() const { return isHighlighted_; }

    // The image, after logging and beeping when it cannot be drawn.
    QIcon validateImage(const QIcon& image) const;
    void showAdeguateFinalImageForView(QWidget* view);

    // One event of a press inside cellFrame of view (press, drag or release); a release inside
    // toggles the state and sends the action. Always true.
    bool trackMouse(const QMouseEvent* event, const QRect& cellFrame, QWidget* view);
    bool isMouseDownInButton() const { return isMouseDownInButton_; }

    QIcon image() const { return image_; }
    void setImage(const QIcon& image) { image_ = image; }
    QIcon alternateImage() const { return alternateImage_; }
    // What the cell shows now: the alternate image while pressed inside.
    QIcon displayedImage() const { return isMouseDownInButton_ ? alternateImage_ : image_; }

    // The action sent when a click toggles the cell.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

private:
    bool useWhiteImages() const { return !isChangeColorWhenHighlighted_ || isHighlighted_; }
    QIcon restingImage() const;
    QIcon pressedImage() const;

    QIcon eastImage_, southImage_, southEastImage_;
    QIcon eastGrayImage_, southGrayImage_, southEastGrayImage_;
    bool state_ = false;
    bool isMouseDownInButton_ = false;
    bool isChangeColorWhenHighlighted_ = false;
    bool isHighlighted_ = false;

    QIcon image_;
    QIcon alternateImage_;
    QWidget* controlView_ = nullptr;
    std::function<void()> action_;
};

// The disclosure triangle of the basket rows. Checked is open (state 1); a click released inside
// toggles it and emits clicked().
class QVDisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString kEastWhiteImage = QStringLiteral("DisclosureEast_white");

    explicit QVDisclosureButton(QWidget* parent = nullptr);
    ~QVDisclosureButton() override;

    void setState(int value);
    int state() const { return cell_->state(); }
    void setChangeColorWhenHighlighted(bool change);
    void setSuperviewIsHighlighted(bool highlighted);
    bool isChangeColorWhenHighlighted() const { return isChangeColorWhenHighlighted_; }
    bool isHighlighted() const { return isHighlighted_; }

    QVDisclosureCell* cell() const { return cell_.get(); }
    QSize sizeHint() const override;

protected:
    void awakeFromNib();
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    bool isChangeColorWhenHighlighted_ = false;
    bool isHighlighted_ = false;
    std::unique_ptr<QVDisclosureCell> cell_;
};
