// The sheets of the search window's named sets: saving a list to search, removing saved lists.
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "search_window/NamedSets.h"
#include "search_window/ui/QVSVNamedSetSheets.h"
#include "tests/screenshots/shots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Photographs the two named-set sheets and returns each picture in a label. The sheets are shared
// objects that outlive a shot, while the caller owns and deletes the widget it gets, so a sheet
// itself cannot be handed over. Each shot fills its sheet, grabs it and only then rejects it.
std::unique_ptr<QWidget> pictureOf(QWidget* window)
{
    QApplication::processEvents();
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("named_set_save_sheet")
{
    QVSVNamedSetSave& sheet = QVSVNamedSetSave::sharedControl();
    named_sets::SaveRequest request{named_sets::kSavedListToScanKey, QVariantList{}};
    request.keepExcluded = true;
    sheet.askNameToSave(request, nullptr);
    sheet.nameField()->setText(QStringLiteral("Photos and music"));
    auto picture = pictureOf(&sheet);
    sheet.reject();
    return picture;
}

SORVANE_SCREENSHOT("named_set_remove_sheet")
{
    // Static, like the defaults below, because the global pointer set here is not cleared when the
    // shot ends and must not be left dangling.
    static std::unique_ptr<QVSVPreferences> own;
    if (!GetGlobalPrefs()) {
        static QVSVPreferenceDefaults defaults;
        own = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.sets")}, &defaults);
        SetGlobalPrefs(own.get());
    }
    QVSVPreferences* prefs = GetGlobalPrefs();
    // The saved lists are replaced for the picture and put back at the end, so later shots find
    // what was there before.
    const QVariant before = prefs->objectForKey(named_sets::kSavedListToScanKey);
    const QVariantMap libraries{{"isAppSupport", true}, {"isiTunes", true}, {"isMail", true}};
    const QVariantMap folder{{"path", QStringLiteral("/Volumes/Data/Photos")},
                             {"excluded", QStringList{QStringLiteral("/Volumes/Data/Photos/Thumbnails")}}};
    prefs->setObject(QVariantMap{{QStringLiteral("Everything"), QVariantList{libraries, folder}},
                                 {QStringLiteral("archive"), QVariantList{QVariantMap{{"path", "/Volumes/Backup"}}}}},
                     named_sets::kSavedListToScanKey);
    QVSVNamedSetRemove& sheet = QVSVNamedSetRemove::sharedControl();
    sheet.showRemovePanel(named_sets::kSavedListToScanKey, QStringLiteral("list to scan"), nullptr);
    // Index 1 is the second entry, so the two lists stored above are both needed.
    sheet.dList()->topLevelItem(1)->setSelected(true);
    auto picture = pictureOf(&sheet);
    sheet.reject();
    prefs->setObject(before, named_sets::kSavedListToScanKey);
    return picture;
}
