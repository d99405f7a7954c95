/*
 * Gives object pointers increasing numbers and finds them again by number and type. The table is
 * one process-wide registry behind a mutex. It owns no object, and the lock covers the lookup but
 * not the later use, so a pointer must be removed before its object dies.
 */
#include "platform/handles.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace pl {
namespace {

struct Entry {
    void* object = nullptr;
    const std::type_info* type = nullptr;
};

struct Registry {
    mutable QMutex mutex;
    QHash<HandleId, Entry> entries;
    HandleId lastId = 0;
};

Registry& registry()
{
    static Registry& instance = *new Registry;
    return instance;
}

}  // namespace

HandleRegistry& HandleRegistry::shared()
{
    static HandleRegistry& instance = *new HandleRegistry;
    return instance;
}

HandleId HandleRegistry::addRaw(void* object, const std::type_info& type)
{
    if (!object)
        return kNoHandle;
    Registry& state = registry();
    QMutexLocker lock(&state.mutex);
    const HandleId id = ++state.lastId;
    state.entries.insert(id, {object, &type});
    return id;
}

void* HandleRegistry::lookupRaw(HandleId id, const std::type_info& type) const
{
    Registry& state = registry();
    QMutexLocker lock(&state.mutex);
    const auto it = state.entries.constFind(id);
    // Types match exactly: an object added as a derived class is not found under its base.
    if (it == state.entries.cend() || *it->type != type)
        return nullptr;
    return it->object;
}

void HandleRegistry::remove(HandleId id)
{
    Registry& state = registry();
    QMutexLocker lock(&state.mutex);
    state.entries.remove(id);
}

}  // namespace pl
