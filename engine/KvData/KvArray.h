#pragma once

#include <climits>
#include <cstring>
#include <type_traits>
#include <utility>

#include "KvSystem/KvSpinLock.h"

// Throws KvError with the given code (7 index, 3 impossible capacity) from the containers.
[[noreturn]] void KvArrayError(unsigned long code, const char* file, int line);

// A growable array whose element buffer is shared between copies and copied on the
// first write through a non-const operation. Elements beyond the count but within the
// capacity always hold the element type's default value.
template <class T> class KvArray
{
public:
    KvArray() = default;
    // n default elements, capacity n (n <= 0: empty).
    explicit KvArray(int n);
    // n copies of value.
    KvArray(int n, const T& value);
    // A copy of n elements.
    KvArray(const T* values, int n);
    KvArray(const KvArray& other);
    KvArray(KvArray&& other) noexcept;
    ~KvArray() { Release(); }
    KvArray& operator=(const KvArray& other);
    KvArray& operator=(KvArray&& other) noexcept;

    int GetCount() const { return fCount; }
    int GetCapacity() const { return fCapacity; }
    bool IsEmpty() const { return fCount == 0; }

    // Growth settings: a growth adds at least minGrowth elements of capacity (0: no
    // minimum); below doublingLimit elements the capacity doubles, above it grows by
    // doublingLimit (<= 0: exact sizes). Arrays start with 0 and 10000.
    void SetGrowth(int minGrowth, int doublingLimit)
    {
        fMinGrowth = minGrowth;
        fDoublingLimit = doublingLimit;
    }
    int GetMinGrowth() const { return fMinGrowth; }
    int GetDoublingLimit() const { return fDoublingLimit; }

    // Releases the buffer; count and capacity 0, growth settings stay.
    void Clear() { Release(); }
    // Sets the count to n; capacity -1 lets the array choose.
    void ReSize(int n, int capacity = -1);

    // Element access; an index outside 0..count-1 is error 7. The non-const forms
    // make the buffer private first.
    T& operator[](int index);
    const T& operator[](int index) const;
    T& Value(int index) { return (*this)[index]; }
    const T& Value(int index) const { return (*this)[index]; }
    T& Front();
    const T& Front() const;
    T& Back();
    const T& Back() const;

    // Inserts before index (0..count), else error 7. Inserting an own element is safe.
    void Insert(int index, const T& value);
    void AddBack(const T& value) { Insert(fCount, value); }
    // Removes element index (0..count-1, else error 7).
    void Remove(int index);
    // Removes the last element; an empty array is error 7.
    void RmvBack();

    // First index holding an element equal to value, -1 when none.
    int Find(const T& value) const;
    void Fill(const T& value);
    bool operator==(const KvArray& other) const;
    bool operator!=(const KvArray& other) const { return !(*this == other); }

    // Byte arrays: resizes to n and copies n bytes.
    void Set(const char* bytes, int n) requires(sizeof(T) == 1 && std::is_trivially_copyable_v<T>);

    // Read-only view of the elements (null without buffer).
    const T* GetData() const { return fData; }
    const T* begin() const { return fData; }
    const T* end() const { return fData + fCount; }

private:
    void Release();
    void MakePrivate();
    // A new buffer of capacity elements holding the first n elements of this one.
    void Reallocate(int n, long long capacity);
    void CheckIndex(int index, int line) const
    {
        if (index < 0 || index >= fCount || fData == nullptr) KvArrayError(7, __FILE__, line);
    }

    int fCount = 0;
    int fCapacity = 0;
    int fMinGrowth = 0;
    int fDoublingLimit = 10000;
    T* fData = nullptr;
    int* fShared = nullptr;
};

template <class T> KvArray<T>::KvArray(int n)
{
    if (n > 0) Reallocate(n, n);
}

template <class T> KvArray<T>::KvArray(int n, const T& value)
{
    if (n > 0)
    {
        T copy(value);
        Reallocate(n, n);
        for (int i = 0; i < n; ++i)
            fData[i] = copy;
    }
}

template <class T> KvArray<T>::KvArray(const T* values, int n)
{
    if (n > 0 && values != nullptr)
    {
        Reallocate(n, n);
        for (int i = 0; i < n; ++i)
            fData[i] = values[i];
    }
}

