#pragma once
#include "core/ui/ui_text/QVAttributedString.h"

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QComboBox;
class QToolButton;
class QFont;
class QMenu;
class QWidget;

// Small interface services every window uses: open panels, the Finder label menu, the saved-entries
// popup, texts with icons, and measuring and truncating text in the theme fonts. Holds no state.
class QVInterfaceUtilities {
public:
    // The label table of the menu: name key, default name (a key of the default strings table) and image.
    struct LabelEntry {
        QString key;
        QString defaultName;
        QString image;
        int tag;  // the Finder label number the key stands for
    };
    // The order of the menu's seven label items (index 2 to 8).
    static const QList<LabelEntry>& labelTable();

    static inline const QString kLabelsPreferenceFile = QStringLiteral("Library/Preferences/com.apple.Labels.plist");
    static inline const QString kSmartFolderType = QStringLiteral("savedSearch");
    static inline const QString kEllipsis = QStringLiteral("\u2026");
    static inline const QString kSmallIconFileName = QStringLiteral("cico");
    static inline const QString kIconFileName = QStringLiteral("icon");
    // Theme font identifiers; the row texts use the small system font.
    enum ThemeFont { kThemeSystemFont = 0, kThemeSmallSystemFont = 1, kThemeSmallEmphasizedSystemFont = 2,
                     kThemeViewsFont = 3, kThemeEmphasizedSystemFont = 4, kThemeApplicationFont = 5,
                     kThemeLabelFont = 6 };

    // Called when a panel ends with the chosen paths, its result (1 chosen, 0 cancelled) and the context given.
    using PanelDidEnd = std::function<void(const QStringList& chosen, int returnCode, const QVariant& contextInfo)>;

    static QVInterfaceUtilities& sharedControl();

    // Folders (and smart folders when includeSmartFolder), several at once. With a window the panel
    // is a sheet on it and the call returns at once; without one it runs modally. Both through QVFilePanel.
    void askForDirectories(PanelDidEnd didEnd, QWidget* window, const QString& prompt, bool includeSmartFolder);
    // One file of the given types ("savedSearch", "app" ...: extensions; quoted type codes match nothing here).
    void askForTypes(PanelDidEnd didEnd, QWidget* window, const QStringList& types, const QString& prompt,
                     const QVariant& userInfo);
    // One folder, in a modal panel (the event loop turns meanwhile), with the message shown in it; empty
    // when cancelled.
    static QString chooseFolderModally(QWidget* window, const QString& title, const QString& message = {});
    // The style draws a pull-down's arrow in the button's corner, over a text given only its own width:
    // the button is made wider by the arrow's room.
    static void leaveRoomForMenuArrow(QToolButton* button);

    // Titles and images of the seven label items of menu (indexes 2 to 8), user names first.
    void setupLabelMenu(QMenu* menu);
    // Saved entries of the dictionary preference key between the popup's first item and its last six.
    void setupTypesPopupMenu(QComboBox* popup, const QString& key);

    QVAttributedString attributedImageFromIcon(const QIcon& image, const QSize& imageSize, int baselineOffset);
    QVAttributedString attributedString(const QString& string, const QIcon& image);
    // A table's item: its icon, told from the path's name (nothing on disk is looked at), and its path.
    QVAttributedString attributedItemForTableView(const QString& path);
    QVAttributedString attributedItemWithLabelForTableView(const QString& path, const QIcon& label);
    QVAttributedString attributedStringWithString(const QString& string, float width, bool isHighlighted,
                                                  const QColor& color);

    // Where a text goes below rect inside bounds (y grows downwards).
    QRectF rectForString(const QString& string, const QRectF& rect, const QRectF& bounds);

    // Measuring and truncating: main thread only; elsewhere (0, 0) and the text unchanged.
    QSizeF sizeOfString(const QString& string, int fontID, float width);
    QString truncateString(const QString& string, int truncWhere, int fontID, int width);

    QString capitalizeFirstChar(const QString& string);
    QString replaceSorvaneName(const QString& string);

    // The font of a theme font identifier (the system font for unknown ones).
    static QFont themeFont(int fontID);

private:
    QVInterfaceUtilities() = default;
};
