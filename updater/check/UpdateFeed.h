#pragma once
#include "core/ui_text/QVNumberUtilities.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The keys of an update feed (one property-list dictionary per item file) and of its found items.
inline const QString kQVUName = QStringLiteral("QVUName");
inline const QString kQVUVersion = QStringLiteral("QVUVersion");
inline const QString kQVUFileSize = QStringLiteral("QVUFileSize");
inline const QString kQVUDirectLink = QStringLiteral("QVUDirectLink");
inline const QString kQVUWhatNew = QStringLiteral("QVUWhatNew");
inline const QString kQVUIcon = QStringLiteral("QVUIcon");
inline const QString kQVUnzippedFileName = QStringLiteral("QVUnzippedFileName");
inline const QString kQVUSHA256 = QStringLiteral("QVUSHA256");
inline const QString kQVUSignature = QStringLiteral("QVUSignature");
inline const QString kIsCheckedKey = QStringLiteral("isChecked");
inline const QString kIconKey = QStringLiteral("icon");
inline const QString kEnglishLanguage = QStringLiteral("en");


// Whether the available version is newer than the installed one: both are split at "." and the
// first n components are compared as integers, n being the smaller count; the first unequal pair
// decides, and all equal is not newer (so 1.2 against 1.2.1 is not newer).
bool isNewerVersion(const QString& installed, const QString& available);

// The most bytes a download may bring for the size its feed item states: a plain number is a count of
// bytes; "<number> <unit>" (bytes, KB, MB, GB, 1024-based, any case) is rounded, so one unit more is
// allowed; a size that cannot be read gives QVDownload's general bound (0).
qint64 downloadLimitForSize(const QString& sizeText);

// A feed value read by language: without a language the value as it stands; a dictionary gives
// its entry for the language, else its "en" entry; any other value as it stands.
QVariant localizedItemWithDict(const QVariantMap& dictionary, const QString& key,
                               const std::optional<QString>& language);
