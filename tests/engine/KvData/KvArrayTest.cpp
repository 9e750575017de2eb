/*
 * Checks KvArray's buffer handling and its element operations. Copies share one buffer until one
 * of them is written to, so many checks compare data pointers or read the other copy after a
 * change. Capacity is tracked apart from the count: growing reserves spare room by the growth
 * settings, and a mild shrink keeps the buffer. Bad indexes and impossible capacities are expected
 * as KvError codes 7 and 3, with the array left as it was.
 */
#include "KvData/KvArray.h"

#include <gtest/gtest.h>
#include <climits>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

namespace file_KvArrayTest
{

namespace
{

// A result of 0 means that f threw no KvError.
template <class F> unsigned long ErrorCode(F f)
{
    try
    {
        f();
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

} // namespace

TEST(KvArrayTest, CapacityGrowth)
{
    KvArray<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 46; ++i)
    {
        a.AddBack(i);
        if (capacities.empty() || capacities.back() != a.GetCapacity())
            capacities.push_back(a.GetCapacity());
    }
    // The first element gets a capacity of 1. After that a full buffer grows to twice the needed
    // count: 2 gives 4, 5 gives 10, 11 gives 22 and 23 gives 46.
    EXPECT_EQ(capacities, (std::vector<int>{1, 4, 10, 22, 46}));
    for (int i = 0; i < 46; ++i)
        ASSERT_EQ(a[i], i);

    // The spare room is capped at 10,000, so 20,000 elements get 30,000 places and not 40,000. New
    // elements read as 0.
    a.ReSize(20000, -1);
    EXPECT_EQ(a.GetCapacity(), 30000);
    EXPECT_EQ(a.GetCount(), 20000);
    EXPECT_EQ(a[45], 45);
    EXPECT_EQ(a[19999], 0);
}

TEST(KvArrayTest, CopiesShareUntilWritten)
{
    KvArray<KvString> a;
    a.AddBack("one");
    a.AddBack("two");
    KvArray<KvString> b(a);
    EXPECT_EQ(a.GetData(), b.GetData());

    // Writing through b first gives it a buffer of its own, which leaves a untouched.
    b[1] = "changed";
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_TRUE(a[1] == "two");
    EXPECT_TRUE(b[1] == "changed");

    KvArray<KvString> c;
    c = a;
    c.AddBack("three");
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(c.GetCount(), 3);
    // Removing from c and filling a must each stay invisible to the other arrays.
    c.Remove(0);
    EXPECT_TRUE(a[0] == "one");
    EXPECT_TRUE(c[0] == "two");
    a.Fill("x");
    EXPECT_TRUE(c[0] == "two");
    EXPECT_TRUE(b[0] == "one");
}

TEST(KvArrayTest, ShrinkKeepsBufferAndClearsTail)
{
    KvArray<int> a(100, 7);
    const int* data = a.GetData();
    a.ReSize(10, -1);
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a.GetCapacity(), 100);
    // The count returns to 100 within the same buffer. Places 10 to 99 held 7 before the shrink
    // and must now read 0.
    a.ReSize(100, -1);
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a[9], 7);
    EXPECT_EQ(a[10], 0);
    EXPECT_EQ(a[99], 0);

    // An explicit smaller capacity with fewer than a third of the elements moves.
    a.ReSize(10, 20);
    EXPECT_EQ(a.GetCapacity(), 20);
    EXPECT_EQ(a[9], 7);
    // A capacity of 25 cannot hold 30 elements.
    EXPECT_EQ(ErrorCode([&] { a.ReSize(30, 25); }), 3u);
    // A growth past the int range is an impossible capacity too; nothing changes.
    KvArray<char> big(1, 'x');
    EXPECT_EQ(ErrorCode([&] { big.ReSize(INT_MAX - 5, -1); }), 3u);
    EXPECT_EQ(big.GetCount(), 1);
    EXPECT_EQ(big.GetCapacity(), 1);

