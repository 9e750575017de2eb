#include "KvData/KvDataBase.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "KvCore/KvError.h"

namespace
{

// End of the name that starts at start: the next '/' that a backslash does not
// escape. A backslash escapes only a following '/' or '\'.
long NameEnd(const char* s, long n, long start)
{
    long i = start;
    while (i < n)
    {
        const char c = s[i];
        if (c == '\\' && i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '\\'))
        {
            i += 2;
            continue;
        }
        if (c == '/')
            return i;
        ++i;
    }
    return n;
}

// Number of names in a path (a leading '/' and one trailing '/' ignored).
long NameCount(const char* s, long n)
{
    long pos = (n > 0 && s[0] == '/') ? 1 : 0;
    long count = 1;
    for (;;)
    {
        const long end = NameEnd(s, n, pos);
        if (end >= n - 1) return count;
        ++count;
        pos = end + 1;
    }
}

bool SameName(const KvString& entryName, const char* name, long length)
{
    return entryName.length() == length &&
           (length == 0 || std::memcmp(entryName.c_str(), name, static_cast<size_t>(length)) == 0);
}

// FNV-1a of the name's bytes: the slot of the name index where its probe starts.
size_t NameHash(const char* name, long length)
{
    uint64_t h = 14695981039346656037ULL;
    for (long i = 0; i < length; ++i)
    {
        h ^= static_cast<unsigned char>(name[i]);
        h *= 1099511628211ULL;
    }
    return static_cast<size_t>(h ^ (h >> 32));
}

// "%f" of the number with the trailing zeros of its fraction removed, in the same
// form in every locale.
KvString RealText(double value)
{
    KvString text;
    return text.ftoa(value, nullptr).stripTrailingZeros();
}

KvString IntText(int value)
{
    KvString text;
    return text.ltoa(value);
}

void IndexError(int line)
{
    throw KvError(7, nullptr, __FILE__, line);
}

} // namespace

// ---------------------------------------------------------------------------------
// KvDBData

KvDBData::KvDBData() = default;

KvDBData::KvDBData(const KvString& name, const KvString& value) : fName(name), fValue(value) {}

KvDBData::KvDBData(const KvString& name, const KvString& value, KvDataBase* child, bool adopt)
    : fChild(child, adopt), fName(name), fValue(value)
{
}

KvDBData::KvDBData(const KvDBData& other) = default;

KvDBData& KvDBData::operator=(const KvDBData& other) = default;

KvDBData::KvDBData(KvDBData&& other) noexcept = default;

KvDBData& KvDBData::operator=(KvDBData&& other) noexcept = default;

KvDBData::~KvDBData() = default;

// ---------------------------------------------------------------------------------
// KvDataBase

// The entries of a level grow by doubling whatever their count (an array's default
// growth adds a fixed step above 10,000 elements, which makes appending to a large
// level quadratic).
constexpr int kEntryDoublingLimit = 1 << 29;

KvDataBase::KvDataBase()
{
    fEntries.SetGrowth(0, kEntryDoublingLimit);
}

KvDataBase::KvDataBase(const KvDataBase& other) : KvObject(other)
{
    fEntries.SetGrowth(0, kEntryDoublingLimit);
    MergeDB(&other, true, false);
}

KvDataBase& KvDataBase::operator=(const KvDataBase& other)
{
    if (this == &other)
        return *this;
    // other may be one of this data base's own descendants, held only through the
    // entries that Clear releases: keep it alive until it has been merged.
    const KvSmartPtr<KvDataBase> hold(const_cast<KvDataBase*>(&other), false);
    CheckDepth(&other, kMaxDepth, __LINE__);
    KvObject::operator=(other);
    Clear();
    MergeDB(&other, true, true);
    return *this;
}

