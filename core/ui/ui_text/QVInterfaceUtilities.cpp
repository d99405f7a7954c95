/*
 * Turns plain arguments into panel requests, menu and popup contents, rows of icon and text, and
 * text measured in theme fonts. Each panel call fills a QVFilePanel request and hands it on; the
 * callback ones pass the end through one adapter that turns the chosen paths into a result code.
 * Row texts are put together from runs, with an icon travelling as an attachment. Measuring and
 * truncating share the same font lookup, so a text cut to a width is measured in the font it is
 * meant for. The label menu and the types popup are filled by position, so their fixed items must
 * be in place first.
 */
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui_text/UserQuestions.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui_text/UiPreferences.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui/state/ResourceBundle.h"
#include "platform/folders.h"
#include "platform/mainthread.h"
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/strings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

// An empty key gives an empty title without a table lookup.
QString promptText(const QString& prompt)
{
    return prompt.isEmpty() ? QString() : pl::localizedString(prompt);
}

// With savedSearch and 'APPL' given, only savedSearch is left. If every type is quoted or empty
// the list comes back empty, and the request then names no types.
QStringList suffixesOfTypes(const QStringList& types)
{
    QStringList suffixes;
    for (const QString& type : types) {
        if (type.isEmpty() || type.startsWith(QLatin1Char('\'')))
            continue;  // a type code: Linux files carry none we could filter on
        suffixes << type;
    }
    return suffixes;
}

// An open panel's end as its callers take it: the chosen paths and 1, or none and 0.
void askThroughPanel(QVFilePanel::Request request, const QVInterfaceUtilities::PanelDidEnd& didEnd,
                     const QVariant& contextInfo)
{
    // The callback and its context are captured by value because a panel on a window ends after
    // this function has returned.
    auto end = [didEnd, contextInfo](const QStringList& chosen) {
        if (didEnd)
            didEnd(chosen, chosen.isEmpty() ? 0 : 1, contextInfo);
    };
    // Without a window the callback runs before this call returns; with one it runs later from the
    // event loop. Callers must be ready for both orders.
    if (request.window)
        QVFilePanel::ask(std::move(request), end);
    else
        end(QVFilePanel::askModally(std::move(request)));
}

// A table's item icon comes from the path's name: the item's volume may not answer.
QIcon iconFromItemName(const QString& path)
{
    return QVFilesUtilities::sharedControl().iconOfKnownItem(path, QVVolumes::KnownItem::ByName);
}

QVAttributedString imageRun(const QIcon& image, const QSize& size, int baselineOffset)
{
    return QVInterfaceUtilities::sharedControl().attributedImageFromIcon(image, size, baselineOffset);
}

}  // namespace

const QList<QVInterfaceUtilities::LabelEntry>& QVInterfaceUtilities::labelTable()
{
    // Allocated once and never destroyed, so references to it stay valid even while statics are
    // torn down at exit. The rows stand in menu order, which is not the order of the tags: Red
    // comes first with tag 6.
    static const QList<LabelEntry>& table = *new QList<LabelEntry>{
        {QStringLiteral("Label_Name_6"), QStringLiteral("Red"), QStringLiteral("red"), 6},
        {QStringLiteral("Label_Name_7"), QStringLiteral("Orange"), QStringLiteral("orange"), 7},
        {QStringLiteral("Label_Name_5"), QStringLiteral("Yellow"), QStringLiteral("yellow"), 5},
        {QStringLiteral("Label_Name_2"), QStringLiteral("Green"), QStringLiteral("green"), 2},
        {QStringLiteral("Label_Name_4"), QStringLiteral("Blue"), QStringLiteral("blue"), 4},
        {QStringLiteral("Label_Name_3"), QStringLiteral("Purple"), QStringLiteral("purple"), 3},
        {QStringLiteral("Label_Name_1"), QStringLiteral("Grey"), QStringLiteral("grey"), 1},
    };
    return table;
}

QVInterfaceUtilities& QVInterfaceUtilities::sharedControl()
{
    static QVInterfaceUtilities& instance = *new QVInterfaceUtilities;
    return instance;
}

void QVInterfaceUtilities::askForDirectories(PanelDidEnd didEnd, QWidget* window, const QString& prompt, bool includeSmartFolder)
{
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::ChooseFolders;
    request.window = window;
    request.title = promptText(prompt);
    request.acceptsSmartFolders = includeSmartFolder;
    askThroughPanel(std::move(request), didEnd, {});
}

