/*
 * Checks the stream helpers (copying, formatted text, binary integers, counted UTF-16 strings) and
 * two streams that wrap a target, one duplicating its writes and one over a C file. Tests mostly
 * write into or preload a KvBuffer, rewind it if needed, and compare bytes or values. ProbeStream
 * stands in where a test must see the sizes of the reads or needs a source that cannot seek.
 * Failures are compared as numeric codes returned by ErrorOf. The locale test changes state of the
 * whole process and puts it back before its checks.
 */
#include "KvIO/KvStream.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvDupStream.h"
#include "KvIO/KvXStream.h"
#include "TestSupport.h"

namespace file_KvStreamTest
{

namespace
{
// The size from GetBuffer sets the length of the result, so zero bytes inside the data survive. A
// null pointer gives an empty string.
std::string Contents(KvBuffer& b)
{
    unsigned long size = 0;
    const char* p = static_cast<const char*>(b.GetBuffer(&size));
    return p == nullptr ? std::string() : std::string(p, size);
}

// A read-only stream over bytes that records the size of every read and cannot seek.
class ProbeStream : public KvStreamImplemented
{
public:
    explicit ProbeStream(std::string bytes) : fBytes(std::move(bytes)) {}
    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        unsigned long n = count;
        // fPos never passes the size, so the subtraction cannot wrap. At the end n becomes 0, and
        // that empty read is still recorded in fReads, which lets tests count every call.
        if (n > fBytes.size() - fPos) n = static_cast<unsigned long>(fBytes.size() - fPos);
        if (n > 0) std::memcpy(dst, fBytes.data() + fPos, n);
        fPos += n;
        fReads.push_back(n);
        if (got != nullptr) *got = n;
    }
    void SetPosition(long long, eKvFileSeekMode) override
    {
        // Throwing here makes the stream a forward-only source. Code that tries to seek to learn
        // the length gets error 1.
        throw KvError(1, nullptr, __FILE__, __LINE__);
    }
    long long GetPosition() override { return static_cast<long long>(fPos); }

    std::vector<unsigned long> fReads;

private:
    std::string fBytes;
    size_t fPos = 0;
};

// Taking int lets callers write values such as 0xFF in braces without a narrowing error, and zero
// bytes are kept because the string is built byte by byte.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}
} // namespace

TEST(KvStream, CopyStreamReadsInChunksUntilShortRead)
{
    ProbeStream src(std::string(10000, 'q'));
    KvBuffer dst;
    KvCopyStream(src, dst, -1, 4096);
    // A count of -1 copies to the end. 10000 = 4096 + 4096 + 1808, and the short third read
    // already ends the loop, so no empty fourth read appears in the list.
    EXPECT_EQ(src.fReads, (std::vector<unsigned long>{4096, 4096, 1808}));
    EXPECT_EQ(dst.GetSize(), 10000u);

    ProbeStream exact(std::string(100, 'q'));
    KvBuffer dst2;
    // With a count, the last chunk is cut to what is still wanted: 60 is read as 50 + 10, and 40
    // of the 100 bytes stay unread in the source.
    KvCopyStream(exact, dst2, 60, 50);
    EXPECT_EQ(exact.fReads, (std::vector<unsigned long>{50, 10}));
    EXPECT_EQ(dst2.GetSize(), 60u);
}

TEST(KvStream, CountedCopyThatRunsDryFails)
{
    ProbeStream src(std::string(10000, 'q'));
    KvBuffer dst;
    EXPECT_EQ(ErrorOf([&] { KvCopyStream(src, dst, 20000, 4096); }), 43u);
    EXPECT_EQ(dst.GetSize(), 10000u); // everything that was there got copied
    KvBuffer empty;
    EXPECT_EQ(ErrorOf([&] { KvCopyStream(empty, dst, 0, 0); }), 3u); // chunk 0 never ends
}

TEST(KvStream, FormattedWritesUseTheCLocale)
{
    // The user's locale must not change the decimal point. de_DE may be missing on
    // the machine; the text must read the same either way.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The text is copied because a later setlocale call may overwrite the string that the first
    // one returned.
    std::string saved = previous != nullptr ? previous : "C";
    bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_ALL, "de_DE") != nullptr;
    KvBuffer b;
    KvPrintf(&b, "%.2f|%d|%s", 3.25, -7, "x");
    b << KvString("|") << "y" << 42 << 1234567890123ll;
    KvBuffer* text = new KvBuffer;
    // With true the stream takes over the reference to text, so the test does not delete it and
    // reads it while x still exists.
    KvXStream x(text, true);
    x.Printf("%g %.3e", 0.5, 1250.0);
    // Restored before the checks so that later tests in the same process do not run under the
    // German locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(Contents(b), "3.25|-7|x|y421234567890123") << (german ? "de_DE" : "C");
    EXPECT_EQ(Contents(*text), "0.5 1.250e+03");

    KvPrintf(nullptr, "%d", 1); // nothing, no crash
    KvWriteString(&b, nullptr);
    KvWriteString(nullptr, "x");

    // At most 4093 characters.
    KvBuffer longText;
    std::string big(5000, 'z');
    KvPrintf(&longText, "%s", big.c_str());
    EXPECT_EQ(longText.GetSize(), 4093u);
}

