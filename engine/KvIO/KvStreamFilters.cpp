/*
 * Decodes ASCII85, hexadecimal and run-length data from an attached stream, and encodes bytes as
 * hexadecimal into one. The decoders work on demand: Read pulls coded input until the request is
 * met or the data ends. ASCII85 and run-length decode a whole group or run at a time and hold the
 * surplus for the next call, while hexadecimal needs no buffer. Flags carry an end marker, a dry
 * input or bad data from one call to the next, and Attach resets them for a new stream.
 */
#include "KvIO/KvStreamFilters.h"

#include "KvCore/KvError.h"

namespace
{
// Reads one byte; false at the end of the data.
bool ReadByte(KvStream* stream, unsigned char& byte)
{
    unsigned long got = 0;
    stream->Read(&byte, 1, &got);
    return got == 1;
}
} // namespace

// ---------------------------------------------------------------------------------
// ASCII85Decode

ASCII85Decode::ASCII85Decode()
    : fEndSeen(false), fInputEnded(false), fOut{0, 0, 0, 0}, fOutCount(0), fOutIndex(0),
      fFailed(false)
{
}

ASCII85Decode::ASCII85Decode(KvStream* stream, bool adopt) : ASCII85Decode()
{
    Attach(stream, adopt);
}

void ASCII85Decode::Attach(KvStream* stream, bool adopt)
{
    // A filter can be attached again after an end or an error, so everything left from the last
    // stream is dropped, undelivered bytes included.
    KvFilter::Attach(stream, adopt);
    fEndSeen = false;
    fInputEnded = false;
    fOut[0] = fOut[1] = fOut[2] = fOut[3] = 0;
    fOutCount = 0;
    fOutIndex = 0;
    fFailed = false;
    fFailText = KvString();
}

void ASCII85Decode::Fail(const KvString& message)
{
    // The message is kept because later Reads repeat the same error 64 instead of decoding on from
    // an unknown point within a group.
    fFailed = true;
    fFailText = message;
    fOutCount = fOutIndex = 0;
    throw KvError(64, message.c_str(), nullptr, 0);
}

void ASCII85Decode::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (got != nullptr) *got = 0;
    Attached(__FILE__, __LINE__);
    if (fFailed) throw KvError(64, fFailText.c_str(), nullptr, 0);
    // The group closed by ~> may still have undelivered bytes; once they are gone, Read returns 0
    // bytes as a normal end.
    if (fEndSeen && fOutIndex >= fOutCount) return;
    if (fInputEnded) throw KvError(8, nullptr, __FILE__, __LINE__);
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned long delivered = 0;
    while (delivered < count)
    {
        if (fOutIndex >= fOutCount)
        {
            FillBuffer();
            // An empty refill means the end marker or a dry input. The bytes delivered so far are
            // returned first; a dry input becomes error 8 on the next Read.
            if (fOutCount == 0) break;
        }
        unsigned long take = static_cast<unsigned long>(fOutCount - fOutIndex);
        if (take > count - delivered) take = count - delivered;
        for (unsigned long i = 0; i < take; ++i)
        {
            // A null dst skips data: the bytes are decoded and counted but not stored.
            if (out != nullptr) out[delivered] = fOut[fOutIndex];
            ++delivered;
            ++fOutIndex;
        }
        // Kept current inside the loop because the next FillBuffer may throw, and the caller still
        // learns how many bytes arrived.
        if (got != nullptr) *got = delivered;
    }
    if (got != nullptr) *got = delivered;
}