template <class T>
KvArray<T>::KvArray(const KvArray& other)
    : fCount(other.fCount), fCapacity(other.fCapacity), fMinGrowth(other.fMinGrowth),
      fDoublingLimit(other.fDoublingLimit), fData(other.fData), fShared(other.fShared)
{
    if (fShared != nullptr) KvAtomicAdd(fShared, 1);
}

template <class T>
KvArray<T>::KvArray(KvArray&& other) noexcept
    : fCount(other.fCount), fCapacity(other.fCapacity), fMinGrowth(other.fMinGrowth),
      fDoublingLimit(other.fDoublingLimit), fData(other.fData), fShared(other.fShared)
{
    other.fData = nullptr;
    other.fShared = nullptr;
    other.fCount = 0;
    other.fCapacity = 0;
}

template <class T> KvArray<T>& KvArray<T>::operator=(const KvArray& other)
{
    if (this == &other) return *this;
    if (other.fShared != nullptr) KvAtomicAdd(other.fShared, 1);
    Release();
    fCount = other.fCount;
    fCapacity = other.fCapacity;
    fMinGrowth = other.fMinGrowth;
    fDoublingLimit = other.fDoublingLimit;
    fData = other.fData;
    fShared = other.fShared;
    return *this;
}

template <class T> KvArray<T>& KvArray<T>::operator=(KvArray&& other) noexcept
{
    if (this == &other) return *this;
    Release();
    fCount = other.fCount;
    fCapacity = other.fCapacity;
    fMinGrowth = other.fMinGrowth;
    fDoublingLimit = other.fDoublingLimit;
    fData = other.fData;
    fShared = other.fShared;
    other.fData = nullptr;
    other.fShared = nullptr;
    other.fCount = 0;
    other.fCapacity = 0;
    return *this;
}

template <class T> void KvArray<T>::Release()
{
    if (fShared != nullptr && KvAtomicAdd(fShared, -1) == 0)
    {
        delete[] fData;
        delete fShared;
    }
    fData = nullptr;
    fShared = nullptr;
    fCount = 0;
    fCapacity = 0;
}

template <class T> void KvArray<T>::MakePrivate()
{
    if (fShared == nullptr || __atomic_load_n(fShared, __ATOMIC_SEQ_CST) <= 1) return;
    // Copy first, so that a failing copy leaves the array as it was.
    T* data = nullptr;
    int* shared = nullptr;
    if (fCount > 0)
    {
        data = new T[fCount]();
        try
        {
            for (int i = 0; i < fCount; ++i)
                data[i] = fData[i];
            shared = new int(1);
        }
        catch (...)
        {
            delete[] data;
            throw;
        }
    }
    // The other owners may have let go meanwhile: the last one out frees the buffer.
    if (KvAtomicAdd(fShared, -1) == 0)
    {
        delete[] fData;
        delete fShared;
    }
    fData = data;
    fShared = shared;
    fCapacity = fCount;
}

template <class T> void KvArray<T>::Reallocate(int n, long long capacity)
{
    if (capacity < n) KvArrayError(3, __FILE__, __LINE__);
    if (capacity > INT_MAX) KvArrayError(3, __FILE__, __LINE__);
    const int cap = static_cast<int>(capacity);
    T* data = new T[cap]();
    int* shared = nullptr;
    const int keep = fCount < n ? fCount : n;
    try
    {
        // The old buffer is private here (or about to be dropped), so elements may move.
        const bool exclusive =
            fShared != nullptr && __atomic_load_n(fShared, __ATOMIC_SEQ_CST) == 1;
        for (int i = 0; i < keep; ++i)
        {
            if (exclusive)
                data[i] = std::move(fData[i]);
            else
                data[i] = fData[i];
        }
        shared = new int(1);
    }
    catch (...)
    {
        delete[] data;
        throw;
    }
    Release();
    fData = data;
    fShared = shared;
    fCount = n;
    fCapacity = cap;
}

