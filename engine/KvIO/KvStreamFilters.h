#pragma once

#include "KvCore/KvString.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFilter.h"

// The decoders of PDF stream data that the engine builds in (ASCII base-85,
// hexadecimal and run-length), and a hexadecimal encoder for writing. Each reads from
// or writes to its attached stream. A decoder whose input is damaged stays failed
// (every later read raises the same error) until the next Attach.

// ASCII base-85: groups of five digits '!'..'u' give four bytes, 'z' four zero bytes,
// "~>" ends the data. Decoding faults are error 64 (DecodeErr); input that ends
// without the end marker is error 8 (EOFReached) on the next read.
class ASCII85Decode : public KvFilter
{
    KV_DECLARE_CAST(ASCII85Decode, KvFilter)

    ASCII85Decode();
    ASCII85Decode(KvStream* stream, bool adopt);

    void Attach(KvStream* stream, bool adopt) override;
    // No attached stream: error 20 (PtrInvalid).
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // Decodes the next group into the output bytes.
    virtual void FillBuffer();

private:
    [[noreturn]] void Fail(const KvString& message);

    bool fEndSeen;
    bool fInputEnded;
    unsigned char fOut[4];
    int fOutCount;
    int fOutIndex;
    bool fFailed;
    KvString fFailText;
};

// Hexadecimal digits, two a byte; white space is skipped, '>' ends the data, an odd
// final digit counts as followed by 0. Any other byte, or input that ends without
// '>' inside a byte, is error 8 (EOFReached).
class ASCIIHexDecode : public KvFilter
{
    KV_DECLARE_CAST(ASCIIHexDecode, KvFilter)

    ASCIIHexDecode();
    ASCIIHexDecode(KvStream* stream, bool adopt);

    void Attach(KvStream* stream, bool adopt) override;
    // No attached stream: error 20 (PtrInvalid).
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // The value 0..15 of the next digit; 0 with endSeen, inputEnded or invalidSeen set.
    virtual int NextValidChar();

private:
    bool fEndSeen;
    bool fInputEnded;
    bool fInvalidSeen;
};

// Writes each byte as two lower-case hexadecimal digits, 80 digits a line; End
// appends the end marker ">".
class ASCIIHexEncode : public KvFilter
{
    KV_DECLARE_CAST(ASCIIHexEncode, KvFilter)

    ASCIIHexEncode();
    ASCIIHexEncode(KvStream* stream, bool adopt);

    void Attach(KvStream* stream, bool adopt) override;
    // No attached stream: error 20 (PtrInvalid). A short write of the attached stream
    // stops the encoding; written counts the source bytes encoded.
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    // Writes ">" to the attached stream and stops there (the chain below is not
    // ended).
    void End() override;

private:
    int fLineCount;
};

// Run-length decoding: a length byte L below 128 copies the next L + 1 bytes, above
// 128 repeats the next byte 257 - L times, 128 ends the data. A run cut short is
// error 42 (GeneralErr).
class RunLengthDecode : public KvFilter
{
    KV_DECLARE_CAST(RunLengthDecode, KvFilter)

    RunLengthDecode();
    RunLengthDecode(KvStream* stream, bool adopt);

    void Attach(KvStream* stream, bool adopt) override;
    void Detach() override;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // Decodes the next run into the buffer (empty at the end of the data). No attached
    // stream: error 3 (ArgErr).
    void FillBuffer();

private:
    KvBuffer fBuffer;
    bool fEnded;
    bool fFailed;
};
