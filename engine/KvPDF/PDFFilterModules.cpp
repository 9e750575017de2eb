/*
 * Decodes and encodes PDF stream data through filters created by name from the module registry.
 * Decoders pull: Read hands out fOut and, when it runs dry, calls Produce, which takes input
 * through ReadInput and refills fOut or sets fDone. Attach comes first, since it clears that
 * shared state and calls Reset, so one object can serve several streams in turn. The Flate encoder
 * pushes instead, compressing in Write and finishing in End. The image codecs record settings but
 * refuse data.
 */
#include "KvPDF/PDFFilterModules.h"

#include "KvCore/KvError.h"
#include "KvPDF/PDFBudget.h"
#include "KvPDF/PDFError.h"
#include "KvTools/KvModuleMgr.h"

#include <zlib.h>

#include <cstring>

namespace
{

// Shared by all decoders and read at each delivery, so a change also affects streams already being
// read.
long long gDecodeLimit = 256LL * 1024 * 1024;

constexpr unsigned long kInputChunk = 4096;

// Most bytes of one predictor row that data fills. Each stage of a chain keeps three rows,
// so a chain of the longest (32 stages) holds at most 768 MB of rows, whatever the decode
// limit; real rows (an image line, a cross-reference entry) are far shorter.
constexpr size_t kMaxRowBytes = 8u << 20;

} // namespace

long long PDFDecodeLimit()
{
    return gDecodeLimit;
}

void PDFSetDecodeLimit(long long bytes)
{
    // Zero or a negative value becomes a limit of one byte; it does not mean unlimited.
    gDecodeLimit = bytes > 0 ? bytes : 1;
}

// ---- Decoder base -----------------------------------------------------------------------

PDFDecoder::PDFDecoder() = default;
PDFDecoder::~PDFDecoder() = default;

void PDFDecoder::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    fOut.clear();
    fOutPos = 0;
    fDone = false;
    fDelivered = 0;
    Reset();
}

unsigned long PDFDecoder::ReadInput(unsigned char* dst, unsigned long count)
{
    KvStream* source = Attached(__FILE__, __LINE__);
    unsigned long got = 0;
    source->Read(dst, count, &got);
    return got > count ? count : got;
}

void PDFDecoder::ChargeMemory(size_t bytes)
{
    if (fBudget != nullptr) fBudget->Charge(PDFBudget::kBytes, static_cast<long long>(bytes));
}

// Setting fDone before the throw means that a caller who catches the error and reads again meets
// the end of the data.
void PDFDecoder::Damaged(const char* what)
{
    fDone = true;
    ThrowPDF(pdfErrInvalidContent, what);
}

// A count in got below the one asked for means the end of the data. A null dst skips bytes, which
// still count against the limit.
void PDFDecoder::Read(void* dst, unsigned long count, unsigned long* got)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned long delivered = 0;
    while (delivered < count)
    {
        if (fOutPos >= fOut.size())
        {
            fOut.clear();
            fOutPos = 0;
            if (fDone) break;
            Produce();
            // Produce may return nothing without being finished, as after an LZW clear code, so an
            // empty buffer ends the loop only together with fDone.
            if (fOut.empty() && fDone) break;
            continue;
        }
        unsigned long n = static_cast<unsigned long>(fOut.size() - fOutPos);
        if (n > count - delivered) n = count - delivered;
        // Checked before the copy, and the exact limit is allowed: with a limit of 10 and 8
        // delivered, 2 more bytes pass and 3 raise the error.
        if (fDelivered + static_cast<long long>(n) > gDecodeLimit)
            ThrowPDF(pdfErrInvalidContent, "Decoded stream data exceeds the size limit");
        if (out != nullptr) std::memcpy(out + delivered, fOut.data() + fOutPos, n);
        fOutPos += n;
        delivered += n;
        fDelivered += static_cast<long long>(n);
    }
    if (got != nullptr) *got = delivered;
}

// ---- Flate --------------------------------------------------------------------------------

