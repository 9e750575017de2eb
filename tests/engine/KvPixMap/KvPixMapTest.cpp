/*
 * Checks how pixel maps are filled from a colour matrix, how a file is matched to a module, and
 * how a map's rows are read as a byte stream. GridMap and RowMap override the virtual methods of
 * KvPixMap and record the calls they get, so the tests can compare the calls as well as the
 * results. A KvPixMapStream gets its bytes in one of two ways: from the map's data provider, with
 * a release for each acquire, or, if streaming is both offered and allowed, through ReadRows one
 * band at a time. The stream keeps the map alive, which lets the tests look at the map's counters
 * after reading.
 */
#include "KvPixMap/KvPixMap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvModuleMgr.h"
#include "TestSupport.h"

namespace
{

// A grid of cells that records its set-up and the colour index put in each cell.
class GridMap : public KvPixMap
{
public:
    // Cells start at -1, which is no colour number, so a cell that was never set differs from one
    // holding colour 0.
    void SetUp(int n, int m, unsigned long type, int a, int b, int c) override
    {
        rows = n;
        cols = m;
        colorType = type;
        extra = {a, b, c};
        cells.assign(static_cast<size_t>(n * m), -1);
    }
    void SetCell(int i, int j, const KvVector& colour) override
    {
        // Row and column are checked separately because a column that is too large could still
        // give a valid index, in the next row.
        EXPECT_TRUE(i >= 0 && i < rows && j >= 0 && j < cols) << i << "," << j;
        cells.at(static_cast<size_t>(i * cols + j)) = static_cast<int>(colour(0));
    }
    int Cell(int i, int j) const { return cells.at(static_cast<size_t>(i * cols + j)); }

    int rows = 0;
    int cols = 0;
    unsigned long colorType = 0;
    std::vector<int> extra;
    std::vector<int> cells;
};

// Rows of bytes 0, 1, 2, ... served through a data provider, or band by band from
// "its file" when streaming is offered.
class RowMap : public KvPixMap, public KvPixMapDataProvider
{
public:
    RowMap(int pixels, int channels, int format, int rows, bool streaming, int rowsPerBand = 2)
        : fRows(rows), fRowsPerBand(rowsPerBand), fProperties(new KvDataBase())
    {
        fPixelsPerRow = pixels;
        fChannels = channels;
        fFormat = format;
        fProvider = this;
        // RowSize depends on the pixel, channel and format fields, so these have to be set first.
        // Each byte then holds its own offset, and the content read tells the position it came
        // from.
        fBytes.resize(static_cast<size_t>(RowSize() * rows));
        for (size_t i = 0; i < fBytes.size(); ++i)
            fBytes[i] = static_cast<char>(i);
        fProperties->SetBoolean("SupportsStreaming", streaming);
    }
    // The map owns the properties it created; GetProperties hands out the bare pointer, valid only
    // while the map lives.
    ~RowMap() override { fProperties->Delete(); }

    int GetRowCount() override { return fRows; }
    KvDataBase* GetProperties() override { return fProperties; }
    bool HasFile() override { return true; }
    int GetRowsPerBand() override { return fRowsPerBand; }
    void ReadRows(void* dst, int first, int count) override
    {
        reads.emplace_back(first, count);
        std::memcpy(dst, fBytes.data() + first * RowSize(), count * RowSize());
    }
    const void* Acquire(unsigned long long offset, unsigned long long) override
    {
        // Counted before the outcome is decided, so a failed attempt counts too. The pointer stays
        // good because the bytes are never resized after construction.
        ++acquired;
        return failAcquire ? nullptr : fBytes.data() + offset;
    }
    void Release() override { ++released; }
    void DropProvider() { fProvider = nullptr; }

