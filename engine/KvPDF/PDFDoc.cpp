/*
 * Keeps a document's table of indirect objects and turns PDF text into values. The longer
 * ReadObject reads one token from a stream; ParseValue calls it recursively and builds arrays,
 * dictionaries and references from the tokens on a stack that its levels share. MakeIndirect puts
 * a value into the table; GetEntry looks a number up, and MakeEntry also creates the entry, both
 * through a small cache of recent entries that must be emptied together with the table. Bytes
 * read, parsed values, new names and new entries are charged to fBudget along the way.
 */
#include "KvPDF/PDFDoc.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvPDF/KvXMP.h"

#include "KvCore/KvError.h"
#include "KvIO/KvFilter.h"
#include "KvPDF/PDFError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

// What GetEntry returns for numbers the table does not hold, so that a lookup can return a
// reference without inserting anything.
const KvNeverDestroyed<IndirectObject> gNullEntryObject;
const IndirectObject& gNullEntry = *gNullEntryObject;
const KvNeverDestroyed<IndirectObject> gFreeEntryObject(IndirectObject{PDFObj(), 0, IndirectObject::kFree, 0, 0});
const IndirectObject& gFreeEntry = *gFreeEntryObject;
// What an entry of the table, a name new to the document and a parsed value cost in
// memory, charged to the ledger as bytes moved.
constexpr long long kEntryBytes = 64;
constexpr long long kNameBytes = 160;
constexpr long long kValueBytes = 32;