struct FlateDecodeFilter::State
{
    z_stream z;
    bool open = false;
    unsigned char input[kInputChunk];
};

FlateDecodeFilter::FlateDecodeFilter() : fState(new State())
{
    std::memset(&fState->z, 0, sizeof fState->z);
}

FlateDecodeFilter::~FlateDecodeFilter()
{
    if (fState->open) inflateEnd(&fState->z);
    delete fState;
}

void* FlateDecodeFilter::Cast(const char* typeName)
{
    if (KvCastBase::StringsEqual(typeName, "FlateDecode")) return this;
    return PDFDecoder::Cast(typeName);
}

// The old inflate state is ended before z is zeroed, since its memory is reachable only through z.
// Zeroing also drops unread input of the earlier stream.
void FlateDecodeFilter::Reset()
{
    if (fState->open) inflateEnd(&fState->z);
    std::memset(&fState->z, 0, sizeof fState->z);
    fState->open = false;
}

void FlateDecodeFilter::Produce()
{
    z_stream& z = fState->z;
    if (!fState->open)
    {
        // Automatic zlib or gzip header detection.
        if (inflateInit2(&z, 15 + 32) != Z_OK) throw KvError(4, "zlib", __FILE__, __LINE__);
        fState->open = true;
    }
    if (z.avail_in == 0)
    {
        const unsigned long n = ReadInput(fState->input, kInputChunk);
        if (n == 0)
        {
            // Data cut short: deliver what came out; many writers omit the end.
            fDone = true;
            return;
        }
        z.next_in = fState->input;
        z.avail_in = static_cast<uInt>(n);
    }
    fOut.resize(16384);
    z.next_out = fOut.data();
    z.avail_out = static_cast<uInt>(fOut.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    fOut.resize(fOut.size() - z.avail_out);
    if (rc == Z_STREAM_END)
        fDone = true;
    else if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR)
    {
        if (!fOut.empty())
        {
            // Keep what was decoded before the damage; the next call reports it.
            fDone = true;
            return;
        }
        Damaged("Flate data damaged");
    }
}

struct FlateEncodeFilter::State
{
    z_stream z;
    bool open = false;
};

FlateEncodeFilter::FlateEncodeFilter() : fState(new State())
{
    std::memset(&fState->z, 0, sizeof fState->z);
}

FlateEncodeFilter::~FlateEncodeFilter()
{
    if (fState->open) deflateEnd(&fState->z);
    delete fState;
}

void* FlateEncodeFilter::Cast(const char* typeName)
{
    if (KvCastBase::StringsEqual(typeName, "FlateEncode")) return this;
    return KvFilter::Cast(typeName);
}

// Compresses one piece and writes the output that is ready. Without finish, zlib may hold data
// back for a later call; with it, the loop runs to the end of the zlib stream.
void FlateEncodeFilter::Deflate(const unsigned char* src, unsigned long count, bool finish)
{
    z_stream& z = fState->z;
    if (!fState->open)
    {
        if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw KvError(4, "zlib", __FILE__, __LINE__);
        fState->open = true;
    }
    KvStream* out = Attached(__FILE__, __LINE__);
    z.next_in = const_cast<unsigned char*>(src);
    z.avail_in = static_cast<uInt>(count);
    unsigned char buffer[16384];
    for (;;)
    {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        const unsigned long n = sizeof buffer - z.avail_out;
        if (n > 0)
        {
            unsigned long written = 0;
            out->Write(buffer, n, &written);
            if (written != n) throw KvError(43, "Flate output", __FILE__, __LINE__);
        }
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that no progress was possible, as when the previous pass filled
        // the buffer exactly and nothing was left.
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw KvError(42, "Flate encoding", __FILE__, __LINE__);
        // A full buffer may mean that more output is waiting, so the loop goes round again even
        // when the input is used up.
        if (!finish && z.avail_in == 0 && z.avail_out != 0) break;
    }
}

