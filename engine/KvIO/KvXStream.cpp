/*
 * Reads bytes, words and lines from the attached stream one byte at a time, and writes text to it
 * while following the output column. The word and line readers get their bytes from Next, which
 * goes through the virtual Read, so they share its error for a missing stream. Nothing is buffered
 * here, so the attached stream's position is the reading position, and look-ahead means seeking
 * back. Formatted text passes from Printf through vPrintf and WriteString, where wrapping is
 * decided, to Write, which keeps the column.
 */
#include "KvIO/KvXStream.h"

#include <cstring>

#include "KvCore/KvError.h"

namespace
{
constexpr unsigned long kStreamFormatBlock = 4096;
constexpr unsigned long kStreamMaxFormatted = 4093;

// Only these five bytes divide words; PDF delimiters such as '/' or '<' do not, so "/Type/Page" is
// read as a single word.
bool IsSeparator(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}
} // namespace

KvXStream::KvXStream(KvStream* stream, bool adopt)
    : fSaved{}, fSavedCount(0), fColumn(0), fLineLength(0)
{
    Attach(stream, adopt);
}

void KvXStream::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    // Saved positions are offsets in the former stream and mean nothing in the new one.
    fSavedCount = 0;
}

void KvXStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (fStream == nullptr) throw KvError(8, nullptr, __FILE__, __LINE__);
    fStream->Read(dst, count, got);
}

void KvXStream::SetPosition(long long offset, eKvFileSeekMode mode)
{
    if (fStream == nullptr) throw KvError(8, nullptr, __FILE__, __LINE__);
    fStream->SetPosition(offset, mode);
}

long long KvXStream::GetPosition()
{
    if (fStream == nullptr) throw KvError(8, nullptr, __FILE__, __LINE__);
    return fStream->GetPosition();
}

void KvXStream::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (written != nullptr) *written = 0;
    if (fStream == nullptr) return;
    // Without source bytes there is no line end to look for, so the whole count is added to the
    // column.
    if (fLineLength != 0 && count > 0 && src == nullptr)
        fColumn += count;
    else if (fLineLength != 0 && count > 0)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(src);
        // Searches backwards for the last line end. For "ab\ncde" the loop stops at i = 3 and the
        // column becomes 6 - 3 = 3; with no line end i reaches 0 and the count is added.
        unsigned long i = count;
        while (i > 0 && bytes[i - 1] != '\r' && bytes[i - 1] != '\n')
            --i;
        if (i > 0)
            fColumn = count - i;
        else
            fColumn += count;
    }
    fStream->Write(src, count, written);
}

bool KvXStream::Next(unsigned char& byte)
{
    unsigned long got = 0;
    Read(&byte, 1, &got);
    return got == 1;
}

int KvXStream::ReadChar()
{
    try
    {
        unsigned char c;
        if (Next(c)) return c;
    }
    catch (const KvError&)
    {
    }
    return -1;
}

void KvXStream::SavePosition()
{
    if (fSavedCount >= kMaxSavedPositions) throw KvError(5, nullptr, __FILE__, __LINE__);
    // The count goes up only after GetPosition succeeds, so a failure leaves the stack unchanged.
    fSaved[fSavedCount] = GetPosition();
    ++fSavedCount;
}

void KvXStream::RestorePosition()
{
    if (fSavedCount <= 0) throw KvError(5, nullptr, __FILE__, __LINE__);
    // The entry is taken off before the seek, so it is gone even when the seek fails.
    --fSavedCount;
    SetPosition(fSaved[fSavedCount], kKvSeekFromStart);
}