// Decodes one group into fOut: five digits give four bytes, and a shorter final group of n digits
// gives n - 1. fOutCount stays 0 when no group is left.
void ASCII85Decode::FillBuffer()
{
    fOutCount = fOutIndex = 0;
    if (fEndSeen) return;
    KvStream* input = Attached(__FILE__, __LINE__);
    unsigned int digits[5];
    int n = 0;
    for (;;)
    {
        unsigned char c;
        if (!ReadByte(input, c))
        {
            // The digits read so far still form a final group; the next Read then
            // reports the missing end marker.
            fInputEnded = true;
            break;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (c == 'z')
        {
            // z stands alone for four zero bytes, so it may appear only between groups.
            if (n != 0) Fail("ASCII85Decode: z in the middle of a group");
            fOut[0] = fOut[1] = fOut[2] = fOut[3] = 0;
            fOutCount = 4;
            return;
        }
        if (c == '~')
        {
            unsigned char next = 0;
            if (!ReadByte(input, next) || next != '>') Fail("ASCII85Decode: ~ not followed by >");
            fEndSeen = true;
            break;
        }
        if (c < '!' || c > 'u')
            Fail(KvString::printf("ASCII85Decode: Invalid character %d", static_cast<int>(c)));
        digits[n++] = static_cast<unsigned int>(c - '!');
        if (n == 5) break;
    }
    // The data ended exactly between two groups, so there is nothing to decode.
    if (n == 0) return;
    if (n == 1) Fail("ASCII85Decode: Final partial group contains only 1 char");
    // A short final group is filled with the highest digit, so that cutting off the low bytes
    // leaves the leading ones right. "5l" gives the digits 20 and 75; padded, the value is
    // 1090685999, whose top byte is 65, the letter A.
    for (int i = n; i < 5; ++i)
        digits[i] = 84;
    unsigned long long value = 0;
    for (int i = 0; i < 5; ++i)
        value = value * 85 + digits[i];
    // Five digits reach up to 85^5 - 1; a group above 2^32 - 1 encodes no four bytes.
    if (value > 0xFFFFFFFFull) Fail("ASCII85Decode: Group value out of range");
    fOut[0] = static_cast<unsigned char>(value >> 24);
    fOut[1] = static_cast<unsigned char>(value >> 16);
    fOut[2] = static_cast<unsigned char>(value >> 8);
    fOut[3] = static_cast<unsigned char>(value);
    fOutCount = n - 1;
}

// ---------------------------------------------------------------------------------
// ASCIIHexDecode

ASCIIHexDecode::ASCIIHexDecode() : fEndSeen(false), fInputEnded(false), fInvalidSeen(false) {}

ASCIIHexDecode::ASCIIHexDecode(KvStream* stream, bool adopt) : ASCIIHexDecode()
{
    Attach(stream, adopt);
}

void ASCIIHexDecode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    fEndSeen = false;
    fInputEnded = false;
    fInvalidSeen = false;
}

// Returns the next digit's value, 0 to 15. A result of 0 may also mean the end marker, a dry input
// or a bad character, so callers must check the flags after each call.
int ASCIIHexDecode::NextValidChar()
{
    KvStream* input = Attached(__FILE__, __LINE__);
    for (;;)
    {
        unsigned char c;
        if (!ReadByte(input, c))
        {
            fInputEnded = true;
            return 0;
        }
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // White space, the zero byte included, may stand anywhere, even between the two digits of
        // a byte.
        if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
        if (c == '>')
            fEndSeen = true;
        else
            fInvalidSeen = true;
        return 0;
    }
}

void ASCIIHexDecode::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (got != nullptr) *got = 0;
    Attached(__FILE__, __LINE__);
    if (fEndSeen) return;
    if (fInputEnded || fInvalidSeen) throw KvError(8, nullptr, __FILE__, __LINE__);
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned long delivered = 0;
    while (delivered < count && !fEndSeen)
    {
        int high = NextValidChar();
        // Between two bytes a dry input only ends this Read, and the next one raises error 8;
        // within a pair it is an error at once.
        if (fEndSeen || fInputEnded) break;
        if (fInvalidSeen) throw KvError(8, nullptr, __FILE__, __LINE__);
        // The end marker after a single digit is accepted, with 0 as the low digit: "4>" gives the
        // byte 0x40. The loop condition then ends the Read.
        int low = NextValidChar();
        if (fInputEnded || fInvalidSeen) throw KvError(8, nullptr, __FILE__, __LINE__);
        if (out != nullptr) out[delivered] = static_cast<unsigned char>(high * 16 + low);
        ++delivered;
        if (got != nullptr) *got = delivered;
    }
}

// ---------------------------------------------------------------------------------
// ASCIIHexEncode

ASCIIHexEncode::ASCIIHexEncode() : fLineCount(0) {}

ASCIIHexEncode::ASCIIHexEncode(KvStream* stream, bool adopt) : ASCIIHexEncode()
{
    Attach(stream, adopt);
}

void ASCIIHexEncode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    fLineCount = 0;
}

