#pragma once

#include <cstdint>

#include "KvPDF/PDFStreams.h"

class KvStream;

// Reads bit fields most significant bit first.
class KvBitStream
{
public:
    KvBitStream() = default;
    ~KvBitStream();
    KvBitStream(const KvBitStream&) = delete;
    KvBitStream& operator=(const KvBitStream&) = delete;
    // Holds the stream (a reference added unless adopt) and empties the bit buffer.
    void SetStream(KvStream* stream, bool adopt);
    // The next count bits (at most 32; more, or no stream, is error 3); *complete tells
    // whether all of them were there. Bits read before the stream ended stand at the low
    // end.
    uint64_t ReadBits(int count, bool* complete);

private:
    KvStream* fStream = nullptr;
    unsigned int fByte = 0;
    int fBits = 0;
};
