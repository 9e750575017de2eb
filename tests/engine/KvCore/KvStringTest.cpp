/*
 * Checks KvString: how buffers grow, are pooled and are shared between copies, and how text is
 * built, searched, compared and rewritten, along with the free compare, wildcard and echo
 * functions. Copies share one buffer until one of them is written to, so many checks compare
 * c_str() addresses as well as text. Freed buffers go to a pool and may come back larger than
 * asked for, so a test that expects an exact capacity clears gCharCache first. Tests that provoke
 * errors silence the trace through a scoped helper and compare the error code.
 */
#include "KvCore/KvString.h"
#include "KvCore/KvError.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace file_KvStringTest
{

namespace
{
// Silences the error trace of the errors a test provokes on purpose.
struct QuietErrors
{
    // This initializer runs before the constructor body, so the old hook is saved before it is
    // replaced.
    KvError::TraceHook fOld = KvError::GetTraceHook();
    QuietErrors()
    {
        KvError::SetTraceHook([](const KvError&) {});
    }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so the
    // silence does not reach later tests.
    ~QuietErrors() { KvError::SetTraceHook(fOld); }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture; an object they share
// with the test has to be static.
unsigned long ErrorOf(void (*f)())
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

// Wildcard matching by its definition, for comparison.
bool ReferenceMatch(const char* p, const char* t)
{
    if (*p == 0) return *t == 0;
    // A star either stands for nothing, and the pattern moves on, or takes one character of the
    // text and stays. Trying both is exponential with many stars, so this serves for short inputs
    // only.
    if (*p == '*') return ReferenceMatch(p + 1, t) || (*t != 0 && ReferenceMatch(p, t + 1));
    return *t != 0 && (*p == '?' || *p == *t) && ReferenceMatch(p + 1, t + 1);
}

std::string Str(const KvString& s)
{
    // Uses the length, so that zero bytes inside the text take part in a comparison.
    return std::string(s.c_str(), s.length());
}
} // namespace

TEST(KvString, GrowthRuleWithEmptyPools)
{
    KvString::gCharCache->Clear();
    KvString s("abcde");
    EXPECT_EQ(s.capacity(), 5);
    s += 'f';
    // Capacity leaves out the closing zero, so 9 stands for the smallest grown buffer of ten
    // bytes.
    EXPECT_EQ(s.capacity(), 9);
    EXPECT_EQ(Str(s), "abcdef");

    KvString::gCharCache->Clear();
    KvString big(100L);
    EXPECT_EQ(big.capacity(), 100);
    big += std::string(100, 'x').c_str();
    // Filling the string exactly to its capacity needs no new buffer. The next character does, and
    // 149 means 150 bytes with the closing zero.
    EXPECT_EQ(big.capacity(), 100);
    big += 'y';
    EXPECT_EQ(big.capacity(), 149);
    EXPECT_EQ(big.length(), 101);

    // Far beyond the capacity the new buffer is needed + 1 (at least 10).
    KvString::gCharCache->Clear();
    KvString t("ab");
    t += std::string(40, 'z').c_str();
    // 2 + 40 = 42 characters are needed, and the buffer has one byte more for the zero.
    EXPECT_EQ(t.capacity(), 42);
}

TEST(KvString, PooledBuffersAreReused)
{
    KvString::gCharCache->Clear();
    // Holds only the address for a comparison; the string it came from is gone by then, so it must
    // not be read through.
    const char* first;
    {
        // The inner scope ends the string's life here, which returns its buffer of 23 + 1 bytes to
        // the pool.
        KvString a("some text of 23 letters");
        first = a.c_str();
    }
    // A text of 20 letters accepts the pooled buffer of 24 bytes (21 .. 41 bytes).
    KvString b("twenty letters here!");
    EXPECT_EQ(b.c_str(), first);
    // The capacity is that of the pooled buffer, not of the 20 letters asked for.
    EXPECT_EQ(b.capacity(), 23);
    EXPECT_EQ(Str(b), "twenty letters here!");
}

TEST(KvString, CopiesShareUntilWritten)
{
    KvString a("hello");
    KvString b = a;
    KvString c;
    c = b;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());

    // Writing detaches only the string written to; the other two go on sharing.
    b += " world";
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(b), "hello world");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());

    // The index operator hands out a writable character, so the buffer has to be made private
    // before the write.
    c[0] = 'J';
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(c), "Jello");

    KvString d = a;
    long n = -1;
    // The returned pointer lets the caller write at any later time, so the string has to leave the
    // shared buffer already at this call.
    char* raw = d.Get(&n);
    EXPECT_EQ(n, 5);
    EXPECT_NE(raw, a.c_str());
    raw[1] = 'a';
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(d), "hallo");

    // A private copy keeps the capacity, so every index that was valid stays valid.
    // The buffer may come from a pool with old bytes: set the byte that is checked.
    KvString room(100L);
    room[99] = 'r';
    KvString other = room;
    other[99] = 'x';
    EXPECT_GE(other.capacity(), 100);
    EXPECT_EQ(room[99L], 'r');

    // Direct writes make the length unknown; it is found again by a scan.
    KvString e("abcdef");
    e.Get()[3] = 0;
    EXPECT_EQ(e.length(), 3);
    const KvString f("xyz");
    // The write goes to a private copy, so the length that has to be found again is that of g
    // alone; f keeps its 3.
    KvString g = f;
    g.Get()[1] = 0;
    EXPECT_EQ(f.length(), 3);
    EXPECT_EQ(g.length(), 1);
}

