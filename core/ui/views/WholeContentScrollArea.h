#pragma once
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

// The content of a WholeContentScrollArea. Given less height than it would like, it takes what its
// layout needs at least (its lists shortened, its wrapped texts whole), where a plain widget would keep
// every list at its preferred height.
class ScrolledContent : public QWidget {
public:
    explicit ScrolledContent(QWidget* parent = nullptr) : QWidget(parent) {}

    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }
    // The height it would like at a width: every part at its preferred height.
    int preferredHeightForWidth(int width) const
    {
        return layout() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    }
};

// The content of a sheet that may be made smaller than its content, as on a small screen: it asks for the
// room its whole content takes, and when its window is lower than the content's least height, the
// content scrolls up and down. It keeps the width its content asks for, beside the scroll bar, so that
// nothing scrolls sideways and no text wraps into more lines than it has room for.
class WholeContentScrollArea : public QScrollArea {
public:
    explicit WholeContentScrollArea(QWidget* parent = nullptr) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
        if (const auto* scrolled = dynamic_cast<const ScrolledContent*>(content); scrolled && scrolled->hasHeightForWidth())
            hint.setHeight(std::max(hint.height(), scrolled->preferredHeightForWidth(hint.width())));
        return hint + frameSize();
    }

    QSize minimumSizeHint() const override
    {
        const QWidget* content = widget();
        const int width = content ? content->sizeHint().expandedTo(content->minimumSizeHint()).width()
                                        + verticalScrollBar()->sizeHint().width()
                                  : 0;
        return QSize(width, kLeastLines * fontMetrics().lineSpacing()) + frameSize();
    }

private:
    static constexpr int kLeastLines = 4;
    QSize frameSize() const { return QSize(2 * frameWidth(), 2 * frameWidth()); }
};