KvDataBase::~KvDataBase()
{
    // Child data bases held only here are taken apart one at a time rather than by
    // nested destructors, so that no depth of nesting can exhaust the stack.
    std::vector<KvSmartPtr<KvDataBase>> pending;
    auto takeOwnChildren = [&pending](KvDataBase* db)
    {
        if (db->fInfo && db->fInfo->RefCount() == 1) pending.push_back(std::move(db->fInfo));
        const int count = db->fEntries.GetCount();
        for (int i = 0; i < count; ++i)
        {
            const KvDBData& entry = static_cast<const KvArray<KvDBData>&>(db->fEntries)[i];
            if (entry.fChild && entry.fChild->RefCount() == 1)
                pending.push_back(std::move(db->fEntries[i].fChild));
        }
    };
    takeOwnChildren(this);
    while (!pending.empty())
    {
        KvSmartPtr<KvDataBase> db = std::move(pending.back());
        pending.pop_back();
        takeOwnChildren(db.Get());
        // db is released here, its own children already taken.
    }
}

void KvDataBase::Clear()
{
    fEntries.Clear();
    fIndex.clear();
}

// ---------------------------------------------------------------------------------
// Name index

int KvDataBase::FindName(const char* name, long length) const
{
    const int count = fEntries.GetCount();
    if (fIndex.empty())
    {
        for (int i = 0; i < count; ++i)
            if (SameName(fEntries[i].fName, name, length)) return i;
        return -1;
    }
    const size_t mask = fIndex.size() - 1;
    for (size_t slot = NameHash(name, length) & mask;; slot = (slot + 1) & mask)
    {
        const int index = fIndex[slot];
        if (index < 0) return -1;
        if (SameName(fEntries[index].fName, name, length)) return index;
    }
}

void KvDataBase::IndexAppended()
{
    const int count = fEntries.GetCount();
    // Rebuilt at four times the entry count whenever the table would pass half full:
    // rebuilding then costs no more than the appends since the last rebuild.
    if (fIndex.size() < 2 * static_cast<size_t>(count))
    {
        Reindex();
        return;
    }
    const KvString& name = fEntries[count - 1].fName;
    const size_t mask = fIndex.size() - 1;
    for (size_t slot = NameHash(name.c_str(), name.length()) & mask;; slot = (slot + 1) & mask)
    {
        const int index = fIndex[slot];
        if (index < 0)
        {
            fIndex[slot] = count - 1;
            return;
        }
        // An earlier entry of the name keeps the slot: lookups take the first.
        if (SameName(fEntries[index].fName, name.c_str(), name.length())) return;
    }
}

void KvDataBase::Reindex()
{
    const int count = fEntries.GetCount();
    // Cleared first: should the table not be made, lookups search the entries.
    fIndex.clear();
    if (count < kIndexFrom) return;
    size_t size = 64;
    while (size < 4 * static_cast<size_t>(count))
        size *= 2;
    fIndex.assign(size, -1);
    const size_t mask = size - 1;
    for (int i = 0; i < count; ++i)
    {
        const KvString& name = fEntries[i].fName;
        for (size_t slot = NameHash(name.c_str(), name.length()) & mask;; slot = (slot + 1) & mask)
        {
            const int index = fIndex[slot];
            if (index < 0)
            {
                fIndex[slot] = i;
                break;
            }
            if (SameName(fEntries[index].fName, name.c_str(), name.length())) break;
        }
    }
}

