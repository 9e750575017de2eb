/*
 * Exercises KvXStream, which reads words, lines and characters from an attached stream and writes
 * text with optional line wrapping. Input goes through Source into a buffer that the stream takes
 * over. Words and Lines then collect repeated reads, so whole sequences can be compared. Other
 * tests cover the position stack, searching and a stream with nothing attached. The final table
 * feeds truncated or oversized data through the decoding filters and readers and expects a
 * definite error code from each.
 */
#include "KvIO/KvXStream.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvStream.h"
#include "KvIO/KvStreamFilters.h"
#include "TestSupport.h"

namespace file_KvXStreamTest
{

namespace
{
// Returns a new buffer for the caller to hand over. The tests pass true to the stream or filter
// that receives it and do not delete it themselves.
KvBuffer* Source(const std::string& bytes)
{
    return new KvBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

std::string Contents(KvBuffer& b)
{
    unsigned long size = 0;
    const char* p = static_cast<const char*>(b.GetBuffer(&size));
    return p == nullptr ? std::string() : std::string(p, size);
}

// The terminator is what ReadWord reported for the word, or '#' when it reported nothing.
struct Word
{
    std::string text;
    char terminator;
};

// Every word up to and including the first empty one.
std::vector<Word> Words(const std::string& text, bool quoted)
{
    KvXStream x(Source(text), true);
    std::vector<Word> words;
    // The bound stops the loop if the reader never returns an empty word, so a fault shows up as a
    // wrong list and not as a hang.
    for (int guard = 0; guard < 1000; ++guard)
    {
        char buffer[64];
        // A preset value that the tested separators do not use, so a terminator left untouched can
        // be told from a reported one.
        char terminator = '#';
        x.ReadWord(buffer, sizeof(buffer), &terminator, quoted);
        words.push_back({buffer, terminator});
        if (buffer[0] == 0) break;
    }
    return words;
}

std::vector<std::string> Lines(const std::string& text, int count)
{
    KvXStream x(Source(text), true);
    std::vector<std::string> lines;
    // Reads exactly count lines, even beyond the end of the data, where each further read gives an
    // empty line.
    for (int i = 0; i < count; ++i)
    {
        char buffer[32];
        x.ReadLine(buffer, sizeof(buffer));
        lines.push_back(buffer);
    }
    return lines;
}
} // namespace

TEST(KvXStream, ReadWordSplitsAtSeparators)
{
    std::vector<Word> words = Words("  abc def", false);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "abc");
    EXPECT_EQ(words[0].terminator, ' ');
    EXPECT_EQ(words[1].text, "def");
    EXPECT_EQ(words[1].terminator, 'f'); // the data ended: the last byte read
    EXPECT_EQ(words[2].text, "");
    // Here not a single byte was left to read, so the terminator is 0 and not a last byte.
    EXPECT_EQ(words[2].terminator, 0);

    // Reading b stops at the CR. The LF after it is then skipped as a leading separator of the
    // next word, so a CR LF pair does not produce an empty word.
    words = Words("a\tb\r\nc\n \n", false);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1].text, "b");
    EXPECT_EQ(words[1].terminator, '\r');
    EXPECT_EQ(words[2].text, "c");
    EXPECT_EQ(words[2].terminator, '\n');
    EXPECT_EQ(words[3].terminator, '\n'); // only separators left: the last of them
}

TEST(KvXStream, ReadWordQuoting)
{
    // The input is "a b\"c" x. The outer quotes stay in the word, the space inside does not split
    // it, and the backslash is dropped while the quote it protects is kept.
    std::vector<Word> words = Words("\"a b\\\"c\" x", true);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "\"a b\"c\"");
    EXPECT_EQ(words[0].terminator, '#'); // the closing quote reports nothing
    EXPECT_EQ(words[1].text, "x");

    // Without quoting, quotes and backslashes are ordinary bytes.
    words = Words("\"a b\\\"c\" x", false);
    // The same bytes now split at both spaces: "a, then b\"c" with its backslash, then x, then the
    // empty word that ends the list.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text, "\"a");
    EXPECT_EQ(words[1].text, "b\\\"c\"");

    // A quote inside a word is ordinary; an unterminated quoted word runs to the end.
    words = Words("ab\"c \"open\nline", true);
    EXPECT_EQ(words[0].text, "ab\"c");
    EXPECT_EQ(words[1].text, "\"open\nline");
}

