#pragma once

#include <cstdarg>

#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvSpinLock.h"

// --- tokens, numbers and encodings: types named below (KvCore/KvObject.h, KvData/KvArray.h) ---
enum eEndian : int;
template <class T> class KvArray;
// --- end of types for tokens, numbers and encodings ---

// The engine's string: bytes, UTF-8 by convention. Copies share one reference-counted
// buffer; a buffer is copied only when a sharing string is written to. Character
// buffers and their counters are recycled through two small pools.
class KvString
{
public:
    // Construction and assignment.
    KvString();
    explicit KvString(long capacity);
    KvString(const char* text, long count);
    KvString(const char* text);
    KvString(const KvString& other);
    KvString(KvString&& other) noexcept;
    ~KvString();
    KvString& operator=(const KvString& other);
    KvString& operator=(KvString&& other) noexcept;
    KvString& operator=(const char* text);

    // Reading.
    long length() const;
    // Characters the buffer holds besides its terminating zero (0 without buffer).
    long capacity() const { return fCapacity; }
    bool isEmpty() const;
    const char* c_str() const;
    char operator[](int index) const;
    char operator[](long index) const;

    // Writing.
    char& operator[](int index);
    char& operator[](long index);
    // The writable buffer (made private, length unknown afterwards) and its length.
    char* Get(long* length = nullptr);
    void SetLength(int length);
    void Set(const void* bytes, long count);
    KvString& operator+=(const KvString& other);
    KvString& operator+=(const char* text);
    KvString& operator+=(char c);
    friend KvString operator+(const KvString& left, const KvString& right);

    // printf formatting in the C locale, cut to at most 4093 bytes.
    static KvString printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    KvString& vsprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Searching; positions count bytes from 0, -1 is "not found".
    long find(const KvString& other, long start = 0, bool ignoreCase = false) const;
    long find(char c, long start = 0) const;
    long findreverse(char c) const;
    long containsChar(const KvString& set) const;

    // Comparing.
    int cmp(const KvString& other) const;
    int cmp(const char* text) const;
    int cmpIgnoreCase(const KvString& other) const;
    int cmpIgnoreCase(const char* text) const;
    bool operator==(const KvString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const KvString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const KvString& other) const;

    // Copies with changes.
    KvString substr(long pos, long n = -1) const;
    KvString loCase() const;
    KvString hiCase() const;
    KvString replace(char from, char to) const;
    KvString replace(const KvString& from, const KvString& to, bool ignoreCase = false) const;
    KvString strip(const KvString& set, bool front = true, bool back = true) const;
    KvString Filter(const KvString& set, bool remove) const;
    KvString RmvBack(const KvString& suffix, bool ignoreCase = false) const;
    KvString stripTrailingZeros() const;
    KvString adjustLineFeed(const KvString& lineEnd) const;
    KvString getLineFeed() const;

    // --- tokens, numbers and encodings ---
    // Separator sets are byte sets; an empty set means blank, tab, LF and CR.

    // The next token at or after pos; pos moves past what was read. Tokens keep their
    // quotes and backslashes. A negative pos is error 7.
    KvString ReadString(long& pos, bool quotes = false,
                        const KvString& separators = KvString()) const;
    // Token number n (from 0), or the empty string when there are fewer tokens.
    KvString ReadWord(int n, bool quotes = false, const KvString& separators = KvString()) const;
    // The number of tokens before the first empty one.
    int CountWords(bool quotes = false, const KvString& separators = KvString()) const;
    // Clears words and appends every token (quotes on); quoted tokens are unquoted.
    void ReadStrings(KvArray<KvString>& words, const KvString& separators = KvString()) const;
    // Clears pieces and appends the pieces between separator bytes (no piece after a
    // separator at the very end; none for the empty string).
    void Split(KvArray<KvString>& pieces, char separator) const;

    // Double quotes around the text, a backslash before each backslash and quote.
    KvString QuoteString() const;
    // The inverse of QuoteString for a text in double quotes; other texts unchanged.
    KvString UnQuoteString() const;

    // Numbers, read and written the same in every locale.
    long atol() const;
    // Accepts a decimal comma (the first ',' counts as '.').
    double atof() const;
    // True for a non-zero number, "true" or "yes" (ASCII case ignored).
    bool atob() const;
    long long atokvint64() const;
    // The writers set this string and return a copy of it.
    KvString ltoa(long value);
    // printf-style format with one floating conversion (f, F, e, E, g, G; "%f" when
    // null); any other conversion is error 3.
    KvString ftoa(double value, const char* format = nullptr);
    KvString kvint64toa(long long value);

    // Four-character codes, first byte most significant ('RGB ' for "RGB").
    unsigned long ToSig() const;
    KvString FromSig(unsigned long sig);
    // Upper-case hexadecimal text of count bytes.
    KvString Bin2Str(const void* bytes, long count);

    // Sets the string from Unicode data: type 0 detects the encoding from its
    // byte-order mark, 1 UTF-8, 2 UTF-16, 4 UTF-32; others are error 3.
    KvString SetUTFPtr(const void* data, long bytes, int type, eEndian order);
    // Code points in the requested byte order, optionally with U+FEFF first, ending
    // in a 0. Decoding faults are described in errors.
    KvArray<unsigned int> GetUTF32(eEndian order, bool withMark,
                                   KvString* errors = nullptr) const;
    // UTF-16 units in the requested byte order (code points above U+FFFF as surrogate
    // pairs), optionally with U+FEFF first, ending in a 0.
    KvArray<unsigned short> GetUTF16(eEndian order, bool withMark,
                                     KvString* errors = nullptr) const;
    // Number of encoding faults (0: valid UTF-8).
    long CheckUTF8() const;
    KvString ISO8859_1ToUTF8() const;
    KvString UTF8ToISO8859_1() const;
    KvString ISO8859_1ToMacRoman() const;
    KvString MacRomanToISO8859_1() const;
    KvString MacRomanToUTF8() const;
    KvString UTF8ToMacRoman() const;
    KvString ISO8859_1To7bit() const;
    // --- end of tokens, numbers and encodings ---

    // Buffer pools (10 slots each while the engine is loaded).
    static KvNeverDestroyed<KvMemoryCache<char>> gCharCache;
    static KvNeverDestroyed<KvMemoryCache<int>> gRefCountCache;

private:
    void MakeBuffer(const char* bytes, long n);
    void Append(const char* bytes, long k);
    void WriteAccess(bool direct);
    void Release();
    long KnownLength() const;

    char* fData;
    int* fShared;
    mutable long fLength;
    long fCapacity;
};

inline bool operator==(const char* text, const KvString& s) { return s == text; }
inline bool operator!=(const char* text, const KvString& s) { return !(s == text); }

// Plain zero-terminated texts.
// Compares after folding only 'A'..'Z' to lower case (bytes as signed characters).
int Kvstricmp(const char* a, const char* b);
// The same over at most n bytes; n <= 0 gives 0.
int Kvstrincmp(const char* a, const char* b, int n);
// Wildcard match of pattern ('*', '?', case significant) against text.
bool StrMatch(const char* pattern, const char* text);

// The most bytes of a caller's text (a key, a value, a name) a message echoes.
constexpr long kKvEchoLength = 200;
// A caller's text as a message echoes it: whole up to most bytes, else its first bytes (no
// UTF-8 character cut in two) and an ellipsis (U+2026), so that a megabyte key or value
// never makes a megabyte message. A null text is empty.
KvString KvEchoText(const KvString& text, long most = kKvEchoLength);
KvString KvEchoText(const char* text, long most = kKvEchoLength);