namespace
{
// Whether db is one of tree's descendants (not tree itself). Walked with a list of
// its own rather than by recursion: the stack stays flat however deep the tree.
bool HoldsDB(const KvDataBase* tree, const KvDataBase* db)
{
    std::vector<const KvDataBase*> pending{tree};
    while (!pending.empty())
    {
        const KvDataBase* level = pending.back();
        pending.pop_back();
        const int count = level->GetCount();
        for (int i = 0; i < count; ++i)
        {
            const KvDataBase* child = level->GetIndexedDB(i);
            if (child == db) return true;
            if (child != nullptr) pending.push_back(child);
        }
    }
    return false;
}

// Whether the levels of tree (1 for a data base without children; an information
// data base counts as a child, as it nests so in the text form) exceed limit; stops
// walking as soon as they do.
bool DeeperThan(const KvDataBase* tree, long limit)
{
    std::vector<std::pair<const KvDataBase*, long>> pending{{tree, 1}};
    while (!pending.empty())
    {
        const auto [level, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return true;
        if (const KvDataBase* info = level->GetInfoDB()) pending.emplace_back(info, depth + 1);
        const int count = level->GetCount();
        for (int i = 0; i < count; ++i)
            if (const KvDataBase* child = level->GetIndexedDB(i))
                pending.emplace_back(child, depth + 1);
    }
    return false;
}

} // namespace

void KvDataBase::CheckDepth(const KvDataBase* tree, long limit, int line)
{
    if (DeeperThan(tree, limit)) throw KvError(3, "data base nested too deeply", __FILE__, line);
}

void KvDataBase::MergeDB(const KvDataBase* other, bool append, bool copyInfo)
{
    if (other == nullptr)
        return;
    // Copied level by level: refuse what is deeper than any data base may be made.
    CheckDepth(other, kMaxDepth, __LINE__);
    // Merging an ancestor would copy this level into itself without end: merge a
    // snapshot of the ancestor instead.
    if (other != this && HoldsDB(other, this))
    {
        KvDataBase snapshot;
        snapshot.MergeEntries(other, true, copyInfo);
        snapshot.fInfo = other->fInfo;
        MergeEntries(&snapshot, append, copyInfo);
        return;
    }
    MergeEntries(other, append, copyInfo);
}

void KvDataBase::MergeEntries(const KvDataBase* other, bool append, bool copyInfo)
{
    // Let the entry array grow in one step while the entries come in.
    const int oldMinGrowth = fEntries.GetMinGrowth();
    const int doublingLimit = fEntries.GetDoublingLimit();
    fEntries.SetGrowth(other->GetCount() - GetCount(), doublingLimit);
    try
    {
        // Counted once: merging a data base into itself must not see its own additions.
        const int count = other->GetCount();
        bool infoCopied = false;
        for (int i = 0; i < count; ++i)
        {
            // A copy (sharing the child): appending may move other's entries.
            const KvDBData source = other->fEntries[i];
            KvDataBase* target = nullptr;
            if (append)
            {
                // The entry just appended takes the copy of the child, so entries that
                // repeat a name (or hold a '/') each keep their own children.
                fEntries.AddBack(KvDBData(source.fName, source.fValue));
                IndexAppended();
                if (source.fChild)
                {
                    fEntries.Back().fChild.Set(new KvDataBase, true);
                    target = fEntries.Back().fChild.Get();
                }
            }
            else
            {
                SetString(source.fName, source.fValue);
                if (source.fChild)
                    target = GetDB(source.fName, true);
            }
            if (copyInfo && !infoCopied && other->fInfo)
            {
                fInfo.Set(new KvDataBase(*other->fInfo), true);
                infoCopied = true;
            }
            if (target != nullptr)
                target->MergeEntries(source.fChild.Get(), append, copyInfo);
        }
    }
    catch (...)
    {
        fEntries.SetGrowth(oldMinGrowth, doublingLimit);
        throw;
    }
    fEntries.SetGrowth(oldMinGrowth, doublingLimit);
}

int KvDataBase::GetCount() const
{
    return fEntries.GetCount();
}

KvString KvDataBase::GetIndexedName(int index) const
{
    if (index < 0 || index >= fEntries.GetCount())
        IndexError(__LINE__);
    return fEntries[index].fName;
}

KvString KvDataBase::GetIndexedValue(int index) const
{
    if (index < 0 || index >= fEntries.GetCount())
        IndexError(__LINE__);
    return fEntries[index].fValue;
}

KvDataBase* KvDataBase::GetIndexedDB(int index) const
{
    if (index < 0 || index >= fEntries.GetCount())
        IndexError(__LINE__);
    return fEntries[index].fChild.Get();
}

void KvDataBase::SetIndexedValue(int index, const KvString& value)
{
    if (index < 0 || index >= fEntries.GetCount())
        IndexError(__LINE__);
    fEntries[index].fValue = value;
}

void KvDataBase::RemoveIndex(int index)
{
    if (index < 0 || index >= fEntries.GetCount())
        IndexError(__LINE__);
    fEntries.Remove(index);
    Reindex();
}

int KvDataBase::GetIndex(const KvString& name) const
{
    return FindName(name.c_str(), name.length());
}

void KvDataBase::Remove(const KvString& name)
{
    const int index = GetIndex(name);
    if (index >= 0)
    {
        fEntries.Remove(index);
        Reindex();
    }
}

KvDataBase::Entry KvDataBase::FindEntry(const KvString& path) const
{
    const char* s = path.c_str();
    const long n = path.length();
    long pos = (n > 0 && s[0] == '/') ? 1 : 0;
    const KvDataBase* level = this;
    for (;;)
    {
        const long end = NameEnd(s, n, pos);
        const int index = level->FindName(s + pos, end - pos);
        if (index < 0)
            return {nullptr, -1};
        // Last name: nothing or only the trailing '/' follows.
        if (end >= n - 1)
            return {const_cast<KvDataBase*>(level), index};
        level = level->fEntries[index].fChild.Get();
        if (level == nullptr)
            return {nullptr, -1};
        pos = end + 1;
    }
}

KvDataBase::Entry KvDataBase::MakeEntry(const KvString& path)
{
    const char* s = path.c_str();
    const long n = path.length();
    // Checked before anything is made, so that a refused path changes nothing.
    if (NameCount(s, n) > kMaxDepth)
        throw KvError(3, "data base path nested too deeply", __FILE__, __LINE__);
    long pos = (n > 0 && s[0] == '/') ? 1 : 0;
    KvDataBase* level = this;
    for (;;)
    {
        const long end = NameEnd(s, n, pos);
        int index = level->FindName(s + pos, end - pos);
        if (end >= n - 1)
        {
            if (index < 0)
            {
                level->fEntries.AddBack(KvDBData(KvString(s + pos, end - pos), KvString()));
                level->IndexAppended();
                index = level->fEntries.GetCount() - 1;
            }
            return {level, index};
        }
        KvDataBase* child;
        if (index < 0)
        {
            child = new KvDataBase;
            level->fEntries.AddBack(KvDBData(KvString(s + pos, end - pos), KvString(), child, true));
            level->IndexAppended();
        }
        else
        {
            KvDBData& entry = level->fEntries[index];
            child = entry.fChild.Get();
            if (child == nullptr)
            {
                child = new KvDataBase;
                entry.fChild.Set(child, true);
            }
        }
        level = child;
        pos = end + 1;
    }
}

bool KvDataBase::Exists(const KvString& path) const
{
    return FindEntry(path).index >= 0;
}

KvString KvDataBase::GetString(const KvString& path, const KvString& defaultValue) const
{
    const Entry e = FindEntry(path);
    if (e.index < 0)
        return defaultValue;
    return e.level->fEntries[e.index].fValue;
}

KvString KvDataBase::GetString(const KvString& path, const KvString& defaultValue, bool store)
{
    const Entry e = FindEntry(path);
    if (e.index >= 0)
        return e.level->fEntries[e.index].fValue;
    if (store)
        SetString(path, defaultValue);
    return defaultValue;
}

void KvDataBase::SetString(const KvString& path, const KvString& value)
{
    const Entry e = MakeEntry(path);
    EntryAt(e).fValue = value;
}

int KvDataBase::GetInt(const KvString& path, int defaultValue) const
{
    const Entry e = FindEntry(path);
    if (e.index < 0)
        return defaultValue;
    return static_cast<int>(e.level->fEntries[e.index].fValue.atol());
}

int KvDataBase::GetInt(const KvString& path, int defaultValue, bool store)
{
    const Entry e = FindEntry(path);
    if (e.index >= 0)
        return static_cast<int>(e.level->fEntries[e.index].fValue.atol());
    if (store)
        SetInt(path, defaultValue);
    return defaultValue;
}

void KvDataBase::SetInt(const KvString& path, int value)
{
    SetString(path, IntText(value));
}

double KvDataBase::GetDouble(const KvString& path, double defaultValue) const
{
    const Entry e = FindEntry(path);
    if (e.index < 0)
        return defaultValue;
    return e.level->fEntries[e.index].fValue.atof();
}

double KvDataBase::GetDouble(const KvString& path, double defaultValue, bool store)
{
    const Entry e = FindEntry(path);
    if (e.index >= 0)
        return e.level->fEntries[e.index].fValue.atof();
    if (store)
        SetDouble(path, defaultValue, nullptr);
    return defaultValue;
}

void KvDataBase::SetDouble(const KvString& path, double value, const char* format)
{
    // A value that already reads as this number keeps its own text.
    const Entry found = FindEntry(path);
    if (found.index >= 0 && found.level->fEntries[found.index].fValue.atof() == value)
        return;
    KvString text;
    if (format != nullptr)
        text.ftoa(value, format);
    else
        text = RealText(value);
    SetString(path, text);
}

bool KvDataBase::GetBoolean(const KvString& path, bool defaultValue) const
{
    const Entry e = FindEntry(path);
    if (e.index < 0)
        return defaultValue;
    const KvString& value = e.level->fEntries[e.index].fValue;
    return value == "1" || value.cmpIgnoreCase("true") == 0;
}

bool KvDataBase::GetBoolean(const KvString& path, bool defaultValue, bool store)
{
    if (store && !Exists(path))
    {
        SetBoolean(path, defaultValue);
        return defaultValue;
    }
    return static_cast<const KvDataBase*>(this)->GetBoolean(path, defaultValue);
}

void KvDataBase::SetBoolean(const KvString& path, bool value)
{
    SetString(path, value ? "true" : "false");
}

KvDataBase* KvDataBase::GetDB(const KvString& path) const
{
    const Entry e = FindEntry(path);
    if (e.index < 0)
        return nullptr;
    return e.level->fEntries[e.index].fChild.Get();
}

KvDataBase* KvDataBase::GetDB(const KvString& path, bool create)
{
    if (!create)
        return static_cast<const KvDataBase*>(this)->GetDB(path);
    KvDBData& entry = EntryAt(MakeEntry(path));
    if (!entry.fChild)
        entry.fChild.Set(new KvDataBase, true);
    return entry.fChild.Get();
}

void KvDataBase::SetDB(const KvString& path, KvDataBase* db, bool adopt)
{
    // Hold the data base first, so that an adopted one is not lost when the entry
    // cannot be made.
    KvSmartPtr<KvDataBase> hold(db, adopt);
    // A data base holding itself would be walked without end (and never freed).
    if (db != nullptr && (db == this || HoldsDB(db, this)))
        throw KvError(3, "a data base cannot hold itself", __FILE__, __LINE__);
    if (db != nullptr) CheckDepth(db, kMaxDepth - NameCount(path.c_str(), path.length()), __LINE__);
    EntryAt(MakeEntry(path)).fChild = hold;
}

int KvDataBase::FindDB(const KvString& path, const KvString& value) const
{
    const int count = fEntries.GetCount();
    const KvString empty;
    for (int i = 0; i < count; ++i)
    {
        const KvDataBase* child = fEntries[i].fChild.Get();
        if (child != nullptr && child->GetString(path, empty) == value)
            return i;
    }
    return -1;
}
