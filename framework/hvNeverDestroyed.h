#pragma once

// The framework's form of an object of static storage whose type has a destructor, as the
// engine keeps its own: built in place on first use (a function-local static) and never
// destroyed, so that a call still running on another thread while the process exits
// (main returned, exit called) finds it in place. Shared state behind it has a lock.
//
//     std::deque<Entry>& entries()
//     {
//         static hvNeverDestroyed<std::deque<Entry>> list;
//         return *list;
//     }

#include <new>
#include <utility>

template <class T> class hvNeverDestroyed
{
public:
    template <class... Args> explicit hvNeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }

    hvNeverDestroyed(const hvNeverDestroyed&) = delete;
    hvNeverDestroyed& operator=(const hvNeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return get(); }
    T* operator->() { return &get(); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