TEST(KvStream, BinaryIntegersInBothOrders)
{
    KvBuffer b;
    WriteULong(&b, 0x1122334455667788ul, kBigEndian); // the low 32 bits
    WriteULong(&b, 0xA1B2C3D4ul, kLittleEndian);
    WriteUShort(&b, 0x0102, kBigEndian);
    WriteUShort(&b, 0x0102, kLittleEndian);
    // Four bytes for each ULong whatever the width of unsigned long, then two for each UShort. The
    // big-endian 0x55667788 comes first and the little-endian 0xA1B2C3D4 appears reversed as D4 C3
    // B2 A1.
    EXPECT_EQ(Contents(b), Bytes({0x55, 0x66, 0x77, 0x88, 0xD4, 0xC3, 0xB2, 0xA1, 1, 2, 2, 1}));

    b.SetPosition(0, kKvSeekFromStart);
    EXPECT_EQ(ReadULong(&b, true, kBigEndian), 0x55667788ul);
    EXPECT_EQ(ReadULong(&b, true, kLittleEndian), 0xA1B2C3D4ul);
    EXPECT_EQ(ReadUShort(&b, true, kBigEndian), 0x0102);
    EXPECT_EQ(ReadUShort(&b, true, kLittleEndian), 0x0102);

    // Short reads: without strict the bytes stand in the low-address bytes of a zeroed
    // value; with strict they are error 19.
    KvBuffer two(Bytes({0x12, 0x34}).data(), 2);
    // The bytes 12 34 are padded to 12 34 00 00 before the order is applied: 0x12340000 read
    // big-endian, 0x00003412 read little-endian. Each read moves the position, hence the rewinds.
    EXPECT_EQ(ReadULong(&two, false, kBigEndian), 0x12340000ul);
    two.SetPosition(0, kKvSeekFromStart);
    EXPECT_EQ(ReadULong(&two, false, kLittleEndian), 0x3412ul);
    two.SetPosition(0, kKvSeekFromStart);
    EXPECT_EQ(ErrorOf([&] { ReadULong(&two, true, kBigEndian); }), 19u);
    KvBuffer one("\x7f", 1);
    EXPECT_EQ(ReadUShort(&one, false, kBigEndian), 0x7f00);
    one.SetPosition(0, kKvSeekFromStart);
    EXPECT_EQ(ErrorOf([&] { ReadUShort(&one, true, kBigEndian); }), 19u);
}

