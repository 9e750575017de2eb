/*
 * Checks the base object: its reference count and name, the live-object counter, casts by class
 * name, and the free helpers for byte order, cloned memory and system versions. Objects start with
 * one reference, NewRef adds one and Delete gives one back, destroying the object at zero, so a
 * test has to balance its calls. The cast tests use small local classes, one of which places
 * another base before KvObject to make the pointer adjustment visible.
 */
#include "KvCore/KvObject.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace file_KvObjectTest
{

namespace
{

// A class that takes part in casts, and one below it that does not.
class Shape : public KvObject
{
    KV_DECLARE_CAST(Shape, KvObject)
};

// Declares no cast members of its own, so its name is unknown to Cast and its type name stays
// "Shape".
class Circle : public Shape
{
};

// Second base in front of KvObject, so the object's KvObject part does not start at
// the object's address.
struct Payload
{
    virtual ~Payload() = default;
    double values[3] = {1, 2, 3};
};

class Tagged : public Payload, public KvObject
{
    KV_DECLARE_CAST(Tagged, KvObject)
};

} // namespace

TEST(KvObjectTest, CopyHasOwnCountAndSameName)
{
    KvObject* source = new KvObject;
    source->SetName("paper white");
    source->NewRef();
    source->NewRef();
    // One reference from creation plus two from NewRef.
    ASSERT_EQ(source->RefCount(), 3);

    KvObject copy(*source);
    EXPECT_EQ(copy.RefCount(), 1);
    EXPECT_TRUE(copy.GetName() == "paper white");

    KvObject assigned;
    assigned.NewRef();
    // Assignment takes over the name but neither count: the target keeps its 2 and the source its
    // 3, because the holders of each object have not changed.
    assigned = *source;
    EXPECT_EQ(assigned.RefCount(), 2);
    EXPECT_EQ(source->RefCount(), 3);
    EXPECT_TRUE(assigned.GetName() == "paper white");
    assigned.Delete(); // back to the stack object's own reference

    // Three references are held, so the third call is the one that destroys the object.
    source->Delete();
    source->Delete();
    source->Delete();
}

TEST(KvObjectTest, DeleteDestroysOnlyAtZero)
{
    // Other objects may be alive already, so the checks compare with this starting value and not
    // with zero.
    const int live = KvObject::gCount;
    KvObject* object = new KvObject;
    EXPECT_EQ(KvObject::gCount, live + 1);
    object->NewRef();
    object->Delete();
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(KvObject::gCount, live + 1);
    object->Delete(); // LeakSanitizer reports the object if this does not free it
    EXPECT_EQ(KvObject::gCount, live);
}

TEST(KvObjectTest, ReferencesFromManyThreads)
{
    // The reference held here keeps the count at one or more while the threads run, so no Delete
    // inside a thread can destroy the object. The pairs balance, and a count other than 1 at the
    // end means that an update was lost.
    KvObject* object = new KvObject;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [object]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    object->NewRef();
                    object->Delete();
                }
            });
    // The count may be read only after the threads have ended.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(object->RefCount(), 1);
    object->Delete();
}

TEST(KvObjectTest, CastByName)
{
    Circle circle;
    KvObject* object = &circle;
    // Cast returns void*, which forgets the class, so the expected pointer is converted to the
    // wanted base first and only then to void*.
    EXPECT_EQ(object->Cast("KvObject"), static_cast<void*>(object));
    EXPECT_EQ(object->Cast("KvCastBase"), static_cast<void*>(static_cast<KvCastBase*>(object)));
    EXPECT_EQ(object->Cast("Shape"), static_cast<void*>(static_cast<Shape*>(&circle)));
    EXPECT_EQ(object->Cast("Circle"), nullptr);
    EXPECT_EQ(object->Cast("KvDataBase"), nullptr);
    EXPECT_EQ(object->Cast(nullptr), nullptr);
    // A class without its own cast members is seen as its nearest base that has them.
    EXPECT_STREQ(object->GetTypeName(), "Shape");

    KvObject plain;
    EXPECT_STREQ(plain.GetTypeName(), "KvObject");
    EXPECT_EQ(plain.Cast("Shape"), nullptr);
}

