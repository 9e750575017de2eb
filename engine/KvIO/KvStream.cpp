/*
 * Supplies what streams share above plain Read and Write: bounded copying, formatted and numeric
 * text, binary integers in either byte order and counted UTF-16 strings. The functions keep no
 * state beyond the stream's own position, so calls must follow the order of the fields in the
 * data. String reads and writes build on the integer functions, and integer reads on ReadFully,
 * which hides short reads. KvPrintf passes through KvvPrintf to KvvFormat and then makes one
 * Write. A null stream is an error for the binary functions and ignored by the text ones.
 */
#include "KvIO/KvStream.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvData/KvArray.h"

namespace
{
// Largest formatted text of the formatted writes, as in every formatter of the engine.
constexpr unsigned long kFormatBlock = 4096;
// KvvFormat gets this plus one as its size, the extra byte being for the terminator, so the block
// always has room.
constexpr unsigned long kMaxFormatted = 4093;

// Reads exactly count bytes unless the stream runs dry; returns the bytes read.
unsigned long ReadFully(KvStream* stream, void* dst, unsigned long count)
{
    unsigned long total = 0;
    // A stream may hand out less than asked before its end, so only an empty read stops the loop.
    while (total < count)
    {
        unsigned long got = 0;
        stream->Read(static_cast<char*>(dst) + total, count - total, &got);
        if (got == 0) break;
        total += got;
    }
    return total;
}

// Bytes left between the position and the end of a stream that can seek, or -1 when
// the stream cannot tell. The position is left where it was.
long long BytesLeft(KvStream* stream)
{
    if (!stream->IsPositionable()) return -1;
    try
    {
        long long here = stream->GetPosition();
        // The end is found by seeking there, so the position must be put back, or the caller would
        // read on from the end.
        stream->SetPosition(0, kKvSeekFromEnd);
        long long end = stream->GetPosition();
        stream->SetPosition(here, kKvSeekFromStart);
        // A position beyond the end counts as nothing left; a negative result would be taken for
        // "unknown".
        return end > here ? end - here : 0;
    }
    catch (const KvError&)
    {
        return -1;
    }
}
} // namespace

// ---------------------------------------------------------------------------------
// KvStream

bool KvStream::IsPositionable()
{
    try
    {
        SetPosition(0, kKvSeekRelative);
        return true;
    }
    catch (const KvError&)
    {
        return false;
    }
}

KvString KvStream::GetName() const
{
    return KvString("KvStream");
}

void KvStreamImplemented::Write(const void*, unsigned long, unsigned long*)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------
// Copying and formatted writes

void KvCopyStream(KvStream& src, KvStream& dst, long long count, unsigned long chunk)
{
    // A zero chunk would never make progress.
    if (chunk == 0) throw KvError(3, "KvCopyStream: chunk size 0", __FILE__, __LINE__);
    std::unique_ptr<char[]> block(new char[chunk]);
    long long remaining = count;
    for (;;)
    {
        // With count 10 and chunk 4 the requests are 4, 4 and 2. With count 0 each request is 4,
        // so 8 bytes take reads of 4, 4 and 0.
        unsigned long want = chunk;
        if (count > 0 && static_cast<unsigned long long>(remaining) < want)
            want = static_cast<unsigned long>(remaining);
        unsigned long got = 0;
        src.Read(block.get(), want, &got);
        if (got > want) // a stream that claims more than it was asked for
            got = want;
        if (count > 0 && got == 0) throw KvError(43, nullptr, __FILE__, __LINE__);
        if (got > 0) dst.Write(block.get(), got, nullptr);
        if (count < 1)
        {
            // Without a count a short read marks the end; a counted copy accepts short reads and
            // asks again.
            if (got < want) return;
        }
        else
        {
            remaining -= static_cast<long long>(got);
            if (remaining <= 0) return;
        }
    }
}

void KvWriteString(KvStream* stream, const char* text)
{
    if (stream == nullptr || text == nullptr) return;
    stream->Write(text, std::strlen(text), nullptr);
}

unsigned long KvvFormat(char* buffer, unsigned long size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = 0;
    if (format == nullptr) return 0;
    int n = KvCFormat(buffer, size, format, args);
    if (n < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    unsigned long stored = static_cast<unsigned long>(n);
    // The caller writes this many bytes, so a result larger than the buffer is cut: for size 4094
    // the limit is 4093.
    if (stored > size - 1) stored = size - 1;
    return stored;
}

void KvvPrintf(KvStream* stream, const char* format, va_list args)
{
    if (stream == nullptr) return;
    char block[kFormatBlock];
    unsigned long n = KvvFormat(block, kMaxFormatted + 1, format, args);
    if (n > 0) stream->Write(block, n, nullptr);
}

void KvPrintf(KvStream* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        KvvPrintf(stream, format, args);
    }
    catch (...)
    {
        // The stream's Write may throw, and va_end must run for every va_start, so it is called
        // before the exception goes on.
        va_end(args);
        throw;
    }
    va_end(args);
}

KvStream& operator<<(KvStream& stream, const KvString& text)
{
    long n = text.length();
    // The length decides here, so zero bytes inside a KvString are written too, unlike with the
    // const char* form.
    if (n > 0) stream.Write(text.c_str(), static_cast<unsigned long>(n), nullptr);
    return stream;
}

