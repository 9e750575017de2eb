/*
 * Checks three containers: a cache that finds items by a list of named key values, an array built
 * from blocks, and a reference-counted binary tree. A cache query is state kept in the cache: key
 * names are added first, then values are set, and FindItem, GetItem or SetItem work on that query.
 * The current index is -2 before a search and -1 after a failed one. The array and tree tests look
 * at stable addresses, node order and the release of shared or very deep structures.
 */
#include "KvData/KvCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvCore/KvObject.h"
#include "KvData/KvBlockArray.h"
#include "KvData/KvTree.h"
#include "TestSupport.h"

namespace file_KvCacheTest
{

namespace
{

using Keys = std::vector<std::string>;

Keys KeysOf(const KvCache<int>& cache, int i)
{
    Keys keys;
    const KvArray<KvString>& values = cache.GetInfo(i).keyValues;
    for (int k = 0; k < values.GetCount(); ++k)
        keys.push_back(values[k].c_str());
    return keys;
}

// A null b leaves the value of B alone.
void Query(KvCache<int>& cache, const char* a, const char* b)
{
    cache.SetKeyValue("A", a);
    if (b != nullptr) cache.SetKeyValue("B", b);
}

// Counts the calls of the two hooks.
class CountingCache : public KvCache<int>
{
public:
    void ItemAdded(int& item) override { added.push_back(item); }
    void ItemRemoved(int& item) override { removed.push_back(item); }
    std::vector<int> added;
    std::vector<int> removed;
};

// Adds one to an outside counter when it is destroyed; the counter must outlive the object.
class Counted : public KvObject
{
public:
    explicit Counted(int* destroyed) : fDestroyed(destroyed) {}
    ~Counted() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

} // namespace

TEST(KvCacheTest, ItemsStaySortedByKeyValues)
{
    KvCache<int> cache;
    cache.AddKeyName("A");
    cache.AddKeyName("B");
    // Adding a name twice makes no second key, which is why the stored lists below hold two values
    // and not three.
    cache.AddKeyName("A"); // already a key name
    cache.SetKeyValue("C", "ignored");
    // Stored out of order; the cache keeps them in key order.
    const struct
    {
        const char* a;
        const char* b;
        int item;
    } stores[] = {{"b", "a", 3}, {"a", "c", 2}, {"a", "b", 1}, {"a", "bb", 4}};
    for (const auto& s : stores)
    {
        Query(cache, s.a, s.b);
        // The search has to miss before the store; SetItem then puts the new item at its sorted
        // place.
        cache.FindItem();
        EXPECT_EQ(cache.GetCurrentIndex(), -1);
        cache.SetItem(s.item);
    }
    ASSERT_EQ(cache.GetCount(), 4);
    EXPECT_EQ(KeysOf(cache, 0), (Keys{"a", "b"}));
    EXPECT_EQ(KeysOf(cache, 1), (Keys{"a", "bb"}));
    EXPECT_EQ(KeysOf(cache, 2), (Keys{"a", "c"}));
    EXPECT_EQ(KeysOf(cache, 3), (Keys{"b", "a"}));
    for (const auto& s : stores)
    {
        Query(cache, s.a, s.b);
        EXPECT_EQ(cache.GetItem(), s.item) << s.a << s.b;
    }
    // This is the second GetItem for "a", "bb" after the one in the loop. Storing does not raise
    // the use count, so it is 2.
    Query(cache, "a", "bb");
    cache.GetItem();
    EXPECT_EQ(cache.GetInfo(1).useCount, 2);
}

TEST(KvCacheTest, InsertPositionOfAMissingQuery)
{
    KvCache<int> cache;
    cache.AddKeyName("A");
    cache.FindItem();
    EXPECT_EQ(cache.GetInsertPosition(), 0); // empty cache
    for (const char* key : {"b", "d", "f"})
    {
        cache.SetKeyValue("A", key);
        // SetItem needs no FindItem before it.
        cache.SetItem(1);
    }
    // With "b", "d" and "f" stored, a missing key goes before the first larger one: "c" to 1, and
    // "g" to 3, the end.
    const struct
    {
        const char* key;
        long position;
    } cases[] = {{"a", 0}, {"c", 1}, {"e", 2}, {"g", 3}};
    for (const auto& c : cases)
    {
        cache.SetKeyValue("A", c.key);
        // Setting a key value discards the last search result until FindItem runs again.
        EXPECT_EQ(cache.GetCurrentIndex(), -2);
        cache.FindItem();
        EXPECT_EQ(cache.GetCurrentIndex(), -1);
        EXPECT_EQ(cache.GetInsertPosition(), c.position) << c.key;
    }
}

TEST(KvCacheTest, GetItemOfAQueryWithoutItemIsNotFound)
{
    KvCache<int> cache;
    cache.AddKeyName("A");
    cache.SetKeyValue("A", "x");
    EXPECT_EQ(ErrorOf([&] { cache.GetItem(); }), 9u);
    cache.SetItem(5);
    // The item stored under "x" must not answer a query for "y".
    cache.SetKeyValue("A", "y");
    EXPECT_EQ(ErrorOf([&] { cache.GetItem(); }), 9u);
}

TEST(KvCacheTest, CmpKeyValuesOrdersPrefixesFirst)
{
    // Builds a key list in place; an empty list is allowed.
    const auto list = [](std::initializer_list<const char*> items)
    {
        KvArray<KvString> a;
        for (const char* s : items)
            a.AddBack(s);
        return a;
    };
    EXPECT_EQ(KvCache<int>::CmpKeyValues(list({"a"}), list({"a", "b"})), -1);
    EXPECT_EQ(KvCache<int>::CmpKeyValues(list({"a", "b"}), list({"a"})), 1);
    EXPECT_EQ(KvCache<int>::CmpKeyValues(list({"a", "b"}), list({"a", "b"})), 0);
    EXPECT_EQ(KvCache<int>::CmpKeyValues(list({"B"}), list({"a"})), -1); // strcmp order
    EXPECT_EQ(KvCache<int>::CmpKeyValues(list({}), list({})), 0);
}

TEST(KvCacheTest, SetItemReplacesAndCallsTheHooks)
{
    CountingCache cache;
    cache.AddKeyName("A");
    cache.SetKeyValue("A", "x");
    cache.SetItem(1);
    cache.SetItem(1); // the same value: nothing
    // Replacing reports the old item as removed and the new one as added, and the count stays 1.
    cache.SetItem(2);
    EXPECT_EQ(cache.added, (std::vector<int>{1, 2}));
    EXPECT_EQ(cache.removed, (std::vector<int>{1}));
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.GetItem(), 2);
    // Clear reports the remaining item through the same hook.
    cache.Clear();
    EXPECT_EQ(cache.removed, (std::vector<int>{1, 2}));
    EXPECT_EQ(cache.GetCount(), 0);
    cache.SetKeyValue("A", "x"); // key names went with Clear
    EXPECT_EQ(ErrorOf([&] { cache.GetItem(); }), 9u);
}

TEST(KvCacheTest, ObjectCacheHoldsOneReferencePerItem)
{
    int destroyed = 0;
    Counted* a = new Counted(&destroyed);
    Counted* b = new Counted(&destroyed);
    {
        KvObjectPtrCache<Counted*> cache;
        cache.AddKeyName("K");
        cache.SetKeyValue("K", "1");
        cache.SetItem(a);
        // One reference belongs to the creator and one to the cache.
        EXPECT_EQ(a->RefCount(), 2);
        cache.SetItem(b); // replaces a
        EXPECT_EQ(a->RefCount(), 1);
        EXPECT_EQ(b->RefCount(), 2);
        cache.SetKeyValue("K", "2");
        cache.SetItem(a);
        // The creator's references go here, but the cache still holds b under "1" and a under "2",
        // so neither is destroyed yet.
        a->Delete();
        b->Delete();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2); // the cache's references went with it
}

TEST(KvBlockArrayTest, ElementsLieInFixedBlocks)
{
    KvBlockArray<int> array;
    array.SetBlockSize(100);
    // 250 elements in blocks of 100 need three blocks. Element 249 lies in block 249 / 100 = 2 at
    // position 49.
    array.CreateNeededBlocks(250);
    EXPECT_EQ(array.GetBlockCount(), 3);
    EXPECT_EQ(array.GetCount(), 250);
    EXPECT_EQ(array.BlockOf(249), 2);
    EXPECT_EQ(array.PositionOf(249), 49);
    for (int i = 0; i < 250; ++i)
        array[i] = i * 3;
    // Pointers to elements stay valid while the array grows, because blocks are added and not
    // moved.
    const int* before = &array[120];
    array.CreateNeededBlocks(1000); // growing moves nothing
    EXPECT_EQ(array.GetBlockCount(), 10);
    EXPECT_EQ(&array[120], before);
    EXPECT_EQ(array[249], 747);
    EXPECT_EQ(array[250], 0);
    // 101 elements need two blocks; element 100 keeps its value of 300 at the start of the second.
    array.CreateNeededBlocks(101);
    EXPECT_EQ(array.GetBlockCount(), 2);
    EXPECT_EQ(array[100], 300);
    // The limit is the count of 101, not the 200 places in the two blocks.
    EXPECT_EQ(ErrorOf([&] { array[101]; }), 7u);
    EXPECT_EQ(ErrorOf([&] { array[-1]; }), 7u);
    // A new block size would change where existing elements are looked up, so it is refused while
    // blocks exist.
    EXPECT_EQ(ErrorOf([&] { array.SetBlockSize(10); }), 1u);
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetBlockCount(), 0);
    array.SetBlockSize(10); // allowed again without blocks
}

