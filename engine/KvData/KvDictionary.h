#pragma once

#include "KvData/KvArray.h"

// A small map held as two parallel arrays in insertion order; keys are unique and
// found by linear search with K's ==.
template <class K, class V> class KvDictionary
{
public:
    // Index of the key, -1 when absent.
    int GetIndex(const K& key) const
    {
        const int n = fKeys.GetCount();
        for (int i = 0; i < n; ++i)
            if (fKeys[i] == key) return i;
        return -1;
    }
    // Index of the key; an absent key is error 7.
    int Index(const K& key) const
    {
        const int i = GetIndex(key);
        if (i < 0) KvArrayError(7, __FILE__, __LINE__);
        return i;
    }
    // The value of the key; an absent key is appended first with a default value.
    V& operator[](const K& key)
    {
        int i = GetIndex(key);
        if (i < 0)
        {
            fValues.AddBack(V());
            try
            {
                fKeys.AddBack(key);
            }
            catch (...)
            {
                fValues.RmvBack();
                throw;
            }
            i = fKeys.GetCount() - 1;
        }
        return fValues[i];
    }

    // Appends an entry whose key the caller knows to be absent (no search).
    V& Append(const K& key, const V& value)
    {
        fValues.AddBack(value);
        try
        {
            fKeys.AddBack(key);
        }
        catch (...)
        {
            fValues.RmvBack();
            throw;
        }
        return fValues.Back();
    }
    // The growth of both arrays (KvArray::SetGrowth): a dictionary that file content
    // fills grows geometrically.
    void SetGrowth(int minGrowth, int doublingLimit)
    {
        fValues.SetGrowth(minGrowth, doublingLimit);
        fKeys.SetGrowth(minGrowth, doublingLimit);
    }

    int GetCount() const { return fKeys.GetCount(); }
    // Entry i (0..count-1, else error 7).
    const K& GetKey(int index) const { return fKeys[index]; }
    const V& GetValue(int index) const { return fValues[index]; }
    V& Value(int index) { return fValues[index]; }
    const KvArray<K>& GetKeys() const { return fKeys; }
    const KvArray<V>& GetValues() const { return fValues; }

    // Removes the entry of the key; false when it is absent.
    bool RemoveKey(const K& key)
    {
        const int i = GetIndex(key);
        if (i < 0) return false;
        fValues.Remove(i);
        fKeys.Remove(i);
        return true;
    }
    void Clear()
    {
        fValues.Clear();
        fKeys.Clear();
    }

private:
    KvArray<V> fValues;
    KvArray<K> fKeys;
};