KvStream& operator<<(KvStream& stream, const char* text)
{
    KvWriteString(&stream, text);
    return stream;
}

KvStream& operator<<(KvStream& stream, int value)
{
    // to_chars adds no terminator and ignores the locale; the longest int, -2147483648, takes 11
    // characters.
    char text[16];
    auto result = std::to_chars(text, text + sizeof(text), value);
    stream.Write(text, static_cast<unsigned long>(result.ptr - text), nullptr);
    return stream;
}

KvStream& operator<<(KvStream& stream, long long value)
{
    char text[24];
    auto result = std::to_chars(text, text + sizeof(text), value);
    stream.Write(text, static_cast<unsigned long>(result.ptr - text), nullptr);
    return stream;
}

// ---------------------------------------------------------------------------------
// Binary integers

unsigned long ReadULong(KvStream* stream, bool strict, eEndian order)
{
    if (stream == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    unsigned int value = 0;
    unsigned long got = ReadFully(stream, &value, 4);
    if (got < 4 && strict) throw KvError(19, nullptr, __FILE__, __LINE__);
    // Missing bytes are zero before the swap: a big-endian read without strict that gets just 12
    // 34 on a little-endian host gives 0x12340000.
    if (order != KvGetEndian()) value = SwapUint32(value);
    return value;
}

unsigned short ReadUShort(KvStream* stream, bool strict, eEndian order)
{
    if (stream == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    unsigned short value = 0;
    unsigned long got = ReadFully(stream, &value, 2);
    if (got < 2 && strict) throw KvError(19, nullptr, __FILE__, __LINE__);
    if (order != KvGetEndian()) value = SwapUint16(value);
    return value;
}

void WriteULong(KvStream* stream, unsigned long value, eEndian order)
{
    if (stream == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    unsigned int v = static_cast<unsigned int>(value & 0xFFFFFFFFul);
    if (order != KvGetEndian()) v = SwapUint32(v);
    stream->Write(&v, 4, nullptr);
}

void WriteUShort(KvStream* stream, unsigned short value, eEndian order)
{
    if (stream == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    if (order != KvGetEndian()) value = SwapUint16(value);
    stream->Write(&value, 2, nullptr);
}

// ---------------------------------------------------------------------------------
// Counted UTF-16 strings

KvString ReadPascalUnicodeString(KvStream* stream, eEndian order, bool strict)
{
    // The count is big-endian whatever order says, and strict governs it alone: missing units are
    // an error either way.
    unsigned long n = ReadULong(stream, strict, kBigEndian);
    if (n == 0) return KvString("");

    // The count comes from the data: before anything is allocated it is checked
    // against what the stream still holds, and the units are read in bounded pieces,
    // so a hostile count can neither allocate nor loop beyond the real data.
    long long left = BytesLeft(stream);
    // Dividing left avoids an overflow in n * 2; 7 bytes hold 3 units, so a count of 4 fails. When
    // left is -1 this check is skipped and the short read below catches the shortfall.
    if (left >= 0 && static_cast<unsigned long long>(left) / 2 < n)
        throw KvError(19, "ReadPascalUnicodeString: count exceeds the data", __FILE__, __LINE__);

    constexpr unsigned long kPiece = 2048; // units per read
    std::vector<unsigned short> units;
    units.reserve(n < kPiece ? n : kPiece);
    unsigned short piece[kPiece];
    bool swap = order != KvGetEndian();
    unsigned long done = 0;
    while (done < n)
    {
        unsigned long want = n - done < kPiece ? n - done : kPiece;
        unsigned long got = ReadFully(stream, piece, want * 2);
        if (got < want * 2)
            throw KvError(19, "ReadPascalUnicodeString: count exceeds the data", __FILE__,
                          __LINE__);
        for (unsigned long i = 0; i < want; ++i)
            units.push_back(swap ? SwapUint16(piece[i]) : piece[i]);
        done += want;
    }

    // Trailing zero units are dropped, inner ones become blanks.
    size_t count = units.size();
    // Trimming comes first, or the terminators would turn into trailing blanks: the units A 0 B 0
    // become "A B".
    while (count > 0 && units[count - 1] == 0)
        --count;
    for (size_t i = 0; i < count; ++i)
        if (units[i] == 0) units[i] = 0x0020;
    KvString text("");
    // The units are in host order by now, so KvGetEndian() is passed instead of order; the size is
    // in bytes.
    if (count > 0) text.SetUTFPtr(units.data(), static_cast<long>(count * 2), 2, KvGetEndian());
    return text;
}

void WritePascalUnicodeString(KvStream* stream, const KvString& text, bool withTerminator,
                              eEndian order)
{
    if (stream == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    // The units arrive in the wanted order with the terminator last, so "AB" gives 3 units and a
    // written count of 3 with the terminator or 2 without.
    KvArray<unsigned short> units = text.GetUTF16(order, false, nullptr);
    int count = units.GetCount();
    if (count == 0)
    {
        WriteULong(stream, 0, kBigEndian);
        return;
    }
    unsigned long n = static_cast<unsigned long>(count);
    if (!withTerminator) n -= 1;
    WriteULong(stream, n, kBigEndian);
    if (n > 0) stream->Write(units.GetData(), n * 2, nullptr);
}