// Without a block size the elements share a single block, whose contents survive growth, and an
// element's position equals its index.
TEST(KvBlockArrayTest, BlockSizeZeroKeepsOneBlock)
{
    KvBlockArray<int> array;
    array.CreateNeededBlocks(7);
    EXPECT_EQ(array.GetBlockCount(), 1);
    array[6] = 1;
    array.CreateNeededBlocks(5000);
    EXPECT_EQ(array.GetBlockCount(), 1);
    EXPECT_EQ(array[6], 1);
    EXPECT_EQ(array.BlockOf(4999), 0);
    EXPECT_EQ(array.PositionOf(4999), 4999);
    const KvBlockArray<int>& constant = array;
    EXPECT_EQ(ErrorOf([&] { constant[5000]; }), 7u);
}

TEST(KvTreeTest, InsertFindsOrAddsInOrder)
{
    KvTree<int>* root = new KvTree<int>(50);
    int values[] = {30, 70, 20, 40, 60};
    // Smaller values go left and larger ones right: 30 gets 20 and 40 below it, 70 gets 60. Insert
    // returns the new node, not the root.
    for (int& v : values)
        EXPECT_NE(root->Insert(v, false), root);
    int again = 40;
    // With false, a value already present returns its existing node, here the right child of 30.
    KvTree<int>* found = root->Insert(again, false);
    EXPECT_EQ(found, root->GetLeft()->GetRight());
    KvTree<int>* duplicate = root->Insert(again, true); // equal values go right
    EXPECT_EQ(duplicate, found->GetRight());
    EXPECT_EQ(root->GetRight()->GetLeft()->GetValue(), 60);
    int missing = 65;
    // The search adds nothing and gives null for a missing value.
    EXPECT_EQ(root->FindNodeFast(missing), nullptr);
    int sixty = 60;
    EXPECT_EQ(root->FindNodeFast(sixty), root->GetRight()->GetLeft());
    EXPECT_STREQ(root->GetTypeName(), "KvTree<T>");
    root->Delete();
}

TEST(KvTreeTest, ADeepTreeGoesWithItsRootAndSharedNodesStay)
{
    // The count of live objects must return to this number, which shows that no node is left over.
    const int before = KvObject::gCount;
    KvTree<int>* root = new KvTree<int>(0);
    KvTree<int>* node = root;
    for (int i = 1; i < 200000; ++i) // a chain: sorted insertion
    {
        KvTree<int>* next = new KvTree<int>(i);
        // The parent takes over the caller's reference, so next is not released here. A release
        // that recursed along this chain would need about 200,000 nested calls.
        node->AttachRight(next);
        node = next;
    }
    KvTree<int>* kept = root->GetRight()->GetRight();
    // The extra reference keeps node 2, and through it the chain to its right, when the root goes.
    // Giving it up below frees the rest.
    kept->NewRef();
    root->Delete();
    EXPECT_EQ(kept->GetValue(), 2);
    EXPECT_EQ(kept->GetRight()->GetValue(), 3);
    kept->Delete();
    EXPECT_EQ(KvObject::gCount, before);
}

} // namespace file_KvCacheTest
