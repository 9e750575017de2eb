// Reads arbitrary text with the numeric kernel's text forms and the text stream's
// word and line readers. Only a KvError may end a read early, and what was read must
// write and read back to the same shape; the word and line readers must agree with a
// plain reading of the same bytes.
//
// The first byte chooses the reader (its value modulo 6) and its options (the bits
// above); the rest is the text:
//   0  KvVector::Read (the VectorDataBlock)
//   1  KvVector::SetString (plain numbers)
//   2  KvMatrix::SetString (MatrixText, with or without header)
//   3  KvXStream::ReadWord, quoted or not, with a small or a roomy buffer
//   4  KvXStream::ReadLine, into a buffer or skipping
//   5  KvXStream::Search for the text's first line in the rest

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{

// A text stream over a copy of the bytes; the stream holds the only reference to the
// buffer.
struct TextStream
{
    TextStream(const char* bytes, size_t size)
    {
        KvBuffer* buffer = new KvBuffer(bytes, static_cast<unsigned long>(size));
        stream = new KvXStream(buffer, false);
        buffer->Delete();
    }
    ~TextStream() { stream->Delete(); }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    KvXStream* stream;
};

std::string WriteVector(const KvVector& v)
{
    KvBuffer buffer;
    v.Write(buffer);
    const KvString text = buffer.GetKvString();
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

void ReadVectorBlock(const char* text, size_t size)
{
    KvBuffer* buffer = new KvBuffer(text, static_cast<unsigned long>(size));
    KvVector v;
    try
    {
        v.Read(*buffer);
    }
    catch (const KvError&)
    {
        buffer->Delete();
        return;
    }
    buffer->Delete();
    Check(v.GetDim() >= 1, "a VectorDataBlock reads an empty vector");
    Check(v.GetDim() <= (1 << 24), "a VectorDataBlock reads a DIM beyond 2^24");
    // A short block may declare a long vector; writing millions of values back would
    // only slow the run down.
    if (v.GetDim() > (1 << 16)) return;
    // Six decimals of a value beyond 1e50 no longer fit into a word of the block.
    for (int i = 0; i < v.GetDim(); ++i)
        if (std::isfinite(v.Value(i)) && std::fabs(v.Value(i)) >= 1e50) return;
    const std::string written = WriteVector(v);
    KvBuffer back(written.data(), static_cast<unsigned long>(written.size()));
    KvVector again;
    try
    {
        again.Read(back);
    }
    catch (const KvError& e)
    {
        std::fprintf(stderr, "%s\n%s\n", written.c_str(), e.what());
        Fault("a written VectorDataBlock does not read back");
    }
    Check(again.GetDim() == v.GetDim() && again.GetType() == v.GetType(),
          "a VectorDataBlock reads back with another dim or type");
    Check(WriteVector(again) == written, "a VectorDataBlock changes when read and written again");
}

void ReadVectorNumbers(const char* text, size_t size)
{
    KvVector v;
    try
    {
        v.SetString(KvString(text, static_cast<long>(size)));
    }
    catch (const KvError&)
    {
        return;
    }
    Check(v.GetDim() >= 0 && static_cast<size_t>(v.GetDim()) <= size,
          "more numbers than characters");
    KvVector again;
    again.SetString(v.GetString());
    Check(again.GetDim() == v.GetDim(), "plain vector text reads back with another dim");
}

void ReadMatrix(const char* text, size_t size, unsigned int options)
{
    const bool noHeader = (options & 1) != 0;
    KvMatrix m;
    if (noHeader) m.SetSize(static_cast<int>((options >> 1) & 3), static_cast<int>((options >> 3) & 3));
    try
    {
        m.SetString(KvString(text, static_cast<long>(size)), noHeader ? KvMatrix::kTextNoHeader : 0);
    }
    catch (const KvError&)
    {
        return;
    }
    if (m.Height() > 0 && m.Width() > 0)
        Check(static_cast<size_t>(m.Height()) * static_cast<size_t>(m.Width()) <= size,
              "more matrix elements than characters");
    // An empty matrix may state any height or width ("2000000000 0 0"); its text of
    // one line per row is not worth writing.
    if (static_cast<size_t>(m.Height() > 0 ? m.Height() : 0) > size ||
        static_cast<size_t>(m.Width() > 0 ? m.Width() : 0) > size)
        return;
    KvMatrix again;
    try
    {
        again.SetString(m.GetString(nullptr, KvMatrix::kTextLines));
    }
    catch (const KvError& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        Fault("written MatrixText does not read back");
    }
    Check(again.Height() == m.Height() && again.Width() == m.Width() &&
              again.GetType() == m.GetType(),
          "MatrixText reads back with another size or type");
}

bool IsSeparator(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

struct Word
{
    std::string text;
    size_t end; // offset just after the word's terminator (or the end of the data)
};

// The words of the text, separated by the bytes 0, tab, LF, CR and blank.
std::vector<Word> PlainWords(const char* text, size_t size)
{
    std::vector<Word> words;
    size_t i = 0;
    for (;;)
    {
        while (i < size && IsSeparator(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= size) return words;
        const size_t start = i;
        while (i < size && !IsSeparator(static_cast<unsigned char>(text[i])))
            ++i;
        words.push_back({std::string(text + start, i - start), i < size ? i + 1 : i});
        if (i < size) ++i;
    }
}

void ReadWords(const char* text, size_t size, unsigned int options)
{
    const bool quoted = (options & 1) != 0;
    // A roomy buffer or one of 1..8 bytes.
    const unsigned long bufferSize = (options & 2) != 0 ? size + 2 : 1 + ((options >> 2) & 7);
    const bool plain = !quoted || std::memchr(text, '"', size) == nullptr;
    const std::vector<Word> expected = PlainWords(text, size);
    TextStream t(text, size);
    std::vector<char> buffer(bufferSize);
    size_t count = 0;
    try
    {
        for (;;)
        {
            const long long before = t.stream->GetPosition();
            // Every word reads the same again from a saved position.
            t.stream->SavePosition();
            char terminator = 0;
            const long n = t.stream->ReadWord(buffer.data(), bufferSize, &terminator, quoted);
            Check(n >= 0 && static_cast<unsigned long>(n) < bufferSize, "ReadWord overfills its buffer");
            Check(buffer[static_cast<size_t>(n)] == 0, "ReadWord leaves its word unterminated");
            const std::string word(buffer.data(), static_cast<size_t>(n));
            const long long after = t.stream->GetPosition();
            t.stream->RestorePosition();
            Check(t.stream->GetPosition() == before, "RestorePosition goes elsewhere");
            char again = 0;
            t.stream->ReadWord(buffer.data(), bufferSize, &again, quoted);
            Check(std::string(buffer.data()) == std::string(word.c_str()) && again == terminator &&
                      t.stream->GetPosition() == after,
                  "a word reads differently from a saved position");
            if (n == 0)
            {
                Check(after == static_cast<long long>(size), "an empty word before the end of the data");
                break;
            }
            Check(after > before, "ReadWord reads a word without moving");
            if (plain)
            {
                Check(count < expected.size() && expected[count].text == word &&
                          static_cast<long long>(expected[count].end) == after,
                      "ReadWord differs from a plain reading of the words");
                const char expectedTerminator =
                    expected[count].end > 0 ? text[expected[count].end - 1] : 0;
                Check(terminator == expectedTerminator, "ReadWord reports another terminator");
            }
            ++count;
        }
        if (plain) Check(count == expected.size(), "ReadWord misses words");
    }
    catch (const KvError& e)
    {
        // Only a word too long for the buffer may stop the reading.
        Check(e.GetErr() == 6, "ReadWord fails other than for a small buffer");
        if (plain && bufferSize > size + 1) Fault("ReadWord fails with a roomy buffer");
    }
}

// The lines of the text: 0, CR and LF end a line, CR LF and LF CR count as one end.
std::vector<std::string> PlainLines(const char* text, size_t size)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < size)
    {
        const size_t start = i;
        while (i < size && text[i] != 0 && text[i] != '\r' && text[i] != '\n')
            ++i;
        lines.emplace_back(text + start, i - start);
        if (i >= size) break;
        const char end = text[i++];
        if (end == '\r' && i < size && text[i] == '\n')
            ++i;
        else if (end == '\n' && i < size && text[i] == '\r')
            ++i;
    }
    return lines;
}

void ReadLines(const char* text, size_t size, unsigned int options)
{
    const bool skip = (options & 1) != 0;
    const unsigned long bufferSize = (options & 2) != 0 ? size + 1 : 1 + ((options >> 2) & 7);
    const std::vector<std::string> expected = PlainLines(text, size);
    TextStream t(text, size);
    std::vector<char> buffer(bufferSize);
    size_t count = 0;
    try
    {
        while (t.stream->GetPosition() < static_cast<long long>(size))
        {
            const long long before = t.stream->GetPosition();
            const long n = t.stream->ReadLine(skip ? nullptr : buffer.data(), bufferSize);
            Check(t.stream->GetPosition() > before, "ReadLine reads without moving");
            Check(n >= 0 && static_cast<unsigned long>(n) <= bufferSize, "ReadLine reads past its size");
            if (skip) continue;
            Check(count < expected.size() && expected[count] == std::string(buffer.data(), static_cast<size_t>(n)),
                  "ReadLine differs from a plain reading of the lines");
            ++count;
        }
        if (!skip && bufferSize > size) Check(count == expected.size(), "ReadLine misses lines");
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 6 && !skip && bufferSize <= size, "ReadLine fails other than for a small buffer");
    }
}

void SearchWord(const char* text, size_t size)
{
    const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t wordLength = lineEnd != nullptr ? static_cast<size_t>(lineEnd - text) : size;
    const std::string word(text, wordLength);
    const char* rest = text + wordLength;
    const size_t restSize = size - wordLength;

    // Found when a word before any word of 100 bytes or more equals the searched one
    // (up to its first zero byte, as the search compares texts).
    const std::string key(word.c_str());
    long long expectedEnd = -1;
    for (const Word& w : PlainWords(rest, restSize))
    {
        if (w.text.size() >= 100) break;
        if (!key.empty() && w.text == key)
        {
            expectedEnd = static_cast<long long>(w.end);
            break;
        }
    }
    TextStream t(rest, restSize);
    try
    {
        Check(t.stream->Search(word.c_str()) == 0, "Search returns other than 0");
        Check(expectedEnd >= 0, "Search finds a word that is not there");
        Check(t.stream->GetPosition() == expectedEnd, "Search stops elsewhere than after the word");
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 9, "Search fails other than with NotFound");
        Check(expectedEnd < 0, "Search misses a word that is there");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const unsigned int reader = data[0] % 6;
    const unsigned int options = data[0] / 6;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    switch (reader)
    {
    case 0:
        ReadVectorBlock(text, n);
        break;
    case 1:
        ReadVectorNumbers(text, n);
        break;
    case 2:
        ReadMatrix(text, n, options);
        break;
    case 3:
        ReadWords(text, n, options);
        break;
    case 4:
        ReadLines(text, n, options);
        break;
    default:
        SearchWord(text, n);
        break;
    }
    return 0;
}