void FlateEncodeFilter::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (fEnded) throw KvError(1, "Flate encoder already ended", __FILE__, __LINE__);
    // Larger writes go through in pieces that fit zlib's 32-bit counters.
    const unsigned char* p = static_cast<const unsigned char*>(src);
    unsigned long left = count;
    while (left > 0)
    {
        const unsigned long n = left > (1ul << 30) ? (1ul << 30) : left;
        Deflate(p, n, false);
        p += n;
        left -= n;
    }
    if (written != nullptr) *written = count;
}

// Also opens the stream when nothing was written, so empty input still gives a complete zlib
// stream. A second call adds no data but still reaches the base End.
void FlateEncodeFilter::End()
{
    if (!fEnded)
    {
        Deflate(nullptr, 0, true);
        fEnded = true;
    }
    KvFilter::End();
}

// ---- LZW -------------------------------------------------------------------------------------

LZWDecodeFilter::LZWDecodeFilter()
{
    Reset();
}

void* LZWDecodeFilter::Cast(const char* typeName)
{
    if (KvCastBase::StringsEqual(typeName, "LZWDecode")) return this;
    return PDFDecoder::Cast(typeName);
}

// Leaves the 256 single bytes and two placeholders for the codes 256 (clear) and 257 (end), so the
// first new entry is 258. Filling to 4096 and cutting back keeps the capacity for later entries.
void LZWDecodeFilter::Reset()
{
    fBitBuffer = 0;
    fBitCount = 0;
    fCodeLength = 9;
    fPrevious = -1;
    fInputEnded = false;
    fPrefix.assign(4096, -1);
    fSuffix.assign(4096, 0);
    fLength.assign(4096, 0);
    for (int i = 0; i < 256; ++i)
    {
        fSuffix[i] = static_cast<unsigned char>(i);
        fLength[i] = 1;
    }
    fPrefix.resize(258);
    fSuffix.resize(258);
    fLength.resize(258);
}

// Takes codes from the high end of the bit buffer. With 9-bit codes, the bytes 80 0B hex give 800B
// >> 7 = 256, and the 7 bits left start the next code. Returns -1 when the input cannot fill a
// code.
int LZWDecodeFilter::NextCode()
{
    while (fBitCount < fCodeLength)
    {
        unsigned char b = 0;
        if (fInputEnded || ReadInput(&b, 1) != 1)
        {
            fInputEnded = true;
            return -1;
        }
        fBitBuffer = (fBitBuffer << 8) | b;
        fBitCount += 8;
    }
    const int code = static_cast<int>((fBitBuffer >> (fBitCount - fCodeLength)) & ((1u << fCodeLength) - 1));
    fBitCount -= fCodeLength;
    fBitBuffer &= (1ul << fBitCount) - 1;
    return code;
}

void LZWDecodeFilter::Produce()
{
    // One code a call: at most 4096 bytes of output.
    const int code = NextCode();
    if (code < 0 || code == 257)
    {
        fDone = true;
        return;
    }
    // The single-byte entries stay. With fPrevious at -1 the next code adds no entry, since it has
    // no string before it to extend.
    if (code == 256)
    {
        fPrefix.resize(258);
        fSuffix.resize(258);
        fLength.resize(258);
        fCodeLength = 9;
        fPrevious = -1;
        return;
    }
    const int next = static_cast<int>(fPrefix.size());
    unsigned char first;
    if (code < next && code != 256 && code != 257)
    {
        // Known code: its string.
        const int length = fLength[code];
        fOut.resize(static_cast<size_t>(length));
        // An entry stores only its last byte and the code of the rest, so the string is filled
        // from the end backwards.
        int c = code;
        for (int i = length - 1; i >= 0; --i)
        {
            fOut[static_cast<size_t>(i)] = fSuffix[c];
            c = fPrefix[c];
        }
        first = fOut[0];
    }
    else if (code == next && fPrevious >= 0)
    {
        // The code being defined: previous string plus its own first byte.
        const int length = fLength[fPrevious] + 1;
        // Example: code 97 and then 258 right after a clear. Entry 258 does not exist yet, so the
        // output is the string of 97, "a", plus its first byte: "aa".
        fOut.resize(static_cast<size_t>(length));
        int c = fPrevious;
        for (int i = length - 2; i >= 0; --i)
        {
            fOut[static_cast<size_t>(i)] = fSuffix[c];
            c = fPrefix[c];
        }
        fOut[static_cast<size_t>(length - 1)] = fOut[0];
        first = fOut[0];
    }
    else
    {
        Damaged("LZW data damaged");
    }
    // The new entry is the previous string plus the first byte of this one, so it is added before
    // fPrevious changes. A full table stays as it is until a clear code.
    if (fPrevious >= 0 && next < 4096)
    {
        fPrefix.push_back(fPrevious);
        fSuffix.push_back(first);
        fLength.push_back(fLength[fPrevious] + 1);
    }
    fPrevious = code;
    // With fEarlyChange at 1 the codes grow to 10 bits when the table has 511 entries, with 0 when
    // it has 512. The width stops at 12 bits, so codes stay below 4096.
    const int size = static_cast<int>(fPrefix.size()) + fEarlyChange;
    if (size >= 4096)
        fCodeLength = 12;
    else if (size >= 2048)
        fCodeLength = 12;
    else if (size >= 1024)
        fCodeLength = 11;
    else if (size >= 512)
        fCodeLength = 10;
    else
        fCodeLength = 9;
}

