#pragma once

#include <type_traits>

// Reports a smart pointer that still holds an object whose reference count is already
// 0 or below (error 20 on the error channel; nothing is thrown).
void KvSmartPtrReportDead(const char* file, int line) noexcept;
// Throws KvError 20 (PtrInvalid) for a null smart pointer that is dereferenced.
[[noreturn]] void KvSmartPtrNullError(const char* file, int line);

// Owning pointer to a reference-counted KvObject: it holds one reference of its
// object. Copies take a reference (NewRef), releasing gives it back (Delete).
template <class T> class KvSmartPtr
{
public:
    KvSmartPtr() = default;
    // As Set(object, adopt): with adopt true the pointer takes over the caller's
    // reference, with false it takes a reference of its own.
    KvSmartPtr(T* object, bool adopt) { Set(object, adopt); }
    KvSmartPtr(const KvSmartPtr& other) : fObject(other.fObject)
    {
        if (fObject != nullptr) fObject->NewRef();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> KvSmartPtr(const KvSmartPtr<U>& other)
        : fObject(other.Get())
    {
        if (fObject != nullptr) fObject->NewRef();
    }
    KvSmartPtr(KvSmartPtr&& other) noexcept : fObject(other.fObject) { other.fObject = nullptr; }
    ~KvSmartPtr() { Drop(); }

    // Takes a reference on object, drops the old one, stores object; with adopt the
    // extra reference is dropped again, so a new object (count 1) ends up owned here.
    void Set(T* object, bool adopt)
    {
        if (object != nullptr) object->NewRef();
        T* old = fObject;
        fObject = object;
        if (old != nullptr) old->Delete();
        if (adopt && object != nullptr) object->Delete();
    }

    KvSmartPtr& operator=(T* object)
    {
        if (object != fObject) Set(object, false);
        return *this;
    }
    KvSmartPtr& operator=(const KvSmartPtr& other)
    {
        if (other.fObject != fObject) Set(other.fObject, false);
        return *this;
    }
    KvSmartPtr& operator=(KvSmartPtr&& other) noexcept
    {
        if (this != &other)
        {
            Drop();
            fObject = other.fObject;
            other.fObject = nullptr;
        }
        return *this;
    }

    // The object; a null pointer is error 20 (PtrInvalid).
    T* operator->() const
    {
        if (fObject == nullptr) KvSmartPtrNullError(__FILE__, __LINE__);
        return fObject;
    }
    T& operator*() const { return *operator->(); }

    T* Get() const { return fObject; }
    bool IsNull() const { return fObject == nullptr; }
    explicit operator bool() const { return fObject != nullptr; }
    bool operator==(const KvSmartPtr& other) const { return fObject == other.fObject; }
    bool operator==(const T* object) const { return fObject == object; }

private:
    void Drop() noexcept
    {
        T* old = fObject;
        fObject = nullptr;
        if (old == nullptr) return;
        // An object whose count is already gone must not be released a second time.
        if (old->RefCount() > 0)
            old->Delete();
        else
            KvSmartPtrReportDead(__FILE__, __LINE__);
    }

    T* fObject = nullptr;
};
