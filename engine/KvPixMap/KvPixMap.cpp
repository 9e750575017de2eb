/*
 * Supplies the default behaviour of the image base class and the code that works on any such
 * image: choosing a plug-in module by file type, filling a grid from matrix columns, and reading
 * the pixel rows as a byte stream. The defaults either throw error 1 or describe an image with no
 * rows and no file, so a map that overrides nothing streams as zero bytes. The stream computes its
 * size once, at construction, and then reads either through the data provider or band by band with
 * ReadRows.
 */
#include "KvPixMap/KvPixMap.h"

#include <cmath>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvModuleMgr.h"

namespace
{

// Being noreturn lets a value-returning function such as Format2BytesPerComponent end in a call to
// this without a return statement. The line is a parameter because __LINE__ has to expand at the
// place that fails.
[[noreturn]] void Fail(unsigned long code, int line)
{
    throw KvError(code, nullptr, __FILE__, line);
}

} // namespace

KvPixMap::KvPixMap() : fPixelsPerRow(0), fChannels(0), fFormat(1), fProvider(nullptr) {}

KvPixMap::~KvPixMap() = default;

void KvPixMap::SetUp(int, int, unsigned long, int, int, int)
{
    Fail(1, __LINE__);
}

void KvPixMap::Save(const KvFileSpec&, int)
{
    Fail(1, __LINE__);
}

int KvPixMap::GetRowCount()
{
    return 0;
}

void KvPixMap::SetCell(int, int, const KvVector&)
{
    Fail(1, __LINE__);
}

KvDataBase* KvPixMap::GetProperties()
{
    return nullptr;
}

bool KvPixMap::HasFile()
{
    return false;
}

void KvPixMap::Open(const KvFileSpec&)
{
    Fail(1, __LINE__);
}

int KvPixMap::GetRowsPerBand()
{
    return 1;
}

void KvPixMap::ReadRows(void*, int, int)
{
    Fail(1, __LINE__);
}

int KvPixMap::Format2BytesPerComponent(int format)
{
    switch (format)
    {
    case 1:
    case 10:
    case 20:
    case 30:
        return 1;
    case 2:
    case 11:
        return 2;
    default:
        Fail(1, __LINE__);
    }
}

unsigned long long KvPixMap::RowSize() const
{
    // An unset or empty map gives 0 before the format is looked at, so an unknown format throws
    // only once both dimensions are positive. The product is formed in 64 bits: 640 pixels, 3
    // channels and format 2 give 640 * 3 * 2 = 3840.
    if (fPixelsPerRow <= 0 || fChannels <= 0) return 0;
    return static_cast<unsigned long long>(fPixelsPerRow) * static_cast<unsigned>(fChannels) *
           static_cast<unsigned>(Format2BytesPerComponent(fFormat));
}

const void* KvPixMap::AcquireDataR(unsigned long long offset, unsigned long long length)
{
    if (fProvider == nullptr) Fail(42, __LINE__);
    const void* data = fProvider->Acquire(offset, length);
    if (data == nullptr) Fail(42, __LINE__);
    return data;
}

void KvPixMap::ReleaseData()
{
    if (fProvider == nullptr) Fail(42, __LINE__);
    fProvider->Release();
}

bool KvPixMap::IsPixmapFile(KvFileType kind)
{
    switch (kind)
    {
    case kFileTypePSD:
    case kFileTypePICT:
    case kFileTypeJPEG:
    case kFileTypeTIFF:
    case kFileTypePNG:
    case kFileTypeTGA:
    case kFileTypeSCT:
    case kFileTypeGIF:
    case kFileTypePPM:
    case kFileTypeJPEG2000:
    case kFileTypeICNS:
        return true;
    default:
        return false;
    }
}

// The choice differs from IsPixmapFile: TGA and SCT count as images there but have no module here,
// while PDF has one here and is not counted there. The new map is returned without Open or SetUp
// having been called on it.
KvPixMap* KvPixMap::New(const KvFileSpec& file)
{
    try
    {
        if (!file.IsFile()) return nullptr;
        const char* module = nullptr;
        switch (KvFileSpecToFileType(file))
        {
        case kFileTypePSD:
            module = "PixMapPSD";
            break;
        case kFileTypePICT:
        case kFileTypePNG:
        case kFileTypeGIF:
        case kFileTypePDF:
        case kFileTypeICNS:
            module = "PixMapCoreGraphics";
            break;
        case kFileTypeJPEG:
            module = "PixMapJpeg";
            break;
        case kFileTypeTIFF:
            module = "PixMapTiff";
            break;
        case kFileTypePPM:
            module = "PixMapPPM";
            break;
        case kFileTypeJPEG2000:
            module = "PixMapJpeg2000";
            break;
        default:
            return nullptr;
        }
        // A module of that name hands out a KvObject; only a pixel map is taken.
        KvObject* object = static_cast<KvObject*>(KvModuleMgr::Instance()->CreateObj(module));
        KvPixMap* map = static_cast<KvPixMap*>(object->Cast("KvPixMap"));
        // No pointer to the rejected object leaves this function, so it has to be deleted here.
        if (map == nullptr) object->Delete();
        return map;
    }
    catch (...)
    {
        // Any exception, including one from the module manager, becomes null, so callers can't
        // tell a failed module from an unsupported type.
        return nullptr;
    }
}

