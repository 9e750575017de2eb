/*
 * Tests the stream filters that decode or encode bytes on their way from or to an attached stream,
 * here a memory buffer. Decoders are pulled with Read until it gives 0 bytes; the encoder is
 * pushed with Write and finished with End, and its buffer is then examined. Error codes are
 * compared through one helper, and lasting failures and the reference counts of attached streams
 * are checked as well. The last test covers a wrapper that can take one read byte back.
 */
#include "KvIO/KvStreamFilters.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvStream.h"

namespace file_KvStreamFiltersTest
{

namespace
{
struct Failure
{
    unsigned long code = 0;
    std::string message;
};

// A code of 0 means nothing was thrown. Only KvError is caught; other exceptions escape to the
// test framework.
Failure FailureOf(auto&& call)
{
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        return {e.GetErr(), e.GetMessage() != nullptr ? e.GetMessage() : ""};
    }
    return {};
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The callers attach the buffer with true and never delete it: the filter takes it over.
KvBuffer* Source(const std::string& bytes)
{
    return new KvBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// Reads a filter to its end (a read of 0 bytes) in pieces of the given size.
std::string ReadAll(KvStream& filter, unsigned long piece = 64)
{
    // piece must stay within the 256 bytes of block. The guard turns a filter that never reports
    // its end into a failure instead of a hang.
    std::string out;
    char block[256];
    for (int guard = 0; guard < 100000; ++guard)
    {
        unsigned long got = 0;
        filter.Read(block, piece, &got);
        if (got == 0) return out;
        out.append(block, got);
    }
    ADD_FAILURE() << "filter never ends";
    return out;
}

std::string Contents(KvBuffer& b)
{
    unsigned long size = 0;
    const char* p = static_cast<const char*>(b.GetBuffer(&size));
    return p == nullptr ? std::string() : std::string(p, size);
}
} // namespace

// Five digits, each a character less 33, form a base-85 number that holds four bytes: 9jqo^ gives
// 24, 73, 80, 78 and 61, which make 0x4D616E20, or "Man ". A short last group gives one byte fewer
// than its digits, as /c gives one.
TEST(ASCII85Decode, DecodesGroups)
{
    struct Case
    {
        const char* input;
        std::string output;
    } cases[] = {
        {"9jqo^~>", "Man "},
        {"9jq o^\r\n\t~>", "Man "},
        {"9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
        {"/c~>", "."},
        {"z~>", std::string(4, '\0')},
        {"zz9jqo^~>", std::string(8, '\0') + "Man "},
        {"s8W-!~>", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"~>", ""},
        {"9jqo^~>garbage after the end", "Man "},
    };
    // A piece of 1 or 3 ends inside a four-byte group, so the decoder has to keep the rest for the
    // next Read.
    for (const Case& c : cases)
        for (unsigned long piece : {1ul, 3ul, 64ul})
        {
            ASCII85Decode d(Source(c.input), true);
            EXPECT_EQ(ReadAll(d, piece), c.output) << c.input << " piece " << piece;
        }
}

TEST(ASCII85Decode, DecodingFaultsAreError64AndStay)
{
    struct Case
    {
        std::string input;
        const char* message;
    } cases[] = {
        {"9~>", "ASCII85Decode: Final partial group contains only 1 char"},
        {"9jz~>", "ASCII85Decode: z in the middle of a group"},
        {"9j\fqo^~>", "ASCII85Decode: Invalid character 12"},
        {"9jqo^{~>", "ASCII85Decode: Invalid character 123"},
        {"9jqo^~x", "ASCII85Decode: ~ not followed by >"},
        {"9jqo^~", "ASCII85Decode: ~ not followed by >"},
        // Above 2^32 - 1: the group must not wrap into other bytes.
        {"uuuuu~>", "ASCII85Decode: Group value out of range"},
        {"s8W-\"~>", "ASCII85Decode: Group value out of range"},
    };
    // s8W-! is exactly 2^32 - 1, so s8W-" with its last digit one higher is the smallest value
    // refused.
    for (const Case& c : cases)
    {
        ASCII85Decode d(Source(c.input), true);
        Failure f = FailureOf([&] { ReadAll(d); });
        EXPECT_EQ(f.code, 64u) << c.input;
        EXPECT_EQ(f.message, c.message) << c.input;
        // The filter stays failed until it is attached again.
        EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 64u) << c.input;
    }

    ASCII85Decode d(Source("uuuuu~>"), true);
    EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 64u);
    // Attach must clear the failure, so that the new input starts with a fresh group.
    d.Attach(Source("9jqo^~>"), true);
    EXPECT_EQ(ReadAll(d), "Man ");
}

TEST(ASCII85Decode, InputWithoutEndMarkerFailsOnTheNextRead)
{
    ASCII85Decode d(Source("9jqo^"), true);
    char out[16];
    unsigned long got = 0;
    // The missing marker does not fail this Read, which would lose the four bytes already decoded;
    // the next one reports it.
    d.Read(out, 16, &got);
    EXPECT_EQ(std::string(out, got), "Man ");
    EXPECT_EQ(FailureOf([&] { d.Read(out, 16, &got); }).code, 8u);

    // A partial final group at the end of the input still decodes; only the read
    // after it reports the missing end marker.
    ASCII85Decode partial(Source("9jqo^Bl"), true);
    got = 0;
    partial.Read(out, 16, &got);
    EXPECT_EQ(std::string(out, got), "Man i");
    EXPECT_EQ(FailureOf([&] { partial.Read(out, 16, &got); }).code, 8u);
    // A single leftover digit there is a decoding fault.
    ASCII85Decode single(Source("9jqo^B"), true);
    // Fails in the first Read, although a whole group stands before the digit.
    EXPECT_EQ(FailureOf([&] { single.Read(out, 16, &got); }).code, 64u);

    ASCII85Decode none;
    EXPECT_EQ(FailureOf([&] { none.Read(out, 1, &got); }).code, 20u);
}

// White space between digits is skipped, and an odd last digit counts as the high half of a byte:
// 6 gives 0x60.
TEST(ASCIIHexDecode, DecodesDigitPairs)
{
    struct Case
    {
        const char* input;
        std::string output;
    } cases[] = {
        {"4a6>", Bytes({0x4A, 0x60})},
        {"4A 6\n0\t>", Bytes({0x4A, 0x60})},
        {"48656C6c6F>", "Hello"},
        {">", ""},
        {"41>42", "A"},
    };
    for (const Case& c : cases)
        for (unsigned long piece : {1ul, 64ul})
        {
            ASCIIHexDecode d(Source(c.input), true);
            EXPECT_EQ(ReadAll(d, piece), c.output) << c.input;
        }

    // Zero and form feed count as white space here, while ASCII85Decode refuses the form feed.
    std::string withZero = Bytes({'4', 0, '1', 0x0C, '>'});
    ASCIIHexDecode d(Source(withZero), true);
    EXPECT_EQ(ReadAll(d), "A");
}

TEST(ASCIIHexDecode, BadInputIsError8)
{
    // Two kinds of fault: a character that is no hex digit, and input that ends before the >
    // marker.
    for (const char* input : {"4g>", "g", "4", "41 4", "4a6x>"})
    {
        ASCIIHexDecode d(Source(input), true);
        EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 8u) << input;
        EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 8u) << input;
    }
    ASCIIHexDecode none;
    char out[4];
    EXPECT_EQ(FailureOf([&] { none.Read(out, 1, nullptr); }).code, 20u);
}