void ASCIIHexEncode::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (written != nullptr) *written = 0;
    KvStream* output = Attached(__FILE__, __LINE__);
    if (src == nullptr && count > 0) throw KvError(3, nullptr, __FILE__, __LINE__);
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(src);
    unsigned long encoded = 0;
    for (; encoded < count; ++encoded)
    {
        unsigned char byte = in[encoded];
        char text[3];
        unsigned long n = 0;
        // The line break goes before a byte, not after the line: 40 bytes fill 80 digits, and the
        // newline is written only when a 41st byte follows.
        bool newLine = fLineCount > 79;
        if (newLine) text[n++] = '\n';
        text[n++] = kDigits[byte >> 4];
        text[n++] = kDigits[byte & 15];
        unsigned long put = 0;
        output->Write(text, n, &put);
        // A byte whose text was only partly taken is not counted in *written. If 2 of 3 characters
        // went out after a break, they are the newline and one digit, so the line count becomes 1.
        if (put < n)
        {
            // The attached stream took only part: keep the line count in step with
            // what it holds and stop.
            if (newLine && put > 0)
                fLineCount = static_cast<int>(put - 1);
            else
                fLineCount += static_cast<int>(put);
            break;
        }
        if (newLine) fLineCount = 0;
        fLineCount += 2;
    }
    if (written != nullptr) *written = encoded;
}

void ASCIIHexEncode::End()
{
    // Write never puts out the end marker, so this call must come after the last Write; a decoder
    // that finds no > reports error 8.
    Attached(__FILE__, __LINE__)->Write(">", 1, nullptr);
}

// ---------------------------------------------------------------------------------
// RunLengthDecode

RunLengthDecode::RunLengthDecode() : fEnded(false), fFailed(false) {}

RunLengthDecode::RunLengthDecode(KvStream* stream, bool adopt) : RunLengthDecode()
{
    Attach(stream, adopt);
}

void RunLengthDecode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    // FillBuffer writes each decoded run into the buffer and Read takes it out again, so it needs
    // both kinds of access.
    fBuffer.Open(kKvAccessReadWrite);
    fBuffer.Clear();
    fEnded = false;
    fFailed = false;
}

void RunLengthDecode::Detach()
{
    KvFilter::Detach();
    fBuffer.Close();
}

void RunLengthDecode::FillBuffer()
{
    if (fStream == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    fBuffer.Clear();
    // After the end-of-data marker the bytes that follow are not run-length data.
    if (fEnded) return;
    unsigned char length;
    // A dry input where a length byte is due counts as an end, just like the marker 128.
    if (!ReadByte(fStream, length) || length == 128)
    {
        fEnded = true;
        return;
    }
    if (length > 128)
    {
        unsigned char byte;
        if (!ReadByte(fStream, byte))
        {
            fFailed = true;
            throw KvError(42, nullptr, __FILE__, __LINE__);
        }
        unsigned char run[128];
        // Lengths 129 to 255 repeat the next byte 128 down to 2 times, so the run fits its array:
        // 254 gives 3 copies.
        unsigned long n = 257ul - length;
        for (unsigned long i = 0; i < n; ++i)
            run[i] = byte;
        fBuffer.Write(run, n, nullptr);
    }
    else
    {
        unsigned char run[128];
        // Lengths 0 to 127 announce 1 to 128 literal bytes.
        unsigned long n = length + 1ul;
        unsigned long got = 0;
        // The stream may deliver the literals in pieces. If it runs dry before all have come, none
        // of this run is passed on and the error repeats on later Reads.
        while (got < n)
        {
            unsigned long more = 0;
            fStream->Read(run + got, n - got, &more);
            if (more == 0) break;
            got += more;
        }
        if (got < n)
        {
            fFailed = true;
            throw KvError(42, nullptr, __FILE__, __LINE__);
        }
        fBuffer.Write(run, n, nullptr);
    }
    // Writing left the position at the end of the run; without this rewind Read would find
    // nothing.
    fBuffer.SetPosition(0, kKvSeekFromStart);
}

void RunLengthDecode::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (got != nullptr) *got = 0;
    if (fFailed) throw KvError(42, nullptr, __FILE__, __LINE__);
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned long delivered = 0;
    while (delivered < count)
    {
        unsigned long piece = 0;
        // The bytes left from the last run go out first. A request may span several runs, and a
        // run larger than the request stays in the buffer for the next call.
        fBuffer.Read(out != nullptr ? out + delivered : nullptr, count - delivered, &piece);
        delivered += piece;
        if (got != nullptr) *got = delivered;
        if (delivered >= count) break;
        FillBuffer();
        // A decoded run has at least one byte, so an empty buffer after a refill can only mean the
        // end of the data.
        if (fBuffer.GetSize() == 0) break;
    }
}