TEST(KvString, ConstructionFromNullEmptyAndCounts)
{
    // A null text leaves the string without a buffer, and "" gives it one. Both count as empty and
    // equal, c_str() gives "" even without a buffer, and only Get() shows the difference.
    KvString none(static_cast<const char*>(nullptr));
    KvString empty("");
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_NE(empty.Get(), nullptr);
    EXPECT_TRUE(none == empty);
    EXPECT_TRUE(none == static_cast<const char*>(nullptr));
    EXPECT_FALSE(KvString("a") == static_cast<const char*>(nullptr));

    // With an explicit count the zero is an ordinary character and the length is not found by a
    // scan.
    KvString withZero("a\0b", 3);
    EXPECT_EQ(withZero.length(), 3);
    EXPECT_EQ(withZero[2L], 'b');
    // A count of zero or a negative size gives a string without a buffer.
    EXPECT_TRUE(KvString("abc", 0).Get() == nullptr);
    EXPECT_TRUE(KvString(-4L).Get() == nullptr);
    // A size alone reserves room; the text stays empty.
    KvString room(8L);
    EXPECT_EQ(room.length(), 0);
    EXPECT_STREQ(room.c_str(), "");

    KvString moved(KvString("moved"));
    KvString target("x");
    target = static_cast<KvString&&>(moved);
    EXPECT_EQ(Str(target), "moved");
    target = "assigned";
    EXPECT_EQ(Str(target), "assigned");
    // The old buffer has to stay alive until its bytes are copied, because the source points into
    // it.
    target = target.c_str() + 2; // from the string's own bytes
    EXPECT_EQ(Str(target), "signed");
}

TEST(KvString, IndexBounds)
{
    QuietErrors quiet;
    KvString::gCharCache->Clear();
    KvString s("abc");
    ASSERT_EQ(s.capacity(), 3);
    EXPECT_EQ(s[2], 'c');
    // Static, because the lambdas below are passed as plain function pointers and cannot capture a
    // local.
    static KvString gRoom;
    // Room for 10 characters with a text of only 3, to show that indexes are checked against the
    // capacity: 3 is accepted, while 10 and -1 throw error 7.
    gRoom = KvString(10L);
    gRoom.Set("abc", 3);
    EXPECT_EQ(static_cast<const KvString&>(gRoom)[3], 0); // at length: the zero byte
    EXPECT_EQ(ErrorOf([] { (void)static_cast<const KvString&>(gRoom)[10]; }), 7u);
    EXPECT_EQ(ErrorOf([] { (void)static_cast<const KvString&>(gRoom)[-1L]; }), 7u);
    EXPECT_EQ(ErrorOf([] { gRoom[10L] = 'x'; }), 7u);
    // Without a buffer even index 0 is out of range.
    EXPECT_EQ(ErrorOf([] { (void)KvString()[0]; }), 7u);
    EXPECT_EQ(ErrorOf([] { KvString().SetLength(-1); }), 3u);
    // Gives up the text here, so the static does not keep it until the program ends.
    gRoom = KvString();
}