bool IsWhite(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The value 0 to 15 of a hex digit in either case, or -1, which callers test by sign to skip or
// keep the byte.
int HexValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One byte of the stream, or -1 at its end. Every byte the tokenizer consumes is charged
// here as bytes moved, whatever becomes of it (blanks, comments, bytes a hex string skips,
// escapes that make nothing): no caller, and no re-read of overlapping text, can leave
// bytes uncharged. A byte pushed back is charged again when it is read again.
int GetByte(KvStream* stream, PDFBudget& budget)
{
    unsigned char c = 0;
    unsigned long got = 0;
    stream->Read(&c, 1, &got);
    // The end of the data is not charged, as no byte was consumed.
    if (got != 1) return -1;
    budget.Charge(PDFBudget::kBytes, 1);
    return c;
}

// Steps back one byte, so it may only follow a GetByte that returned a byte; at the end of the
// data nothing was consumed and a step back would repeat an older byte.
void PushBack(KvStream* stream)
{
    stream->SetPosition(-1, kKvSeekRelative);
}

// Only the first text is folded, so b must be given in lower case. The lengths are compared first
// because a has no terminating zero that could be relied on.
bool EqualsNoCase(const char* a, int n, const char* b)
{
    if (static_cast<int>(std::strlen(b)) != n) return false;
    for (int i = 0; i < n; ++i)
    {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// An optional "-" followed only by decimal digits (a lone "-" counts).
bool IsIntegerText(const char* s, int n)
{
    int i = s[0] == '-' ? 1 : 0;
    for (; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return n > 0;
}

// An integer as written; anything else (a reference included, which is never resolved
// while parsing) is PDF error 2 as for any number that is not one.
int DirectInt(const PDFObj& v)
{
    if (v.GetRawType() == PDFObj::kReal) return v.GetInt();
    if (v.GetRawType() != PDFObj::kInt) ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
    return v.GetInt();
}

// The bytes of the token being read.
struct TokenBytes
{
    // Refers to the document's scratch buffer, whose capacity outlives the token. An AddBack may
    // move the bytes, so the pointer from GetData is to be taken after the last one.
    std::vector<char>& v;
    void AddBack(char c) { v.push_back(c); }
    int GetCount() const { return static_cast<int>(v.size()); }
    const char* GetData() const { return v.data(); }
    char operator[](int i) const { return v[static_cast<size_t>(i)]; }
};

// How a token began, not what it is: numbers, keywords, brackets, "<<" and ">>" are all words here
// and are told apart once their bytes are complete.
enum TokenKind
{
    kTokenWord,
    kTokenName,
    kTokenLiteral,
    kTokenHex,
};

} // namespace

PDFDoc::PDFDoc() : fVersion("1.4")
{
    fNames.Set(new PDFNameContext(), true);
    ResetTable();
    if (!PDFCheckModules()) throw KvError(55, nullptr, __FILE__, __LINE__);
}

PDFDoc::~PDFDoc()
{
    Init();
}

void PDFDoc::ResetTable()
{
    // Values are taken out first: a stream value that goes away removes its own entry.
    KvArray<PDFObj> values;
    values.SetGrowth(0, 1 << 30);
    for (auto& entry : fTable)
        if (entry.second.object.GetRawType() != PDFObj::kNull)
        {
            values.AddBack(entry.second.object);
            // The copy in values keeps the object alive, so emptying the entry destroys nothing
            // while the loop is still walking the table.
            entry.second.object = PDFObj::Null;
        }
    fTable.clear();
    // The cached entries point into the table just cleared and would dangle.
    for (RecentEntry& recent : fRecentEntries)
        recent = RecentEntry();
    // The size is one more than the highest number in use, counting entry 0, which heads the list
    // of free objects in a PDF file and has generation 65535 there.
    fTableSize = 1;
    fGapsFree = false;
    IndirectObject& zero = fTable[0];
    zero = IndirectObject();
    zero.generation = 65535;
    zero.flags = IndirectObject::kFree;
    zero.offset = 0;
    fRootNumber = 0;
    // Only now may the old values go: a stream value that reaches back into the table on its way
    // out finds the new, complete one.
    values.Clear();
}

char* PDFDoc::String2Name(const KvString& text)
{
    // Comparing the name count before and after shows whether the text was new; a name already
    // known costs nothing here.
    const size_t before = fNames.Get()->GetNameCount();
    char* name = PDFString2Name(text, fNames.Get());
    // A name new to the document is kept with its index entries: charged by that memory.
    if (fNames.Get()->GetNameCount() != before) fBudget.Charge(PDFBudget::kBytes, kNameBytes + text.length());
    return name;
}

// Looks a name up in a small table of recent names before interning it. The FNV-1a hash picks one
// slot, and a different name in that slot is simply replaced, so a collision costs time but gives
// no wrong name. Longer texts bypass the table.
char* PDFDoc::TokenName(const char* text, int length)
{
    if (length > kRecentNameBytes) return String2Name(KvString(text, length));
    if (fRecentNames.empty()) fRecentNames.resize(kRecentNames);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    // Masking picks a valid slot for each hash only if kRecentNames is a power of two.
    RecentName& recent = fRecentNames[hash & (kRecentNames - 1)];
    // The length is compared first, so memcmp does not run past the end of a shorter stored name.
    if (recent.name != nullptr && recent.length == length && std::memcmp(recent.name, text, static_cast<size_t>(length)) == 0)
        return recent.name;
    char* name = String2Name(KvString(text, length));
    recent.name = name;
    recent.length = length;
    return name;
}

// Looks an entry up without creating one. A number outside the table gives the null entry; a
// number inside it that has no entry is a gap, which counts as free when fGapsFree is set and as
// null otherwise. The results for missing numbers are shared, so they must not be changed.
const IndirectObject& PDFDoc::GetEntry(int n) const
{
    if (n < 0 || n >= fTableSize) return gNullEntry;
    RecentEntry& recent = fRecentEntries[n & (kRecentEntries - 1)];
    if (recent.number == n) return *recent.entry;
    const auto at = fTable.find(n);
    if (at == fTable.end()) return fGapsFree ? gFreeEntry : gNullEntry;
    // Entries never move nor go away before the table is reset.
    recent.number = n;
    // The cache is shared with MakeEntry, which hands out changeable entries, hence the cast from
    // this const lookup.
    recent.entry = const_cast<IndirectObject*>(&at->second);
    return at->second;
}

// Returns the entry of a number, creating it if needed. It does not check the range itself: Entry
// does that for numbers from outside, and RemoveObject tests against the table size first.
IndirectObject& PDFDoc::MakeEntry(int n)
{
    RecentEntry& recent = fRecentEntries[n & (kRecentEntries - 1)];
    if (recent.number == n && n >= 0) return *recent.entry;
    const auto at = fTable.find(n);
    if (at != fTable.end())
    {
        recent.number = n;
        recent.entry = &at->second;
        return at->second;
    }
    fBudget.Charge(PDFBudget::kBytes, kEntryBytes);
    IndirectObject& e = fTable[n];
    recent.number = n;
    recent.entry = &e;
    // A new entry inside a table with free gaps starts as free, so creating it does not change
    // what GetEntry said about it. This must precede the growth below: with size 10, number 12 is
    // no gap and gets no free flag, then the size becomes 13 and 10 and 11 are the new gaps.
    if (fGapsFree && n < fTableSize) e.flags = IndirectObject::kFree;
    if (n >= fTableSize) fTableSize = n + 1;
    return e;
}

std::vector<int> PDFDoc::EntryNumbers() const
{
    std::vector<int> numbers;
    numbers.reserve(fTable.size());
    for (const auto& entry : fTable)
        numbers.push_back(entry.first);
    // Callers get ascending numbers, whatever order the table is walked in. Entry 0 and free
    // entries are among them, gaps are not.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The checked way to an entry: the number must lie in 0 to kMaxObjects - 1. The upper limit also
// bounds fTableSize, since a single large number would otherwise raise it at once.
IndirectObject& PDFDoc::Entry(int n)
{
    if (n < 0) throw KvError(7, "PDF object number", __FILE__, __LINE__);
    if (n >= kMaxObjects) ThrowPDF(pdfErrSyntax, "Object number too large");
    return MakeEntry(n);
}

// True for an object whose value was set in memory or that is marked in use. The kDefined flag
// alone does not count, and RemoveObject clears both flags tested here, so a removed object is no
// longer defined.
bool PDFDoc::IsDefined(int n) const
{
    const IndirectObject& e = GetEntry(n);
    return (e.flags & (IndirectObject::kLoaded | IndirectObject::kInUse)) != 0;
}

void PDFDoc::SetObjectModified(int n, bool on)
{
    IndirectObject& e = Entry(n);
    if (on)
    {
        e.flags |= IndirectObject::kModified;
        fModified = true;
    }
    else
    {
        // The document's own fModified stays set, because other objects may have been modified
        // too.
        e.flags &= static_cast<unsigned char>(~IndirectObject::kModified);
    }
}

// Frees the object but keeps its entry, marked free and modified. Anything but a reference, or a
// number outside the table, is ignored without an error.
void PDFDoc::RemoveObject(const PDFObj& reference)
{
    if (reference.GetRawType() != PDFObj::kRef) return;
    const int n = reference.GetObjectNumber();
    if (n < 0 || n >= fTableSize) return;
    IndirectObject& e = MakeEntry(n);
    PDFObj old = e.object; // released after the entry is consistent again
    e.object = PDFObj::Null;
    e.flags = static_cast<unsigned char>((e.flags | IndirectObject::kFree | IndirectObject::kModified) &
                                         ~(IndirectObject::kLoaded | IndirectObject::kInUse));
    // References made with the old generation no longer match the number, as PDF expects of a
    // freed object: 7 0 becomes 7 1.
    e.generation += 1;
    fModified = true;
    // Number 0 stands for no root, as after ResetTable.
    if (n == fRootNumber) fRootNumber = 0;
}

// Stores a value under a number and returns a reference to it. Number 0 asks for a new one, which
// is the table size: after a reset the first call gives 1, the next 2, as Entry raises the size
// each time. Freed numbers are not taken again this way. The modified flag is left as it was.
PDFObj PDFDoc::MakeIndirect(const PDFObj& value, int n, int generation)
{
    if (n == 0)
    {
        n = fTableSize;
        // A new number starts at generation 0, whatever the caller passed.
        generation = 0;
    }
    IndirectObject& e = Entry(n);
    e.object = value;
    e.object.SetDoc(this);
    e.generation = generation;
    e.flags = static_cast<unsigned char>((e.flags | IndirectObject::kDefined | IndirectObject::kLoaded) &
                                         ~IndirectObject::kFree);
    return MakeReference(n, generation);
}

PDFObj PDFDoc::MakeReference(int n, int generation)
{
    return PDFObj::NewReference(this, n, generation);
}

// ---- Tokenizer ----------------------------------------------------------------------------

bool PDFDoc::ReadObject(KvStream* stream, PDFObj& out, int expectedKind, bool eofIsError, bool raw)
{
    fTokenBuffer.SetPosition(0, kKvSeekFromStart);
    fTokenBuffer.SetSize(0);
    // The token's bytes: kept between tokens (no allocation per token), grown by
    // doubling (a long token costs linear time).
    TokenBytes bytes{fScratch};
    fScratch.clear();
    // The document's own source, all in memory, is read in place (its position set once
    // the token is read); any other stream a byte at a time. Every byte is charged alike.
    struct Input
    {
        KvStream* stream;
        PDFBudget& budget;
        const unsigned char* bytes;
        long long size;
        long long at;
        // Runs however the token ends, a throw included, so the stream stands right behind the
        // bytes consumed. An exception leaving a destructor would end the program, so a failed
        // seek is swallowed.
        ~Input()
        {
            if (bytes == nullptr) return;
            try
            {
                stream->SetPosition(at, kKvSeekFromStart);
            }
            catch (...)
            {
            }
        }
        int Get()
        {
            if (bytes == nullptr) return GetByte(stream, budget);
            if (at < 0 || at >= size) return -1;
            budget.Charge(PDFBudget::kBytes, 1);
            return bytes[at++];
        }
        // Undoes the last Get, and only one that returned a byte. The charge for that byte is not
        // taken back.
        void Back()
        {
            if (bytes == nullptr)
                PushBack(stream);
            else
                --at;
        }
    };
    if (stream == fSource && !fSourceLookedUp) LookUpSourceBytes();
    Input in{stream, fBudget, stream == fSource ? fSourceBytes : nullptr, fSourceSize, 0};
    // In-place reading starts where the stream stands, since the caller may have moved it between
    // tokens.
    if (in.bytes != nullptr) in.at = stream->GetPosition();

    // State 1: between tokens. The blanks and comments skipped are bytes read like the
    // token's own: an object read again at every use (a reference whose offset holds
    // another object) skips them again, and is charged again.
    int c;
    for (;;)
    {
        c = in.Get();
        if (c < 0)
        {
            if (eofIsError) ThrowPDF(pdfErrUnexpectedEOF, "Unexpected EOF while reading object");
            return false;
        }
        if (IsWhite(c)) continue;
        if (c == '%')
        {
            // The first line-end byte closes the comment; the "\n" of a "\r\n" pair is then
            // skipped as a blank.
            while (c >= 0 && c != '\r' && c != '\n')
                c = in.Get();
            if (c < 0)
            {
                if (eofIsError) ThrowPDF(pdfErrUnexpectedEOF, "Unexpected EOF while reading object");
                return false;
            }
            continue;
        }
        break;
    }

    TokenKind kind = kTokenWord;
    int ender = -1; // the byte that ended a word
    if (c == '(')
    {
        kind = kTokenLiteral;
        int depth = 0;
        // A byte read ahead that belongs to the next pass, or -1. Keeping it here avoids stepping
        // back and charging it twice.
        int pending = -1;
        for (;;)
        {
            if (bytes.GetCount() >= kMaxTokenBytes) ThrowPDF(pdfErrSyntax, "String too long");
            int b = pending >= 0 ? pending : in.Get();
            pending = -1;
            if (b < 0) break;
            if (b == '(')
            {
                ++depth;
                bytes.AddBack('(');
            }
            else if (b == ')')
            {
                // Balanced parentheses belong to the string and only the unmatched one ends it:
                // "(a(b)c)" gives "a(b)c".
                if (depth == 0) break;
                --depth;
                bytes.AddBack(')');
            }
            else if (b == '\r')
            {
                // A bare "\r" and a "\r\n" pair both become one "\n".
                bytes.AddBack('\n');
                int next = in.Get();
                if (next >= 0 && next != '\n') pending = next;
            }
            else if (b == '\\')
            {
                int e = in.Get();
                if (e < 0) break;
                switch (e)
                {
                case 'n': bytes.AddBack('\n'); break;
                case 'r': bytes.AddBack('\r'); break;
                case 't': bytes.AddBack('\t'); break;
                case 'b': bytes.AddBack('\b'); break;
                case 'f': bytes.AddBack('\f'); break;
                // A backslash before a line end continues the string on the next line and adds
                // nothing.
                case '\n': break;
                case '\r':
                {
                    int next = in.Get();
                    if (next >= 0 && next != '\n') pending = next;
                    break;
                }
                default:
                    if (e >= '0' && e <= '7')
                    {
                        // One to three octal digits. In "\53x" the value is 5 * 8 + 3 = 43, a "+",
                        // and the "x" waits in pending; a ")" there still closes the string. Three
                        // digits can exceed a byte, so the low eight bits are kept: "\777" is 511
                        // and gives 255.
                        int value = e - '0';
                        for (int k = 1; k < 3; ++k)
                        {
                            int d = in.Get();
                            if (d >= '0' && d <= '7')
                                value = value * 8 + (d - '0');
                            else
                            {
                                pending = d; // read as the next string byte (or the end)
                                break;
                            }
                        }
                        bytes.AddBack(static_cast<char>(value & 0xFF));
                    }
                    else
                    {
                        // The backslash is dropped, which is also how "\(", "\)" and "\\" give
                        // their own character.
                        bytes.AddBack(static_cast<char>(e));
                    }
                }
            }
            else
            {
                bytes.AddBack(static_cast<char>(b));
            }
        }
    }
    else if (c == '<')
    {
        kind = kTokenHex;
        // The first digit of a pair waits here until the second arrives; -1 means none is waiting.
        int high = -1;
        bool any = false;
        for (;;)
        {
            if (bytes.GetCount() >= kMaxTokenBytes) ThrowPDF(pdfErrSyntax, "String too long");
            int b = in.Get();
            if (b < 0 || b == '>') break;
            if (b == '<' && !any && high < 0)
            {
                // "<<": the dictionary keyword.
                kind = kTokenWord;
                bytes.AddBack('<');
                bytes.AddBack('<');
                break;
            }
            const int v = HexValue(b);
            if (v < 0) continue;
            any = true;
            if (high < 0)
                high = v;
            else
            {
                bytes.AddBack(static_cast<char>(high * 16 + v));
                high = -1;
            }
        }
        // An odd last digit counts as followed by 0: "<486>" gives the bytes 48 and 60 in hex.
        if (kind == kTokenHex && high >= 0) bytes.AddBack(static_cast<char>(high * 16));
    }
    else if (c == '[' || c == ']')
    {
        bytes.AddBack(static_cast<char>(c));
    }
    else
    {
        const bool name = c == '/';
        // The slash itself is not stored; the kind records it, and "/" alone gives an empty name.
        if (name)
            kind = kTokenName;
        else
            bytes.AddBack(static_cast<char>(c));
        for (;;)
        {
            if (bytes.GetCount() >= kMaxTokenBytes) ThrowPDF(pdfErrSyntax, "Token too long");
            int b = in.Get();
            if (b < 0) break;
            if (IsWhite(b))
            {
                // The blank that ends a word is consumed, unlike the delimiters below, and
                // remembered because the keyword "stream" depends on which one it was.
                ender = b;
                break;
            }
            if (b == '(' || b == '/' || b == '[' || b == ']')
            {
                in.Back();
                break;
            }
            if (b == '<' || b == '>')
            {
                // The second ">" of ">>" completes the keyword. In any other place the byte starts
                // the next token and is put back.
                if (bytes.GetCount() == 1 && bytes[0] == b)
                {
                    bytes.AddBack(static_cast<char>(b));
                    break;
                }
                in.Back();
                break;
            }
            if (name && b == '#')
            {
                const int d1 = in.Get();
                if (d1 < 0) ThrowPDF(pdfErrRead, "");
                const int d2 = in.Get();
                if (d2 < 0) ThrowPDF(pdfErrRead, "");
                const int v1 = HexValue(d1) >= 0 ? HexValue(d1) : d1;
                const int v2 = HexValue(d2) >= 0 ? HexValue(d2) : d2;
                // Two hex digits make one byte: "/A#42" is the name "AB".
                bytes.AddBack(static_cast<char>((v1 * 16 + v2) & 0xFF));
                continue;
            }
            bytes.AddBack(static_cast<char>(b));
        }
    }

    // An empty token still needs a readable first byte, as the tests below look at text[0] before
    // the length.
    const char* text = bytes.GetCount() > 0 ? bytes.GetData() : "";
    const int n = bytes.GetCount();
    // The token's bytes are copied into its value (and a name's hashed when interned): no
    // more of them than the bytes read for the token, each already charged by GetByte.
    PDFObj value;
    auto reject = [&](const char* message) {
        if (expectedKind != 0) ThrowPDF(pdfErrSyntax, message);
    };

    // A raw read returns the bytes of any token as a string, without interpreting numbers, names
    // or keywords.
    if (kind == kTokenLiteral || kind == kTokenHex || raw)
    {
        if (expectedKind != 0 && expectedKind != PDFObj::kString) reject("Unexpected string object");
        value = PDFObj::NewString(KvArray<char>(text, n));
        if (kind == kTokenHex && !raw) value.SetHexFlag(true);
    }
    else if (kind == kTokenName)
    {
        if (expectedKind != 0 && expectedKind != PDFObj::kName) reject("Unexpected name object");
        // The true marks a name written with a slash. ParseValue relies on it to tell the name
        // "/R" from the keyword "R".
        value = PDFObj::NewName(TokenName(text, n), true);
    }
    else
    {
        bool isInteger = false;
        bool overflow = false;
        long long integer = 0;
        if (IsIntegerText(text, n))
        {
            isInteger = true;
            // The smallest integer, -2^31, is one beyond the largest's negation.
            const long long largest = text[0] == '-' ? 2147483648LL : 2147483647LL;
            for (int i = text[0] == '-' ? 1 : 0; i < n; ++i)
            {
                // Built up as a positive number and left at the first excess, so the 64-bit value
                // cannot overflow however many digits follow. "-2147483648" stays an integer,
                // while "2147483648" exceeds its limit and is converted again from its text as a
                // real.
                integer = integer * 10 + (text[i] - '0');
                if (integer > largest)
                {
                    overflow = true;
                    break;
                }
            }
            if (text[0] == '-') integer = -integer;
        }
        bool isReal = false;
        int fractionDigits = 0;
        if (!isInteger || overflow)
        {
            // [-][digits].[digits], or an overflowing integer.
            const char* dot = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(n)));
            if (overflow)
                isReal = true;
            else if (dot != nullptr && n > 0)
            {
                const int dotAt = static_cast<int>(dot - text);
                bool ok = true;
                for (int i = text[0] == '-' ? 1 : 0; i < dotAt; ++i)
                    if (text[i] < '0' || text[i] > '9') ok = false;
                for (int i = dotAt + 1; i < n; ++i)
                    if (text[i] < '0' || text[i] > '9') ok = false;
                if (ok)
                {
                    isReal = true;
                    int end = n;
                    // Trailing zeros do not count as precision: "12.340" has its point at 2 and
                    // end stops at 5, which gives 2 digits, and "2.00" gives 0.
                    while (end > dotAt + 1 && text[end - 1] == '0')
                        --end;
                    fractionDigits = end - dotAt - 1;
                }
            }
        }
        if (isInteger && !overflow)
        {
            // An integer is accepted where a real is expected; the reverse is refused further
            // down.
            if (expectedKind != 0 && expectedKind != PDFObj::kInt && expectedKind != PDFObj::kReal)
                reject("Unexpected number object");
            value = PDFObj::NewInteger(static_cast<int32_t>(integer));
        }
        else if (!isReal && (EqualsNoCase(text, n, "true") || EqualsNoCase(text, n, "false")))
        {
            if (expectedKind != 0 && expectedKind != PDFObj::kBool) reject("Unexpected boolean object");
            value = PDFObj::NewBoolean(EqualsNoCase(text, n, "true"));
        }
        else if (isReal)
        {
            if (expectedKind != 0 && expectedKind != PDFObj::kReal) reject("Unexpected number object");
            double d = 0;
            // Locale-free decimal conversion; "." alone and "-." are 0.
            const char* begin = text;
            const char* end = text + n;
            if (std::from_chars(begin, end, d, std::chars_format::fixed).ec != std::errc())
            {
                if (*begin == '-' && end - begin > 1 && begin[1] == '.')
                {
                    // "-.5": from_chars wants a digit before the point.
                    if (std::from_chars(begin + 1, end, d, std::chars_format::fixed).ec != std::errc()) d = 0;
                    d = -d;
                }
                else
                {
                    d = 0;
                }
            }
            // A number beyond the range of a real would become infinity (or, beyond a
            // double, 0) and travel on as a colour value; it is refused where it is read.
            int integerDigits = 0;
            // Leading zeros are not counted, so "0001.5" has one digit. The count is needed beside
            // the value test because a failed conversion left d at 0, which would pass as in
            // range. The largest float has 39 digits before the point.
            for (int i = text[0] == '-' ? 1 : 0; i < n && text[i] != '.'; ++i)
                if (integerDigits > 0 || text[i] != '0') ++integerDigits;
            if (integerDigits > 39 || !(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
                ThrowPDF(pdfErrSyntax, "Number out of range");
            value = PDFObj::NewFloat(static_cast<float>(d));
            value.SetPrecision(fractionDigits);
        }
        else if (n == 4 && std::memcmp(text, "null", 4) == 0)
        {
            if (expectedKind != 0) reject("Unexpected null object");
            value = PDFObj::Null;
        }
        else
        {
            if (expectedKind != 0 && expectedKind != PDFObj::kName) reject("Unexpected name object");
            // Any other word becomes a name without a slash, which is how the parser receives
            // "<<", "]", "R" and "obj".
            value = PDFObj::NewName(TokenName(text, n), false);
            // The data of a stream begins right after the line end. The "\r" was already consumed
            // as the blank, so a following "\n" goes with it, and any other byte is data and is
            // put back.
            if (ender == '\r' && n == 6 && std::memcmp(text, "stream", 6) == 0)
            {
                const int next = in.Get();
                if (next >= 0 && next != '\n') in.Back();
            }
        }
    }
    value.SetDoc(this);
    // Set only on success: at the end of the data or after a throw the caller's value is
    // untouched.
    out = value;
    return true;
}

// ---- Parser -----------------------------------------------------------------------------------

PDFObj PDFDoc::ReadObject(KvStream* stream, bool eofIsError, bool* gotOne)
{
    return ParseValue(stream, eofIsError, gotOne, 0);
}

// Reads one value. A simple token is returned as it is; after "<<" or "[" the values are collected
// on the stack until an end keyword comes back from the recursive call. In "[1 5 0 R]" the stack
// holds 1, 5, 0 when "R" arrives, 5 and 0 are replaced by one reference, and "]" makes an array of
// two elements. Keywords are returned to the level above, which acts on them.
PDFObj PDFDoc::ParseValue(KvStream* stream, bool eofIsError, bool* gotOne, int depth)
{
    PDFObj token;
    // The end of the data is not an error for the tokenizer here, so that this method can choose
    // between throwing and reporting through gotOne.
    if (!ReadObject(stream, token, 0, false, false))
    {
        if (eofIsError) ThrowPDF(pdfErrUnexpectedEOF, "Unexpected EOF while trying to read an object");
        if (gotOne) *gotOne = false;
        return PDFObj::Null;
    }
    if (gotOne) *gotOne = true;
    fBudget.Charge(PDFBudget::kValuesParsed, 1);
    fBudget.Charge(PDFBudget::kBytes, kValueBytes);
    const bool opens = token.GetRawType() == PDFObj::kName && !token.IsSlashName() &&
                       (token.IsName(PDFName(kPDFName_DictBegin)) ||
                        token.IsName(PDFName(kPDFName_ArrayBegin)));
    if (!opens) return token;
    // Each nested array or dictionary is a recursive call, so the depth of the input has to be
    // limited to protect the call stack.
    if (depth >= kMaxNesting) ThrowPDF(pdfErrSyntax, "Objects nested too deeply");

    std::vector<PDFObj>& stack = fParseStack;
    // An index, not a pointer, because deeper levels push onto the same vector and may move it.
    const size_t base = stack.size();
    // This level's values leave the stack however the level ends.
    struct Unwind
    {
        std::vector<PDFObj>& stack;
        size_t base;
        ~Unwind()
        {
            stack.resize(base);
            // A long array's room is not kept for the document's life.
            if (base == 0 && stack.capacity() > 65536) std::vector<PDFObj>().swap(stack);
        }
    } unwind{stack, base};
    for (;;)
    {
        bool got = false;
        PDFObj v = ParseValue(stream, false, &got, depth + 1);
        // Inside an array or dictionary the end of the data is an error, even when the caller
        // allows it between values.
        if (!got) ThrowPDF(pdfErrUnexpectedEOF, "Unexpected EOF while trying to read an object");
        const bool keyword = v.GetRawType() == PDFObj::kName && !v.IsSlashName();
        const size_t count = stack.size() - base;
        if (keyword && v.IsName(PDFName(kPDFName_R)))
        {
            // Only this level's values count as operands; those of the enclosing level lie below
            // base.
            if (count < 2) ThrowPDF(pdfErrSyntax, "Unexpected R");
            // The operands are taken as they stand: a reference among them is never
            // resolved here, which would read another object from the middle of this one.
            const int generation = DirectInt(stack[stack.size() - 1]);
            const int number = DirectInt(stack[stack.size() - 2]);
            stack.pop_back();
            stack.back() = MakeReference(number, generation);
        }
        else if (keyword && v.IsName(PDFName(kPDFName_DictEnd)))
        {
            // Keys and values alternate, so an odd count means a key without its value.
            if (count % 2 != 0) ThrowPDF(pdfErrSyntax, "Unexpected >>");
            PDFObj dict = PDFObj::NewDict(static_cast<int>(count / 2));
            dict.SetDoc(this);
            // Keys must be names as written (a reference is refused, never resolved);
            // the entries are sorted once instead of inserted one by one.
            std::vector<std::pair<char*, PDFObj>>& entries = fDictEntries;
            entries.clear();
            entries.reserve(count / 2);
            for (size_t i = base; i < stack.size(); i += 2)
            {
                if (stack[i].GetRawType() != PDFObj::kName) ThrowPDF(pdfErrExpectedName, "pdfErrExpectedName");
                entries.emplace_back(stack[i].GetName(), std::move(stack[i + 1]));
            }
            static_cast<PDFDict*>(dict.GetComplex())->SetEntries(entries);
            entries.clear();
            if (entries.capacity() > 65536) std::vector<std::pair<char*, PDFObj>>().swap(entries);
            // Filling in what was read is not a change to the document.
            dict.SetModified(false);
            return dict;
        }
        else if (keyword && v.IsName(PDFName(kPDFName_ArrayEnd)))
        {
            PDFObj array = PDFObj::NewArray(count > 0 ? static_cast<int>(count) : 1);
            array.SetDoc(this);
            // Made at its length once, the values moved in.
            KvArray<PDFObj>& elements = static_cast<PDFArray*>(array.GetComplex())->fElements;
            elements.ReSize(static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                elements[static_cast<int>(i)] = std::move(stack[base + i]);
            array.SetModified(false);
            return array;
        }
        else
        {
            // The limit is on values on the stack, so a dictionary entry uses two, and the two
            // numbers of a reference count until "R" replaces them.
            if (count >= static_cast<size_t>(kMaxElements)) ThrowPDF(pdfErrSyntax, "Array or dictionary too large");
            stack.push_back(std::move(v));
        }
    }
}