    // Shrinking to no elements releases the buffer, unlike the shrink to 10 above.
    a.ReSize(0, -1);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(KvArrayTest, GrowthSettings)
{
    KvArray<int> exact;
    // With both growth settings at 0 no spare room is added, so the capacity follows the count.
    exact.SetGrowth(0, 0);
    for (int i = 1; i <= 5; ++i)
    {
        exact.AddBack(i);
        EXPECT_EQ(exact.GetCapacity(), i);
    }
    KvArray<int> minimum;
    minimum.SetGrowth(16, 10000);
    minimum.AddBack(1);
    EXPECT_EQ(minimum.GetCapacity(), 16);
    minimum.ReSize(17, 20); // 4 more would be below the minimum growth
    EXPECT_EQ(minimum.GetCapacity(), 32);
    // Doubling 33 adds more than the minimum of 16, so the minimum no longer matters.
    minimum.ReSize(33, -1);
    EXPECT_EQ(minimum.GetCapacity(), 66);
    // A copy takes over the growth settings along with the elements.
    KvArray<int> copy(minimum);
    EXPECT_EQ(copy.GetMinGrowth(), 16);
}

TEST(KvArrayTest, InsertRemoveFind)
{
    KvArray<int> a;
    a.Insert(0, 2);
    a.Insert(0, 1);
    a.AddBack(4);
    a.Insert(2, 3);
    EXPECT_EQ(a, (KvArray<int>(std::vector<int>{1, 2, 3, 4}.data(), 4)));
    // Inserting the array's own element while it grows.
    KvArray<KvString> s;
    s.AddBack("self");
    // The argument refers into the array's own buffer, which is replaced when the count reaches 2
    // and 5, so its value has to survive the move.
    for (int i = 0; i < 5; ++i)
        s.Insert(0, s[s.GetCount() - 1]);
    for (int i = 0; i < s.GetCount(); ++i)
        EXPECT_TRUE(s[i] == "self");

    EXPECT_EQ(a.Find(3), 2);
    EXPECT_EQ(a.Find(9), -1);
    a.Remove(1);
    EXPECT_EQ(a.Find(3), 1);
    a.RmvBack();
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.Front(), 1);
    EXPECT_EQ(a.Back(), 3);
    a.Remove(0);
    a.Remove(0);
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(KvArrayTest, IndexErrors)
{
    KvArray<int> a(3, 1);
    // The const alias selects the const index operator, which needs its own range check.
    const KvArray<int>& c = a;
    KvArray<int> empty;
    const KvArray<int>& constEmpty = empty;
    // Inserting at the count itself appends, so with three elements 4 is the first index too high.
    EXPECT_EQ(ErrorCode([&] { a.Insert(4, 0); }), 7u);
    EXPECT_EQ(ErrorCode([&] { a.Insert(-1, 0); }), 7u);
    EXPECT_EQ(ErrorCode([&] { a.Remove(3); }), 7u);
    EXPECT_EQ(ErrorCode([&] { a[-1]; }), 7u);
    EXPECT_EQ(ErrorCode([&] { c[3]; }), 7u);
    EXPECT_EQ(ErrorCode([&] { empty.RmvBack(); }), 7u);
    EXPECT_EQ(ErrorCode([&] { empty.Insert(1, 0); }), 7u);
    EXPECT_EQ(ErrorCode([&] { constEmpty.Front(); }), 7u);
    EXPECT_EQ(ErrorCode([&] { empty.Back(); }), 7u);
    EXPECT_EQ(a.GetCount(), 3);
}

TEST(KvArrayTest, ByteArrays)
{
    const char bytes[] = {'a', 0, 'b', 'c'};
    KvArray<char> a(bytes, 4);
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[1], 0);
    KvArray<char> shared(a);
    a.Set("xyz", 3);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a[2], 'z');
    EXPECT_EQ(shared[2], 'b'); // the copy keeps its bytes
    // Setting from the array's own bytes.
    a.Set(a.GetData() + 1, 2);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[0], 'y');
    EXPECT_EQ(a[1], 'z');
}

TEST(KvArrayTest, MoveAndSelfAssign)
{
    KvArray<int> a(5, 3);
    const KvArray<int>& same = a;
    // Assigning through an alias must not release the buffer that is about to be copied.
    a = same;
    EXPECT_EQ(a.GetCount(), 5);
    KvArray<int> b(std::move(a));
    EXPECT_EQ(b.GetCount(), 5);
    // A moved-from array is empty and can be assigned to again.
    EXPECT_EQ(a.GetCount(), 0);
    a = std::move(b);
    EXPECT_EQ(a[4], 3);
}

} // namespace file_KvArrayTest