void QVInterfaceUtilities::askForTypes(PanelDidEnd didEnd, QWidget* window, const QStringList& types, const QString& prompt,
                                       const QVariant& userInfo)
{
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::OpenFile;
    request.window = window;
    request.title = promptText(prompt);
    request.suffixes = suffixesOfTypes(types);
    askThroughPanel(std::move(request), didEnd, userInfo);
}

QString QVInterfaceUtilities::chooseFolderModally(QWidget* window, const QString& title, const QString& message)
{
    QVFilePanel::Request request;
    request.mode = QVFilePanel::Mode::ChooseFolder;
    request.window = window;
    request.title = title;
    request.message = message;
    // An empty list gives an empty string here, which is how a cancel reaches the caller.
    return QVFilePanel::askModally(std::move(request)).value(0);
}

void QVInterfaceUtilities::leaveRoomForMenuArrow(QToolButton* button)
{
    // The hint is taken from the button's present text and style, so call this once both are set.
    // A repeated call does not add up, as the size hint does not depend on the minimum width.
    const int arrowRoom = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    button->setMinimumWidth(button->sizeHint().width() + arrowRoom);
}

void QVInterfaceUtilities::setupLabelMenu(QMenu* menu)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < labelTable().size(); ++i) {
        const LabelEntry& entry = labelTable().at(i);
        // Row i belongs to action i + 2. A menu of five actions gets rows 0 to 2 and then stops.
        if (i + 2 >= actions.size())
            break;
        const QIcon image = ResourceBundle::mainBundle().image(entry.image);
        // Without an image the item is left wholly as it was, with its old text and no tag set.
        if (image.isNull())
            continue;
        // The name is looked up under twice the tag: Red, tag 6, asks for 12.
        QAction* item = actions.at(i + 2);
        // The user's own names, read once into the label table.
        item->setText(UserLabelNameWithKey(2 * entry.tag));
        item->setIcon(image);
        item->setData(entry.tag);
        item->setProperty("tag", entry.tag);
    }
}

void QVInterfaceUtilities::setupTypesPopupMenu(QComboBox* popup, const QString& key)
{
    if (!popup)
        return;
    // A missing preference, or one that is not a dictionary, gives no names; the old entries are
    // still removed below.
    QStringList names = ui_prefs::objectForKey(key).toMap().keys();
    // The map's keys come sorted with upper case before lower, so they are sorted again without
    // regard to case.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const int count = popup->count();
    // Seven items are fixed: the first and the last six. With ten items, indexes 3, 2 and 1 go;
    // counting down keeps the indexes still to be removed valid.
    if (count > 7) {
        for (int index = count - 7; index >= 1; --index)
            popup->removeItem(index);
    }
    // Each insertion at 1 pushes the earlier ones down, so going backwards leaves the names
    // ascending. The untranslated key is kept as the item's data.
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        popup->insertItem(1, pl::localizedString(*it), *it);
}

QVAttributedString QVInterfaceUtilities::attributedImageFromIcon(const QIcon& image, const QSize& imageSize, int baselineOffset)
{
    QVAttributedRun run;
    QVTextAttachment attachment;
    attachment.image = image;
    attachment.size = imageSize;
    // Only the width decides the name: a 7 by 16 label image gets the ordinary one.
    attachment.fileName = imageSize.width() == 16 ? kSmallIconFileName : kIconFileName;
    run.attachment = attachment;
    run.baselineOffset = baselineOffset;
    QVAttributedString string;
    string.runs() << run;
    return string;
}

QVAttributedString QVInterfaceUtilities::attributedString(const QString& string, const QIcon& image)
{
    // An icon that lists no sizes gives an invalid QSize here, and 16 by 16 is used instead.
    QSize size = image.availableSizes().value(0);
    if (!size.isValid())
        size = QSize(16, 16);
    QVAttributedString text;
    text.appendText(QStringLiteral(" "));
    text.append(attributedImageFromIcon(image, size, -3));
    text.appendText(QStringLiteral(" ") + string);
    return text;
}

QVAttributedString QVInterfaceUtilities::attributedItemForTableView(const QString& path)
{
    QVAttributedString text;
    text.appendText(QStringLiteral(" "));
    text.append(imageRun(iconFromItemName(path), QSize(16, 16), -5));
    text.appendText(QStringLiteral(" ") + path);
    return text;
}