TEST(KvString, AppendSetAndSetLength)
{
    KvString s("abc");
    // The source grows along with the target, so the number of bytes to append has to be settled
    // before the write.
    s += s;
    EXPECT_EQ(Str(s), "abcabc");
    s += s.c_str() + 4; // bytes from the own buffer while it grows
    EXPECT_EQ(Str(s), "abcabcbc");
    // Appending a zero character or a null text changes nothing.
    s += '\0';
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(Str(s), "abcabcbc");
    EXPECT_EQ(Str(KvString("left") + KvString("right")), "leftright");
    EXPECT_EQ(Str(KvString() + KvString()), "");

    // Bytes 3 to 7 move to 0 to 4. The two ranges overlap, so the copy has to allow for that.
    s.Set(s.c_str() + 3, 5); // in place, overlapping
    EXPECT_EQ(Str(s), "abcbc");
    // Exact capacities only with empty pools (a pooled buffer may be larger).
    KvString::gCharCache->Clear();
    KvString full("0123456789");
    ASSERT_EQ(full.capacity(), 10);
    full.Set(full.c_str() + 1, 9); // 9 < capacity: in place
    EXPECT_EQ(Str(full), "123456789");
    KvString tight("xyz");
    tight.Set(tight.c_str(), 3); // not below the capacity: new buffer from the old bytes
    EXPECT_EQ(Str(tight), "xyz");
    // A second owner forces the next Set into another buffer, although the new text would fit the
    // old one.
    KvString shared = tight;
    tight.Set("q", 1);
    EXPECT_EQ(Str(shared), "xyz");
    EXPECT_EQ(Str(tight), "q");

    KvString grow("keep");
    KvString copy = grow;
    // Growing keeps the old text and detaches from the copy. The content of the added bytes is not
    // checked here, so do not rely on it.
    grow.SetLength(50);
    EXPECT_EQ(grow.length(), 50);
    EXPECT_EQ(std::memcmp(grow.c_str(), "keep", 4), 0);
    EXPECT_EQ(Str(copy), "keep");
    grow.SetLength(2);
    EXPECT_EQ(Str(grow), "ke");
}

