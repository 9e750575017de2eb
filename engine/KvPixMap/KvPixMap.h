#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvStream.h"

class KvDataBase;
class KvMatrix;
class KvVector;

// Hands out read access to a byte range of a pixel map's data.
class KvPixMapDataProvider
{
public:
    virtual ~KvPixMapDataProvider() = default;
    // A pointer to length bytes from offset, or null.
    virtual const void* Acquire(unsigned long long offset, unsigned long long length) = 0;
    virtual void Release() = 0;
};

// The engine's image: rows of pixels with a number of channels and a component format.
// Concrete pixel maps come from plug-in libraries through the module manager; the
// engine itself reads and writes no image format. The operations a plug-in supports
// are overridden; the others are error 1 (UndefProc).
class KvPixMap : public KvObject
{
    KV_DECLARE_CAST(KvPixMap, KvObject)

public:
    KvPixMap();
    ~KvPixMap() override;

    // Set-up for an image of n x m cells of colours of the given type.
    virtual void SetUp(int n, int m, unsigned long colorType, int a, int b, int c);
    virtual void Save(const KvFileSpec& file, int options);
    virtual int GetRowCount();
    virtual void SetCell(int i, int j, const KvVector& colour);
    // The reader's capabilities ("SupportsStreaming", ...); null when none.
    virtual KvDataBase* GetProperties();
    // True when the map reads from a file of its own.
    virtual bool HasFile();
    virtual void Open(const KvFileSpec& file);
    virtual int GetRowsPerBand();
    // Copies count whole rows from first on into dst.
    virtual void ReadRows(void* dst, int first, int count);

    int GetPixelsPerRow() const { return fPixelsPerRow; }
    int GetChannels() const { return fChannels; }
    int GetComponentFormat() const { return fFormat; }
    // Pixels per row x channels x bytes per component.
    unsigned long long RowSize() const;
    // Through the data provider; no provider, or no data from it, is error 42.
    const void* AcquireDataR(unsigned long long offset, unsigned long long length);
    void ReleaseData();

    // Kinds 3, 5, 6, 7, 8, 9, 10, 11, 17, 20 and 29 are images.
    static bool IsPixmapFile(KvFileType kind);
    // A pixel map for the file's kind from the module manager, or null (no name part,
    // another kind, or no such module). Never throws.
    static KvPixMap* New(const KvFileSpec& file);
    // Bytes per component of a component format: 1, 10, 20, 30 -> 1; 2, 11 -> 2;
    // others are error 1.
    static int Format2BytesPerComponent(int format);

protected:
    int fPixelsPerRow;
    int fChannels;
    int fFormat;
    KvPixMapDataProvider* fProvider; // owned by the concrete map
};

// Fills a map with the colours (columns) of a matrix as a grid of cells: c = 0 picks
// a near-square grid, c > 0 gives c cells along the second axis, c < 0 gives -c cells
// along the first axis with consecutive colours along it.
void KvMatrixToPixMap(KvPixMap& map, const KvMatrix& colours, long c);

// The pixel rows of a map as a read-only stream; with streaming the rows are read
// band by band from the map's file.
class KvPixMapStream : public KvStreamImplemented
{
    KV_DECLARE_CAST(KvPixMapStream, KvStream)

public:
    KvPixMapStream(KvPixMap* map, bool adopt, bool allowStreaming);
    ~KvPixMapStream() override;
    KvPixMapStream(const KvPixMapStream&) = delete;
    KvPixMapStream& operator=(const KvPixMapStream&) = delete;

    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // Streaming: error 1; modes 0 and 1 (size - offset), others error 3.
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override { return static_cast<long long>(fPosition); }
    bool IsPositionable() override { return !fStreaming; }

    unsigned long long GetSize() const { return fSize; }
    bool IsStreaming() const { return fStreaming; }

private:
    unsigned long long fPosition;
    unsigned long long fSize;
    KvSmartPtr<KvPixMap> fMap;
    bool fStreaming;
    // The current band of rows: its bytes, how many it holds and how many are taken.
    KvArray<char> fBand;
    unsigned long long fBandSize;
    unsigned long long fBandPos;
};
