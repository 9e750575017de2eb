#include "KvIO/KvBuffer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "TestSupport.h"

namespace file_KvBufferTest
{

namespace
{
std::string Contents(KvBuffer& b)
{
    unsigned long size = 0;
    const char* p = static_cast<const char*>(b.GetBuffer(&size));
    return p == nullptr ? std::string() : std::string(p, size);
}
} // namespace

TEST(KvBuffer, GrowthAddsHalfTheNeededSizeUpToTheLimit)
{
    // Without a limit set, large buffers grow by half as well (no 1 MB cap per step).
    struct Case
    {
        unsigned long write;
        unsigned long capacity;
    } cases[] = {{100, 150}, {4000000, 6000000}, {1, 1}, {3, 4}};
    for (const Case& c : cases)
    {
        KvBuffer b;
        std::string bytes(c.write, 'x');
        unsigned long written = 0;
        b.Write(bytes.data(), c.write, &written);
        EXPECT_EQ(written, c.write);
        EXPECT_EQ(b.GetBufferSize(), c.capacity) << c.write;
        EXPECT_EQ(b.GetSize(), c.write);
        EXPECT_EQ(b.GetPosition(), static_cast<long long>(c.write));
    }

    // Growth within one buffer: 100 bytes, then 100 more (needs 200: 200 + 100).
    KvBuffer b;
    b.SetMaxGrowSize(1000);
    std::string bytes(100, 'a');
    b.Write(bytes.data(), 100);
    b.Write(bytes.data(), 100);
    EXPECT_EQ(b.GetBufferSize(), 300u);
    b.SetMaxGrowSize(10);
    b.Write(nullptr, 200); // a null source only reserves the bytes
    EXPECT_EQ(b.GetBufferSize(), 410u);
    EXPECT_EQ(b.GetSize(), 400u);
}

TEST(KvBuffer, WritingInSmallPiecesGrowsGeometrically)
{
    // 48 MB written in 64 KB pieces: every growth leaves room for half as much again,
    // so the storage is reallocated a logarithmic number of times (about 17 here; with
    // growth capped at 1 MB per step it took more than 60), and no step moves more than
    // the bytes in use.
    const std::string piece(64 * 1024, 'p');
    const unsigned long total = 48ul * 1024 * 1024;
    KvBuffer b;
    int growths = 0;
    unsigned long capacity = b.GetBufferSize();
    for (unsigned long written = 0; written < total; written += piece.size())
    {
        b.Write(piece.data(), static_cast<unsigned long>(piece.size()));
        if (b.GetBufferSize() != capacity)
        {
            ++growths;
            EXPECT_GE(b.GetBufferSize(), b.GetSize() + b.GetSize() / 2) << b.GetSize();
            capacity = b.GetBufferSize();
        }
    }
    EXPECT_EQ(b.GetSize(), total);
    EXPECT_LE(growths, 20);
    EXPECT_EQ(static_cast<const char*>(b.GetBuffer())[total - 1], 'p');
}

TEST(KvBuffer, ReadOnlyBufferCannotGrowButCanBeOverwritten)
{
    KvBuffer b("abcd", 4);
    EXPECT_EQ(ErrorOf([&] { b.Write("0123456789", 10); }), 6u);
    EXPECT_EQ(Contents(b), "abcd"); // a failed write leaves the buffer unchanged
    EXPECT_EQ(b.GetPosition(), 0);
    b.Write("WXYZ", 4);
    EXPECT_EQ(Contents(b), "WXYZ");

    // Opened for writing it grows.
    b.Open(kKvAccessReadWrite);
    b.Write("!", 1);
    EXPECT_EQ(Contents(b), "WXYZ!");
}

TEST(KvBuffer, ReadingStopsAtTheSize)
{
    KvBuffer b("hello", 5);
    char out[8] = {};
    unsigned long got = 99;
    b.Read(out, 3, &got);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(out, 3), "hel");
    EXPECT_EQ(b.BytesAvailable(), 2u);
    b.Read(out, 8, &got);
    EXPECT_EQ(got, 2u);
    b.Read(out, 8, &got);
    EXPECT_EQ(got, 0u);
    b.SetPosition(100, kKvSeekFromStart);
    b.Read(out, 8, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(b.BytesAvailable(), 0u);

    // A null destination skips bytes.
    b.SetPosition(1, kKvSeekFromStart);
    b.Read(nullptr, 2, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(b.GetPosition(), 3);
}

TEST(KvBuffer, SeekModes)
{
    KvBuffer b(nullptr, 20);
    struct Step
    {
        long long offset;
        int mode;
        long long position;
    } steps[] = {{0, 1, 20}, {5, 1, 15}, {5, 2, 20}, {3, 0, 3}, {-2, 2, 1}, {30, 0, 30}};
    for (const Step& s : steps)
    {
        b.SetPosition(s.offset, static_cast<eKvFileSeekMode>(s.mode));
        EXPECT_EQ(b.GetPosition(), s.position) << s.offset << " " << s.mode;
    }
    EXPECT_EQ(ErrorOf([&] { b.SetPosition(0, static_cast<eKvFileSeekMode>(3)); }), 3u);
    EXPECT_TRUE(b.IsPositionable());
}

TEST(KvBuffer, SizeAndCapacityChanges)
{
    KvBuffer b;
    b.Open(kKvAccessReadWrite);
    EXPECT_EQ(b.GetBufferSize(), 256u);
    EXPECT_EQ(b.GetSize(), 0u);
    b.SetSize(1000);
    EXPECT_EQ(b.GetSize(), 256u);

    b.Clear();
    b.Write("0123456789", 10);
    b.ReSizeBuffer(4); // smaller than the size: size cut, position pulled back
    EXPECT_EQ(b.GetBufferSize(), 4u);
    EXPECT_EQ(b.GetSize(), 4u);
    EXPECT_EQ(b.GetPosition(), 4);
    EXPECT_EQ(Contents(b), "0123");

    b.SetPosition(1, kKvSeekFromStart);
    b.SetSize(0);
    EXPECT_EQ(b.GetPosition(), 0);
    b.Clear();
    EXPECT_EQ(b.GetBufferSize(), 256u);
    EXPECT_EQ(b.GetSize(), 0u);
}

TEST(KvBuffer, CloseReleasesStorageAndLaterUseIsSafe)
{
    KvBuffer b;
    b.Write("some text", 9);
    b.Close();
    EXPECT_EQ(b.GetBuffer(nullptr), nullptr);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetBufferSize(), 0u);
    EXPECT_EQ(b.GetPosition(), 0);

    // Reading a closed buffer gives nothing; writing allocates fresh storage.
    char out[4];
    unsigned long got = 9;
    b.Read(out, 4, &got);
    EXPECT_EQ(got, 0u);
    b.Write("ab", 2);
    EXPECT_EQ(Contents(b), "ab");

    b.Close();
    b.Open(kKvAccessReadWrite);
    EXPECT_EQ(b.GetBufferSize(), 256u);
    EXPECT_EQ(b.GetSize(), 0u);
    b.Write("xyz", 3);
    EXPECT_EQ(Contents(b), "xyz");
}

TEST(KvBuffer, WriteBeyondTheEndLandsAtThePositionAndZeroesTheGap)
{
    KvBuffer b;
    b.Write("abc", 3);
    b.SetPosition(8, kKvSeekFromStart);
    b.Write("XY", 2); // needs growth past the old capacity
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(b.GetPosition(), 10);
    EXPECT_EQ(Contents(b), std::string("abc\0\0\0\0\0XY", 10));

    // A gap over bytes that were cut away earlier holds zeros, not the old bytes.
    KvBuffer c;
    c.Write("0123456789", 10);
    c.SetSize(2);
    c.SetPosition(6, kKvSeekFromStart);
    c.Write("Z", 1);
    EXPECT_EQ(Contents(c), std::string("01\0\0\0\0Z", 7));
}

TEST(KvBuffer, IndexAndContentCopies)
{
    KvBuffer b("abc", 3);
    EXPECT_EQ(b[1], 'b');
    b[1] = 'B';
    EXPECT_EQ(b.GetKvString(), "aBc");
    KvArray<char> data = b.GetData();
    ASSERT_EQ(data.GetCount(), 3);
    EXPECT_EQ(data[2], 'c');
    for (int i : {-1, 3, 100})
        EXPECT_EQ(ErrorOf([&] { (void)b[i]; }), 7u) << i;
    KvBuffer empty;
    EXPECT_EQ(ErrorOf([&] { (void)empty[0]; }), 7u);
    EXPECT_TRUE(empty.GetKvString().isEmpty());
    EXPECT_EQ(empty.GetData().GetCount(), 0);

    EXPECT_NE(b.Cast("KvBuffer"), nullptr);
    EXPECT_NE(b.Cast("KvStream"), nullptr);
    EXPECT_EQ(b.Cast("KvFilter"), nullptr);
    EXPECT_STREQ(b.GetTypeName(), "KvBuffer");
    EXPECT_EQ(b.GetName(), "KvStream");
}

} // namespace file_KvBufferTest