TEST(KvStream, PascalUnicodeStringsRead)
{
    // The four-byte count is big-endian in each case, and order applies to the 16-bit units alone,
    // as the little-endian row shows. A zero unit between characters reads as a space, while zero
    // units at the end are dropped. Unit 0x20AC becomes the three UTF-8 bytes E2 82 AC.
    struct Case
    {
        std::string bytes;
        eEndian order;
        const char* text;
    } cases[] = {
        {Bytes({0, 0, 0, 3, 0, 'A', 0, 0, 0, 'B'}), kBigEndian, "A B"},
        {Bytes({0, 0, 0, 3, 0, 'A', 0, 'B', 0, 0}), kBigEndian, "AB"},
        {Bytes({0, 0, 0, 3, 'A', 0, 'B', 0, 0, 0}), kLittleEndian, "AB"},
        {Bytes({0, 0, 0, 0}), kBigEndian, ""},
        {Bytes({0, 0, 0, 2, 0, 0, 0, 0}), kBigEndian, ""},
        {Bytes({0, 0, 0, 1, 0x20, 0xAC}), kBigEndian, "\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        KvBuffer b(c.bytes.data(), static_cast<unsigned long>(c.bytes.size()));
        EXPECT_EQ(ReadPascalUnicodeString(&b, c.order, true), c.text);
        // Trailing zero units are missing from the text but must still be consumed, or the next
        // field in a stream would be read from the wrong place.
        EXPECT_EQ(b.BytesAvailable(), 0u);
    }
}

TEST(KvStream, PascalUnicodeStringsRoundTrip)
{
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it. The last text needs a surrogate pair, so its count is higher than its number of
    // characters.
    const char* texts[] = {"", "A", ("Gr\xC3\xBC\xC3\x9F"
                                     "e \xE2\x82\xAC"),
                           "tab\tand \"quote\"", "smile \xF0\x9F\x98\x80"};
    for (const char* text : texts)
        for (eEndian order : {kBigEndian, kLittleEndian})
            for (bool terminator : {false, true})
            {
                KvBuffer b;
                WritePascalUnicodeString(&b, KvString(text), terminator, order);
                b.SetPosition(0, kKvSeekFromStart);
                // The count is read big-endian even when the units were written little-endian.
                unsigned long count = ReadULong(&b, true, kBigEndian);
                EXPECT_EQ(b.BytesAvailable(), 2 * count);
                if (*text == 0)
                {
                    // An empty text gets no terminator even when one is requested.
                    EXPECT_EQ(count, 0u);
                }
                else if (std::string(text) == "A")
                {
                    // The terminator is part of the count: "A" plus a zero unit gives 2.
                    EXPECT_EQ(count, terminator ? 2u : 1u);
                }
                b.SetPosition(0, kKvSeekFromStart);
                EXPECT_EQ(ReadPascalUnicodeString(&b, order, true), text)
                    << text << " order " << order << " terminator " << terminator;
            }
}

TEST(KvStream, HostilePascalCountIsFormatErrorWithoutAllocation)
{
    // A count of 4G units over 4 bytes of data, on a stream that can tell its length
    // and on one that cannot: error 19 at once, whatever strict says.
    std::string data = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 'A', 0, 'B'});
    for (bool strict : {true, false})
    {
        KvBuffer b(data.data(), static_cast<unsigned long>(data.size()));
        EXPECT_EQ(ErrorOf([&] { ReadPascalUnicodeString(&b, kBigEndian, strict); }), 19u);
        ProbeStream p(data);
        EXPECT_EQ(ErrorOf([&] { ReadPascalUnicodeString(&p, kBigEndian, strict); }), 19u);
        // The limit on recorded reads shows that the reader gives up early instead of working
        // through the claimed 0xFFFFFFFF units.
        EXPECT_LE(p.fReads.size(), 4u);
    }
    // A count one unit above the data is caught too.
    std::string shortData = Bytes({0, 0, 0, 3, 0, 'A', 0, 'B'});
    // Three units need 6 bytes but 4 follow the count.
    KvBuffer b(shortData.data(), static_cast<unsigned long>(shortData.size()));
    EXPECT_EQ(ErrorOf([&] { ReadPascalUnicodeString(&b, kBigEndian, true); }), 19u);
}

TEST(KvStream, PositionableDefaultAndReadOnlyBase)
{
    // ProbeStream does not override IsPositionable, Write, GetName, Cast or GetTypeName, so these
    // checks see the inherited behaviour.
    ProbeStream p("abc");
    EXPECT_FALSE(p.IsPositionable());
    EXPECT_EQ(ErrorOf([&] { p.Write("x", 1); }), 1u);
    EXPECT_EQ(p.GetName(), "KvStream");
    EXPECT_NE(p.Cast("KvStream"), nullptr);
    EXPECT_STREQ(p.GetTypeName(), "KvStream");
}

TEST(KvStream, DupStreamWritesToBothAndFlushStreamFlushes)
{
    KvBuffer* one = new KvBuffer;
    KvBuffer* two = new KvBuffer;
    {
        KvDupStream dup(one, two, false);
        // With false the dup stream adds its own reference to the caller's. It gives that back at
        // the end of the block, where the count is 1 again, and the test still has to call Delete.
        EXPECT_EQ(one->RefCount(), 2);
        KvPrintf(&dup, "%s=%d", "a", 1);
        EXPECT_EQ(dup.GetPosition(), 3);
        EXPECT_NE(dup.Cast("KvDupStream"), nullptr);
        EXPECT_EQ(dup.GetStream1(), one);
        EXPECT_EQ(ErrorOf([&] { dup.Read(nullptr, 1, nullptr); }), 1u);
        KvDupStream half(nullptr, two, false);
        // A null first stream is skipped, so the "!" reaches two and not one.
        half.Write("!", 1);
    }
    EXPECT_EQ(Contents(*one), "a=1");
    EXPECT_EQ(Contents(*two), "a=1!");
    EXPECT_EQ(one->RefCount(), 1);
    one->Delete();
    two->Delete();

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        // With false the FILE stays the test's to close, which happens after the stream is gone.
        KvFlushFileStream out(f, false);
        EXPECT_NE(out.Cast("KvFlushFileStream"), nullptr);
        KvPrintf(&out, "%d lines", 2);
        out.Flush();
        EXPECT_EQ(out.GetPosition(), 7);
        // C requires a flush or a positioning call between writing and reading on the same FILE.
        out.SetPosition(0, kKvSeekFromStart);
        char text[8] = {};
        unsigned long got = 0;
        out.Read(text, 7, &got);
        EXPECT_EQ(std::string(text, got), "2 lines");
    }
    std::fclose(f);
    KvFlushFileStream none(nullptr);
    EXPECT_EQ(ErrorOf([&] { none.Write("x", 1); }), 12u);
}

} // namespace file_KvStreamTest
