/*
 * Keeps one process-wide factory for the smart-basket editor behind a mutex, and makes editors
 * with it on request.
 */
#include "baskets/QVSVSmartBasketEditor.h"

#include "results/QVSVFoundItemsController.h"

#include <mutex>

namespace smart_basket_editor {

namespace {
std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}
Factory& theFactory()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static Factory& factory = *new Factory;
    return factory;
}
}  // namespace

void setFactory(Factory factory)
{
    std::lock_guard guard(factoryLock());
    theFactory() = std::move(factory);
}

bool isInstalled()
{
    std::lock_guard guard(factoryLock());
    return bool(theFactory());
}

std::unique_ptr<QVSVSmartBasketEditor> make(QVSVSmartBasketEditorDelegate& delegate, const QVariantMap& settings)
{
    Factory factory;
    {
        // Copies the factory and calls it after unlocking, because a factory that used these
        // functions would otherwise deadlock.
        std::lock_guard guard(factoryLock());
        factory = theFactory();
    }
    return factory ? factory(delegate, settings) : nullptr;
}

}  // namespace smart_basket_editor

void QVSVSmartBasketEditor::criteriaAppSuppIsIn(const QVariantMap& criteria, QVSVFoundItemsController* sender)
{
    if (sender)
        sender->updateAppSuppDictCriteria(criteria);
}
