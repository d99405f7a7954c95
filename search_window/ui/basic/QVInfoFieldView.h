#pragma once
#include <QWidget>

class QLabel;

// The floating tip box of the basic-mode info buttons: a pale yellow card with a shadow, holding one
// text field. Flipped: the field stands from the top-left corner.
class QVInfoFieldView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallSystemFontID = 1;

    // A tip box of the given width, as high as the tip needs.
    QVInfoFieldView(int width, const QString& infoTip, QWidget* parent = nullptr);

    void addFieldWithFrame(const QRect& frame, const QString& text);
    QLabel* field() const { return field_; }
    // The height the text takes in the small system font when wrapped to the tip's width.
    static int measuredTextHeight(int width, const QString& infoTip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* field_ = nullptr;
};
