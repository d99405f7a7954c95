#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QVSVFoundItemsController;
class QWidget;

// A manual or smart basket of the column that holds items, as the editor's leave-out pop-up lists it.
struct QVSVEditorUserBasket {
    QString title;
    int basketId = 0;
    bool isSmart = false;
    QString itemsCount, itemsSize;  // as the basket shows them
    QString iconName;               // the basket's icon, an image of the application (":/...")
};

// A location-label basket, as the editor's label pop-ups list it.
struct QVSVEditorLabelBasket {
    QString title;
    int label = 0;
    QString path;
};

// What the smart-basket editor asks of and calls back on the basket column that opened it.
class QVSVSmartBasketEditorDelegate {
public:
    virtual ~QVSVSmartBasketEditorDelegate() = default;
    // The "Baskets" preference as the column reads and writes it.
    virtual QVariantMap savedBaskets() const = 0;
    virtual void storeSavedBaskets(const QVariantMap& baskets) = 0;
    // The manual and smart baskets that hold items, in column order.
    virtual QList<QVSVEditorUserBasket> editorUserBaskets() const { return {}; }
    virtual QList<QVSVEditorLabelBasket> editorLabelBaskets() const { return {}; }
    virtual bool showsBasketWithId(int /*basketId*/) const { return false; }
    // A saved basket got a new name in the editor: every window shows it.
    virtual void announceBasketRenamed(int /*basketId*/, const QString& /*name*/) {}
    // The window's info line (a strings-table key).
    virtual void showInfoMessage(const QString& /*key*/) {}
    virtual QVSVFoundItemsController* editorFoundItems() const { return nullptr; }
    // The window the sheet opens on.
    virtual QWidget* editorWindow() const { return nullptr; }
    // A basket saved anew under basketId.
    virtual void createSmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList& columns,
                                   int basketId) = 0;
    // The saved basket basketId was changed; criteriaIsSame tells whether its rules stayed as they were.
    virtual void modifySmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList& columns,
                                   int basketId, bool criteriaIsSame) = 0;
};

// The smart-basket editor as a basket column uses it: one per column, made on first use.
class QVSVSmartBasketEditor {
public:
    virtual ~QVSVSmartBasketEditor() = default;
    // Opens the editor: an empty entry for a new basket, a "Baskets" entry to modify that basket.
    virtual void showPanel(const QVariantMap& entry) = 0;
    // A temporary basket of the items inside the folder {"path", "option"} (option 2 keeps all but one,
    // 3 one item of each duplicate group among them), made without showing the editor. Answers the new
    // basket's id, 0 when none was made.
    virtual int basketWithLocation(const QVariantMap& /*info*/) { return 0; }
    // A temporary basket of a strategy's criteria, named by their "basketName" (or a free name made from
    // it). Answers the new basket's id, 0 when none was made.
    virtual int basketWithStrategy(const QVariantMap& /*criteria*/) { return 0; }
    // The library refresh, on the main thread: rebuilds a saved basket's library "is in" lists against
    // the libraries as sender's search found them and answers with sender's updateAppSuppDictCriteria
    // (the criteria as the panes collect them again, with "descr", the new description, and
    // "missingContainers", the names of chosen containers the libraries no longer hold).
    // Without an editor the criteria go back as they are.
    virtual void criteriaAppSuppIsIn(const QVariantMap& criteria, QVSVFoundItemsController* sender);
};

// The editor registers how it is made; until then there is none and basket columns offer no editing.
// settings: what the search covered ("isSameSearch", "isSearchSong", "isSearchExif", "isiTunes",
// "isiPod", "isiPhoto", "isMail", "isAperture", "isMulipleLocations"), "allBasketsLabel" (the label
// baskets' ids in column order) and "panel" (the result window's handle).
namespace smart_basket_editor {

using Factory = std::function<std::unique_ptr<QVSVSmartBasketEditor>(QVSVSmartBasketEditorDelegate& delegate,
                                                                     const QVariantMap& settings)>;
void setFactory(Factory factory);
bool isInstalled();
// A new editor for the delegate, or nullptr while none is installed.
std::unique_ptr<QVSVSmartBasketEditor> make(QVSVSmartBasketEditorDelegate& delegate, const QVariantMap& settings);

}  // namespace smart_basket_editor
