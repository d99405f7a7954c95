#pragma once
#include <QString>
#include <QVariantMap>

class QWidget;
class QDialog;

// The sheets that save a typed list under a name and remove saved lists. Both keep the lists in a
// dictionary preference (name -> list text) and tell every window when it changed.
inline const QString kSaveSheetWindowKey = QStringLiteral("window");
inline const QString kSaveSheetKeyKey = QStringLiteral("key");
inline const QString kSaveSheetStringToSaveKey = QStringLiteral("stringToSave");
inline const QString kSaveSheetNotificationKey = QStringLiteral("notification");
inline const QString kSaveSheetWindowNameKey = QStringLiteral("windowName");

class QVSVCustomSave {
public:
    static QVSVCustomSave& sharedControl();
    // {"window": QWidget*, "key", "stringToSave", "notification"}: asks for a name in a sheet on the window.
    // Returns the sheet (window-modal, deleted when closed).
    QDialog* askNameToSave(const QVariantMap& info);
    // Stores the value under the name; false (and the name-taken alert) when the name is in use.
    static bool saveNamed(const QString& name, const QVariantMap& info);
};

class QVSVRemoveSaved {
public:
    static QVSVRemoveSaved& sharedControl();
    // {"window", "windowName", "key", "stringToSave", "notification"}: lists the saved names in a sheet;
    // beeps and shows nothing (nullptr) when there are none.
    QDialog* showRemovePanel(const QVariantMap& info);
    static void removeNamed(const QStringList& names, const QVariantMap& info);
};
