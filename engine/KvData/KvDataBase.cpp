#include "KvData/KvDataBase.h"
#include "KvData/KvDataBaseCost.h"

#include <algorithm>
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

// Name comparisons made on this thread (KvDataBase::NameComparisons).
thread_local long long tNameComparisons = 0;

// Byte-wise order of two names: negative, 0 or positive. Shorter sorts first on a tie.
int CompareNames(const char* a, long aLength, const char* b, long bLength)
{
    ++tNameComparisons;
    const long common = aLength < bLength ? aLength : bLength;
    const int c = common > 0 ? std::memcmp(a, b, static_cast<size_t>(common)) : 0;
    if (c != 0) return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// The name index is a balanced (AVL) search tree kept flat in an int vector: element 0
// holds the root node (-1 for none), node k the four elements from 1 + 4k on: the entry
// index, the left and right nodes (-1 for none) and the node's height. Its height stays
// below 1.45 log2(n + 2), so that every operation makes that many comparisons at most,
// whatever the names.
constexpr int kNodeSize = 4;
constexpr int kMaxTreeHeight = 64;

struct FlatTree
{
    std::vector<int>& t;

    int& EntryOf(int n) { return t[static_cast<size_t>(1 + kNodeSize * n)]; }
    int& LeftOf(int n) { return t[static_cast<size_t>(2 + kNodeSize * n)]; }
    int& RightOf(int n) { return t[static_cast<size_t>(3 + kNodeSize * n)]; }
    int Height(int n) { return n < 0 ? 0 : t[static_cast<size_t>(4 + kNodeSize * n)]; }
    void Fix(int n)
    {
        const int l = Height(LeftOf(n)), r = Height(RightOf(n));
        t[static_cast<size_t>(4 + kNodeSize * n)] = 1 + (l > r ? l : r);
    }
    int NewNode(int entry)
    {
        const int n = static_cast<int>((t.size() - 1) / kNodeSize);
        t.insert(t.end(), {entry, -1, -1, 1});
        return n;
    }
    int RotateRight(int n)
    {
        const int l = LeftOf(n);
        LeftOf(n) = RightOf(l);
        RightOf(l) = n;
        Fix(n);
        Fix(l);
        return l;
    }
    int RotateLeft(int n)
    {
        const int r = RightOf(n);
        RightOf(n) = LeftOf(r);
        LeftOf(r) = n;
        Fix(n);
        Fix(r);
        return r;
    }
    int Balance(int n)
    {
        Fix(n);
        const int b = Height(LeftOf(n)) - Height(RightOf(n));
        if (b > 1)
        {
            const int l = LeftOf(n);
            if (Height(LeftOf(l)) < Height(RightOf(l))) LeftOf(n) = RotateLeft(l);
            return RotateRight(n);
        }
        if (b < -1)
        {
            const int r = RightOf(n);
            if (Height(RightOf(r)) < Height(LeftOf(r))) RightOf(n) = RotateRight(r);
            return RotateLeft(n);
        }
        return n;
    }
    // A balanced tree of sorted[lo, hi), in their order; its root.
    int Build(const std::vector<int>& sorted, size_t lo, size_t hi)
    {
        if (lo >= hi) return -1;
        const size_t mid = lo + (hi - lo) / 2;
        const int n = NewNode(sorted[mid]);
        const int l = Build(sorted, lo, mid);
        const int r = Build(sorted, mid + 1, hi);
        LeftOf(n) = l;
        RightOf(n) = r;
        Fix(n);
        return n;
    }
    // The entries of the tree in its order.
    std::vector<int> InOrder()
    {
        std::vector<int> out;
        out.reserve((t.size() - 1) / kNodeSize);
        int stack[kMaxTreeHeight];
        int depth = 0;
        int n = t[0];
        while (n >= 0 || depth > 0)
        {
            while (n >= 0)
            {
                stack[depth++] = n;
                n = LeftOf(n);
            }
            n = stack[--depth];
            out.push_back(EntryOf(n));
            n = RightOf(n);
        }
        return out;
    }
};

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

long long KvDataBaseNameComparisons()
{
    return tNameComparisons;
}

namespace
{
int CompareEntry(const KvArray<KvDBData>& entries, int index, const char* name, long length)
{
    const KvString& entryName = entries[index].fName;
    return CompareNames(entryName.c_str(), entryName.length(), name, length);
}

// The index built anew over the entries named in sorted (in name order).
void BuildIndex(std::vector<int>& index, const std::vector<int>& sorted)
{
    index.assign(1, -1);
    index.reserve(1 + kNodeSize * sorted.size());
    FlatTree tree{index};
    index[0] = tree.Build(sorted, 0, sorted.size());
}
} // namespace

int KvDataBase::FindName(const char* name, long length) const
{
    if (fIndex.empty())
    {
        const int count = fEntries.GetCount();
        for (int i = 0; i < count; ++i)
            if (CompareEntry(fEntries, i, name, length) == 0) return i;
        return -1;
    }
    FlatTree tree{const_cast<std::vector<int>&>(fIndex)};
    for (int n = fIndex[0]; n >= 0;)
    {
        const int entry = tree.EntryOf(n);
        const int c = CompareEntry(fEntries, entry, name, length);
        if (c == 0) return entry;
        n = c > 0 ? tree.LeftOf(n) : tree.RightOf(n);
    }
    return -1;
}

void KvDataBase::IndexAppended()
{
    const int count = fEntries.GetCount();
    if (fIndex.empty())
    {
        // The index starts once the level is large enough to need it.
        if (count >= kIndexFrom) Reindex();
        return;
    }
    const KvString& name = fEntries[count - 1].fName;
    FlatTree tree{fIndex};
    int path[kMaxTreeHeight];
    bool left[kMaxTreeHeight];
    int depth = 0;
    for (int n = fIndex[0]; n >= 0;)
    {
        const int c = CompareEntry(fEntries, tree.EntryOf(n), name.c_str(), name.length());
        // An earlier entry of the name keeps its place: lookups take the first.
        if (c == 0) return;
        path[depth] = n;
        left[depth] = c > 0;
        ++depth;
        n = c > 0 ? tree.LeftOf(n) : tree.RightOf(n);
    }
    int child = tree.NewNode(count - 1);
    for (int i = depth - 1; i >= 0; --i)
    {
        const int p = path[i];
        if (left[i])
            tree.LeftOf(p) = child;
        else
            tree.RightOf(p) = child;
        child = tree.Balance(p);
    }
    fIndex[0] = child;
}

void KvDataBase::Reindex()
{
    fIndex.clear();
    const int count = fEntries.GetCount();
    if (count < kIndexFrom) return;
    // The entries in name order, the first of each name ahead of its repeats (a stable
    // sort), and of each name only that first one.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    const auto less = [this](int a, int b)
    {
        const KvString& y = fEntries[b].fName;
        return CompareEntry(fEntries, a, y.c_str(), y.length()) < 0;
    };
    std::stable_sort(order.begin(), order.end(), less);
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (i == 0 || less(order[kept - 1], order[i])) order[kept++] = order[i];
    order.resize(kept);
    BuildIndex(fIndex, order);
}

namespace
{
// After the entry at index, named name, was removed: the index in step without sorting
// again, in time linear in the entry count (as the removal itself).
void IndexRemoved(std::vector<int>& indexTree, const KvArray<KvDBData>& entries, int index,
                  const KvString& name)
{
    FlatTree tree{indexTree};
    std::vector<int> order = tree.InOrder();
    const int count = entries.GetCount();
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int e = order[i];
        if (e != index)
        {
            order[kept++] = e > index ? e - 1 : e;
            continue;
        }
        // The removed entry was the first of its name: the next one of it takes its place.
        for (int j = index; j < count; ++j)
            if (CompareEntry(entries, j, name.c_str(), name.length()) == 0)
            {
                order[kept++] = j;
                break;
            }
    }
    order.resize(kept);
    BuildIndex(indexTree, order);
}
} // namespace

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
    const KvString name = fEntries[index].fName;
    fEntries.Remove(index);
    if (fIndex.empty() || fEntries.GetCount() < kIndexFrom)
        Reindex();
    else
        IndexRemoved(fIndex, fEntries, index, name);
}

int KvDataBase::GetIndex(const KvString& name) const
{
    return FindName(name.c_str(), name.length());
}

void KvDataBase::Remove(const KvString& name)
{
    const int index = GetIndex(name);
    if (index >= 0) RemoveIndex(index);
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