TEST(KvString, PrintfIsLocaleFreeAndBounded)
{
    EXPECT_EQ(Str(KvString::printf("%d-%s-%.2f", 42, "x", 1.5)), "42-x-1.50");
    // A field width of 5000 is cut to 4093 characters.
    EXPECT_EQ(KvString::printf("%5000d", 7).length(), 4093);
    EXPECT_EQ(KvString::printf("%s", "").length(), 0);

    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if ((german = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (german == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    KvString text = KvString::printf("%.1f", 2.5);
    // The text was made while the comma locale was active. The locale goes back before the check,
    // so later tests are not affected.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(Str(text), "2.5");
}

TEST(KvString, Searching)
{
    KvString s("abcABCabc");
    struct Case
    {
        const char* what;
        long start;
        bool ignoreCase;
        long expected;
    };
    // The text has 9 characters. An empty search text is found at any start up to and including 9,
    // the end, but not at 10. A negative start counts as 0.
    const Case cases[] = {
        {"abc", 0, false, 0}, {"abc", 1, false, 6},  {"ABC", 0, false, 3}, {"abc", 1, true, 3},
        {"bca", 0, true, 1},  {"abcd", 0, true, -1}, {"", 4, false, 4},    {"", 9, false, 9},
        {"", 10, false, -1},  {"c", 8, false, 8},    {"c", 9, false, -1},  {"a", -3, false, 0},
        // Starts that match the first byte only, a match that ends the text, one that
        // would run past it.
        {"cA", 0, false, 2},  {"bcAB", 0, false, 1}, {"Cabc", 0, false, 5},
        {"abcx", 0, false, -1}, {"bc", 2, false, 7}, {"bcd", 7, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.find(c.what, c.start, c.ignoreCase), c.expected)
            << c.what << " from " << c.start;
    EXPECT_EQ(s.find('B', 0), 4);
    EXPECT_EQ(s.find('a', 1), 6);
    EXPECT_EQ(s.find('z', 0), -1);
    EXPECT_EQ(s.findreverse('b'), 7);
    EXPECT_EQ(s.findreverse('z'), -1);
    // Searches for any character of the set and gives its position in the string: only 'C' occurs,
    // at 5.
    EXPECT_EQ(s.containsChar("xyC"), 5);
    EXPECT_EQ(s.containsChar(""), -1);
    EXPECT_EQ(KvString().find("a", 0, false), -1);
}

TEST(KvString, Comparing)
{
    QuietErrors quiet;
    EXPECT_LT(KvString("abc").cmp("abd"), 0);
    EXPECT_EQ(KvString().cmp(""), 0);
    EXPECT_GT(KvString("b").cmp(KvString("a")), 0);
    EXPECT_EQ(KvString("HeLLo").cmpIgnoreCase("hello"), 0);
    // cmp refuses null with error 3, unlike the equality operator, which treats null as empty
    // text.
    EXPECT_EQ(ErrorOf([] { (void)KvString("a").cmp(static_cast<const char*>(nullptr)); }), 3u);
    EXPECT_EQ(ErrorOf([] { (void)KvString("a").cmpIgnoreCase(static_cast<const char*>(nullptr)); }),
              3u);
    EXPECT_TRUE(KvString("x") == "x");
    EXPECT_TRUE("x" == KvString("x"));
    EXPECT_TRUE(KvString("x") != "xy");
    // Equality looks at the whole length, so a difference behind a zero byte counts.
    EXPECT_TRUE(KvString("a\0b", 3) != KvString("a\0c", 3));
    EXPECT_TRUE(KvString("a") < KvString("b"));
    EXPECT_FALSE(KvString("b") < KvString("a"));
}

TEST(KvString, SubstrAndCase)
{
    KvString s("abcdef");
    struct Case
    {
        long pos, n;
        const char* expected;
    };
    // A negative position moves to 0 without shortening the count, so -5 with 2 gives "ab". A
    // count of -1 means up to the end, while -2 gives nothing, as does a position at or past the
    // end.
    const Case cases[] = {{0, 3, "abc"}, {-5, 2, "ab"}, {4, -1, "ef"}, {4, 10, "ef"},
                          {2, 0, ""},    {6, 1, ""},    {9, -1, ""},   {1, -2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(Str(s.substr(c.pos, c.n)), c.expected) << c.pos << "," << c.n;
    // The byte 0xC4 stays as it is in both directions: only the letters A to Z change case. The
    // results are new strings, as the last check on the source shows.
    KvString mixed("Ab\xC4z-Z");
    EXPECT_EQ(Str(mixed.loCase()), "ab\xC4z-z");
    EXPECT_EQ(Str(mixed.hiCase()), "AB\xC4Z-Z");
    EXPECT_EQ(Str(mixed), "Ab\xC4z-Z");
    EXPECT_EQ(Str(KvString("a.b.c").replace('.', '/')), "a/b/c");
}

TEST(KvString, ReplaceStripFilter)
{
    EXPECT_EQ(Str(KvString("aXbxc").replace("x", "--", true)), "a--b--c");
    EXPECT_EQ(Str(KvString("aXbxc").replace("x", "--", false)), "aXb--c");
    EXPECT_EQ(Str(KvString("aaa").replace("a", "aa")), "aaaaaa"); // never re-searched
    EXPECT_EQ(Str(KvString("abab").replace("ab", "")), "");
    // An empty search text leaves the string unchanged; it would otherwise match at every
    // position.
    EXPECT_EQ(Str(KvString("abc").replace("", "x")), "abc");

    EXPECT_EQ(Str(KvString("  \tmid dle\n ").strip(" \t\n")), "mid dle");
    // The two flags choose the front and the back.
    EXPECT_EQ(Str(KvString("xxaxx").strip("x", true, false)), "axx");
    EXPECT_EQ(Str(KvString("xxaxx").strip("x", false, true)), "xxa");
    EXPECT_EQ(Str(KvString("xxxx").strip("x")), "");

    // With true the characters of the set are dropped, with false they are the only ones kept.
    EXPECT_EQ(Str(KvString("a1b2c3").Filter("0123456789", true)), "abc");
    EXPECT_EQ(Str(KvString("a1b2c3").Filter("0123456789", false)), "123");
    EXPECT_EQ(Str(KvString("a1\0b2", 5).Filter("", true)), "a1"); // ends at the zero

    EXPECT_EQ(Str(KvString("image.TIF").RmvBack(".tif", true)), "image");
    EXPECT_EQ(Str(KvString("image.TIF").RmvBack(".tif", false)), "image.TIF");
    // The ending is not removed when it is the whole string, so the result does not become empty.
    EXPECT_EQ(Str(KvString(".tif").RmvBack(".tif", false)), ".tif");
}

TEST(KvString, StripTrailingZeros)
{
    // Zeros go only behind a decimal point, so "100" stays. ".000" gives "0" and not an empty
    // text, and "1.0.0" loses its last zero but keeps the point before it.
    const char* cases[][2] = {
        {"1.500", "1.5"},   {"2.000", "2"},      {".000", "0"},     {"100", "100"},
        {"10.01", "10.01"}, {"-0.250", "-0.25"}, {"1.0.0", "1.0."}, {"", ""}};
    for (auto& c : cases)
        EXPECT_EQ(Str(KvString(c[0]).stripTrailingZeros()), c[1]) << c[0];
}

TEST(KvString, LineFeeds)
{
    // CR LF counts as one line end, but LF CR as two, which is why an empty line appears between b
    // and c.
    EXPECT_EQ(Str(KvString("a\r\nb\n\rc\rd\ne").adjustLineFeed("\n")), "a\nb\n\nc\nd\ne");
    EXPECT_EQ(Str(KvString("a\nb\r\n").adjustLineFeed("\r\n")), "a\r\nb\r\n");
    EXPECT_EQ(Str(KvString("x\ny\0\nz", 6).adjustLineFeed("\r")), "x\ry");
    // The first line end in the text decides, even when others follow; a text without one answers
    // "\r".
    const char* cases[][2] = {{"no line end", "\r"}, {"a\nb\r\n", "\n"}, {"a\r\nb\n", "\r\n"},
                              {"a\rb\n", "\r"},      {"", "\r"},         {"end\r", "\r"}};
    for (auto& c : cases)
        EXPECT_EQ(Str(KvString(c[0]).getLineFeed()), c[1]) << c[0];
}

TEST(KvString, CaseFoldingCompare)
{
    EXPECT_EQ(Kvstricmp("ABC", "abc"), 0);
    // Letters fold to lower case: '[' is 0x5B and lies below 'a', 0x61. Folding to upper case
    // would compare it with 'A', 0x41, and turn the sign around.
    EXPECT_LT(Kvstricmp("[", "a"), 0); // '[' is not folded
    EXPECT_GT(Kvstricmp("abd", "ABC"), 0);
    EXPECT_LT(Kvstricmp("ab", "abc"), 0);
    // As a signed character 0xE4 is -28, which puts it below 'a' at 97; as an unsigned one it
    // would be 228 and above.
    EXPECT_GT(Kvstricmp("\xE4", "a"), 0 - 256); // bytes compare as signed characters
    EXPECT_LT(Kvstricmp("\xE4", "a"), 0);
    EXPECT_EQ(Kvstrincmp("ABCx", "abcy", 3), 0);
    EXPECT_NE(Kvstrincmp("ABCx", "abcy", 4), 0);
    EXPECT_EQ(Kvstrincmp("a", "b", 0), 0);
    // The comparison ends at the closing zeros, even though the count allows more.
    EXPECT_EQ(Kvstrincmp("ab", "AB", 10), 0);
}

TEST(KvString, WildcardMatch)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"a*c", "abbc", true},    {"a?c", "ac", false},       {"*", "", true},
        {"abc", "ab", false},     {"A*", "abc", false},       {"a?c", "abc", true},
        {"*.tif", "x.tif", true}, {"*.tif", "x.tiff", false}, {"a*b*c", "aXbYbZc", true},
        {"a*", "a", true},        {"a**", "a", true},         {"*b", "bab", true},
        {"*a", "bab", false},     {"?", "", false},           {"", "", true},
        {"", "a", false},         {"a*?", "a", false},        {"*?*", "x", true},
        {"a*b", "ab*b", true},    {"x*y", "x*y", true},       {"x?y", "x?y", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    EXPECT_FALSE(StrMatch(nullptr, "a"));
    EXPECT_FALSE(StrMatch("a", nullptr));
    const char* same = "*";
    EXPECT_TRUE(StrMatch(same, same));

    // Every pattern and text over a small alphabet agrees with a plain recursive matcher.
    for (int pc = 0; pc < 4 * 4 * 4 * 4 * 4; ++pc)
    {
        std::string pattern;
        // The digits of pc in base 4, lowest first, pick the characters: 27 gives 3, 2, 1 and so
        // the pattern "?*b". The number 0 gives the empty pattern.
        for (int k = pc; k > 0; k /= 4)
            pattern += "ab*?"[k % 4];
        for (int tc = 0; tc < 3 * 3 * 3 * 3; ++tc)
        {
            std::string text;
            for (int k = tc; k > 0; k /= 3)
                text += "ab*"[k % 3];
            // ASSERT ends the test at the first difference, which the message names, instead of
            // reporting thousands of them.
            ASSERT_EQ(StrMatch(pattern.c_str(), text.c_str()),
                      ReferenceMatch(pattern.c_str(), text.c_str()))
                << pattern << " ~ " << text;
        }
    }

    // Many stars against a long text that almost matches must not take exponential time.
    std::string text(2000, 'a');
    // The text has no b, so a matcher that tries every split between the stars would go through
    // all of them before it gives up.
    EXPECT_FALSE(StrMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str()));
    EXPECT_TRUE(StrMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*", text.c_str()));
}

TEST(KvString, SharedBuffersAcrossThreads)
{
    KvString original("a string shared by several threads");
    std::vector<std::thread> threads;
    // One counter for each thread, so they need no lock; they are read only after the join.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&original, &bad, t]
            {
                for (int i = 0; i < 5000; ++i)
                {
                    KvString copy = original;
                    KvString second;
                    second = copy;
                    // Every third copy is written to and must leave the shared buffer without
                    // disturbing the other threads. It then differs from the original by exactly
                    // one character, while its partner second still has to be equal.
                    if (i % 3 == 0) copy += 'x';
                    if (second != original) ++bad[t];
                    if (i % 3 == 0 && copy.length() != original.length() + 1) ++bad[t];
                }
            });
    for (auto& th : threads)
        th.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(Str(original), "a string shared by several threads");
}

// A caller's text in a message: whole up to the length, else cut before the character that
// crosses it (never inside a UTF-8 sequence) and marked with an ellipsis.
TEST(KvString, EchoTextCutsWholeCharacters)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string a200(200, 'a');
    EXPECT_EQ(Str(KvEchoText(a200.c_str())), a200);
    // The ellipsis comes on top of the 200 bytes kept; a text of exactly 200 gets none.
    EXPECT_EQ(Str(KvEchoText((a200 + "b").c_str())), a200 + ellipsis);
    // "\xC3\xA9" (e acute) takes bytes 200 and 201: cut before it.
    EXPECT_EQ(Str(KvEchoText((std::string(199, 'a') + "\xC3\xA9").c_str())),
              std::string(199, 'a') + ellipsis);
    // The second argument replaces the usual limit of 200, so three of the six letters stay.
    EXPECT_EQ(Str(KvEchoText(KvString("abcdef"), 3)), "abc" + ellipsis);
    EXPECT_EQ(Str(KvEchoText(static_cast<const char*>(nullptr))), "");
}

} // namespace file_KvStringTest
