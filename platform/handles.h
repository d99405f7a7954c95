#pragma once
#include <QtGlobal>
#include <typeinfo>

// Opaque ids for live objects: what crosses a notification or a pasteboard is an id, looked up here,
// never an address. Ids are never reused; a lookup after remove() or with the wrong type answers nullptr.
namespace pl {

using HandleId = quint64;
// Never given to an object; add(nullptr) answers it and lookups of it answer nullptr.
inline constexpr HandleId kNoHandle = 0;

class HandleRegistry {
public:
    static HandleRegistry& shared();

    template <class T> HandleId add(T* object) { return addRaw(object, typeid(T)); }
    template <class T> T* lookup(HandleId id) const { return static_cast<T*>(lookupRaw(id, typeid(T))); }
    void remove(HandleId id);

private:
    HandleId addRaw(void* object, const std::type_info& type);
    void* lookupRaw(HandleId id, const std::type_info& type) const;
};

}  // namespace pl