long KvXStream::Search(const char* word)
{
    if (word == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    char block[100];
    for (;;)
    {
        long n;
        try
        {
            // A block of 100 bytes holds words of up to 99. ReadWord's error for a longer one is
            // turned into error 9 like a failed read, and the search does not go on past it.
            n = ReadWord(block, sizeof(block), nullptr, false);
        }
        catch (const KvError&)
        {
            throw KvError(9, nullptr, __FILE__, __LINE__);
        }
        // Tested before the comparison, so searching for an empty word ends in error 9 instead of
        // a match.
        if (n == 0) throw KvError(9, nullptr, __FILE__, __LINE__);
        if (std::strcmp(block, word) == 0) return 0;
    }
}

long KvXStream::ReadWord(void* buffer, unsigned long size, char* terminator, bool quoted)
{
    if (buffer == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    char* out = static_cast<char*>(buffer);
    unsigned long stored = 0;
    bool inQuotes = false;
    bool escaped = false;
    bool anyRead = false;
    unsigned char last = 0;

    // Stores one byte, keeping room for the terminating zero.
    auto store = [&](unsigned char c)
    {
        // A size of 4 takes three bytes and fails on the fourth. The buffer then has no
        // terminating zero and the bytes read so far are consumed.
        if (stored + 1 >= size) throw KvError(6, nullptr, __FILE__, __LINE__);
        out[stored++] = static_cast<char>(c);
    };

    for (;;)
    {
        unsigned char c;
        if (!Next(c))
        {
            // End of the data: the word ends; the terminator is the last byte read.
            if (terminator != nullptr) *terminator = anyRead ? static_cast<char>(last) : 0;
            break;
        }
        anyRead = true;
        last = c;
        if (inQuotes)
        {
            // Comes before the tests for zero and the quote, so an escaped byte is stored whatever
            // it is and its backslash is dropped: "a\"b" is stored as the five bytes "a"b".
            if (escaped)
            {
                store(c);
                escaped = false;
                continue;
            }
            if (c == 0)
            {
                if (terminator != nullptr) *terminator = 0;
                break;
            }
            if (c == '\\')
            {
                escaped = true;
                continue;
            }
            store(c);
            if (c == '"') break; // the closing quote ends the word; no terminator
            continue;
        }
        // Nothing stored means that no word has begun, so leading separators are skipped and only
        // a word's first byte can open a quoted word.
        if (stored == 0)
        {
            if (IsSeparator(c)) continue;
            store(c);
            if (quoted && c == '"') inQuotes = true;
            continue;
        }
        if (IsSeparator(c))
        {
            if (terminator != nullptr) *terminator = static_cast<char>(c);
            break;
        }
        store(c);
    }
    // Reached with size 0 only when the data ended before a word began; otherwise store has
    // already raised the error.
    if (size == 0) throw KvError(6, nullptr, __FILE__, __LINE__);
    out[stored] = 0;
    return static_cast<long>(stored);
}

long KvXStream::ReadLine(void* buffer, unsigned long size)
{
    char* out = static_cast<char*>(buffer);
    unsigned long n = 0;
    bool first = true;
    auto finish = [&]() -> long
    {
        if (out != nullptr)
        {
            if (n >= size) throw KvError(6, nullptr, __FILE__, __LINE__);
            out[n] = 0;
        }
        return static_cast<long>(n);
    };

    for (;;)
    {
        // The test precedes the read. With size 4, "abc" and its line end fit, while "abcd" is
        // refused before its line end is seen. Without a buffer, the rest of a longer line is left
        // for the next call.
        if (n >= size)
        {
            if (out != nullptr) throw KvError(6, nullptr, __FILE__, __LINE__);
            return static_cast<long>(n);
        }
        unsigned char c;
        bool have;
        if (first)
        {
            // A failing read of the first byte is passed on.
            have = Next(c);
            first = false;
        }
        else
        {
            try
            {
                have = Next(c);
            }
            catch (const KvError&)
            {
                // A failure after the first byte ends the line, and what was read so far is
                // returned as a full line.
                return finish();
            }
        }
        // A zero byte ends the line as well. The end of the data gives 0 like an empty line, so
        // the result alone does not tell them apart.
        if (!have || c == 0) return finish();
        if (c == '\r' || c == '\n')
        {
            unsigned char partner = c == '\r' ? '\n' : '\r';
            unsigned char d;
            bool more;
            try
            {
                more = Next(d);
            }
            catch (const KvError&)
            {
                more = false;
            }
            // A byte that does not complete a CR LF or LF CR pair belongs to the next line and is
            // given back, which needs an attached stream that can seek. In "ab\n\ncd" the second
            // LF is given back, so the next call returns an empty line.
            if (more && d != partner) SetPosition(-1, kKvSeekRelative);
            return finish();
        }
        if (out != nullptr) out[n] = static_cast<char>(c);
        ++n;
    }
}

void KvXStream::WriteString(const char* text)
{
    if (text == nullptr) return;
    unsigned long length = std::strlen(text);
    // With a line length of 80 and column 75, five more bytes fit and six start a new line. The
    // text is kept whole, never split, and writing the line end sets the column back to 0.
    if (fLineLength != 0 && fColumn + length > fLineLength) Write("\n", 1, nullptr);
    Write(text, length, nullptr);
}

void KvXStream::vPrintf(const char* format, va_list args)
{
    char block[kStreamFormatBlock];
    // The added 1 is for the terminating zero, which keeps the text itself to 4093 characters.
    KvvFormat(block, kStreamMaxFormatted + 1, format, args);
    WriteString(block);
}

void KvXStream::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        vPrintf(format, args);
    }
    catch (...)
    {
        // va_end must run on the throwing path too, since formatting or writing may raise an
        // error.
        va_end(args);
        throw;
    }
    va_end(args);
}

void KvXStream::WriteStr(const KvString& text)
{
    long n = text.length();
    // Takes the length from the string, not from a search for a zero as WriteString does; the
    // column still follows, through Write.
    if (n > 0) Write(text.c_str(), static_cast<unsigned long>(n), nullptr);
}

void KvXStream::SetLineLength(unsigned long length)
{
    // The column is left as it stands, so counting goes on from its last value.
    fLineLength = length;
}

unsigned long KvXStream::GetColumn()
{
    return static_cast<unsigned long>(fColumn);
}
