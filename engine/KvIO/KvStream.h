#pragma once

#include <cstdarg>

#include "KvCore/KvObject.h"

// Every byte the engine reads or writes passes through KvStream: files, memory
// buffers, filters, the text stream and the debug output.
//
// Related headers: KvIO/KvBuffer.h (memory stream), KvIO/KvFilter.h (filters and the
// PDF decoders), KvIO/KvXStream.h (text stream), KvIO/KvDupStream.h (the tee and
// flush streams the debug output recognises).

// How SetPosition counts its offset. Any other value is error 3 (ArgErr).
enum eKvFileSeekMode : int
{
    kKvSeekFromStart = 0, // position = offset
    kKvSeekFromEnd = 1,   // position = length - offset (offset 0 is the end)
    kKvSeekRelative = 2,  // position = current position + offset
};

// Access modes of files and memory buffers.
enum eKvFileAccess : int
{
    kKvAccessNone = 0,      // no lazy open (files)
    kKvAccessRead = 1,      // read
    kKvAccessWrite = 2,     // write (files: create or truncate)
    kKvAccessReadWrite = 3, // read and write (files: created when missing, kept otherwise)
};

// The abstract stream. Reading fewer bytes than asked is not an error: the end of the
// data shows as a short or empty read.
class KvStream : public KvObject
{
    KV_DECLARE_CAST(KvStream, KvObject)

    // Reads up to count bytes to dst; the number read goes to *got when got is given.
    virtual void Read(void* dst, unsigned long count, unsigned long* got = nullptr) = 0;
    // Writes count bytes; the number written goes to *written when given.
    virtual void Write(const void* src, unsigned long count, unsigned long* written = nullptr) = 0;
    virtual void SetPosition(long long offset, eKvFileSeekMode mode) = 0;
    // The current position, a byte count from the start.
    virtual long long GetPosition() = 0;
    // Whether SetPosition works: tries a relative move by nothing and answers false
    // when that raises a KvError.
    virtual bool IsPositionable();

    // The fixed text "KvStream" (not the object's name).
    KvString GetName() const override;
};

// Base of the read-only streams: Write is error 1 (UndefProc).
class KvStreamImplemented : public KvStream
{
public:
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
};

// Copies count bytes (all that remain when count < 1) from src to dst in pieces of at
// most chunk bytes through one temporary block. A counted copy whose source runs dry
// is error 43 (IOErr); chunk 0 is error 3 (ArgErr).
void KvCopyStream(KvStream& src, KvStream& dst, long long count, unsigned long chunk);

// Writes a zero-terminated text without its terminator; nothing when either is null.
void KvWriteString(KvStream* stream, const char* text);

// Formatted write by the printf rules, in the C locale whatever the user's locale, cut
// to at most 4093 characters; nothing when the stream is null.
void KvPrintf(KvStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void KvvPrintf(KvStream* stream, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// Formats by the printf rules in the C locale into buffer (at most size - 1 characters
// and a zero); returns the number of characters stored. Used by the formatted writes
// of the streams, which format into a fixed block on the stack.
unsigned long KvvFormat(char* buffer, unsigned long size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Text output: a string's bytes (its length), a text without terminator, "%d", "%lld".
KvStream& operator<<(KvStream& stream, const KvString& text);
KvStream& operator<<(KvStream& stream, const char* text);
KvStream& operator<<(KvStream& stream, int value);
KvStream& operator<<(KvStream& stream, long long value);

// Big- or little-endian integers. A short read with strict is error 19 (FormatErr);
// without strict the bytes that arrived stand in the low-address bytes of a zeroed
// value. Values are swapped when the order differs from the host's.
unsigned long ReadULong(KvStream* stream, bool strict, eEndian order);
unsigned short ReadUShort(KvStream* stream, bool strict, eEndian order);
// Writes the low 32 bits.
void WriteULong(KvStream* stream, unsigned long value, eEndian order);
void WriteUShort(KvStream* stream, unsigned short value, eEndian order);

// Counted UTF-16 strings: a big-endian 32-bit count of 16-bit units, then the units
// in the given order. Reading drops trailing zero units and turns inner zero units
// into blanks. A count larger than the stream can deliver is error 19 (FormatErr).
KvString ReadPascalUnicodeString(KvStream* stream, eEndian order, bool strict);
// Writes the text's units, with a terminating zero unit when withTerminator is set.
void WritePascalUnicodeString(KvStream* stream, const KvString& text, bool withTerminator,
                              eEndian order);