TEST(ASCIIHexEncode, WritesLinesOf80DigitsAndEndMarker)
{
    KvBuffer* out = new KvBuffer;
    ASCIIHexEncode e(out, true);
    std::string data;
    // The cast keeps the low eight bits, so 37 * 7 = 259 becomes 3; the data includes bytes above
    // 127, whose sign must not spoil the digits.
    for (int i = 0; i < 100; ++i)
        data.push_back(static_cast<char>(i * 7));
    unsigned long written = 0;
    e.Write(data.data(), 100, &written);
    EXPECT_EQ(written, 100u);
    e.End();
    std::string text = Contents(*out);
    // 200 digits make two full lines of 80 and one of 40, with a newline after each full line and
    // > from End.
    ASSERT_EQ(text.size(), 80u + 1 + 80 + 1 + 40 + 1);
    EXPECT_EQ(text[80], '\n');
    EXPECT_EQ(text[161], '\n');
    EXPECT_EQ(text.back(), '>');
    EXPECT_EQ(text.substr(0, 6), "00070e");
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef\n>"), std::string::npos);

    // Decoding the text gives the bytes back.
    ASCIIHexDecode d(Source(text), true);
    EXPECT_EQ(ReadAll(d), data);

    ASCIIHexEncode none;
    EXPECT_EQ(FailureOf([&] { none.Write("x", 1, nullptr); }).code, 20u);
}

TEST(ASCIIHexEncode, ErrorsOfTheAttachedStreamPassThrough)
{
    // A read-only buffer of 5 bytes takes the digits of two bytes, then fails.
    KvBuffer* out = new KvBuffer("-----", 5);
    ASCIIHexEncode e(out, true);
    KvBuffer* keep = out;
    unsigned long written = 99;
    EXPECT_EQ(FailureOf([&] { e.Write("\x01\x02\x03\x04", 4, &written); }).code, 6u);
    // The third pair does not fit, and no half of it is written: one dash stays.
    EXPECT_EQ(Contents(*keep), "0102-");
}

