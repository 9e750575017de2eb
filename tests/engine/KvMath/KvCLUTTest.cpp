/*
 * These tests pin down how KvCLUT lays out its nodes in a flat buffer and when it refuses an
 * access. Grid35 builds a 3 by 5 grid with two outputs over its own bytes, so a test can write
 * through the grid and inspect the raw memory, or shorten the data behind it. Node numbers, scaled
 * values and raw words are checked against offsets of node x outputs x precision, where precision
 * is the byte size of one value. Failing calls are caught by ErrorOf as error numbers, and the
 * buffer is then compared to show that nothing was partly written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvMath/KvCLUT.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvCLUTTest
{

namespace
{
// A grid of grid points (3, 5) with 2 outputs over a buffer of its own.
struct Grid35
{
    // 15 nodes x 2 outputs x precision bytes: 30, 60 or 240 bytes for precision 1, 2 or 8.
    explicit Grid35(int precision) : data(15 * 2 * precision, 0)
    {
        clut.SetInDim(2);
        clut.SetGridPoints(0, 3);
        clut.SetGridPoints(1, 5);
        clut.SetOutDim(2);
        clut.SetPrecision(precision);
        // The grid works directly on this buffer, so data must not be resized while clut is in
        // use.
        clut.SetData(data.data(), static_cast<int>(data.size()));
    }
    std::vector<unsigned char> data;
    KvCLUT clut;
};

TEST(KvCLUT, EmptyGrid)
{
    KvCLUT clut;
    EXPECT_EQ(clut.GetInDim(), 0);
    EXPECT_EQ(clut.GetOutDim(), 0);
    EXPECT_EQ(clut.GetPrecision(), 0);
    EXPECT_EQ(clut.GetData(), nullptr);
    EXPECT_EQ(clut.GetDataLength(), 0);
    EXPECT_EQ(clut.CalcTableSize(), 0); // no inputs: 0 nodes, not 1
    EXPECT_EQ(clut.CalcIndex(KvArray<int>()), 0);
    KvVector v(1, 0, 0.0);
    // A nonzero precision is needed for this check to mean anything: with precision 0 an access
    // can pass without error, as the end of AccessFailuresWriteNothing shows.
    clut.SetPrecision(8);
    EXPECT_EQ(ErrorOf([&] { clut.GetVector(0, v); }), 7u);
    EXPECT_EQ(ErrorOf([&] { clut.GetGridPoints(0); }), 7u);
    EXPECT_EQ(ErrorOf([&] { clut.SetGridPoints(-1, 3); }), 7u);
}

TEST(KvCLUT, NodeAddressingLastInputFastest)
{
    Grid35 g(1);
    EXPECT_EQ(g.clut.CalcTableSize(), 15);
    KvArray<int> coords(2);
    coords[0] = 1;
    coords[1] = 4;
    // 1 x 5 + 4 = 9: a step of the first input skips all 5 points of the second.
    EXPECT_EQ(g.clut.CalcIndex(coords), 9);
    // Filled with -1 so that a coordinate CalcVector failed to write would show.
    KvArray<int> back(2, -1);
    g.clut.CalcVector(9, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 4);
    for (int node = 0; node < 15; ++node)
    {
        g.clut.CalcVector(node, back);
        EXPECT_EQ(back[0], node / 5);
        EXPECT_EQ(g.clut.CalcIndex(back), node);
    }
    // One coordinate for a grid of two inputs is refused in both directions.
    KvArray<int> shortArray(1);
    EXPECT_EQ(ErrorOf([&] { g.clut.CalcIndex(shortArray); }), 7u);
    EXPECT_EQ(ErrorOf([&] { g.clut.CalcVector(3, shortArray); }), 7u);
}

TEST(KvCLUT, VectorScalingPerPrecision)
{
    Grid35 words(2);
    // Values outside 0 to 1 are clamped before scaling: 1.2 becomes 65535 and -0.3 becomes 0.
    words.clut.SetVector(9, KvVector(2, 0, 1.2, -0.3));
    KvArray<unsigned short> raw(2);
    words.clut.GetWords(9, raw);
    EXPECT_EQ(raw[0], 65535);
    EXPECT_EQ(raw[1], 0);
    // 0.5 x 65535 = 32767.5 and the second value is 0.999 of one step, so rounding would give
    // 32768 and 1.
    words.clut.SetVector(9, KvVector(2, 0, 0.5, 1.0 / 65535 * 0.999));
    words.clut.GetWords(9, raw);
    EXPECT_EQ(raw[0], 32767); // truncated, not rounded
    EXPECT_EQ(raw[1], 0);
    // Node 9 starts at byte 9 x 2 outputs x 2 bytes, in native byte order.
    unsigned short stored;
    std::memcpy(&stored, words.data.data() + 36, 2);
    EXPECT_EQ(stored, 32767);
    // The type given here must survive the read: GetVector replaces the values only.
    KvVector out(2, 0x4C616220, 0.0, 0.0);
    words.clut.GetVector(9, out);
    EXPECT_DOUBLE_EQ(out[0], 32767.0 / 65535.0);
    EXPECT_EQ(out.GetType(), 0x4C616220u);

    Grid35 bytes(1);
    // Node 14 is the last one and starts at byte 14 x 2 = 28; 0.5 x 255 = 127.5 is stored as 127.
    bytes.clut.SetVector(14, KvVector(2, 0, 0.5, 2.0));
    EXPECT_EQ(bytes.data[28], 127);
    EXPECT_EQ(bytes.data[29], 255);
    bytes.clut.GetVector(14, out);
    EXPECT_DOUBLE_EQ(out[0], 127.0 / 255.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0);

    Grid35 doubles(8);
    doubles.clut.SetVector(3, KvVector(2, 0, 1.2, -0.3));
    double d;
    // Node 3 starts at 3 nodes x 2 outputs x 8 bytes = 48.
    std::memcpy(&d, doubles.data.data() + 3 * 16, 8);
    EXPECT_EQ(d, 1.2); // not clamped
    doubles.clut.GetVector(3, out);
    EXPECT_EQ(out[0], 1.2);
    EXPECT_EQ(out[1], -0.3);
}

TEST(KvCLUT, AccessFailuresWriteNothing)
{
    Grid35 words(2);
    KvArray<unsigned char> bytes(2);
    // A byte accessor on a 16-bit grid gives error 3, unlike the range failures below, which give
    // 7.
    EXPECT_EQ(ErrorOf([&] { words.clut.GetBytes(0, bytes); }), 3u);
    KvArray<unsigned short> raw(2);
    for (int precision : {1, 2, 8})
    {
        // A fresh zeroed grid for each precision lets the one check at the end of the loop cover
        // every refused write.
        Grid35 g(precision);
        KvVector v(2, 0, 0.5, 0.5);
        EXPECT_EQ(ErrorOf([&] { g.clut.GetVector(-1, v); }), 7u) << precision;
        EXPECT_EQ(ErrorOf([&] { g.clut.SetVector(15, v); }), 7u) << precision;
        // Data shorter than the table: node 14 starts beyond it.
        g.clut.SetData(g.data.data(), 14 * 2 * precision);
        EXPECT_EQ(ErrorOf([&] { g.clut.SetVector(14, v); }), 7u) << precision;
        // A vector shorter than the outputs.
        g.clut.SetData(g.data.data(), static_cast<int>(g.data.size()));
        // Node 2 lies in the data, so only the missing second value can cause the error.
        EXPECT_EQ(ErrorOf([&] { g.clut.SetVector(2, KvVector(1, 0, 0.5)); }), 7u);
        for (unsigned char b : g.data)
            ASSERT_EQ(b, 0) << precision;
    }
    EXPECT_EQ(ErrorOf([&] { words.clut.SetWords(-1, raw); }), 7u);
    // Data longer than the table: the node count still bounds the access.
    std::vector<unsigned char> longer(64 * 2 * 2, 0);
    // Node 15 would start at byte 60, well inside these 256 bytes, but the grid has nodes 0 to 14
    // only.
    words.clut.SetData(longer.data(), static_cast<int>(longer.size()));
    KvVector v2(2, 0, 0.5, 0.5);
    EXPECT_EQ(ErrorOf([&] { words.clut.SetVector(15, v2); }), 7u);
    EXPECT_EQ(ErrorOf([&] { words.clut.GetWords(15, raw); }), 7u);
    EXPECT_EQ(longer[60], 0);
    Grid35 short8(1);
    // The value 9 differs from the zeroed buffer, so writing the one available byte before failing
    // would be seen.
    KvArray<unsigned char> one(1, 9);
    EXPECT_EQ(ErrorOf([&] { short8.clut.SetBytes(0, one); }), 7u);
    EXPECT_EQ(short8.data[0], 0);

    // A grid never given a precision reads and writes nothing, without error.
    Grid35 none(1);
    none.clut.SetPrecision(0);
    KvVector v(2, 0, 0.25, 0.75);
    none.clut.SetVector(0, v);
    none.clut.GetVector(0, v);
    // The vector keeps its own value; a real read of the zeroed data would have given 0.
    EXPECT_EQ(v[0], 0.25);
    EXPECT_EQ(none.data[0], 0);
}

TEST(KvCLUT, EveryValueOfANodeMustLieInTheData)
{
    // Data that ends inside node 2: its first value lies in the data, its second not.
    for (int precision : {1, 2, 8})
    {
        Grid35 g(precision);
        std::fill(g.data.begin(), g.data.end(), 0xAB);
        // Node 2 holds values 4 and 5 counted from 0, and the data ends after value 4. A check of
        // the node's start alone would let the second value through.
        g.clut.SetData(g.data.data(), 5 * precision);
        KvVector v(2, 0, 0.25, 0.75);
        EXPECT_EQ(ErrorOf([&] { g.clut.GetVector(2, v); }), 7u) << precision;
        EXPECT_EQ(v[1], 0.75) << precision;
        EXPECT_EQ(ErrorOf([&] { g.clut.SetVector(2, KvVector(2, 0, 0.0, 0.0)); }), 7u) << precision;
        for (unsigned char b : g.data)
            ASSERT_EQ(b, 0xAB) << precision;
        // Node 1 ends exactly where the data ends: it reads and writes.
        g.clut.SetData(g.data.data(), 4 * precision);
        g.clut.GetVector(1, v);
        g.clut.SetVector(1, KvVector(2, 0, 0.0, 0.0));
        // The last byte of node 1 changes from 0xAB to 0, which proves the write reached the very
        // end of the data.
        EXPECT_EQ(g.data[4 * precision - 1], 0) << precision;
    }
    // The raw accessors at 16 bit: SetData(buf, 10) covers node 2's first word only.
    Grid35 words(2);
    // Node 2 occupies bytes 8 to 11, so these two bytes are its second word, just past the 10
    // bytes announced below.
    words.data[10] = 0x12;
    words.data[11] = 0x34;
    words.clut.SetData(words.data.data(), 10);
    KvArray<unsigned short> raw(2, 7);
    EXPECT_EQ(ErrorOf([&] { words.clut.GetWords(2, raw); }), 7u);
    EXPECT_EQ(raw[1], 7);
    KvArray<unsigned short> zeros(2, 0);
    EXPECT_EQ(ErrorOf([&] { words.clut.SetWords(2, zeros); }), 7u);
    EXPECT_EQ(words.data[10], 0x12);
    Grid35 bytes(1);
    bytes.clut.SetData(bytes.data.data(), 5);
    KvArray<unsigned char> two(2, 9);
    EXPECT_EQ(ErrorOf([&] { bytes.clut.SetBytes(2, two); }), 7u);
    // Byte 4 lies inside the data, yet stays 0 because the node is refused as a whole.
    EXPECT_EQ(bytes.data[4], 0);
    bytes.clut.SetBytes(1, two);
    EXPECT_EQ(bytes.data[3], 9);
}

TEST(KvCLUT, GridPointArrayIsShared)
{
    KvCLUT clut;
    KvArray<int> points(3, 17);
    clut.SetGridPoints(points);
    EXPECT_EQ(clut.GetInDim(), 3);
    EXPECT_EQ(clut.GetGridPoints(2), 17);
    // Equal pointers show that the grid refers to the caller's array; the number of inputs follows
    // from its length.
    EXPECT_EQ(clut.GetGridPoints().GetData(), points.GetData());
    EXPECT_EQ(clut.CalcTableSize(), 17 * 17 * 17);
}
} // namespace

} // namespace file_KvCLUTTest