// ---- Predictor ----------------------------------------------------------------------------------

void* PredictorDecodeFilter::Cast(const char* typeName)
{
    if (KvCastBase::StringsEqual(typeName, "PredictorDecode")) return this;
    return PDFDecoder::Cast(typeName);
}

void PredictorDecodeFilter::SetParameters(int predictor, int colors, int columns, int bitsPerComponent)
{
    fPredictor = predictor;
    fColors = colors;
    fColumns = columns;
    fBits = bitsPerComponent;
    Reset();
}

// An empty fPrevRow makes Produce fill it with zeros, the row that PNG prediction assumes above
// the first one.
void PredictorDecodeFilter::Reset()
{
    fRow.clear();
    fPrevRow.clear();
}

void PredictorDecodeFilter::Grow(std::vector<unsigned char>& buffer, size_t bytes)
{
    // A row is as long as the parameters say, up to the decoding limit, and each stage
    // of a chain keeps three of them (the row, the previous row, the output): their
    // memory is charged before it is taken, so a chain of long rows ends with the
    // ledger instead of holding gigabytes. The row grows by doubling steps (Produce).
    if (buffer.capacity() >= bytes) return;
    // Only growth is charged: going from a capacity of 4096 to 8192 costs 4096, and a later row of
    // the same length costs nothing here.
    ChargeMemory(bytes - buffer.capacity());
    buffer.reserve(bytes);
}