TEST(KvXStream, ReadWordBufferLimit)
{
    KvXStream x(Source("abcdefghij klm"), true);
    char buffer[16];
    // The size includes the terminating zero: ten letters need 11 bytes, so 10 fails. A fresh
    // stream is used for the second try because the failed read has already consumed input.
    EXPECT_EQ(ErrorOf([&] { x.ReadWord(buffer, 10, nullptr, false); }), 6u);
    KvXStream y(Source("abcdefghij klm"), true);
    EXPECT_EQ(y.ReadWord(buffer, 11, nullptr, false), 10);
    EXPECT_STREQ(buffer, "abcdefghij");
}

TEST(KvXStream, ReadLineAcceptsEveryLineEnd)
{
    // CR LF and LF CR count as one line end, but two equal characters count as two and give an
    // empty line between them. A zero byte also ends a line, so "a\0b" reads as a and b.
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two", "", ""}},
        {"one\n\rtwo\n\r", {"one", "two", "", ""}},
        {"one\rtwo\nthree", {"one", "two", "three", ""}},
        {"one\r", {"one", "", ""}},
        {"a\n\nb", {"a", "", "b", ""}},
        {"a\r\rb", {"a", "", "b"}},
        {std::string("a\0b", 3), {"a", "b", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, static_cast<int>(c.lines.size())), c.lines) << c.text;
}

TEST(KvXStream, ReadLineLimit)
{
    KvXStream x(Source("0123456789\nnext"), true);
    char buffer[16];
    // Saved first because the failing ReadLine moves the position. Restoring it lets the same line
    // be read again with one more byte of room.
    x.SavePosition();
    EXPECT_EQ(ErrorOf([&] { x.ReadLine(buffer, 10); }), 6u);
    x.RestorePosition();
    EXPECT_EQ(x.ReadLine(buffer, 11), 10);
    EXPECT_STREQ(buffer, "0123456789");

    // Without a buffer at most size bytes are skipped.
    KvXStream y(Source("0123456789\nnext"), true);
    y.ReadLine(nullptr, 4);
    EXPECT_EQ(y.GetPosition(), 4);
    // The skip stops after the line end even though size would allow more, so the next read starts
    // at "next".
    y.ReadLine(nullptr, 100);
    y.ReadLine(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "next");
}

TEST(KvXStream, WritingWrapsBeforeTheLineLength)
{
    KvBuffer* out = new KvBuffer;
    KvXStream x(out, true);
    x.SetLineLength(10);
    // The string fits in the empty line (0 + 8 <= 10), so nothing is written before it.
    x.WriteString("12345678");
    EXPECT_EQ(x.GetColumn(), 8u);
    x.WriteStr(KvString("abcde")); // no wrapping test
    EXPECT_EQ(x.GetColumn(), 13u);
    x.WriteString("\nxy");
    EXPECT_EQ(x.GetColumn(), 2u); // "\n" before it (13 + 3 > 10), then 2 after the LF
    x.WriteString("12345678");    // 2 + 8 = 10: fits
    x.Printf("%.1f", 0.5);        // 10 + 3 > 10: new line first
    // The two LFs in a row are the wrap added before "\nxy" and the LF of that string itself. The
    // last one is the wrap before 0.5.
    EXPECT_EQ(Contents(*out), "12345678abcde\n\nxy12345678\n0.5");
    EXPECT_EQ(x.GetColumn(), 3u);

    // Without a line length nothing wraps and the column is not followed.
    KvBuffer* plain = new KvBuffer;
    KvXStream y(plain, true);
    y.WriteString(std::string(200, 'w').c_str());
    EXPECT_EQ(plain->GetSize(), 200u);
    EXPECT_EQ(y.GetColumn(), 0u);
}

TEST(KvXStream, SavedPositionsAndSearch)
{
    KvXStream x(Source("alpha beta gamma"), true);
    // The stack holds ten positions. The eleventh save and, once it is empty again, one restore
    // too many both give error 5.
    for (int i = 0; i < 10; ++i)
        x.SavePosition();
    EXPECT_EQ(ErrorOf([&] { x.SavePosition(); }), 5u);
    for (int i = 0; i < 10; ++i)
        x.RestorePosition();
    EXPECT_EQ(ErrorOf([&] { x.RestorePosition(); }), 5u);

    EXPECT_EQ(x.Search("beta"), 0);
    // "beta" covers offsets 6 to 9. The separator at 10 is consumed with it, so the position is 11
    // and the next character is the g of gamma.
    EXPECT_EQ(x.GetPosition(), 11);
    EXPECT_EQ(x.ReadChar(), 'g');
    EXPECT_EQ(ErrorOf([&] { x.Search("delta"); }), 9u);
    // The failed search has read to the end of the data and does not go back.
    EXPECT_EQ(x.ReadChar(), -1);
    EXPECT_EQ(ErrorOf([&] { x.Search(nullptr); }), 3u);

    // A word of 100 bytes or more ends the search.
    KvXStream y(Source(std::string(150, 'w') + " target"), true);
    EXPECT_EQ(ErrorOf([&] { y.Search("target"); }), 9u);

    // Attach empties the stack.
    x.SavePosition();
    x.Attach(Source("new"), true);
    EXPECT_EQ(ErrorOf([&] { x.RestorePosition(); }), 5u);
}