void KvMatrixToPixMap(KvPixMap& map, const KvMatrix& colours, long c)
{
    const long a = colours.Width();
    long m = 0;
    long n = 0;
    if (c == 0)
    {
        // Adding 1 before the root keeps m at least 1 for an empty matrix, so the division below
        // is valid. With 10 colours m = floor(sqrt(11)) = 3 and n = (10 + 2) / 3 = 4, a grid of 12
        // cells; the rounding up makes room for every colour.
        m = static_cast<long>(std::floor(std::sqrt(static_cast<double>(a + 1))));
        n = (a + m - 1) / m;
    }
    else if (c > 0)
    {
        m = c;
        n = (a + c - 1) / c;
    }
    else
    {
        n = -c;
        m = (a + n - 1) / n;
    }
    map.SetUp(static_cast<int>(n), static_cast<int>(m), colours.GetType(), 0, 0, -1);
    for (long i = 0; i < n; ++i)
    {
        for (long j = 0; j < m; ++j)
        {
            // For c >= 0 the colours run along j, otherwise along i. With 5 colours and c = -2 the
            // grid is 2 x 3: i = 0 takes colours 0, 2, 4 and i = 1 takes 1, 3. Index 5 has no
            // colour, so that cell isn't set.
            const long index = c >= 0 ? i * m + j : i + j * n;
            if (index < a)
                map.SetCell(static_cast<int>(i), static_cast<int>(j),
                            colours.GetColVector(static_cast<int>(index)));
        }
    }
}

KvPixMapStream::KvPixMapStream(KvPixMap* map, bool adopt, bool allowStreaming)
    : fPosition(0), fSize(0), fMap(map, adopt), fStreaming(false), fBandSize(0), fBandPos(0)
{
    // Without a map the size stays 0, and Read then returns before it touches fMap.
    if (map == nullptr) return;
    const int rows = map->GetRowCount();
    fSize = rows > 0 ? map->RowSize() * static_cast<unsigned long long>(rows) : 0;
    if (allowStreaming && map->HasFile())
    {
        KvDataBase* properties = map->GetProperties();
        fStreaming = properties != nullptr && properties->GetBoolean("SupportsStreaming", false);
    }
}

KvPixMapStream::~KvPixMapStream() = default;

void KvPixMapStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    // Cleared first, so an empty read or an exception leaves the count at 0.
    if (got != nullptr) *got = 0;
    // SetPosition doesn't check its result, so a position beyond the end has to count as nothing
    // left; a plain subtraction would wrap to a huge value.
    const unsigned long long left = fPosition < fSize ? fSize - fPosition : 0;
    unsigned long long want = count < left ? count : left;
    if (want == 0) return;
    if (dst == nullptr) Fail(3, __LINE__);
    if (!fStreaming)
    {
        const void* data = nullptr;
        try
        {
            data = fMap->AcquireDataR(fPosition, want);
        }
        catch (const KvError&)
        {
            // Release also follows a failed acquire. With no provider, ReleaseData throws error 42
            // itself, the same code the acquire gave.
            fMap->ReleaseData();
            throw;
        }
        std::memcpy(dst, data, want);
        fMap->ReleaseData();
        fPosition += want;
        if (got != nullptr) *got = static_cast<unsigned long>(want);
        return;
    }
    // This can't be 0 here if the map is unchanged since construction: bytes are left only when
    // fSize, a multiple of the row size, is positive.
    const unsigned long long rowSize = fMap->RowSize();
    char* out = static_cast<char*>(dst);
    unsigned long long delivered = 0;
    while (want > 0)
    {
        // Both counters start at 0, so the first read loads a band. A partly used band is kept
        // between calls, which lets reads of any length cross row and band borders.
        if (fBandPos >= fBandSize)
        {
            // A band is at least one row, so the walk always moves on.
            int rowsPerBand = fMap->GetRowsPerBand();
            if (rowsPerBand < 1) rowsPerBand = 1;
            unsigned long long bandBytes = static_cast<unsigned long long>(rowsPerBand) * rowSize;
            // The last band may be shorter. With 10 rows of 100 bytes and 4 rows per band, bands
            // start at 0, 400 and 800, and the last holds 200 bytes, or 2 rows.
            if (bandBytes > fSize - fPosition) bandBytes = fSize - fPosition;
            if (fBand.GetCount() == 0) fBand.ReSize(static_cast<int>(bandBytes));
            if (bandBytes > static_cast<unsigned long long>(fBand.GetCount()))
                fBand.ReSize(static_cast<int>(bandBytes));
            char* band = &fBand[0];
            // Both divisions are exact: a band is loaded only when the previous one is used up, so
            // fPosition is on a row border.
            fMap->ReadRows(band, static_cast<int>(fPosition / rowSize),
                           static_cast<int>(bandBytes / rowSize));
            // Set only after ReadRows succeeds; if it throws, the old band still counts as used up
            // and the next Read asks for the same rows again.
            fBandSize = bandBytes;
            fBandPos = 0;
        }
        unsigned long long take = fBandSize - fBandPos;
        if (take > want) take = want;
        std::memcpy(out + delivered, fBand.GetData() + fBandPos, take);
        fBandPos += take;
        fPosition += take;
        delivered += take;
        want -= take;
    }
    if (got != nullptr) *got = static_cast<unsigned long>(delivered);
}

void KvPixMapStream::SetPosition(long long offset, eKvFileSeekMode mode)
{
    // The buffered band belongs to the current position, and moving would break that match as well
    // as the row alignment Read relies on.
    if (fStreaming) Fail(1, __LINE__);
    switch (mode)
    {
    case kKvSeekFromStart:
        fPosition = static_cast<unsigned long long>(offset);
        break;
    case kKvSeekFromEnd:
        // The offset counts backwards from the end: size 100 and offset 10 give position 90.
        fPosition = fSize - static_cast<unsigned long long>(offset);
        break;
    case kKvSeekRelative:
        // A negative offset works through unsigned wrap-around: from 50, an offset of -10 gives
        // 40.
        fPosition += static_cast<unsigned long long>(offset);
        break;
    default:
        Fail(3, __LINE__);
    }
}