QVAttributedString QVInterfaceUtilities::attributedItemWithLabelForTableView(const QString& path, const QIcon& label)
{
    QVAttributedString text;
    text.append(imageRun(label, QSize(7, 16), -3));
    text.appendText(QStringLiteral(" "));
    text.append(imageRun(iconFromItemName(path), QSize(16, 16), -3));
    text.appendText(QStringLiteral(" ") + path);
    return text;
}

QVAttributedString QVInterfaceUtilities::attributedStringWithString(const QString& string, float width, bool isHighlighted,
                                                                    const QColor& color)
{
    // The width loses its fraction before the cut, so the text never gets more room than asked
    // for.
    const QString shown = truncateString(string, 0, kThemeSmallSystemFont, int(width));
    return QVAttributedString(shown, isHighlighted ? QColor(Qt::white) : color);
}

QRectF QVInterfaceUtilities::rectForString(const QString&, const QRectF& rect, const QRectF& bounds)
{
    // For a rect at x 10, y 20, height 16 in bounds 200 wide from 0, this gives x 14, y 36, width
    // 182, ending 4 short of the right edge. The text itself is not measured.
    QRectF placed(rect.x() + 4, rect.y() + rect.height(), bounds.width() - rect.x() - 8, rect.height());
    // Applies only when the bounds start left of -4: starting at -10, the width is cut by 6.
    const qreal excess = placed.x() + placed.width() - (bounds.x() + bounds.width());
    if (excess > 0)
        placed.setWidth(placed.width() - excess);
    return placed;
}

QFont QVInterfaceUtilities::themeFont(int fontID)
{
    QFont font = QApplication::font();
    // A font set in pixels reports -1 points, so 10 stands in as the base. The sizes below are
    // fractions of 13: a 13 point application font gives 11, 12 and 10.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    switch (fontID) {
    case kThemeSmallSystemFont:
        font.setPointSizeF(size * 11.0 / 13.0);
        break;
    case kThemeSmallEmphasizedSystemFont:
        font.setPointSizeF(size * 11.0 / 13.0);
        font.setBold(true);
        break;
    case kThemeViewsFont:
        font.setPointSizeF(size * 12.0 / 13.0);
        break;
    case kThemeEmphasizedSystemFont:
        font.setBold(true);
        break;
    case kThemeLabelFont:
        font.setPointSizeF(size * 10.0 / 13.0);
        break;
    default:
        break;
    }
    return font;
}

QSizeF QVInterfaceUtilities::sizeOfString(const QString& string, int fontID, float width)
{
    if (!pl::isMainThread())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(themeFont(fontID));
    // Zero or a negative width means no wrapping; line breaks in the text still count.
    if (width <= 0)
        return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, string).size();
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, string).size();
}

// The cut is made at the end whatever mode is passed, as that parameter is ignored.
QString QVInterfaceUtilities::truncateString(const QString& string, int, int fontID, int width)
{
    if (!pl::isMainThread())
        return string;
    const QFontMetricsF metrics(themeFont(fontID));
    const auto fits = [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= width; };
    if (fits(string))
        return string;
    // The longest prefix that fits with the ellipsis; the advance grows with the prefix, so halve.
    const auto candidate = [&](qsizetype k) -> QString {
        // A k inside a pair gives the same text as k - 1, so the search below still sees widths in
        // order.
        if (k > 0 && k < string.size() && string.at(k - 1).isHighSurrogate())
            --k;  // never split a surrogate pair
        return string.left(k) + kEllipsis;
    };
    qsizetype low = 0;
    qsizetype high = string.size();
    // The bare ellipsis is returned even when it is wider than the room given.
    if (!fits(candidate(0)))
        return kEllipsis;
    // The prefix of length low fits throughout. The middle is rounded up so that low moves on when
    // only two lengths remain. With ten characters of which four fit, it tries 5, 2, 3 and 4, and
    // ends at 4.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(candidate(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return candidate(low);
}

QString QVInterfaceUtilities::capitalizeFirstChar(const QString& string)
{
    if (string.isEmpty())
        return string;
    QString copy = string;
    // Only a to z are raised, by their fixed distance of 32 from the capitals; a first letter such
    // as é stays as it is.
    const char16_t first = copy.at(0).unicode();
    if (first >= u'a' && first <= u'z')
        copy[0] = QChar(char16_t(first - 32));
    return copy;
}

QString QVInterfaceUtilities::replaceSorvaneName(const QString& string) { return ReplaceSorvaneName(string); }