TEST(KvFilter, EndFinishesTheChainAndAttachCountsReferences)
{
    KvBuffer* out = new KvBuffer;
    ASCIIHexEncode* hex = new ASCIIHexEncode(out, true);
    KvFilter outer(hex, true);
    // Goes to hex directly, because a plain KvFilter refuses both Read and Write with error 1.
    hex->Write("\xAB", 1);
    outer.End();
    EXPECT_EQ(Contents(*out), "ab>");
    EXPECT_EQ(outer.GetAttachedStream(), hex);
    EXPECT_EQ(hex->Cast("KvFilter"), static_cast<KvFilter*>(hex));
    EXPECT_EQ(FailureOf([&] { outer.Read(nullptr, 1, nullptr); }).code, 1u);
    EXPECT_EQ(FailureOf([&] { outer.Write("x", 1, nullptr); }).code, 1u);
    EXPECT_FALSE(outer.IsPositionable());

    KvBuffer* src = new KvBuffer;
    {
        KvFilter f(src, false);
        // One reference belongs to this test and one to the filter, as false leaves the caller's
        // own in place.
        EXPECT_EQ(src->RefCount(), 2);
        f.Attach(src, false); // attaching the same stream again keeps one reference
        EXPECT_EQ(src->RefCount(), 2);
        f.Detach();
        EXPECT_EQ(src->RefCount(), 1);
        EXPECT_EQ(f.GetAttachedStream(), nullptr);
        // Attached again so that the destructor has a reference to release.
        f.Attach(src, false);
    }
    EXPECT_EQ(src->RefCount(), 1);
    src->Delete();
}

// A length byte below 0x80 is followed by that many plus one literal bytes: 0x02 takes ABC. One
// above 0x80 repeats the next byte 257 minus it times: 0xFE gives 257 - 254 = 3 X. 0x80 ends the
// data.
TEST(RunLengthDecode, DecodesRuns)
{
    struct Case
    {
        std::string input;
        std::string output;
    } cases[] = {
        {Bytes({0x02, 'A', 'B', 'C', 0xFE, 'X', 0x80}), "ABCXXX"},
        {Bytes({0x81, 'Z', 0x80}), std::string(128, 'Z')},
        {Bytes({0x7F}) + std::string(128, 'q') + Bytes({0x80}), std::string(128, 'q')},
        {Bytes({0x00, 'a'}), "a"},                       // no end marker: the data just ends
        {Bytes({0x80, 0x00, 'a'}), ""},                  // nothing after the end marker
        {Bytes({0x00, 'a', 0x80, 0x01, 'x', 'y'}), "a"}, // bytes after it are not runs
    };
    for (const Case& c : cases)
        for (unsigned long piece : {1ul, 5ul, 200ul})
        {
            RunLengthDecode d(Source(c.input), true);
            EXPECT_EQ(ReadAll(d, piece), c.output) << "piece " << piece;
        }
}

TEST(RunLengthDecode, CutRunsAreError42)
{
    // The input may stop between runs, but here it stops inside one: a byte short, with nothing to
    // repeat, and with no literals at all.
    for (const std::string& input : {Bytes({0x02, 'A', 'B'}), Bytes({0xFE}), Bytes({0x05})})
    {
        RunLengthDecode d(Source(input), true);
        EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 42u);
        EXPECT_EQ(FailureOf([&] { ReadAll(d); }).code, 42u);
    }
    RunLengthDecode none;
    char out[4];
    EXPECT_EQ(FailureOf([&] { none.Read(out, 1, nullptr); }).code, 3u);
}

TEST(KvSeekableStream, StepsBackOneByte)
{
    KvSeekableStream s(Source("abcdef"), true);
    char out[4] = {};
    unsigned long got = 0;
    EXPECT_EQ(FailureOf([&] { s.SetPosition(-1, kKvSeekRelative); }).code, 3u); // nothing read
    s.Read(out, 1, &got);
    EXPECT_EQ(out[0], 'a');
    s.SetPosition(-1, kKvSeekRelative);
    EXPECT_EQ(s.GetPosition(), 0);
    // Only one byte is remembered, and it has just been handed back.
    EXPECT_EQ(FailureOf([&] { s.SetPosition(-1, kKvSeekRelative); }).code, 3u);
    s.Read(out, 2, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(s.GetPosition(), 2);
    s.SetPosition(-1, kKvSeekRelative);
    s.Read(out, 3, &got);
    EXPECT_EQ(std::string(out, got), "bcd");
    // At position 4 there is a byte to give back, so these fail for the request itself: even -1 is
    // refused in the other mode.
    for (const auto& seek : {std::pair{-2ll, 2}, {1ll, 2}, {0ll, 0}, {-1ll, 0}})
        EXPECT_EQ(FailureOf([&] {
                      s.SetPosition(seek.first, static_cast<eKvFileSeekMode>(seek.second));
                  }).code,
                  3u);
    EXPECT_FALSE(s.IsPositionable());

    // Bytes skipped with a null destination cannot be handed back: stepping back
    // over them must not repeat the byte read before the skip.
    KvSeekableStream skip(Source("abcdef"), true);
    skip.Read(out, 1, &got);
    skip.Read(nullptr, 2, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(skip.GetPosition(), 3);
    EXPECT_EQ(FailureOf([&] { skip.SetPosition(-1, kKvSeekRelative); }).code, 3u);
    skip.Read(out, 1, &got);
    EXPECT_EQ(out[0], 'd');

    // Unlike the decoders above, this stream with nothing attached just reads 0 bytes.
    KvSeekableStream none;
    none.Read(out, 4, &got);
    EXPECT_EQ(got, 0u);
}

} // namespace file_KvStreamFiltersTest
