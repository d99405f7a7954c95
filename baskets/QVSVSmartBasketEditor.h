#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

// What the smart-basket editor calls back on the basket column that opened it, after the user saved.
class QVSVSmartBasketEditorDelegate {
public:
    virtual ~QVSVSmartBasketEditorDelegate() = default;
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