TEST(KvXStream, WithoutAttachedStream)
{
    KvXStream x(nullptr, false);
    char buffer[8];
    EXPECT_EQ(ErrorOf([&] { x.Read(buffer, 1, nullptr); }), 8u);
    EXPECT_EQ(ErrorOf([&] { x.GetPosition(); }), 8u);
    // Read throws without a stream, but ReadChar reports the same state as -1, just as it does at
    // the end of the data.
    EXPECT_EQ(x.ReadChar(), -1);
    // Starts at a value other than 0 so that the check proves Write sets it. Writing without a
    // stream is accepted and reports no bytes written.
    unsigned long written = 7;
    x.Write("abc", 3, &written);
    EXPECT_EQ(written, 0u);
    EXPECT_NE(x.Cast("KvFilter"), nullptr);
    EXPECT_FALSE(x.IsPositionable());
}

// Truncated or hostile input ends every reader with a KvError, never a hang.
TEST(KvXStream, HostileInputsGiveErrors)
{
    // Each read builds its own streams, so one failing case leaves nothing behind for the next.
    struct Case
    {
        const char* name;
        std::function<void()> read;
        unsigned long code;
    } cases[] = {
        {"word through a broken hex filter",
         []
         {
             // 414243 decodes to ABC. The z is not a hex digit, and the filter's failure reaches
             // the caller of ReadWord as error 8.
             KvXStream x(new ASCIIHexDecode(Source("414243zz"), true), true);
             char b[16];
             x.ReadWord(b, sizeof(b), nullptr, false);
         },
         8},
        {"word longer than the buffer",
         []
         {
             KvXStream x(Source(std::string(100000, 'a')), true);
             char b[64];
             x.ReadWord(b, sizeof(b), nullptr, true);
         },
         6},
        {"unterminated quoted word",
         []
         {
             // Spaces do not end a quoted word, so without the buffer limit the read would run
             // through all 100000 of them.
             KvXStream x(Source("\"" + std::string(100000, ' ')), true);
             char b[64];
             x.ReadWord(b, sizeof(b), nullptr, true);
         },
         6},
        {"line longer than the buffer",
         []
         {
             KvXStream x(Source(std::string(100000, 'a')), true);
             char b[64];
             x.ReadLine(b, sizeof(b));
         },
         6},
        {"truncated ascii85",
         []
         {
             // Five characters form a full group, the other four do not, and the end mark ~> is
             // absent. Up to ten reads are made, so the error may come on a later line than the
             // first.
             KvXStream x(new ASCII85Decode(Source("9jqo^BlbD"), true), true);
             char b[64];
             for (int i = 0; i < 10; ++i)
                 x.ReadLine(b, sizeof(b));
         },
         8},
        {"run-length literal cut short",
         []
         {
             // A length byte of 0x7f announces 128 literal bytes, but three follow.
             RunLengthDecode d(Source(std::string("\x7f", 1) + "abc"), true);
             char b[256];
             d.Read(b, sizeof(b), nullptr);
         },
         42},
        {"counted string over a short stream",
         []
         {
             // The count claims 0x7fffffff units over two bytes of data. The literal is split
             // because "ab" would otherwise be read as part of the hex escape, and the explicit
             // length 6 covers count and data.
             KvBuffer b(std::string("\x7f\xff\xff\xff"
                                    "ab",
                                    6)
                            .data(),
                        6);
             ReadPascalUnicodeString(&b, kBigEndian, false);
         },
         19},
        {"counted string through a non-seekable filter",
         []
         {
             // Decodes to a count of 0xFFFFFFFF followed by the single unit 0041.
             ASCIIHexDecode d(Source("FFFFFFFF0041>"), true);
             ReadPascalUnicodeString(&d, kBigEndian, true);
         },
         19},
        {"strict integer at the end",
         []
         {
             KvBuffer b("abc", 3);
             // Three bytes are there and four are needed, and strict does not allow padding with
             // zeros.
             ReadULong(&b, true, kLittleEndian);
         },
         19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.read), c.code) << c.name;
}

} // namespace file_KvXStreamTest
