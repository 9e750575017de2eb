#pragma once

#include "KvIO/KvStream.h"

template <class T> class KvArray;

// The memory stream. A buffer made by the default constructor reads and writes and
// grows on demand: each growth adds half of the needed size (geometric growth, so
// filling a buffer piece by piece is linear in its size), at most the growth limit when
// one is set with SetMaxGrowSize (none by default). A buffer made from bytes is
// read-only and cannot grow until it is opened for writing.
//
// The position may stand beyond the size (seeking does not check); reads there
// return 0 bytes, and a write there fills the gap with zero bytes.
class KvBuffer : public KvStream
{
    KV_DECLARE_CAST(KvBuffer, KvStream)

    // No storage, size, capacity and position 0, access read and write.
    KvBuffer();
    // Storage of exactly count bytes holding a copy of bytes (zeros for null), access
    // read.
    KvBuffer(const void* bytes, unsigned long count);
    ~KvBuffer() override;

    KvBuffer(const KvBuffer&) = delete;
    KvBuffer& operator=(const KvBuffer&) = delete;

    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;
    bool IsPositionable() override;

    // Sets the access mode; a buffer without storage gets 256 bytes. The size stays.
    virtual void Open(eKvFileAccess access);
    // Releases the storage; size, capacity and position become 0.
    virtual void Close();
    // Position and size 0, then 256 bytes of storage.
    virtual void Clear();
    // The storage (null without); the size goes to *size when given.
    virtual void* GetBuffer(unsigned long* size = nullptr);
    // Size - position (0 when the position stands at or beyond the size).
    virtual unsigned long long BytesAvailable();
    // A copy of the bytes in use.
    virtual KvArray<char> GetData();
    // The bytes in use as a string, taken as they are.
    virtual KvString GetKvString();
    // New storage of capacity bytes holding the first bytes of the old; size and
    // position are cut to the new capacity.
    virtual void ReSizeBuffer(unsigned long capacity);
    // The capacity.
    virtual unsigned long GetBufferSize();
    // size = min(n, capacity); the position is pulled back to the size.
    virtual void SetSize(unsigned long n);
    virtual unsigned long GetSize();
    // Caps the room one growth step adds (trading reallocations for slack).
    virtual void SetMaxGrowSize(unsigned long n);

    // Byte i; error 7 (IndexError) for i < 0, i >= size or no storage.
    char& operator[](int i);

private:
    unsigned char* fData;
    unsigned long long fSize;
    unsigned long long fCapacity;
    unsigned long long fMaxGrowSize;
    unsigned long long fPosition;
    eKvFileAccess fAccess;
};
