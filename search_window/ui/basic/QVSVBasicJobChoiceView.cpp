// The job box of a collection: its sections found, laid out and drawn on task boxes.

#include "search_window/ui/basic/QVSVBasicJobsView.h"

#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

QVSVBasicJobChoiceView::QVSVBasicJobChoiceView(QWidget* parent) : QVSVBasicJobsView(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void QVSVBasicJobChoiceView::awakeFromNib()
{
    auto label = [this](const QString& suffix) -> QLabel* {
        for (QLabel* field : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (field->objectName().endsWith(suffix))
                return field;
        return nullptr;
    };
    auto matrix = [this](const QString& suffix) -> QWidget* {
        for (QVSVJobMatrix* m : findChildren<QVSVJobMatrix*>(QString(), Qt::FindDirectChildrenOnly))
            if (m->objectName().endsWith(suffix) || m->objectName() == QLatin1String("miscMtx"))
                return m;
        return nullptr;
    };
    dupTitleFld = label(QStringLiteral("DupTitleFld"));
    dupDescrFld = label(QStringLiteral("DupDescrFld"));
    dupeMatrix = matrix(QStringLiteral("DupMtx"));
    simTitleFld = label(QStringLiteral("SimTitleFld"));
    simDescrFld = label(QStringLiteral("SimDescrFld"));
    simMatrix = simTitleFld ? matrix(QStringLiteral("SimMtx")) : nullptr;
    optionTitleFld = label(QStringLiteral("OptionTitleFld"));
    optionDescrFld = label(QStringLiteral("OptionDescrFld"));
    atBottomDescrOptionFld = label(QStringLiteral("AtBottomDescrOptionFld"));
    noLibraryFld = label(QStringLiteral("NoLibraryFld"));
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName().endsWith(QLatin1String("OptionCheckHolder")))
            optionCheckHolder = child;
    QList<QWidget*> subviews;
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            subviews << widget;
    setTextColorToFields(subviews);
    QList<QLabel*> titles;
    for (QLabel* title : {dupTitleFld, simTitleFld, optionTitleFld})
        if (title)
            titles << title;
    setAttributedStringToTitleFields(titles, Qt::AlignHCenter);
    // The texts stand clear of the task boxes' pointed left side.
    for (QLabel* description : {dupDescrFld, simDescrFld, optionDescrFld, atBottomDescrOptionFld})
        if (description)
            description->setContentsMargins(12, 0, 8, 0);
    for (QVSVJobMatrix* matrix : findChildren<QVSVJobMatrix*>(QString(), Qt::FindDirectChildrenOnly))
        matrix->setContentsMargins(12, 0, 0, 0);
    if (noLibraryFld) {
        QPalette palette = noLibraryFld->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 214, 120));
        noLibraryFld->setPalette(palette);
        noLibraryFld->setContentsMargins(12, 0, 8, 0);
        noLibraryFld->hide();
    }
}

void QVSVBasicJobChoiceView::arrangeSections(int width)
{
    // Room between the note and the first task box, whose frame reaches above its title.
    constexpr int kNoteClearance = 16;
    delete layout();
    const bool narrow = width < kNarrowWidth;
    QLayout* arrangement = nullptr;
    // The right margin keeps the box's tip button, in its top right corner, clear of the note and the task boxes.
    const QMargins margins(28, 14, 30, 18);
    // The note of a library that cannot be searched takes room only while it shows.
    QLabel* note = noLibraryFld && !noLibraryFld->isHidden() ? noLibraryFld : nullptr;
    const QList<QList<QWidget*>> sections = {{dupTitleFld, dupDescrFld, dupeMatrix},
                                             {simTitleFld, simDescrFld, simMatrix},
                                             {optionTitleFld, optionDescrFld, optionCheckHolder, atBottomDescrOptionFld}};
    if (narrow) {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(6);
        // Why the jobs cannot be chosen is read before the jobs.
        if (note) {
            column->addWidget(note);
            column->addSpacing(kNoteClearance);  // the first task box is drawn out beyond its title
        }
        bool first = true;
        for (const QList<QWidget*>& section : sections) {
            if (!section.first())
                continue;
            if (!first)
                column->addSpacing(22);  // room for the edges and shadow of two task boxes
            first = false;
            for (QWidget* view : section)
                if (view)
                    column->addWidget(view);
        }
        arrangement = column;
    } else {
        auto* grid = new QGridLayout(this);
        grid->setHorizontalSpacing(26);
        grid->setVerticalSpacing(6);
        const int first = note ? 2 : 0;
        if (note) {
            grid->addWidget(note, 0, 0, 1, 2);
            grid->addItem(new QSpacerItem(0, kNoteClearance, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
        }
        for (int part = 0; part < 2; ++part)
            for (int row = 0; row < 3; ++row)
                if (QWidget* view = sections[part][row])
                    grid->addWidget(view, first + row, part);
        int row = first + 3;
        if (optionTitleFld) {
            grid->addItem(new QSpacerItem(0, 22, QSizePolicy::Minimum, QSizePolicy::Fixed), row++, 0);
            for (QWidget* view : sections[2])
                if (view)
                    grid->addWidget(view, row++, 0, 1, 2);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, simTitleFld ? 1 : 0);
        arrangement = grid;
    }
    arrangement->setContentsMargins(margins);
    arrangement->activate();
    const int height = arrangement->hasHeightForWidth() ? arrangement->heightForWidth(width)
                                                        : arrangement->sizeHint().height();
    resize(width, height);
    arrangement->setGeometry(QRect(0, 0, width, height));
    QList<std::pair<QWidget*, QRect>> frames;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        frames.append({child, child->geometry()});
    delete arrangement;
    for (const auto& [child, frame] : frames) {
        child->setGeometry(frame);
        SetAutoresizingMask(child, kViewMinYMargin);
    }
    arrangedWidth_ = width;
}

void QVSVBasicJobChoiceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackgroundRect(painter, rect());
    struct Section {
        QWidget* title;
        QWidget* description;
        QWidget* bottom;
    };
    // With the matrices of the option section, its last control is the text at its bottom.
    const Section sections[] = {{dupTitleFld, dupDescrFld, dupeMatrix},
                                {simTitleFld, simDescrFld, simMatrix},
                                {optionTitleFld, optionDescrFld, atBottomDescrOptionFld}};
    for (const Section& section : sections) {
        if (!section.title || !section.description || !section.bottom)
            continue;
        const QRect t = ViewFrame(section.title), d = ViewFrame(section.description), b = ViewFrame(section.bottom);
        const qreal top = t.y() + t.height();
        const QRectF box(t.x(), b.y() - 10, t.width(), top + 7 - (b.y() - 10));
        const QRectF strip(t.x(), d.y() - 4, t.width(), top + 6 - (d.y() - 4));
        drawTaskBoxRect(painter, height(), box, strip);
    }
}
