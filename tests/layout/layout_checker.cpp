#include "tests/layout/layout_checker.h"

#include "core/ui/views/ShortenedText.h"
#include "criteria_panes/ui/QVSVCriteriaSuperview.h"

#include <QAbstractItemView>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <cmath>
#include <map>
#include <vector>

namespace layout_check {
namespace {

// Below this a disabled text is lost in its background (the platform's own greyed text on a plain window
// is about 1.6); an enabled text needs what a person reads without effort.
constexpr double kDisabledContrast = 1.35;
constexpr double kEnabledContrast = 2.0;

QString placeOf(const QWidget* widget)
{
    QStringList names;
    for (const QObject* up = widget; up; up = up->parent()) {
        names.prepend(up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                 : up->objectName());
        if (up->isWidgetType() && static_cast<const QWidget*>(up)->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

// Widgets that are parts of another control, or cells of a list: the control they belong to is checked.
// The item view that shows this widget in one of its cells as a view of its own (a basket of the basket
// column), or nullptr: such a view's controls are laid out and read like any others, not painted by the
// list's delegate.
const QAbstractItemView* viewShowingInACell(const QWidget* widget)
{
    const QWidget* viewport = widget->parentWidget();
    const auto* view = viewport ? qobject_cast<const QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport)
        return nullptr;
    const QModelIndex index = view->indexAt(widget->geometry().center());
    return index.isValid() && view->indexWidget(index) == widget ? view : nullptr;
}

// Inside a view shown in a list's cell: its texts may be shortened to the cell, as list cells are.
bool isInACellView(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (viewShowingInACell(up))
            return true;
    return false;
}

bool isInsideOtherControl(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* up = widget->parentWidget(); up && up != window->parentWidget(); up = up->parentWidget()) {
        if (const QAbstractItemView* view = viewShowingInACell(up)) {
            if (view == window)
                break;
            up = view;  // the walk goes on above the list
            continue;
        }
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QComboBox*>(up)
            || qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QTabBar*>(up)
            || qobject_cast<const QScrollBar*>(up) || qobject_cast<const QLineEdit*>(up))
            return true;
        if (up == window)
            break;
    }
    return qobject_cast<const QHeaderView*>(widget) || qobject_cast<const QScrollBar*>(widget);
}

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QSlider*>(widget)
        || qobject_cast<const QGroupBox*>(widget);
}

QStringList linesOf(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("&&"), QChar(0xE000));
    plain.remove(QLatin1Char('&'));
    plain.replace(QChar(0xE000), QLatin1Char('&'));
    return plain.split(QLatin1Char('\n'));
}

QSize plainTextSize(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    const QStringList lines = linesOf(text);
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, metrics.height() * int(lines.size())};
}

// What a control needs to show its text whole, and the room it has for it, in its own coordinates.
struct TextRoom {
    QString text;
    QSize needed;
    QRect room;
    QRect drawn;  // where the text (and the box or icon that goes with it) is painted
    QRect textAt;  // where the text alone is painted
};

QRect placed(const QWidget* widget, Qt::Alignment alignment, const QSize& needed, const QRect& room)
{
    return QStyle::alignedRect(widget->layoutDirection(), alignment, needed.boundedTo(room.size()), room);
}

std::optional<TextRoom> labelRoom(const QLabel* label)
{
    if (label->text().trimmed().isEmpty())
        return std::nullopt;
    QRect room = label->contentsRect();
    const int margin = label->margin();
    room.adjust(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
    }
    TextRoom result{label->text(), {}, room, room, room};
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (label->wordWrap()) {
        // The height for width counts the contents margins (the frame's among them) that the room leaves out.
        const QMargins around = label->contentsMargins();
        const int height = label->heightForWidth(label->width()) - 2 * margin - around.top() - around.bottom();
        result.needed = QSize(0, height);
    } else if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        result.needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
        result.text = document.toPlainText();
    } else {
        result.needed = plainTextSize(label->fontMetrics(), label->text());
    }
    if (!label->wordWrap())
        result.drawn = result.textAt = placed(label, label->alignment(), result.needed, room);
    return result;
}