void PredictorDecodeFilter::Produce()
{
    if (fPredictor == 1)
    {
        fOut.resize(kInputChunk);
        const unsigned long n = ReadInput(fOut.data(), kInputChunk);
        fOut.resize(n);
        if (n == 0) fDone = true;
        return;
    }
    const bool png = fPredictor >= 10 && fPredictor <= 15;
    if ((!png && fPredictor != 2) || fColors < 1 || fColors > 32 || fColumns < 1 ||
        fColumns > (1 << 24) ||
        (fBits != 1 && fBits != 2 && fBits != 4 && fBits != 8 && fBits != 16))
        Damaged("Predictor parameters invalid");
    const long long rowBits = static_cast<long long>(fColors) * fBits * fColumns;
    if ((rowBits + 7) / 8 >= gDecodeLimit) Damaged("Predictor rows larger than the decoding limit");
    const size_t rowBytes = static_cast<size_t>((rowBits + 7) / 8);
    // Distance in bytes to the same component of the pixel on the left, at least 1. Three 8-bit
    // colours give 3; one 1-bit colour gives 1.
    const size_t bpp = static_cast<size_t>((fColors * fBits + 7) / 8);
    const size_t wanted = rowBytes + (png ? 1 : 0);
    // One row a call. The row buffers grow with the data that really arrives: the
    // parameters alone (a few bytes of a dictionary) never decide an allocation.
    size_t have = 0;
    while (have < wanted)
    {
        size_t chunk = wanted - have;
        // With full reads, a row of 20000 bytes is requested as 4096, 4096, 8192 and 3616.
        const size_t step = have > kInputChunk ? have : kInputChunk;
        if (chunk > step) chunk = step;
        // Tested as the row fills, so a huge declared row with little data behind it ends as a
        // partial row and not with this error.
        if (have + chunk > kMaxRowBytes) Damaged("Predictor rows too long");
        if (fRow.size() < have + chunk)
        {
            Grow(fRow, have + chunk);
            fRow.resize(have + chunk);
        }
        const unsigned long n = ReadInput(fRow.data() + have, static_cast<unsigned long>(chunk));
        if (n == 0) break;
        have += n;
    }
    if (have < wanted)
    {
        // A partial last row is dropped, as readers of these predictors do.
        fDone = true;
        return;
    }
    // Every row is charged by its input and by the work of a row (the calls that read and
    // undo it), so rows of a byte or two cost what they take, not only what they deliver.
    ChargeMemory(wanted + kRowWorkBytes);
    if (fPrevRow.size() != rowBytes)
    {
        Grow(fPrevRow, rowBytes);
        fPrevRow.assign(rowBytes, 0);
    }
    Grow(fOut, rowBytes);
    if (png)
    {
        // Each row names its own type in its first byte; fPredictor from 10 to 15 only says that
        // these bytes are present.
        const int type = fRow[0];
        unsigned char* cur = fRow.data() + 1;
        const unsigned char* prev = fPrevRow.data();
        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int left = i >= bpp ? cur[i - bpp] : 0;
            const int up = prev[i];
            const int upLeft = i >= bpp ? prev[i - bpp] : 0;
            int add = 0;
            switch (type)
            {
            case 0: add = 0; break;
            case 1: add = left; break;
            case 2: add = up; break;
            case 3: add = (left + up) / 2; break;
            case 4:
            {
                // Picks the neighbour nearest to p, with ties going to left, then up. For left 10,
                // up 30 and upLeft 20, p is 20 and the distances are 10, 10 and 0, so upLeft is
                // added.
                const int p = left + up - upLeft;
                const int pa = p > left ? p - left : left - p;
                const int pb = p > up ? p - up : up - p;
                const int pc = p > upLeft ? p - upLeft : upLeft - p;
                add = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
                break;
            }
            default: Damaged("PNG predictor type invalid");
            }
            cur[i] = static_cast<unsigned char>(cur[i] + add);
        }
        std::memcpy(fPrevRow.data(), cur, rowBytes);
        fOut.assign(cur, cur + rowBytes);
        return;
    }
    // TIFF predictor 2: horizontal differences per component.
    unsigned char* row = fRow.data();
    if (fBits == 8)
    {
        // The first pixel is stored whole, so the sums start at the second: with three colours, 10
        // 20 30 1 2 3 becomes 10 20 30 11 22 33.
        for (size_t i = bpp; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
    }
    else if (fBits == 16)
    {
        for (size_t i = bpp; i + 1 < rowBytes; i += 2)
        {
            // Samples have the high byte first and are added whole, so a carry crosses the bytes:
            // 00FF + 0001 gives 0100.
            const unsigned v = ((row[i] << 8) | row[i + 1]) + ((row[i - bpp] << 8) | row[i + 1 - bpp]);
            row[i] = static_cast<unsigned char>(v >> 8);
            row[i + 1] = static_cast<unsigned char>(v);
        }
    }
    else
    {
        // 1, 2 or 4 bits: component by component.
        const int mask = (1 << fBits) - 1;
        std::vector<int> previous(static_cast<size_t>(fColors), 0);
        for (int x = 0; x < fColumns; ++x)
            for (int c = 0; c < fColors; ++c)
            {
                const long long bit = (static_cast<long long>(x) * fColors + c) * fBits;
                const size_t byte = static_cast<size_t>(bit / 8);
                // Samples are packed from the high bit down and never cross a byte. With three
                // colours of 2 bits, x = 1 and c = 1 give bit 8, so byte 1 and shift 6.
                const int shift = 8 - fBits - static_cast<int>(bit % 8);
                int v = (row[byte] >> shift) & mask;
                v = (v + previous[static_cast<size_t>(c)]) & mask;
                previous[static_cast<size_t>(c)] = v;
                row[byte] = static_cast<unsigned char>((row[byte] & ~(mask << shift)) | (v << shift));
            }
    }
    fOut.assign(row, row + rowBytes);
}

