#pragma once

// The one form of an engine object of static storage whose type has a destructor: the
// object is built in place on first use (a function-local static) or at load (namespace
// scope) and is never destroyed, whatever the compiler. A call still running on another
// thread while the process exits (main returned, exit called) finds every such object
// in place, as it finds the parallel loop's workers.
//
//     KvMatrix& Table()
//     {
//         static KvNeverDestroyed<KvMatrix> table(3, 3);
//         return *table;
//     }
//
// The wrapper itself is trivially destructible, so nothing is registered to run at exit;
// the clang build turns -Wexit-time-destructors into an error for the engine, so a
// static of a type with a destructor that is not wrapped does not compile there.

#include <new>
#include <utility>

template <class T> class KvNeverDestroyed
{
public:
    template <class... Args> explicit KvNeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(fStorage)) T(std::forward<Args>(args)...);
    }

    KvNeverDestroyed(const KvNeverDestroyed&) = delete;
    KvNeverDestroyed& operator=(const KvNeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(fStorage)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(fStorage)); }
    T& operator*() { return Get(); }
    const T& operator*() const { return Get(); }
    T* operator->() { return &Get(); }
    const T* operator->() const { return &Get(); }

private:
    alignas(T) unsigned char fStorage[sizeof(T)];
};