std::optional<TextRoom> buttonRoom(const QAbstractButton* button)
{
    if (button->text().trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QSize needed = plainTextSize(button->fontMetrics(), button->text());
    if (!button->icon().isNull())
        needed.rwidth() += button->iconSize().width() + 4;
    QRect room;
    QRect drawn;
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        const bool check = qobject_cast<const QCheckBox*>(button);
        room = button->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                               &option, button);
        const QRect box = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
        drawn = box.united(placed(button, Qt::AlignLeft | Qt::AlignVCenter, needed, room));
    } else if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (push->menu())
            room.setRight(room.right() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
        drawn = button->rect();
    } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return std::nullopt;
        // The style's own size from the text, icon and arrow is what the button needs whole.
        needed = QSize(tool->sizeHint().width(), plainTextSize(button->fontMetrics(), button->text()).height());
        room = button->rect();
        drawn = room;
    } else {
        return std::nullopt;
    }
    return TextRoom{button->text(), needed, room, drawn,
                    placed(button, qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button)
                                       ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter,
                           needed, room)};
}

std::optional<TextRoom> popupRoom(const QComboBox* popup)
{
    if (popup->isEditable() || popup->currentText().trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.editable = false;
    option.frame = popup->hasFrame();
    option.currentText = popup->currentText();
    option.currentIcon = popup->itemIcon(popup->currentIndex());
    option.iconSize = popup->iconSize();
    option.subControls = QStyle::SC_All;
    QRect room = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
    QSize needed = plainTextSize(popup->fontMetrics(), popup->currentText());
    if (!option.currentIcon.isNull())
        needed.rwidth() += popup->iconSize().width() + 4;
    return TextRoom{popup->currentText(), needed, room, popup->rect(),
                    placed(popup, Qt::AlignLeft | Qt::AlignVCenter, needed, room)};
}

std::optional<TextRoom> placeholderRoom(const QLineEdit* field)
{
    if (!field->text().isEmpty() || field->placeholderText().trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    room = room.marginsRemoved(margins).adjusted(2, 0, -2, 0);  // the line edit's own horizontal margin
    return TextRoom{field->placeholderText(), plainTextSize(field->fontMetrics(), field->placeholderText()), room,
                    field->rect(), {}};
}

std::optional<TextRoom> titleRoom(const QGroupBox* box)
{
    if (box->title().trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    option.textAlignment = box->alignment();
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return TextRoom{box->title(), plainTextSize(box->fontMetrics(), box->title()),
                    label.intersected(box->rect()), label, label};
}

std::optional<TextRoom> textRoomOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return labelRoom(label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return buttonRoom(button);
    if (const auto* popup = qobject_cast<const QComboBox*>(widget))
        return popupRoom(popup);
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return placeholderRoom(field);
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return titleRoom(box);
    return std::nullopt;
}

// The part of a widget's own rectangle its parents show, in the widget's coordinates. The content of a
// scroll area counts as shown in each direction its scroll bar is shown in: scrolling reaches it there, and
// only there.
QRect shownPartOf(const QWidget* widget, const QWidget* window)
{
    QRect shown = widget->rect();
    QPoint offset(0, 0);
    for (const QWidget* child = widget; child != window && child->parentWidget(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        offset += child->pos();
        QRect view = parent->rect().translated(-offset);
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent) {
            constexpr int kFar = 1 << 20;
            if (area->horizontalScrollBar()->isVisibleTo(window))
                view.setLeft(-kFar), view.setRight(kFar);
            if (area->verticalScrollBar()->isVisibleTo(window))
                view.setTop(-kFar), view.setBottom(kFar);
            return shown.intersected(view);
        }
        shown = shown.intersected(view);
    }
    return shown;
}

// The text a control shows in place of the whole text it was given, when the code shortened it.
std::optional<QString> shortenedByCode(const QWidget* control)
{
    const QVariant whole = control->property(kWholeTextProperty);
    if (!whole.isValid())
        return std::nullopt;
    QString shown;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        shown = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        shown = button->text();
    else
        return std::nullopt;
    if (shown == whole.toString())
        return std::nullopt;
    // Broken onto lines by the code, the text is still whole.
    if (QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified() == whole.toString().simplified())
        return std::nullopt;
    return shown;
}

std::vector<const QWidget*> shownControls(QWidget* window)
{
    std::vector<const QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0 || !isControl(widget))
            continue;
        if (isInsideOtherControl(widget, window) || widget->window() != window)
            continue;
        controls.push_back(widget);
    }
    return controls;
}

double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The colour most of a row of pixels has.
QRgb mostOfRow(const QImage& image, int y, int left, int right)
{
    std::map<QRgb, int> counts;
    for (int x = left; x <= right; ++x)
        ++counts[image.pixel(x, y) & 0xF0F0F0u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first | 0xFF080808u;
}

// What is drawn behind a control: its window and every parent down to its own, each painting itself alone.
QImage behind(const QWidget* control, qreal ratio)
{
    QImage image(control->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    std::vector<QWidget*> parents;
    for (QWidget* up = control->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
        parents.insert(parents.begin(), up);
    for (QWidget* parent : parents) {
        const QPoint offset = control->mapTo(parent, QPoint(0, 0));
        QWidget::RenderFlags flags;
        if (parent->isWindow() || parent->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        parent->render(&image, QPoint(0, 0), QRegion(QRect(offset, control->size())), flags);
    }
    return image;
}

// Controls that paint their text on their own face.
bool textOnOwnFace(const QWidget* control)
{
    if (const auto* push = qobject_cast<const QPushButton*>(control))
        return !push->isFlat();
    if (const auto* tool = qobject_cast<const QToolButton*>(control))
        return !tool->autoRaise();
    return qobject_cast<const QComboBox*>(control);
}

// The lowest contrast between the text's colour and what lies behind it, row by row of its text.
double lowestContrast(const QWidget* widget, const QRect& textRect, qreal ratio)
{
    const QPalette::ColorGroup group = !widget->isEnabled() ? QPalette::Disabled
        : widget->isActiveWindow()                          ? QPalette::Active
                                                            : QPalette::Inactive;
    const QRgb text = widget->palette().color(group, widget->foregroundRole()).rgb();
    if (textOnOwnFace(widget))
        return contrast(text, widget->palette().color(group, widget->backgroundRole()).rgb());
    QImage picture = behind(widget, ratio);
    QRect area = textRect;
    // A label of our own that paints its own strip behind its text: the strip is read across the whole
    // label, where the text takes a small part of each row.
    if (qobject_cast<const QLabel*>(widget) && widget->metaObject() != &QLabel::staticMetaObject) {
        const_cast<QWidget*>(widget)->render(&picture, QPoint(0, 0), QRegion(widget->rect()), QWidget::RenderFlags());
        area = QRect(0, textRect.top(), widget->width(), textRect.height());
    }
    const QRect device = QRect(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
                               QSize(int(area.width() * ratio), int(area.height() * ratio)))
                             .intersected(picture.rect());
    if (device.width() < 2 || device.height() < 2)
        return 21.0;
    double lowest = 21.0;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        const QRgb back = mostOfRow(picture, y, device.left(), device.right());
        if (qAlpha(picture.pixel(device.center().x(), y)) == 0)
            continue;  // nothing painted there: the check cannot tell what shows through
        lowest = std::min(lowest, contrast(text, back));
    }
    return lowest;
}

// The options a list paints its items with (what its own paint starts from).
struct ItemOptions : QAbstractItemView {
    using QAbstractItemView::initViewItemOption;
};
QStyleOptionViewItem itemOptionOf(const QAbstractItemView* list)
{
    QStyleOptionViewItem option;
    const auto initialise = &ItemOptions::initViewItemOption;
    (list->*initialise)(&option);
    return option;
}

// The items a pop-up's list shortens when it opens. Each item is painted by the list's own delegate, with the
// list's own options, at the width the list shows of it and at a far larger one, as the chosen item and as
// another, under the pointer and not: a text shown whole paints the same pixels in both, one the list shortens
// ends in an ellipsis where the other goes on.
QStringList itemsCutInList(QComboBox* popup)
{
    QStringList cut;
    if (popup->count() == 0)
        return cut;
    popup->showPopup();
    QAbstractItemView* list = popup->view();
    const qreal ratio = list->devicePixelRatioF();
    const auto paint = [&](const QModelIndex& index, const QSize& size, bool underPointer) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QStyleOptionViewItem option = itemOptionOf(list);
        if (underPointer)
            option.state |= QStyle::State_Selected;
        option.rect = QRect(QPoint(0, 0), size);
        QPainter painter(&image);
        popup->itemDelegate()->paint(&painter, option, index);
        return image;
    };
    constexpr int kRightEdge = 4;  // the end of a row may be drawn differently from the same place in a wider one
    const int chosen = popup->currentIndex();
    for (int row = 0; row < popup->count(); ++row) {
        const QModelIndex index = popup->model()->index(row, popup->modelColumn(), popup->rootModelIndex());
        const auto* rows = qobject_cast<const QListView*>(list);
        if ((rows && rows->isRowHidden(row)) || popup->itemText(row).trimmed().isEmpty())
            continue;
        const QRect item = list->visualRect(index);
        const int shown = std::min(item.right(), list->viewport()->rect().right()) - std::max(item.left(), 0) + 1;
        if (shown <= kRightEdge || item.height() <= 0)
            continue;
        bool whole = true;
        for (const bool asChosen : {true, false}) {
            if (!asChosen && popup->count() < 2)
                continue;
            {
                // Only which item the list marks as chosen changes here: nothing of the window hears of it.
                const QSignalBlocker quiet(popup);
                popup->setCurrentIndex(asChosen ? row : (row == 0 ? 1 : 0));
            }
            for (const bool underPointer : {true, false}) {
                const QImage narrow = paint(index, QSize(shown, item.height()), underPointer);
                const QImage wide = paint(index, QSize(shown + 1000, item.height()), underPointer);
                const int compared = int((shown - kRightEdge) * ratio);
                for (int y = 0; y < narrow.height() && whole; ++y)
                    for (int x = 0; x < compared && whole; ++x)
                        whole = narrow.pixel(x, y) == wide.pixel(x, y);
            }
        }
        if (!whole)
            cut << QStringLiteral("\"%1\" is shortened in its list, %2 wide").arg(popup->itemText(row)).arg(shown);
    }
    {
        const QSignalBlocker quiet(popup);
        popup->setCurrentIndex(chosen);
    }
    popup->hidePopup();
    return cut;
}

// The texts a person reads off a control, its tool tip included, and off every cell of a shown list.
QStringList readTextsOf(const QWidget* widget)
{
    QStringList texts{widget->toolTip()};
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        texts << label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        texts << field->text();
    else if (const auto* popup = qobject_cast<const QComboBox*>(widget))
        texts << popup->currentText();
    else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
             view && view->model() && !qobject_cast<const QHeaderView*>(widget)) {
        const QAbstractItemModel* model = view->model();
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < model->rowCount(parent); ++row)
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
                    if (column == 0 && model->hasChildren(index))
                        parents.push_back(index);
                }
        }
    }
    texts.removeDuplicates();
    return texts;
}

