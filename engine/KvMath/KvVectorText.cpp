// VectorDataBlock, the keyword text form of a vector that link files carry:
//
//     DIM  2
//     TYPE 0
//     BEGIN_DATA
//     1.000000<TAB>2.000000<TAB>
//     END_DATA
#include "KvMath/KvVector.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvIO/KvStream.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvNumberText.h"

namespace
{
// Longest word of the block, and the longest comment line skipped.
constexpr unsigned long kWordSize = 65;
constexpr unsigned long kCommentLine = 1000;
// Largest DIM a block may declare. Values the block does not give are left as SetDim
// makes them, so a short block may declare a long vector; beyond this it is refused
// before anything is allocated.
constexpr long kMaxDim = 1L << 24;

[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

// The whole word is a decimal integer (optional sign) that fits into a long.
bool WholeLong(const char* word, long& value)
{
    const long length = static_cast<long>(std::strlen(word));
    long pos = 0;
    return length > 0 && KvScanLong(word, length, pos, value) && pos == length;
}

// The whole word is a finite decimal number (optional sign; no inf or nan, nothing
// beyond the range of double).
bool WholeFiniteDouble(const char* word)
{
    const char* end = word + std::strlen(word);
    const char* p = word;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p >= end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    double value = 0;
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}
} // namespace

void KvVector::Write(KvStream& stream, char* format) const
{
    char line[64];
    std::snprintf(line, sizeof line, "DIM %2d\nTYPE %ld\nBEGIN_DATA\n", fDim,
                  static_cast<long>(fType));
    KvString text(line);
    const char* f = format != nullptr ? format : "%f";
    for (int i = 0; i < fDim; ++i)
    {
        KvAppendDouble(text, f, fValues[i]);
        text += '\t';
    }
    text += "\nEND_DATA\n";
    stream.Write(text.c_str(), static_cast<unsigned long>(text.length()), nullptr);
}

void KvVector::Read(KvStream& stream)
{
    ReadBlock(stream, -1);
}

void KvVector::ReadStrict(KvStream& stream, int dim)
{
    ReadBlock(stream, dim < 0 ? 0 : dim);
}

// The values are collected first and stored only at END_DATA, so that a block
// that is cut short or malformed leaves the vector as it was.
void KvVector::ReadBlock(KvStream& stream, int requiredDim)
{
    const bool strict = requiredDim >= 0;
    KvXStream text(&stream, false);
    enum
    {
        kKeyword,
        kAfterDim,
        kAfterType,
        kData
    } state = kKeyword;
    long dim = 0;
    unsigned long type = 0;
    std::vector<double> values;
    char word[kWordSize];
    for (;;)
    {
        char terminator = 0;
        long n = text.ReadWord(word, kWordSize, &terminator, false);
        if (n <= 0) Fail(kFormatErr, __LINE__, "VectorDataBlock ends before END_DATA");
        if (word[0] == '#')
        {
            if (terminator != '\n' && terminator != '\r') text.ReadLine(nullptr, kCommentLine);
            continue;
        }
        switch (state)
        {
        case kKeyword:
            if (Kvstricmp(word, "BEGIN_DATA") == 0)
            {
                if (dim < 1)
                    Fail(kArgErr, __LINE__, "VectorDataBlock: BEGIN_DATA before a positive DIM");
                if (dim > kMaxDim) Fail(kFormatErr, __LINE__, "VectorDataBlock: DIM beyond 2^24");
                if (strict && dim != requiredDim)
                    Fail(kFormatErr, __LINE__, "VectorDataBlock: DIM is not the channel count");
                state = kData;
            }
            else if (Kvstricmp(word, "DIM") == 0)
                state = kAfterDim;
            else if (Kvstricmp(word, "TYPE") == 0)
                state = kAfterType;
            break;
        case kAfterDim:
        {
            bool ok = false;
            dim = KvWordToLong(word, ok);
            if (strict && !WholeLong(word, dim))
                Fail(kFormatErr, __LINE__, "VectorDataBlock: DIM is not a number");
            state = kKeyword;
            break;
        }
        case kAfterType:
        {
            bool ok = false;
            long value = KvWordToLong(word, ok);
            if (strict && !WholeLong(word, value))
                Fail(kFormatErr, __LINE__, "VectorDataBlock: TYPE is not a number");
            type = static_cast<unsigned long>(value);
            state = kKeyword;
            break;
        }
        case kData:
            if (Kvstricmp(word, "END_DATA") == 0)
            {
                SetDim(static_cast<int>(dim));
                SetType(type);
                Clone();
                if (!values.empty())
                    std::memcpy(fValues, values.data(), sizeof(double) * values.size());
                return;
            }
            if (static_cast<long>(values.size()) >= dim)
                Fail(kIndexError, __LINE__, "VectorDataBlock: more values than DIM");
            if (strict && !WholeFiniteDouble(word))
                Fail(kFormatErr, __LINE__, "VectorDataBlock: a value is not a finite number");
            values.push_back(KvWordToDouble(word));
            break;
        }
    }
}