template <class T> void KvArray<T>::ReSize(int n, int capacity)
{
    if (n < 0) n = 0;
    if (n == 0 && capacity <= 0)
    {
        Release();
        return;
    }
    if (n == fCount) return;
    MakePrivate();
    const bool automatic = capacity < 0;
    long long chosen;
    if (fCapacity == 0 || fDoublingLimit <= 0)
    {
        chosen = automatic ? n : capacity;
    }
    else if (n > fCount)
    {
        if (n <= fCapacity && (automatic || capacity == fCapacity))
        {
            fCount = n;
            return;
        }
        if (automatic)
            chosen = n < fDoublingLimit ? 2LL * n : static_cast<long long>(n) + fDoublingLimit;
        else
            chosen = capacity;
    }
    else
    {
        if (automatic || capacity == fCapacity || n >= fCapacity / 3)
        {
            for (int i = n; i < fCount; ++i)
                fData[i] = T();
            fCount = n;
            return;
        }
        chosen = capacity;
    }
    if (fMinGrowth > 0 && chosen > fCapacity && chosen - fCapacity < fMinGrowth)
        chosen = static_cast<long long>(fCapacity) + fMinGrowth;
    Reallocate(n, chosen);
}

template <class T> T& KvArray<T>::operator[](int index)
{
    CheckIndex(index, __LINE__);
    MakePrivate();
    return fData[index];
}

template <class T> const T& KvArray<T>::operator[](int index) const
{
    CheckIndex(index, __LINE__);
    return fData[index];
}

template <class T> T& KvArray<T>::Front()
{
    return (*this)[0];
}

template <class T> const T& KvArray<T>::Front() const
{
    return (*this)[0];
}

template <class T> T& KvArray<T>::Back()
{
    return (*this)[fCount - 1];
}

template <class T> const T& KvArray<T>::Back() const
{
    return (*this)[fCount - 1];
}

template <class T> void KvArray<T>::Insert(int index, const T& value)
{
    if (index < 0 || index > fCount) KvArrayError(7, __FILE__, __LINE__);
    if (fCount == INT_MAX) KvArrayError(3, __FILE__, __LINE__);
    T copy(value);
    ReSize(fCount + 1, -1);
    for (int i = fCount - 1; i > index; --i)
        fData[i] = std::move(fData[i - 1]);
    fData[index] = std::move(copy);
}

template <class T> void KvArray<T>::Remove(int index)
{
    if (index < 0 || index >= fCount) KvArrayError(7, __FILE__, __LINE__);
    MakePrivate();
    for (int i = index; i + 1 < fCount; ++i)
        fData[i] = std::move(fData[i + 1]);
    ReSize(fCount - 1, -1);
}

template <class T> void KvArray<T>::RmvBack()
{
    if (fCount <= 0) KvArrayError(7, __FILE__, __LINE__);
    MakePrivate();
    ReSize(fCount - 1, -1);
}

template <class T> int KvArray<T>::Find(const T& value) const
{
    for (int i = 0; i < fCount; ++i)
        if (fData[i] == value) return i;
    return -1;
}

template <class T> void KvArray<T>::Fill(const T& value)
{
    T copy(value);
    MakePrivate();
    for (int i = 0; i < fCount; ++i)
        fData[i] = copy;
}

template <class T> bool KvArray<T>::operator==(const KvArray& other) const
{
    if (fCount != other.fCount) return false;
    if (fData == other.fData) return true;
    for (int i = 0; i < fCount; ++i)
        if (!(fData[i] == other.fData[i])) return false;
    return true;
}

template <class T>
void KvArray<T>::Set(const char* bytes,
                     int n) requires(sizeof(T) == 1 && std::is_trivially_copyable_v<T>)
{
    if (n <= 0 || bytes == nullptr)
    {
        ReSize(0, -1);
        return;
    }
    // The source may lie in this array's own buffer, which a resize may free.
    const char* own = reinterpret_cast<const char*>(fData);
    KvArray copy;
    if (fData != nullptr && bytes >= own && bytes < own + fCapacity)
    {
        copy = KvArray(reinterpret_cast<const T*>(bytes), n);
        bytes = reinterpret_cast<const char*>(copy.fData);
    }
    ReSize(n, -1);
    MakePrivate();
    std::memcpy(fData, bytes, static_cast<size_t>(n));
}
