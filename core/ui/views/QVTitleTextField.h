#pragma once
#include <QLabel>
#include <optional>

class QPainter;

// The dark title field of the basic-mode search window and of the result drawer.
class QVTitleTextFieldBlack : public QLabel {
    Q_OBJECT
public:
    static inline const QString kBasicModeKey = QStringLiteral("Basic Mode");
    static constexpr int kBasicMode = 1;
    static constexpr int kAdvancedMode = 2;

    explicit QVTitleTextFieldBlack(QWidget* parent = nullptr);

    // Shows the field's text again: after a tab when withTab, in white 0.9, with a soft black shadow
    // below it when shadow, aligned as given. baseline is not used.
    void setTextShadow(bool shadow, Qt::Alignment justification, bool withTab, float baseline);
    // Stores the mode; the text is the localized "Basic Mode" in every mode.
    void setMode(int mode);
    int currMode() const { return currMode_; }

    bool isFlipped() const { return false; }
    bool hasTextShadow() const { return shadow_; }
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawShadingTitleRect(QPainter& painter, const QRectF& rect) const;

    int currMode_ = 0;
    bool shadow_ = false;
    bool withTab_ = false;
    std::optional<Qt::Alignment> justification_;
};

// The shaded title bar of the criteria and smart-basket panes, tinted with the pane's colour while
// its window is active.
class QVTitleTextFieldGray : public QLabel {
    Q_OBJECT
public:
    struct PaneColor {
        float red = 0;
        float green = 0;
        float blue = 0;
    };

    explicit QVTitleTextFieldGray(QWidget* parent = nullptr);

    void setPaneColor(float red, float green, float blue);
    PaneColor color() const { return color_; }
    void setCanDrawBackGround(bool draw);
    bool canDrawBackGround() const { return canDrawBackGround_; }
    bool isFlipped() const { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void drawShadingTitleRect(QPainter& painter, const QRectF& rect) const;

    PaneColor color_;
    bool canDrawBackGround_ = false;
};
