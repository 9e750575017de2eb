// Decodes arbitrary bytes with the ASCII base-85, hexadecimal and run-length decoders
// over a memory buffer, reading to the end once in small chunks and once in large
// ones. Only a KvError may stop a decoder; both readings must deliver the same bytes
// and end the same way, and a decoder that failed must fail again on the next read.
// The input's own bytes, encoded (hexadecimal by the engine's encoder, base 85 and
// run-length here), must decode back to themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvStreamFilters.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{

// No decoder may turn the few kilobytes of a fuzz input into more than this (run-length
// data expands at most 64 times).
constexpr size_t kMaxOutput = 1u << 20;

enum Decoder
{
    kASCII85,
    kASCIIHex,
    kRunLength,
    kDecoderCount
};

KvFilter* MakeDecoder(int which, KvStream* input)
{
    switch (which)
    {
    case kASCII85:
        return new ASCII85Decode(input, false);
    case kASCIIHex:
        return new ASCIIHexDecode(input, false);
    default:
        return new RunLengthDecode(input, false);
    }
}

struct Outcome
{
    std::string bytes;
    unsigned long error = 0; // 0: the data ended without error
};

// Reads the decoder to its end in chunks of the given size.
Outcome Decode(int which, const uint8_t* data, size_t size, unsigned long chunk)
{
    KvBuffer* input = new KvBuffer(data, static_cast<unsigned long>(size));
    KvFilter* decoder = MakeDecoder(which, input);
    input->Delete();
    Outcome outcome;
    std::vector<char> block(chunk);
    try
    {
        for (;;)
        {
            unsigned long got = 0;
            decoder->Read(block.data(), chunk, &got);
            if (got > chunk) Fault("Read reports more bytes than asked for");
            if (got == 0) break;
            outcome.bytes.append(block.data(), got);
            if (outcome.bytes.size() > kMaxOutput) Fault("decoder output out of proportion");
        }
        // The end stays the end.
        unsigned long got = 1;
        decoder->Read(block.data(), chunk, &got);
        if (got != 0) Fault("a decoder delivers bytes after its end");
    }
    catch (const KvError& e)
    {
        outcome.error = e.GetErr();
        // A damaged input keeps the decoder failed.
        try
        {
            decoder->Read(block.data(), chunk, nullptr);
            Fault("a failed decoder reads on without error");
        }
        catch (const KvError& again)
        {
            if (again.GetErr() != outcome.error) Fault("a failed decoder changes its error");
        }
    }
    decoder->Delete();
    return outcome;
}

// Base-85 text of the bytes with end marker, in groups with 'z' for four zero bytes.
std::string EncodeASCII85(const uint8_t* data, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; i += 4)
    {
        const size_t n = size - i < 4 ? size - i : 4;
        unsigned long value = 0;
        for (size_t k = 0; k < 4; ++k)
            value = (value << 8) | (k < n ? data[i + k] : 0u);
        if (n == 4 && value == 0)
        {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int k = 4; k >= 0; --k)
        {
            digits[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, n + 1);
        if (i % 64 == 60) out += '\n';
    }
    out += "~>";
    return out;
}

// Run-length data: literal runs of up to 128 bytes and repeats of 2..128 bytes.
std::string EncodeRunLength(const uint8_t* data, size_t size)
{
    std::string out;
    size_t i = 0;
    while (i < size)
    {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2)
        {
            out += static_cast<char>(257 - run);
            out += static_cast<char>(data[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < size && literal < 128 &&
               !(i + literal + 1 < size && data[i + literal] == data[i + literal + 1]))
            ++literal;
        out += static_cast<char>(literal - 1);
        out.append(reinterpret_cast<const char*>(data + i), literal);
        i += literal;
    }
    out += static_cast<char>(128);
    return out;
}

std::string EncodeASCIIHex(const uint8_t* data, size_t size)
{
    KvBuffer* output = new KvBuffer();
    ASCIIHexEncode encoder(output, true);
    unsigned long written = 0;
    encoder.Write(data, static_cast<unsigned long>(size), &written);
    if (written != size) Fault("ASCIIHexEncode writes short into memory");
    encoder.End();
    const KvString text = output->GetKvString();
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

void CheckRoundTrip(int which, const std::string& encoded, const uint8_t* data, size_t size)
{
    const Outcome back = Decode(which, reinterpret_cast<const uint8_t*>(encoded.data()),
                                encoded.size(), 4096);
    if (back.error != 0) Fault("encoded data does not decode");
    if (back.bytes != std::string(reinterpret_cast<const char*>(data), size))
        Fault("encoded data decodes to other bytes");
}

} // namespace

// The first byte picks the small chunk size (1..16); the rest is the encoded data,
// given to each decoder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const unsigned long small = 1 + (data[0] & 15);
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    for (int which = 0; which < kDecoderCount; ++which)
    {
        const Outcome a = Decode(which, body, n, small);
        const Outcome b = Decode(which, body, n, 65536);
        // A read that fails hands out none of its bytes, and a base-85 input without
        // end marker fails with bytes still waiting: after an error either reading may
        // have delivered less, but what both delivered must agree.
        const std::string& shorter = a.bytes.size() < b.bytes.size() ? a.bytes : b.bytes;
        const std::string& longer = a.bytes.size() < b.bytes.size() ? b.bytes : a.bytes;
        const bool same = a.error == b.error &&
                          (a.error == 0 ? a.bytes == b.bytes
                                        : longer.compare(0, shorter.size(), shorter) == 0);
        if (!same)
        {
            std::fprintf(stderr, "decoder %d: %zu bytes / error %lu in chunks of %lu, "
                                 "%zu bytes / error %lu in one\n",
                         which, a.bytes.size(), a.error, small, b.bytes.size(), b.error);
            Fault("chunk size changes what a decoder reads");
        }
    }
    CheckRoundTrip(kASCII85, EncodeASCII85(body, n), body, n);
    CheckRoundTrip(kASCIIHex, EncodeASCIIHex(body, n), body, n);
    CheckRoundTrip(kRunLength, EncodeRunLength(body, n), body, n);
    return 0;
}