    std::vector<std::pair<int, int>> reads;
    int acquired = 0;
    int released = 0;
    bool failAcquire = false;

private:
    int fRows;
    int fRowsPerBand;
    KvDataBase* fProperties;
    std::vector<char> fBytes;
};

// Colours 0..count-1: the first channel of colour k is k.
KvMatrix Colours(int count)
{
    // Each column is one colour with its number in all three channels. GridMap keeps channel 0, so
    // a cell's value names the colour placed there.
    KvMatrix m(3, count, 'RGB ');
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 3; ++i)
            m(i, k) = k;
    return m;
}

void* CreateGrid(long)
{
    // The type is lost in void*, so the object is handed over as a KvObject pointer, the same type
    // CreatePlainObject returns.
    return static_cast<KvObject*>(new GridMap());
}
void* CreatePlainObject(long)
{
    return new KvObject();
}

} // namespace

TEST(KvPixMapTest, MatrixToPixMapLaysColoursOnAGrid)
{
    GridMap square;
    KvMatrixToPixMap(square, Colours(10), 0);
    EXPECT_EQ(square.cols, 3); // m = floor(sqrt(11))
    EXPECT_EQ(square.rows, 4); // n = ceil(10 / 3)
    EXPECT_EQ(square.colorType, static_cast<unsigned long>('RGB '));
    EXPECT_EQ(square.extra, (std::vector<int>{0, 0, -1}));
    EXPECT_EQ(square.Cell(1, 0), 3); // row by row
    EXPECT_EQ(square.Cell(3, 0), 9);
    EXPECT_EQ(square.Cell(3, 1), -1); // the last two cells stay as set up
    EXPECT_EQ(square.Cell(3, 2), -1);

    GridMap columns;
    // A negative third argument fixes the number of rows and fills column by column: with 2 rows,
    // colour 9 lands in row 9 % 2 = 1 and column 9 / 2 = 4. A positive one fixes the columns and
    // fills row by row, and 0 picks a nearly square grid.
    KvMatrixToPixMap(columns, Colours(10), -2);
    EXPECT_EQ(columns.rows, 2);
    EXPECT_EQ(columns.cols, 5);
    EXPECT_EQ(columns.Cell(1, 0), 1); // consecutive colours along the first axis
    EXPECT_EQ(columns.Cell(0, 1), 2);
    EXPECT_EQ(columns.Cell(1, 4), 9);

    GridMap wide;
    KvMatrixToPixMap(wide, Colours(7), 4);
    EXPECT_EQ(wide.cols, 4);
    EXPECT_EQ(wide.rows, 2);
    EXPECT_EQ(wide.Cell(1, 2), 6);
    EXPECT_EQ(wide.Cell(1, 3), -1);

    // The other side is rounded up: 11 colours in 2 rows need 6 columns. No colours at all give
    // floor(sqrt(1)) = 1 column and 0 rows.
    const struct
    {
        int colours;
        long c;
        int rows;
        int cols;
    } grids[] = {{5, 4, 2, 4}, {9, 4, 3, 4}, {3, 1, 3, 1}, {11, -2, 2, 6}, {0, 0, 0, 1}};
    for (const auto& g : grids)
    {
        GridMap grid;
        KvMatrixToPixMap(grid, Colours(g.colours), g.c);
        EXPECT_EQ(grid.rows, g.rows) << g.colours << " " << g.c;
        EXPECT_EQ(grid.cols, g.cols) << g.colours << " " << g.c;
    }

    GridMap one;
    KvMatrixToPixMap(one, Colours(3), 0); // floor(sqrt(4)) = 2
    EXPECT_EQ(one.cols, 2);
    EXPECT_EQ(one.rows, 2);

    KvPixMap plain; // a map without set-up
    EXPECT_EQ(ErrorOf([&] { KvMatrixToPixMap(plain, Colours(2), 0); }), 1u);
}

