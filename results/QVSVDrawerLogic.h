#pragma once
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QVSVFoundItem;

// What the result drawer decides without a window: its stored settings, the preview size rule, the
// rename of the shown item and the fitting of a movie into the media view.
namespace drawer_logic {

inline const QString kResultDrawerSettingsKey = QStringLiteral("Result Drawer Settings");
inline const QString kDrawerSizeKey = QStringLiteral("Drawer Size");
inline const QString kIsOpenKey = QStringLiteral("Is Open");
inline const QString kAttributesOpenedKey = QStringLiteral("Drawer Attributes is Opened");
inline const QString kExifOpenedKey = QStringLiteral("Drawer EXIF is Opened");
inline const QString kOptionsOpenedKey = QStringLiteral("Drawer Options is Opened");
inline const QString kShowPreviewKey = QStringLiteral("Show Preview");
inline const QString kAutoPlayKey = QStringLiteral("Auto Play");
inline const QString kCalculateDrawerFolderSizeKey = QStringLiteral("Calculate Drawer Folder Size");
inline const QString kMaxSizeToPreviewKey = QStringLiteral("Max size to preview");
inline const QString kCheckPreviewDidTouchedNote = QStringLiteral("checkPreviewDidTouched");
constexpr int kDefaultDrawerWidth = 260;
constexpr int kSectionSpacing = 9;

// "{260, 0}" as the settings write it, and the default's "260, 0"; an unreadable text gives (0, 0).
QSize sizeFromString(const QString& text);
QString stringFromSize(const QSize& size);

// The byte count at and above which an ordinary document is not read unless asked for. 64-bit, so a
// large "Max size to preview" cannot wrap to a small limit.
uint64_t previewSizeLimit(int maxSizeToPreview, int sizeDivider = 1000);
// true when the size limit applies to the item (folders, aliases, media, movies, applications, fonts
// and disk images are previewed whatever their size).
bool isNotRightItem(QVSVFoundItem& item);

enum class RenameStatus { renamed, nameExists, badName, failed };
// A name the file system would take as a path or refuse: holds "/" or NUL, is "." or "..", is empty, or
// is longer than 255 bytes once encoded.
bool isAcceptableFileName(const QString& name);
// Renames the item at nativePath inside its own folder, never over an existing item.
RenameStatus renameInFolder(const QString& nativePath, const QString& newName, QString* newNativePath);

// Where the movie view goes in a media view of the given size: a picture of natural size `natural`
// with a controller bar of `barHeight` is fitted without enlarging and centred; a sound (no picture)
// gets a bar as wide as the area, placed 16 points below `soundBarTop` (y grows upwards).
QRectF movieFrame(const QSizeF& mediaView, const QSizeF& natural, double barHeight, double soundBarTop);

}  // namespace drawer_logic