// ---- Image codecs -----------------------------------------------------------------------------------

void* PDFImageCodecFilter::Cast(const char* typeName)
{
    if (KvCastBase::StringsEqual(typeName, fName)) return this;
    return KvFilter::Cast(typeName);
}

void PDFImageCodecFilter::Read(void*, unsigned long, unsigned long*)
{
    throw KvError(1, "Image data is not decoded", __FILE__, __LINE__);
}

void PDFImageCodecFilter::Write(const void*, unsigned long, unsigned long*)
{
    throw KvError(1, "Image data is not encoded", __FILE__, __LINE__);
}

void PDFImageCodecFilter::SetupImage(int width, int height, int channels, long colorType, int quality)
{
    fWidth = width;
    fHeight = height;
    fChannels = channels;
    fColorType = colorType;
    fQuality = quality;
}

// ---- Registration -----------------------------------------------------------------------------------

namespace
{

// The factories convert to KvObject* before the pointer becomes void*, because DeleteModule and
// CheckModule cast it back to exactly that type. The long argument is unused.
void* NewFlateDecode(long) { return static_cast<KvObject*>(new FlateDecodeFilter()); }
void* NewFlateEncode(long) { return static_cast<KvObject*>(new FlateEncodeFilter()); }
void* NewLZWDecode(long) { return static_cast<KvObject*>(new LZWDecodeFilter()); }
void* NewPredictorDecode(long) { return static_cast<KvObject*>(new PredictorDecodeFilter()); }
void* NewDCTDecode(long) { return static_cast<KvObject*>(new PDFImageCodecFilter("DCTDecode")); }
void* NewDCTEncode(long) { return static_cast<KvObject*>(new PDFImageCodecFilter("DCTEncode")); }
void* NewJPXDecode(long) { return static_cast<KvObject*>(new PDFImageCodecFilter("JPXDecode")); }
void* NewJPXEncode(long) { return static_cast<KvObject*>(new PDFImageCodecFilter("JPXEncode")); }
void DeleteModule(void* object) { static_cast<KvObject*>(object)->Delete(); }

struct RegisterAtLoad
{
    RegisterAtLoad() { PDFRegisterFilterModules(); }
};
// Its constructor runs during static initialization, so the modules are registered without a call
// from the library's user.
const RegisterAtLoad gRegisterAtLoad;

} // namespace

void PDFRegisterFilterModules()
{
    // Each name must be one that the created object's Cast accepts, or CheckModule reports the
    // module as missing.
    KvModuleMgr* registry = KvModuleMgr::Instance();
    registry->Register(NewFlateDecode, DeleteModule, "FlateDecode", "PDF filter");
    registry->Register(NewFlateEncode, DeleteModule, "FlateEncode", "PDF filter");
    registry->Register(NewLZWDecode, DeleteModule, "LZWDecode", "PDF filter");
    registry->Register(NewDCTDecode, DeleteModule, "DCTDecode", "PDF filter");
    registry->Register(NewDCTEncode, DeleteModule, "DCTEncode", "PDF filter");
    registry->Register(NewPredictorDecode, DeleteModule, "PredictorDecode", "PDF filter");
    registry->Register(NewJPXDecode, DeleteModule, "JPXDecode", "PDF filter");
    registry->Register(NewJPXEncode, DeleteModule, "JPXEncode", "PDF filter");
}
