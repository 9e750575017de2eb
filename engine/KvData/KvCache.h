#pragma once

#include <cstring>

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvSystem/KvSystem.h"

// A cache of items found by a list of key values. The caller names the keys once
// (AddKeyName), sets the values of a query (SetKeyValue) and then asks for the item
// of that query (GetItem) or stores one (SetItem). Items are kept sorted by their key
// values, so a query is one binary search. Not guarded: users lock around a cache.
template <class T> class KvCache
{
public:
    struct cacheInfo
    {
        KvArray<KvString> keyValues;
        T item{};
        long creationTime = 0; // KvSystem::TickCount at creation
        long lastUseTime = 0;  // KvSystem::TickCount at the last GetItem or SetItem
        int useCount = 0;
    };

    KvCache() = default;
    KvCache(const KvCache&) = delete;
    KvCache& operator=(const KvCache&) = delete;
    virtual ~KvCache() = default;

    // Called when an item enters the cache and when it leaves it.
    virtual void ItemAdded(T&) {}
    virtual void ItemRemoved(T&) {}
    // Whether an item may be removed; nothing of the cache itself asks.
    virtual bool AllowRemove(T&) { return true; }

    // Adds a key name unless it is already there.
    void AddKeyName(const KvString& name)
    {
        if (fKeyNames.Find(name) < 0) fKeyNames.AddBack(name);
    }

    // Sets the query value of a key name; a name that is not a key name is ignored.
    void SetKeyValue(const KvString& name, const KvString& value)
    {
        const int k = fKeyNames.Find(name);
        if (k < 0) return;
        if (fKeyValues.GetCount() <= k) fKeyValues.ReSize(k + 1);
        fKeyValues[k] = value;
        fCurrent = -2;
    }

    // Looks the query up when it changed since the last look-up.
    void FindItem()
    {
        if (fCurrent != -2) return;
        int lo = 0;
        int hi = fItems.GetCount() - 1;
        int mid = 0;
        int last = 0;
        while (lo <= hi)
        {
            mid = (lo + hi) / 2;
            last = CmpKeyValues(fItems[mid].keyValues, fKeyValues);
            if (last == 0)
            {
                fCurrent = mid;
                fInsertPos = mid;
                return;
            }
            if (last > 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        fCurrent = -1;
        fInsertPos = last < 0 ? mid + 1 : mid;
    }

    // The item of the query; error 9 (NotFound) when the query has no item.
    T& GetItem()
    {
        FindItem();
        if (fCurrent < 0) KvArrayError(9, __FILE__, __LINE__);
        cacheInfo& info = fItems[static_cast<int>(fCurrent)];
        info.lastUseTime = static_cast<long>(KvSystem::TickCount());
        ++info.useCount;
        return info.item;
    }

    // Stores an item for the query: a new entry, or a replacement of the query's item.
    void SetItem(const T& item)
    {
        FindItem();
        const long now = static_cast<long>(KvSystem::TickCount());
        if (fCurrent < 0)
        {
            cacheInfo info;
            info.keyValues = fKeyValues;
            info.item = item;
            info.creationTime = now;
            info.lastUseTime = now;
            const int at = static_cast<int>(fInsertPos);
            fItems.Insert(at, info);
            fCurrent = at;
            ItemAdded(fItems[at].item);
            return;
        }
        cacheInfo& info = fItems[static_cast<int>(fCurrent)];
        if (info.item == item) return;
        ItemRemoved(info.item);
        info.item = item;
        info.lastUseTime = now;
        info.useCount = 0;
        ItemAdded(info.item);
    }

    // ItemRemoved for every item, then items, key names and query values go.
    void Clear()
    {
        for (int i = 0; i < fItems.GetCount(); ++i)
            ItemRemoved(fItems[i].item);
        fItems.Clear();
        fKeyNames.Clear();
        fKeyValues.Clear();
        fCurrent = -2;
        fInsertPos = 0;
    }

    // Compares two key-value lists string by string in strcmp order; a list that is a
    // prefix of the other comes first. -1, 0 or 1.
    static int CmpKeyValues(const KvArray<KvString>& a, const KvArray<KvString>& b)
    {
        const int n = a.GetCount() < b.GetCount() ? a.GetCount() : b.GetCount();
        for (int i = 0; i < n; ++i)
        {
            const int c = std::strcmp(a[i].c_str(), b[i].c_str());
            if (c != 0) return c < 0 ? -1 : 1;
        }
        if (a.GetCount() == b.GetCount()) return 0;
        return a.GetCount() < b.GetCount() ? -1 : 1;
    }

    int GetCount() const { return fItems.GetCount(); }
    // Entry i in key order; a bad index is error 7.
    const cacheInfo& GetInfo(int i) const { return fItems[i]; }
    // -1: the query has no item; -2: not looked up since it changed.
    long GetCurrentIndex() const { return fCurrent; }
    long GetInsertPosition() const { return fInsertPos; }

private:
    KvArray<cacheInfo> fItems;
    KvArray<KvString> fKeyNames;
    KvArray<KvString> fKeyValues;
    long fCurrent = -2;
    long fInsertPos = 0;
};

// A cache of KvObject pointers: each stored object holds one reference taken by the
// cache, given back when it leaves the cache or the cache goes.
template <class T> class KvObjectPtrCache : public KvCache<T>
{
public:
    ~KvObjectPtrCache() override { this->Clear(); }

    void ItemAdded(T& item) override
    {
        if (item != nullptr) item->NewRef();
    }
    void ItemRemoved(T& item) override
    {
        if (item != nullptr) item->Delete();
        item = nullptr;
    }
};