TEST(KvPixMapTest, ComponentFormatsAndRowSize)
{
    const struct
    {
        int format;
        int bytes;
    } formats[] = {{1, 1}, {10, 1}, {20, 1}, {30, 1}, {2, 2}, {11, 2}};
    for (const auto& f : formats)
        EXPECT_EQ(KvPixMap::Format2BytesPerComponent(f.format), f.bytes) << f.format;
    for (int bad : {0, 3, 12, 21, -1})
        EXPECT_EQ(ErrorOf([&] { KvPixMap::Format2BytesPerComponent(bad); }), 1u) << bad;
    // 5 pixels of 3 channels at 2 bytes each make 30 bytes.
    RowMap map(5, 3, 11, 2, false);
    EXPECT_EQ(map.RowSize(), 30u);
}

TEST(KvPixMapTest, OnlyImageKindsArePixmapFiles)
{
    std::vector<int> kinds;
    // Every kind up to the last one is asked, so an extra kind breaks the comparison just as a
    // lost one does.
    for (int kind = 0; kind <= kFileTypeTTX; ++kind)
        if (KvPixMap::IsPixmapFile(static_cast<KvFileType>(kind))) kinds.push_back(kind);
    EXPECT_EQ(kinds, (std::vector<int>{3, 5, 6, 7, 8, 9, 10, 11, 17, 20, 29}));
}

TEST(KvPixMapTest, NewGivesNullWithoutAModule)
{
    char pattern[] = "/tmp/orvik-pixmap-XXXXXX";
    // mkdtemp writes the final name into its argument, which is why the pattern is a writable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end.
    std::ofstream(dir + "/scan.tif", std::ios::binary) << std::string("II*\0", 4);
    std::ofstream(dir + "/notes.txt") << "text";
    const KvFileSpec tiff(KvString((dir + "/scan.tif").c_str()));
    std::string message;
    // Establishes the starting point: no module of this name is registered, and creating one
    // raises 27. New has to turn that into a null result for its caller.
    EXPECT_EQ(ErrorOf([] { KvModuleMgr::Instance()->CreateObj("PixMapTiff"); }, &message), 27u);
    EXPECT_EQ(message, "PixMapTiff");
    EXPECT_EQ(KvPixMap::New(tiff), nullptr);
    EXPECT_EQ(KvPixMap::New(KvFileSpec(KvString((dir + "/notes.txt").c_str()))), nullptr);
    EXPECT_EQ(KvPixMap::New(KvFileSpec(KvString((dir + "/").c_str()))), nullptr);
    EXPECT_EQ(KvPixMap::New(KvFileSpec()), nullptr);
    // With a module of that name the map comes from it; an object that is not a
    // pixel map is given back.
    KvModuleMgr* mgr = KvModuleMgr::Instance();
    mgr->Register(&CreateGrid, nullptr, "PixMapTiff", "test");
    KvPixMap* map = KvPixMap::New(tiff);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->Cast("KvPixMap"), nullptr);
    map->Delete();
    // The plain object fails the cast to a pixel map. If New did not free it, the object count
    // would stay one higher than here.
    const int before = KvObject::gCount;
    mgr->Register(&CreatePlainObject, nullptr, "PixMapTiff", "test");
    EXPECT_EQ(KvPixMap::New(tiff), nullptr);
    EXPECT_EQ(KvObject::gCount, before);
    // Leaves the registry without the module again; the expectation of error 27 above depends on
    // that.
    mgr->UnregisterObj("PixMapTiff");
    std::filesystem::remove_all(dir);
}