TEST(KvObjectTest, CastAnswersTheSubObjectOfThatClass)
{
    Tagged tagged;
    KvObject* object = &tagged;
    // The search starts at the KvObject part but has to answer the start of the whole Tagged. The
    // static_cast from void* below adjusts nothing, so a wrong address would read values from the
    // wrong place.
    void* found = object->Cast("Tagged");
    ASSERT_EQ(found, static_cast<void*>(&tagged));
    EXPECT_EQ(static_cast<Tagged*>(found)->values[2], 3.0);
    EXPECT_EQ(object->Cast("KvObject"), static_cast<void*>(object));
}

TEST(KvObjectTest, ByteSwaps)
{
    EXPECT_EQ(SwapUint16(0x1234), 0x3412);
    // 0xFF00 is negative as a short; the result 0x00FF shows that the sign does not spread into
    // the upper byte.
    EXPECT_EQ(SwapInt16(static_cast<short>(0xFF00)), 0x00FF);
    EXPECT_EQ(SwapUint32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapInt32(0x000000FF), static_cast<int>(0xFF000000u));

    int values[2] = {0x01020304, 0x0A0B0C0D};
    // The array is swapped in place and the same pointer is returned.
    EXPECT_EQ(SwapInt32Ptr(values, 2), values);
    EXPECT_EQ(values[0], 0x04030201);
    EXPECT_EQ(values[1], 0x0D0C0B0A);
    short shorts[1] = {0x0102};
    SwapInt16Ptr(shorts, 1);
    EXPECT_EQ(shorts[0], 0x0201);
    // A null array is handed back untouched, even with a count of 5.
    EXPECT_EQ(SwapUint32Ptr(nullptr, 5), nullptr);

    const unsigned int probe = 0x01020304;
    unsigned char first;
    // Reads the byte at the lowest address: 0x04 is the low byte of the probe, so finding it first
    // means little-endian.
    std::memcpy(&first, &probe, 1);
    EXPECT_EQ(KvGetEndian(), first == 0x04 ? kLittleEndian : kBigEndian);
}

TEST(KvObjectTest, CloneCopiesBytes)
{
    const char text[] = "abc";
    // sizeof(text) is 4 and includes the closing zero, so the copy can be read as a C string.
    char* copy = static_cast<char*>(KvClone(text, sizeof(text)));
    EXPECT_STREQ(copy, "abc");
    KvFree(copy);
    // Without a source a block is still returned, and the caller has to free it.
    void* block = KvClone(nullptr, 16);
    EXPECT_NE(block, nullptr);
    KvFree(block);
}

TEST(KvObjectTest, SystemVersionPacking)
{
    struct Case
    {
        const char* release;
        long packed;
    };
    // The first three numbers take two hexadecimal digits each that read like the decimal ones:
    // "10.6.8" gives 0x100608. A number above 99 is held at 99, so 5.15.123 gives 0x051599. Absent
    // numbers count as 0, and a fourth number or a suffix is ignored.
    const Case cases[] = {
        {"6.1.0-13-amd64", 0x060100},
        {"10.6.8", 0x100608},
        {"5.15.123", 0x051599},
        {"6.8", 0x060800},
        {"4", 0x040000},
        {"", 0},
        {"abc", 0},
        {"12.34.56.78", 0x123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvParseSystemVersion(c.release), c.packed) << c.release;
    EXPECT_EQ(KvParseSystemVersion(nullptr), 0);

    const long version = KvGetSystemVersion();
    EXPECT_GT(version, 0);
    EXPECT_EQ(KvGetSystemVersion(), version);
}

} // namespace file_KvObjectTest
