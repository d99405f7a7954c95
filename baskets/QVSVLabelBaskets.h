#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

// The label baskets of a search: one per searched folder, disk or smart folder, and one per entry of the
// application libraries (the iTunes library, the iPod, the iPhoto library, each chosen Aperture project
// or all of them, Mail). Labels are numbered exactly as the search numbered the items it found, so that
// the basket of label k holds the items that carry k.
namespace label_baskets {

// Keys of a label basket's record that are not keys of a location.
inline const QString kContainerImagePathKey = QStringLiteral("containerImagePath");
inline const QString kImagePathKey = QStringLiteral("imagePath");
inline const QString kProjectNameKey = QStringLiteral("name");
inline const QString kProjectPathKey = QStringLiteral("path");
// Aperture versions from 3.0 on give their projects' key lists to the baskets.
constexpr int kFirstVersionWithKeyList = 300;

struct Entry {
    int label = 0;
    QVariantMap record;  // the dictionary the label basket is made from
};

// Where the Aperture application and its library's version come from (none on this system unless a
// test says otherwise).
struct ApertureFacts {
    QString applicationPath;
    int libraryVersion = 0;
};

// The entries of the locations in search order, labels from 0 without gaps.
std::vector<Entry> labelBasketRecords(const QVariantList& locations, const ApertureFacts& aperture = {});

// What a label basket shows and keeps of its record.
struct LabelBasketInfo {
    bool isApplSupport = false;
    bool isiTunes = false, isiPhoto = false, isMail = false, isAperture = false;
    QString path;  // a folder's path, or the icon path of a library entry; also the basket's id string
    QString name;  // the title
    QString appSuppPath;
    QString containerImagePath;
};
LabelBasketInfo readLabelBasketRecord(const QVariantMap& record);

// The basket's tool tip: the base text followed by ": " and the folder's path, or by "." for a library.
QString labelBasketToolTip(const QString& base, const LabelBasketInfo& info);
// What the file manager is asked to show: an Aperture entry's library or project, else the path.
QString revealPath(const LabelBasketInfo& info);

}  // namespace label_baskets
