#include "core/ui/ui_text/QVInterfaceUtilities.h"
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
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

// An open panel that, when asked to, also accepts smart-folder files where it picks folders.
class OpenPanel : public QFileDialog {
public:
    OpenPanel(QWidget* parent, bool acceptsSmartFolders) : QFileDialog(parent), acceptsSmartFolders_(acceptsSmartFolders)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        QVInterfaceUtilities::openAtHomeUnlessRemembered(this);
    }

    void accept() override
    {
        if (acceptsSmartFolders_) {
            const QStringList files = selectedFiles();
            const bool allSmartFolders = !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& file) {
                return QFileInfo(file).isFile() && QFileInfo(file).suffix() == QVInterfaceUtilities::kSmartFolderType;
            });
            if (allSmartFolders) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool acceptsSmartFolders_;
};

QString promptText(const QString& prompt)
{
    return prompt.isEmpty() ? QString() : pl::localizedString(prompt);
}

QStringList nameFilterForTypes(const QStringList& types)
{
    QStringList patterns;
    for (const QString& type : types) {
        if (type.isEmpty() || type.startsWith(QLatin1Char('\'')))
            continue;  // a type code: Linux files carry none we could filter on
        patterns << QStringLiteral("*.") + type;
    }
    return patterns;
}

void runPanel(QFileDialog* panel, QWidget* window, const QVInterfaceUtilities::PanelDidEnd& didEnd, const QVariant& contextInfo)
{
    if (window) {
        panel->setWindowModality(Qt::WindowModal);
        QObject::connect(panel, &QDialog::finished, panel, [panel, didEnd, contextInfo](int result) {
            if (didEnd)
                didEnd(panel, result == QDialog::Accepted ? 1 : 0, contextInfo);
            panel->deleteLater();
        });
        panel->open();
        return;
    }
    const int result = panel->exec();
    if (didEnd)
        didEnd(panel, result == QDialog::Accepted ? 1 : 0, contextInfo);
    delete panel;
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
    static const QList<LabelEntry> table = {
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
    static QVInterfaceUtilities instance;
    return instance;
}

void QVInterfaceUtilities::askForDirectories(PanelDidEnd didEnd, QWidget* window, const QString& prompt, bool includeSmartFolder)
{
    auto* panel = new OpenPanel(window, includeSmartFolder);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, !includeSmartFolder);
    panel->setOption(QFileDialog::ReadOnly, false);  // folders may be created
    if (includeSmartFolder)
        panel->setNameFilter(QStringLiteral("*.") + kSmartFolderType);
    const QString message = promptText(prompt);
    if (!message.isEmpty())
        panel->setWindowTitle(message);
    // The folder mode picks one entry; the views let several be chosen.
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    runPanel(panel, window, didEnd, {});
}

void QVInterfaceUtilities::askForTypes(PanelDidEnd didEnd, QWidget* window, const QStringList& types, const QString& prompt,
                                       const QVariant& userInfo)
{
    auto* panel = new OpenPanel(window, false);
    panel->setFileMode(QFileDialog::ExistingFile);
    const QStringList patterns = nameFilterForTypes(types);
    if (!patterns.isEmpty())
        panel->setNameFilter(patterns.join(QLatin1Char(' ')));
    const QString message = promptText(prompt);
    if (!message.isEmpty())
        panel->setWindowTitle(message);
    runPanel(panel, window, didEnd, userInfo);
}

QString QVInterfaceUtilities::chooseFolderModally(QWidget* window, const QString& title)
{
    QFileDialog panel(window, title);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::LookIn, title);
    panel.setWindowModality(Qt::WindowModal);
    openAtHomeUnlessRemembered(&panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return panel.selectedFiles().constFirst();
}

void QVInterfaceUtilities::leaveRoomForMenuArrow(QToolButton* button)
{
    const int arrowRoom = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    button->setMinimumWidth(button->sizeHint().width() + arrowRoom);
}

void QVInterfaceUtilities::openAtHomeUnlessRemembered(QFileDialog* panel)
{
    // Qt starts a panel in the folder one of this session was last left in, else in the working folder.
    if (panel && panel->directory() == QDir::current())
        panel->setDirectory(QDir::homePath());
}

void QVInterfaceUtilities::setupLabelMenu(QMenu* menu)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < labelTable().size(); ++i) {
        const LabelEntry& entry = labelTable().at(i);
        if (i + 2 >= actions.size())
            break;
        const QIcon image = ResourceBundle::mainBundle().image(entry.image);
        if (image.isNull())
            continue;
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
    QStringList names = ui_prefs::objectForKey(key).toMap().keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const int count = popup->count();
    if (count > 7) {
        for (int index = count - 7; index >= 1; --index)
            popup->removeItem(index);
    }
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        popup->insertItem(1, pl::localizedString(*it), *it);
}

QVAttributedString QVInterfaceUtilities::attributedImageFromIcon(const QIcon& image, const QSize& imageSize, int baselineOffset)
{
    QVAttributedRun run;
    QVTextAttachment attachment;
    attachment.image = image;
    attachment.size = imageSize;
    attachment.fileName = imageSize.width() == 16 ? kSmallIconFileName : kIconFileName;
    run.attachment = attachment;
    run.baselineOffset = baselineOffset;
    QVAttributedString string;
    string.runs() << run;
    return string;
}

QVAttributedString QVInterfaceUtilities::attributedString(const QString& string, const QIcon& image)
{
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
    const QString shown = truncateString(string, 0, kThemeSmallSystemFont, int(width));
    return QVAttributedString(shown, isHighlighted ? QColor(Qt::white) : color);
}

QRectF QVInterfaceUtilities::rectForString(const QString&, const QRectF& rect, const QRectF& bounds)
{
    QRectF placed(rect.x() + 4, rect.y() + rect.height(), bounds.width() - rect.x() - 8, rect.height());
    const qreal excess = placed.x() + placed.width() - (bounds.x() + bounds.width());
    if (excess > 0)
        placed.setWidth(placed.width() - excess);
    return placed;
}

QFont QVInterfaceUtilities::themeFont(int fontID)
{
    QFont font = QApplication::font();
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
    if (width <= 0)
        return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, string).size();
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, string).size();
}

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
        if (k > 0 && k < string.size() && string.at(k - 1).isHighSurrogate())
            --k;  // never split a surrogate pair
        return string.left(k) + kEllipsis;
    };
    qsizetype low = 0;
    qsizetype high = string.size();
    if (!fits(candidate(0)))
        return kEllipsis;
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
    const char16_t first = copy.at(0).unicode();
    if (first >= u'a' && first <= u'z')
        copy[0] = QChar(char16_t(first - 32));
    return copy;
}

QString QVInterfaceUtilities::replaceSorvaneName(const QString& string) { return ReplaceSorvaneName(string); }