// A replacement character, or half of a surrogate pair, where a name's bytes could not be drawn.
bool holdsUndrawableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.unicode() == 0xFFFD || c.isSurrogate())
            return true;
    }
    return false;
}

// A list's column that cuts the texts of its shown cells while another of its columns leaves room its cells
// and title do not use, or the list leaves room free at its right: the room was there to show them whole. A
// column whose cells hold no text of their own (dates written by their width, boxes, images) is left alone.
QStringList cellsCutBesideRoom(const QTreeView* view, const QString& place)
{
    constexpr int kUnused = 32;  // less a column may keep for a longer value (a size of another digit)
    QStringList faults;
    const QHeaderView* header = view->header();
    const QAbstractItemModel* model = view->model();
    if (!model || header->isHidden() || model->rowCount(view->rootIndex()) == 0)
        return faults;
    QStyleOptionHeader option;
    option.initFrom(header);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
    QStringList cut;
    QStringList lenders;
    for (int section = 0; section < header->count(); ++section) {
        const int width = header->sectionSize(section);
        if (header->isSectionHidden(section) || width <= 0)
            continue;
        const QModelIndex first = model->index(0, section, view->rootIndex());
        if (first.data(Qt::DisplayRole).typeId() != QMetaType::QString)
            continue;
        const int cells = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(section);
        int title = header->fontMetrics().horizontalAdvance(model->headerData(section, Qt::Horizontal).toString()) + 2 * margin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            title += header->height() + margin;
        const QString name = model->headerData(section, Qt::Horizontal).toString();
        if (cells > width + 1)
            cut << QStringLiteral("\"%1\" (its cells ask %2, it has %3)").arg(name).arg(cells).arg(width);
        else if (header->sectionResizeMode(section) != QHeaderView::Fixed && width - std::max(cells, title) >= kUnused)
            lenders << QStringLiteral("\"%1\" leaves %2 unused").arg(name).arg(width - std::max(cells, title));
    }
    const int free = view->viewport()->width() - header->length();
    if (free >= kUnused)
        lenders << QStringLiteral("the list leaves %1 free at its right").arg(free);
    if (!cut.isEmpty() && !lenders.isEmpty())
        faults << QStringLiteral("%1: cuts the cells of %2 while %3").arg(place, cut.join(QStringLiteral(", ")),
                                                                           lenders.join(QStringLiteral(", ")));
    return faults;
}

}  // namespace

