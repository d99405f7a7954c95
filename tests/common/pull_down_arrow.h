#pragma once
// Whether a pull-down button's arrow stands clear of its text, as a screen of each pixel ratio shows it.
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testing_support {

// The columns where two renderings of a widget differ.
inline QSet<int> columnsThatDiffer(const QImage& one, const QImage& other)
{
    QSet<int> columns;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (one.pixel(x, y) != other.pixel(x, y))
                columns.insert(x);
    return columns;
}

inline QImage rendering(QWidget* widget, qreal ratio)
{
    QPixmap picture(widget->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    widget->render(&picture);
    return picture.toImage();
}

// The text's last column and the arrow's first are found by rendering without each.
inline void expectArrowClearOfText(QToolButton* popup)
{
    popup->setFixedSize(popup->size());
    const QString text = popup->text();
    QMenu* menu = popup->menu();
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(int(ratio * 100)) + " %");
        const QImage whole = rendering(popup, ratio);
        popup->setText(QString());
        const QSet<int> textColumns = columnsThatDiffer(whole, rendering(popup, ratio));
        popup->setText(text);
        popup->setMenu(nullptr);
        const QSet<int> arrowColumns = columnsThatDiffer(whole, rendering(popup, ratio));
        popup->setMenu(menu);
        ASSERT_FALSE(textColumns.isEmpty());
        ASSERT_FALSE(arrowColumns.isEmpty());
        const int textEnd = *std::max_element(textColumns.begin(), textColumns.end());
        const int arrowStart = *std::min_element(arrowColumns.begin(), arrowColumns.end());
        EXPECT_GE((arrowStart - textEnd - 1) / ratio, 3) << "a few points between the text and the arrow";
    }
}

}  // namespace testing_support