TEST(KvPixMapTest, StreamReadsThroughTheProvider)
{
    RowMap* map = new RowMap(4, 3, 1, 3, false); // 3 rows of 12 bytes
    // True as the second argument hands the creator's reference to the stream, so the map is not
    // deleted here and its pointer is good as long as the stream lives.
    KvPixMapStream stream(map, true, true);
    EXPECT_EQ(stream.GetSize(), 36u);
    EXPECT_FALSE(stream.IsStreaming()); // the map offers no streaming
    EXPECT_TRUE(stream.IsPositionable());
    char bytes[50] = {};
    unsigned long got = 99;
    stream.Read(bytes, 50, &got);
    EXPECT_EQ(got, 36u);
    EXPECT_EQ(bytes[35], 35);
    stream.Read(bytes, 50, &got);
    EXPECT_EQ(got, 0u);
    // Two reads but one acquire: at the end of the data the provider is not asked at all.
    EXPECT_EQ(map->acquired, 1);
    EXPECT_EQ(map->released, 1);
    // The offset counts back from the end: 36 - 5 = 31. The relative step of -1 then leads to byte
    // 30.
    stream.SetPosition(5, kKvSeekFromEnd);
    EXPECT_EQ(stream.GetPosition(), 31);
    stream.SetPosition(-1, kKvSeekRelative);
    stream.Read(bytes, 2, &got);
    EXPECT_EQ(bytes[0], 30);
    stream.SetPosition(100, kKvSeekFromStart); // beyond the end: nothing to read
    stream.Read(bytes, 10, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ErrorOf([&] { stream.SetPosition(0, static_cast<eKvFileSeekMode>(7)); }), 3u);
    EXPECT_EQ(ErrorOf([&] { stream.Write(bytes, 1); }), 1u);
    stream.SetPosition(0, kKvSeekFromStart);
    map->failAcquire = true;
    EXPECT_EQ(ErrorOf([&] { stream.Read(bytes, 4, &got); }), 42u);
    // The acquires so far are the first read, the read at byte 30 and the failed one; the reads at
    // or beyond the end added none.
    EXPECT_EQ(map->released, 3); // released before the error
    map->DropProvider();
    EXPECT_EQ(ErrorOf([&] { map->AcquireDataR(0, 1); }), 42u);
    EXPECT_EQ(ErrorOf([&] { map->ReleaseData(); }), 42u);
}

TEST(KvPixMapTest, StreamingReadsBandByBand)
{
    RowMap* map = new RowMap(2, 1, 2, 5, true); // 5 rows of 4 bytes, 2 rows a band
    KvPixMapStream stream(map, false, true);
    // With false as the second argument the stream takes an additional reference, so the creator
    // has to give up its own.
    map->Delete(); // the stream holds its own reference
    EXPECT_TRUE(stream.IsStreaming());
    EXPECT_FALSE(stream.IsPositionable());
    // A streaming source only runs forward, so even a move to the start is refused.
    EXPECT_EQ(ErrorOf([&] { stream.SetPosition(0, kKvSeekFromStart); }), 1u);
    char bytes[32] = {};
    unsigned long got = 0;
    stream.Read(bytes, 3, &got);
    EXPECT_EQ(got, 3u);
    stream.Read(bytes + 3, 32, &got);
    // 17 bytes are left of the 20. The first read stopped inside row 0, so the stream has to keep
    // the unread rest of its band.
    EXPECT_EQ(got, 17u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], i);
    // Each band is fetched once and in order, and the last is cut to the one row that remains of
    // five.
    EXPECT_EQ(map->reads, (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {4, 1}}));
    EXPECT_EQ(map->acquired, 0);
    // Streaming needs it offered and allowed.
    RowMap* offered = new RowMap(2, 1, 1, 2, true);
    KvPixMapStream notAllowed(offered, true, false);
    EXPECT_FALSE(notAllowed.IsStreaming());
}

TEST(KvPixMapTest, StreamSizeIsRowSizeTimesRows)
{
    for (int rows : {0, 1, 2})
    {
        KvPixMapStream stream(new RowMap(3, 2, 1, rows, false), true, false);
        EXPECT_EQ(stream.GetSize(), 6u * static_cast<unsigned>(rows));
    }
    // Without a map the stream is empty instead of raising an error.
    KvPixMapStream none(nullptr, false, true);
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(KvPixMapTest, ABandOfNoRowsStillMovesOn)
{
    // The map reports 0 rows per band. Taken literally, the read would never advance; the stream
    // still has to deliver all three rows.
    RowMap* map = new RowMap(1, 1, 1, 3, true, 0);
    KvPixMapStream stream(map, true, true);
    char bytes[3] = {};
    unsigned long got = 0;
    stream.Read(bytes, 3, &got);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(bytes[2], 2);
}