double contrast(unsigned rgbA, unsigned rgbB)
{
    const double a = luminance(rgbA);
    const double b = luminance(rgbB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QStringList faultsIn(QWidget* window, const Options& options)
{
    QStringList faults;
    auto excepted = [&](const QString& place) {
        return std::any_of(options.exceptions.begin(), options.exceptions.end(),
                           [&](const Exception& e) { return place.contains(e.placeContains); });
    };
    const std::vector<const QWidget*> controls = shownControls(window);
    const qreal ratio = window->devicePixelRatioF();
    std::map<const QWidget*, QRect> drawnInParent;
    for (const QWidget* control : controls) {
        const QString place = placeOf(control);
        if (excepted(place))
            continue;
        const std::optional<TextRoom> room = textRoomOf(control);
        QRect drawn = room ? room->drawn : control->rect();
        if (!room && (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))) {
            // A box without a title shows only its box.
            QStyleOptionButton option;
            option.initFrom(control);
            drawn = control->style()->subElementRect(qobject_cast<const QCheckBox*>(control) ? QStyle::SE_CheckBoxIndicator
                                                                                            : QStyle::SE_RadioButtonIndicator,
                                                     &option, control);
        }
        drawnInParent[control] = drawn.translated(control->pos());
        const QRect shown = shownPartOf(control, window);
        // Inside a closed box (a parent with no room at all) nothing shows: nothing to read there.
        bool closedAround = false;
        for (const QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
            closedAround = closedAround || up->width() <= 0 || up->height() <= 0;
        if (closedAround)
            continue;
        if (!shown.contains(drawn))
            faults << QStringLiteral("%1: drawn at %2,%3 %4x%5, its parents show only %6,%7 %8x%9")
                          .arg(place)
                          .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                          .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
        const bool inACell = isInACellView(control, window);
        if (const std::optional<QString> shortened = shortenedByCode(control);
            shortened && !inACell && !(options.shortenedByDesign && options.shortenedByDesign(control)))
            faults << QStringLiteral("%1: shows \"%2\" of its whole text \"%3\"")
                          .arg(place, *shortened, control->property(kWholeTextProperty).toString());
        if (auto* popup = qobject_cast<QComboBox*>(const_cast<QWidget*>(control)); popup && !popup->isEditable())
            for (const QString& item : itemsCutInList(popup))
                faults << QStringLiteral("%1: the item %2").arg(place, item);
        if (!room)
            continue;
        if (!inACell && (room->needed.width() > room->room.width() || room->needed.height() > room->room.height() + 1))
            faults << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                          .arg(place, room->text)
                          .arg(room->needed.width()).arg(room->needed.height())
                          .arg(room->room.width()).arg(room->room.height());
        if (room->textAt.isEmpty())
            continue;
        const double seen = lowestContrast(control, room->textAt, ratio);
        const double wanted = control->isEnabled() ? kEnabledContrast : kDisabledContrast;
        if (seen < wanted)
            faults << QStringLiteral("%1: \"%2\" %3 has a contrast of %4 with what is behind it")
                          .arg(place, room->text, control->isEnabled() ? QStringLiteral("enabled")
                                                                       : QStringLiteral("greyed"))
                          .arg(seen, 0, 'f', 2);
    }
    // A criteria pane draws its own frame below its title: its title and rows stay inside it.
    for (const QVSVCriteriaSuperview* pane : window->findChildren<const QVSVCriteriaSuperview*>()) {
        if (!pane->isVisibleTo(window) || !pane->paneColor() || excepted(placeOf(pane)))
            continue;
        const int frameRight = int(std::floor(pane->titleFrameRect(QRectF()).right()));
        for (const QWidget* child : pane->findChildren<const QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(window) && child->geometry().right() + 1 > frameRight)
                faults << QStringLiteral("%1: reaches x %2, past its pane's frame at x %3")
                              .arg(placeOf(child))
                              .arg(child->geometry().right() + 1)
                              .arg(frameRight);
    }
    for (const QTreeView* view : window->findChildren<const QTreeView*>())
        if (view->isVisibleTo(window) && !excepted(placeOf(view)))
            faults << cellsCutBesideRoom(view, placeOf(view));
    for (auto a = drawnInParent.begin(); a != drawnInParent.end(); ++a)
        for (auto b = std::next(a); b != drawnInParent.end(); ++b) {
            if (a->first->parentWidget() != b->first->parentWidget() || !a->second.intersects(b->second))
                continue;
            // A group box holds what its frame shows: a sibling inside it is not over it by mistake.
            if (qobject_cast<const QGroupBox*>(a->first) || qobject_cast<const QGroupBox*>(b->first))
                continue;
            const QRect both = a->second.intersected(b->second);
            faults << QStringLiteral("%1 and %2 overlap by %3x%4")
                          .arg(placeOf(a->first), placeOf(b->first))
                          .arg(both.width())
                          .arg(both.height());
        }
    // A replacement character (or a lone surrogate) stands where a name's bytes could not be shown: two such
    // names look alike.
    for (const QWidget* widget : window->findChildren<const QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window || excepted(placeOf(widget)))
            continue;
        for (const QString& text : readTextsOf(widget))
            if (holdsUndrawableCharacter(text))
                faults << QStringLiteral("%1: shows \"%2\" with a character it cannot draw").arg(placeOf(widget), text);
    }
    return faults;
}

}  // namespace layout_check
