#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KvIO/KvBuffer.h"
#include "KvMath/KvLinkGeneric.h"
#include "KvMath/KvRandom.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvLinkGenericTest
{

namespace
{
using u16 = unsigned short;
using u8 = unsigned char;

// A core whose grid holds pseudo-random node outputs (a fixed sequence).
void FillRandomGrid(KvLinkGeneric& link, unsigned seed)
{
    unsigned s = seed;
    std::vector<u16> node(link.GetOutDim());
    for (unsigned long n = 0; n < link.GetNodeCount(); ++n)
    {
        for (auto& v : node)
        {
            s = s * 1103515245u + 12345u;
            v = static_cast<u16>(s >> 16);
        }
        link.SetLutDstData(static_cast<long>(n), node.data());
    }
}

// Converts pixels (interleaved in the vector) through one plane call.
template <class TIn, class TOut, class Call>
std::vector<TOut> RunPlanes(const KvLinkGeneric& link, const std::vector<TIn>& pixels, Call call)
{
    const int n = link.GetInDim(), o = link.GetOutDim();
    long count = static_cast<long>(pixels.size()) / n;
    std::vector<TIn> in(pixels);
    std::vector<TOut> out(static_cast<size_t>(count) * o);
    TIn* ip[16];
    TOut* op[36];
    long is[16], os[36];
    for (int j = 0; j < n; ++j)
        ip[j] = in.data() + j, is[j] = n;
    for (int k = 0; k < o; ++k)
        op[k] = out.data() + k, os[k] = o;
    call(count, ip, op, is, os);
    return out;
}

std::vector<u16> Run16(KvLinkGeneric& link, const std::vector<u16>& pixels)
{
    return RunPlanes<u16, u16>(link, pixels,
                               [&](long c, u16** i, u16** o, long* is, long* os)
                               { link.MatchPlanes16bit(c, i, o, is, os, nullptr); });
}

// Grid node positions of a core: node index -> the 16-bit input of every channel.
std::vector<u16> NodeInput(const KvLinkGeneric& link, long node)
{
    std::vector<u16> pos(link.GetInDim());
    for (int i = link.GetInDim() - 1; i >= 0; --i)
    {
        pos[i] = link.GridPosition(static_cast<int>(node % link.GetLinkGridPoints()));
        node /= link.GetLinkGridPoints();
    }
    return pos;
}

// Double-precision simplex reference over a grid of G points per input whose node g
// stands at g / (G - 1) of the range (inputs 0..1).
std::vector<double> SimplexReference(const KvLinkGeneric& link, const std::vector<double>& x,
                                     bool black)
{
    const int n = link.GetInDim(), o = link.GetOutDim(), G = link.GetLinkGridPoints();
    std::vector<int> c(n);
    std::vector<double> f(n);
    long base = 0;
    const int order = link.GetGridOrder();
    for (int i = 0; i < n; ++i)
    {
        // Shift grids place v at v / 2^(16 - order) cells (65535 at the last node),
        // the division form at v * (G - 1) / 65535.
        double t = order > 0 ? (x[i] >= 1.0 ? G - 1 : x[i] * 65535.0 / (1 << (16 - order)))
                             : x[i] * (G - 1);
        c[i] = std::min(static_cast<int>(t), G - 2);
        f[i] = t - c[i];
        base += c[i] * link.GetNodeStride(i);
    }
    auto simplex = [&](long start)
    {
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (!black || i != 3) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[a] > f[b]; });
        std::vector<double> y(o, 0.0);
        long v = start;
        double prev = 1.0;
        for (size_t i = 0; i <= order.size(); ++i)
        {
            double w = (i < order.size() ? prev - f[order[i]] : prev);
            for (int k = 0; k < o; ++k)
                y[k] += w * link.GetGrid()[v * o + k];
            if (i < order.size())
            {
                prev = f[order[i]];
                v += link.GetNodeStride(order[i]);
            }
        }
        return y;
    };
    if (!black) return simplex(base);
    std::vector<double> lo = simplex(base), hi = simplex(base + link.GetNodeStride(3));
    for (int k = 0; k < o; ++k)
        lo[k] = lo[k] * (1 - f[3]) + hi[k] * f[3];
    return lo;
}

// ---------------------------------------------------------------------------------------
// Set-up

TEST(KvLinkGeneric, InitLinkCountsStridesPositionsAndRecordSize)
{
    KvLinkGeneric link;
    link.InitLink(3, 4, 17, 0);
    EXPECT_EQ(link.GetNodeCount(), 4913u);
    EXPECT_EQ(link.GetGridOrder(), 4);
    EXPECT_EQ(link.GetNodeStride(0), 289);
    EXPECT_EQ(link.GetNodeStride(1), 17);
    EXPECT_EQ(link.GetNodeStride(2), 1);
    link.BuildLink(false, false, nullptr);
    // The identity core repeats the node position on the first three outputs, 0 beyond.
    u16 out[4];
    link.GetLutDstData(290, out);
    EXPECT_EQ(std::vector<u16>(out, out + 4), (std::vector<u16>{4096, 0, 4096, 0}));
    link.GetLutDstData(4912, out);
    EXPECT_EQ(std::vector<u16>(out, out + 4), (std::vector<u16>{65535, 65535, 65535, 0}));

    KvBuffer record;
    link.WriteLink(record);
    EXPECT_EQ(record.GetSize(), 114648u);
    unsigned char* bytes = static_cast<unsigned char*>(record.GetBuffer());
    EXPECT_EQ(std::memcmp(bytes, "BNGL\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 114640, "ENGL\0\0\0\0", 8), 0);
    EXPECT_EQ(bytes[8], 17);  // grid points
    EXPECT_EQ(bytes[16], 3);  // inputs
    EXPECT_EQ(bytes[24], 4);  // outputs
    EXPECT_EQ(bytes[48], 0);  // input curve size 4096, little-endian
    EXPECT_EQ(bytes[49], 16); // 0x1000
}

TEST(KvLinkGeneric, GridOrdersAndPositions)
{
    struct Row
    {
        int points, order;
        std::vector<u16> positions; // first ones, then the last
    };
    const Row rows[] = {
        {65, 6, {0, 1024, 2048}},
        {33, 5, {0, 2048}},
        {17, 4, {0, 4096, 8192}},
        {9, 3, {0, 8192}},
        {5, 2, {0, 16384}},
        {3, 1, {0, 32768}},
        {2, 0, {0}},
        {11, 0, {0, 6553, 13107, 19660}},
    };
    for (const Row& row : rows)
    {
        KvLinkGeneric link;
        link.InitLink(1, 1, row.points, 0);
        EXPECT_EQ(link.GetGridOrder(), row.order) << row.points;
        for (size_t g = 0; g < row.positions.size(); ++g)
            EXPECT_EQ(link.GridPosition(static_cast<int>(g)), row.positions[g]) << row.points;
        EXPECT_EQ(link.GridPosition(row.points - 1), 65535) << row.points;
    }
}

TEST(KvLinkGeneric, LimitsAreArgumentErrorsBeforeAnythingChanges)
{
    KvLinkGeneric link;
    link.InitLink(3, 3, 9, 0);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(17, 3, 0, 0); }), 3u);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(3, 37, 0, 0); }), 3u);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(3, 3, 1, 0); }), 3u);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(3, 3, 66, 0); }), 3u);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(-1, 3, 9, 0); }), 3u);
    // 65^16 overflows; 65^5 x 36 outputs exceeds the memory a link may take.
    EXPECT_EQ(ErrorOf([&] { link.InitLink(16, 3, 65, 0); }), 3u);
    EXPECT_EQ(ErrorOf([&] { link.InitLink(5, 36, 65, 0); }), 3u);
    EXPECT_EQ(link.GetNodeCount(), 729u);
    EXPECT_EQ(link.GetInDim(), 3);
}

TEST(KvLinkGeneric, IdentityCoreTables)
{
    KvLinkGeneric link;
    link.InitLink(2, 3, 5, 0);
    link.BuildLink(false, false, nullptr);
    for (int j = 0; j < 2; ++j)
    {
        const u16* curve = link.GetInCurves() + j * 4096;
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[1], 16);
        EXPECT_EQ(curve[2048], 32775); // 2048 * 65535 / 4095
        EXPECT_EQ(curve[4095], 65535);
        const u16* bytes = link.GetInByteTables() + j * 256;
        EXPECT_EQ(bytes[1], 257);
        EXPECT_EQ(bytes[128], 32896);
        EXPECT_EQ(bytes[255], 65535);
    }
    for (int k = 0; k < 3; ++k)
    {
        const u16* curve = link.GetOutCurves() + k * 4096;
        EXPECT_EQ(curve[1], 16);
        EXPECT_EQ(curve[4095], 65535);
        const u8* bytes = link.GetOutByteCurves() + k * 4096;
        EXPECT_EQ(bytes[15], 0);     // V(15) = 240
        EXPECT_EQ(bytes[16], 1);     // V(16) = 256
        EXPECT_EQ(bytes[2048], 128); // 32775 >> 8
        EXPECT_EQ(bytes[4095], 255);
    }
    // A core never initialised has no tables to fill or convert through.
    KvLinkGeneric empty;
    EXPECT_EQ(ErrorOf([&] { empty.BuildLink(false, false, nullptr); }), 3u);
    u16 v[3] = {1, 2, 3};
    EXPECT_EQ(ErrorOf([&] { empty.MatchProc16(v, v); }), 20u);
    EXPECT_EQ(ErrorOf([&] { link.SrcMatchProc16(v, nullptr); }), 3u);
    EXPECT_NO_THROW(link.SrcMatchProc16(nullptr, nullptr));
}

// A core whose input and output stages invert the values: the tables are filled from
// the derived match procedures, the 8-bit input tables through the 16-bit stage.
class InvertingLink : public KvLinkGeneric
{
public:
    void SrcMatchProc16(u16* in, u16* out) const override
    {
        for (int j = 0; j < GetInDim(); ++j)
            out[j] = static_cast<u16>(65535 - in[j]);
    }
    void DstMatchProc16(u16* in, u16* out) const override
    {
        for (int k = 0; k < GetOutDim(); ++k)
            out[k] = static_cast<u16>(65535 - in[k]);
    }
};

TEST(KvLinkGeneric, TablesComeFromTheDerivedStages)
{
    InvertingLink link;
    link.InitLink(2, 2, 3, 0);
    link.BuildLink(true, true, nullptr);
    EXPECT_EQ(link.GetInCurves()[0], 65535);
    EXPECT_EQ(link.GetInCurves()[4096 + 4095], 0);
    EXPECT_EQ(link.GetInByteTables()[256 + 0], 65535);
    EXPECT_EQ(link.GetInByteTables()[1], 65535 - 257);
    EXPECT_EQ(link.GetOutCurves()[4096 + 0], 65535);
    EXPECT_EQ(link.GetOutCurves()[4095], 0);
    // 8-bit output curves always take the output stage: V(0) = 0 -> 65535 -> 255.
    EXPECT_EQ(link.GetOutByteCurves()[0], 255);
    EXPECT_EQ(link.GetOutByteCurves()[4096 + 4095], 0);
    // Without curves the 16-bit curves stay the identity; the byte tables do not.
    link.BuildLink(false, false, nullptr);
    EXPECT_EQ(link.GetInCurves()[0], 0);
    EXPECT_EQ(link.GetOutCurves()[0], 0);
    EXPECT_EQ(link.GetInByteTables()[0], 65535);
    EXPECT_EQ(link.GetOutByteCurves()[0], 255);
}

// ---------------------------------------------------------------------------------------
// Kernel arithmetic

// Every corner of the input cube (0 or 65535 on each channel) reaches its grid node
// exactly, in every cell form and kernel, 16-bit and 8-bit.
TEST(KvLinkGeneric, CornersReachTheirNodesExactlyInEveryKernel)
{
    for (int inputs : {1, 2, 3, 4, 5})
        for (int points : {2, 3, 9, 11, 16, 17})
            for (int outputs : {3, 4, 9})
            {
                if (inputs == 5 && points > 9) continue;
                KvLinkGeneric link;
                link.InitLink(inputs, outputs, points, 0);
                link.BuildLink(false, false, nullptr);
                FillRandomGrid(link, 7u * points + inputs);
                const int corners = 1 << inputs;
                std::vector<u16> pixels;
                std::vector<u8> bytes;
                for (int c = 0; c < corners; ++c)
                    for (int i = 0; i < inputs; ++i)
                    {
                        bool high = (c >> (inputs - 1 - i)) & 1;
                        pixels.push_back(high ? 65535 : 0);
                        bytes.push_back(high ? 255 : 0);
                    }
                std::vector<u16> out16 = Run16(link, pixels);
                std::vector<u8> out8 =
                    RunPlanes<u8, u8>(link, bytes,
                                      [&](long n, u8** i, u8** o, long* is, long* os)
                                      { link.MatchPlanes8bit(n, i, o, is, os, nullptr); });
                std::vector<u16> out816 =
                    RunPlanes<u8, u16>(link, bytes,
                                       [&](long n, u8** i, u16** o, long* is, long* os)
                                       { link.MatchPlanes8To16bit(n, i, o, is, os, nullptr); });
                for (int c = 0; c < corners; ++c)
                {
                    long node = 0;
                    for (int i = 0; i < inputs; ++i)
                        if ((c >> (inputs - 1 - i)) & 1)
                            node += (points - 1) * link.GetNodeStride(i);
                    for (int k = 0; k < outputs; ++k)
                    {
                        u16 want = link.GetGrid()[node * outputs + k];
                        ASSERT_EQ(out16[c * outputs + k], want)
                            << inputs << " inputs, " << points << " points, corner " << c;
                        ASSERT_EQ(out816[c * outputs + k], want);
                        ASSERT_EQ(out8[c * outputs + k], want >> 8);
                    }
                }
            }
}

TEST(KvLinkGeneric, CellArithmeticWorkedValues)
{
    // Identity cores of three inputs: the output is the input placed in its cell.
    struct Row
    {
        int points;
        u16 in;
        u16 out;
    };
    const Row rows[] = {
        {17, 4096, 4096},   // on a node
        {17, 65535, 65535}, // the last node exactly
        {17, 1000, 1000},   // inside the first cell
        // Last cell of 17 points: nodes 61440 and 65535 (not 65536); fraction 4000 of
        // 4096: (96 * 61440 + 4000 * 65535) >> 12.
        {17, 65440, 65439},
        {2, 0, 0}, // 2-point grid: the end values exactly
        {2, 65535, 65535},
        {2, 30000, 30000},  // and linear in between
        {11, 65535, 65535}, // division form: the last node is reached
        {11, 65534, 65534},
        {16, 65535, 65535},
        {16, 4369, 4369}, // node 1 of 16 points
    };
    for (const Row& row : rows)
    {
        KvLinkGeneric link;
        link.InitLink(3, 3, row.points, 0);
        link.BuildLink(false, false, nullptr);
        std::vector<u16> out = Run16(link, {row.in, row.in, row.in});
        EXPECT_EQ(out[0], row.out) << row.points << " points, input " << row.in;
    }
    // 8-bit code 128 without input curves is 32896 (128 * 257).
    KvLinkGeneric link;
    link.InitLink(3, 3, 17, 0);
    link.BuildLink(false, false, nullptr);
    std::vector<u16> out =
        RunPlanes<u8, u16>(link, {128, 0, 255},
                           [&](long n, u8** i, u16** o, long* is, long* os)
                           { link.MatchPlanes8To16bit(n, i, o, is, os, nullptr); });
    EXPECT_EQ(out, (std::vector<u16>{32896, 0, 65535}));
}

// Unrolled and general kernels give the same codes; both stay within one code of the
// double-precision simplex (and black-rule) interpolation of the same grid.
TEST(KvLinkGeneric, UnrolledAndGeneralKernelsAgreeWithTheReference)
{
    KvRandom random(5);
    for (int inputs : {3, 4})
        for (int points : {2, 9, 11, 17})
            for (int outputs : {1, 3, 4, 8})
            {
                KvLinkGeneric link;
                link.InitLink(inputs, outputs, points, 0);
                link.BuildLink(false, false, nullptr);
                FillRandomGrid(link, 11u * points + outputs);
                std::vector<u16> pixels;
                for (int p = 0; p < 300; ++p)
                    for (int i = 0; i < inputs; ++i)
                        pixels.push_back(static_cast<u16>(random.Uniform(0.0, 65535.99)));
                // Fractions that tie, cell borders and the ends.
                for (u16 v : {0, 4096, 4095, 32768, 65535})
                    for (int i = 0; i < inputs; ++i)
                        pixels.push_back(v);
                std::vector<u16> unrolled = Run16(link, pixels); // dispatcher: unrolled
                std::vector<u16> general = RunPlanes<u16, u16>(
                    link, pixels,
                    [&](long n, u16** i, u16** o, long* is, long* os)
                    {
                        if (inputs == 3)
                            link.MatchPlanesOrder16bit(n, i, o, is, os, nullptr);
                        else
                            link.MatchPlanesOrder16bitBlack(n, i, o, is, os, nullptr);
                    });
                ASSERT_EQ(unrolled, general) << inputs << " inputs, " << points << " points";
                long count = static_cast<long>(pixels.size()) / inputs;
                for (long p = 0; p < count; ++p)
                {
                    std::vector<double> x(inputs);
                    for (int i = 0; i < inputs; ++i)
                        x[i] = pixels[p * inputs + i] / 65535.0;
                    std::vector<double> want = SimplexReference(link, x, inputs == 4);
                    // Output truncation costs up to one code; with black each of the
                    // four black shares is truncated to whole weight units (1/F).
                    double F = link.GetGridOrder() > 0 ? 1 << (16 - link.GetGridOrder()) : 65535;
                    double tolerance = 1.0 + (inputs == 4 ? 4 * 65535.0 / F : 0.0);
                    for (int k = 0; k < outputs; ++k)
                        ASSERT_NEAR(unrolled[p * outputs + k], want[k], tolerance)
                            << inputs << " inputs, " << points << " points, pixel " << p;
                }
            }
}

// Curves of their own per channel, so that a kernel reading another channel's curve
// gives other codes.
class ChannelCurvesLink : public KvLinkGeneric
{
public:
    void SrcMatchProc16(u16* in, u16* out) const override
    {
        for (int j = 0; j < GetInDim(); ++j)
            out[j] = static_cast<u16>(in[j] * (j + 1u) + 4099u * j);
    }
    void DstMatchProc16(u16* in, u16* out) const override
    {
        for (int k = 0; k < GetOutDim(); ++k)
            out[k] = static_cast<u16>(in[k] + 7919u * k);
    }
};

// Pixels for a core of the given inputs: random codes, every corner of 0 and the top
// code, cell borders and the codes beside them, equal fractions in every channel
// (ties of the tetrahedron) and runs of equal pixels. 16-bit codes, or 8-bit ones.
template <class T> std::vector<T> KernelPixels(const KvLinkGeneric& link, unsigned seed)
{
    const int n = link.GetInDim();
    const unsigned top = sizeof(T) == 1 ? 255 : 65535;
    std::vector<T> pixels;
    unsigned s = seed;
    auto next = [&] { return s = s * 1103515245u + 12345u, static_cast<T>((s >> 8) % (top + 1)); };
    for (int p = 0; p < 2000; ++p)
        for (int i = 0; i < n; ++i)
            pixels.push_back(next());
    for (int c = 0; c < 1 << n; ++c)
        for (int i = 0; i < n; ++i)
            pixels.push_back(static_cast<T>((c >> i) & 1 ? top : 0));
    for (int g = 0; g < link.GetLinkGridPoints(); ++g)
    {
        const unsigned at = sizeof(T) == 1 ? link.GridPosition(g) >> 8 : link.GridPosition(g);
        for (unsigned v : {at, at + 1, at - 1})
        {
            const T code = static_cast<T>(std::min(v, top));
            for (int i = 0; i < n; ++i) // all channels alike, and one other channel
                pixels.push_back(code);
            for (int i = 0; i < n; ++i)
                pixels.push_back(i == g % n ? next() : code);
        }
    }
    std::vector<T> run(pixels.begin(), pixels.begin() + n);
    for (int r = 0; r < 3; ++r)
        pixels.insert(pixels.end(), run.begin(), run.end());
    return pixels;
}

// The same pixels in separate planes of their own (the plane kernels) and interleaved
// with one extra sample per pixel on both sides (the interleaved kernels).
template <class TIn, class TOut, class Call>
std::vector<TOut> RunSeparate(const KvLinkGeneric& link, const std::vector<TIn>& pixels, Call call)
{
    const int n = link.GetInDim(), o = link.GetOutDim();
    const long count = static_cast<long>(pixels.size()) / n;
    std::vector<std::vector<TIn>> in(n, std::vector<TIn>(count));
    std::vector<std::vector<TOut>> out(o, std::vector<TOut>(count));
    TIn* ip[16];
    TOut* op[36];
    long is[16], os[36];
    for (int j = 0; j < n; ++j)
    {
        for (long p = 0; p < count; ++p)
            in[j][p] = pixels[p * n + j];
        ip[j] = in[j].data(), is[j] = 1;
    }
    for (int k = 0; k < o; ++k)
        op[k] = out[k].data(), os[k] = 1;
    call(count, ip, op, is, os);
    std::vector<TOut> result(static_cast<size_t>(count) * o);
    for (long p = 0; p < count; ++p)
        for (int k = 0; k < o; ++k)
            result[p * o + k] = out[k][p];
    return result;
}

template <class TIn, class TOut, class Call>
std::vector<TOut> RunWithExtra(const KvLinkGeneric& link, const std::vector<TIn>& pixels, Call call)
{
    const int n = link.GetInDim(), o = link.GetOutDim();
    const long count = static_cast<long>(pixels.size()) / n;
    std::vector<TIn> in(static_cast<size_t>(count) * (n + 1), 77);
    std::vector<TOut> out(static_cast<size_t>(count) * (o + 1), 99);
    for (long p = 0; p < count; ++p)
        std::copy(&pixels[p * n], &pixels[p * n] + n, &in[p * (n + 1)]);
    TIn* ip[16];
    TOut* op[36];
    long is[16], os[36];
    for (int j = 0; j < n; ++j)
        ip[j] = in.data() + j, is[j] = n + 1;
    for (int k = 0; k < o; ++k)
        op[k] = out.data() + k, os[k] = o + 1;
    call(count, ip, op, is, os);
    std::vector<TOut> result;
    for (long p = 0; p < count; ++p)
    {
        result.insert(result.end(), &out[p * (o + 1)], &out[p * (o + 1)] + o);
        EXPECT_EQ(out[p * (o + 1) + o], 99) << "extra sample of pixel " << p;
    }
    return result;
}

// Interleaved pixels through a complete grid take kernels of their own; these give the
// codes of the plane kernels and of the general kernels value for value, in every cell
// form, with and without curves, for 16-bit, 8-bit and 8-to-16-bit pixels.
TEST(KvLinkGeneric, InterleavedKernelsMatchThePlaneAndGeneralKernels)
{
    struct Shape
    {
        int inputs, points, outputs;
    };
    const Shape shapes[] = {{3, 33, 4}, {3, 33, 3}, {3, 65, 4}, {3, 17, 3}, {3, 5, 4},
                            {3, 3, 4},  {3, 2, 3},  {3, 11, 4}, {3, 9, 1},  {3, 17, 8},
                            {3, 9, 5},  {4, 17, 3}, {4, 17, 4}, {4, 9, 4},  {4, 5, 3},
                            {4, 3, 4},  {4, 11, 3}, {4, 2, 4},  {4, 9, 2},  {4, 9, 6},
                            {4, 11, 4}, {3, 7, 3},  {4, 6, 3}};
    for (const Shape& shape : shapes)
        for (bool curves : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << shape.inputs << " inputs, " << shape.points << " points, "
                         << shape.outputs << " outputs" << (curves ? ", curves" : ""));
            ChannelCurvesLink link;
            link.InitLink(shape.inputs, shape.outputs, shape.points, 0);
            link.BuildLink(curves, curves, nullptr);
            FillRandomGrid(link, 13u * shape.points + shape.outputs);
            // The extreme node values next to each other: the sums' largest terms.
            std::vector<u16> low(shape.outputs, 0), high(shape.outputs, 65535);
            for (long node = 0; node < 40; ++node)
                link.SetLutDstData(node * 3 % static_cast<long>(link.GetNodeCount()),
                                   node % 2 ? high.data() : low.data());
            link.SetLutDstData(static_cast<long>(link.GetNodeCount()) - 1, high.data());

            const std::vector<u16> words = KernelPixels<u16>(link, 3u * shape.points);
            auto dispatch16 = [&](long c, u16** i, u16** o, long* is, long* os)
            { link.MatchPlanes16bit(c, i, o, is, os, nullptr); };
            auto general16 = [&](long c, u16** i, u16** o, long* is, long* os)
            {
                if (shape.inputs == 3)
                    link.MatchPlanesOrder16bit(c, i, o, is, os, nullptr);
                else
                    link.MatchPlanesOrder16bitBlack(c, i, o, is, os, nullptr);
            };
            const std::vector<u16> interleaved = Run16(link, words);
            ASSERT_EQ(interleaved, (RunSeparate<u16, u16>(link, words, dispatch16)));
            ASSERT_EQ(interleaved, (RunWithExtra<u16, u16>(link, words, dispatch16)));
            ASSERT_EQ(interleaved, (RunPlanes<u16, u16>(link, words, general16)));

            const std::vector<u8> bytes = KernelPixels<u8>(link, 5u * shape.points);
            auto dispatch8 = [&](long c, u8** i, u8** o, long* is, long* os)
            { link.MatchPlanes8bit(c, i, o, is, os, nullptr); };
            auto general8 = [&](long c, u8** i, u8** o, long* is, long* os)
            {
                if (shape.inputs == 3)
                    link.MatchPlanesOrder8bit(c, i, o, is, os, nullptr);
                else
                    link.MatchPlanesOrder8bitBlack(c, i, o, is, os, nullptr);
            };
            const std::vector<u8> interleaved8 = RunPlanes<u8, u8>(link, bytes, dispatch8);
            ASSERT_EQ(interleaved8, (RunSeparate<u8, u8>(link, bytes, dispatch8)));
            ASSERT_EQ(interleaved8, (RunWithExtra<u8, u8>(link, bytes, dispatch8)));
            ASSERT_EQ(interleaved8, (RunPlanes<u8, u8>(link, bytes, general8)));

            auto dispatch816 = [&](long c, u8** i, u16** o, long* is, long* os)
            { link.MatchPlanes8To16bit(c, i, o, is, os, nullptr); };
            const std::vector<u16> interleaved816 = RunPlanes<u8, u16>(link, bytes, dispatch816);
            ASSERT_EQ(interleaved816, (RunSeparate<u8, u16>(link, bytes, dispatch816)));
            ASSERT_EQ(interleaved816, (RunWithExtra<u8, u16>(link, bytes, dispatch816)));
        }
}

// Long runs of interleaved 16-bit pixels (images) take the joined kernel: one table of
// cells and fractions per input, the sums in vector lanes. On the shapes of press
// profiles' links (CMYK -> Lab on 11- and 13-point division grids, RGB -> CMYK on 17 and
// 33 points) it gives the codes of the general kernels and of short runs, with and
// without curves; nodes all at 65535 give 65535 (the largest sum, 65535^2, divided
// exactly).
TEST(KvLinkGeneric, LongRunsOfPressShapesGiveTheGeneralKernelsCodes)
{
    struct Shape
    {
        int inputs, points, outputs;
    };
    const Shape shapes[] = {{4, 11, 3}, {4, 13, 3}, {4, 17, 3}, {4, 13, 4},
                            {3, 17, 4}, {3, 33, 4}, {3, 13, 4}, {3, 11, 3}};
    for (const Shape& shape : shapes)
        for (bool curves : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << shape.inputs << " inputs, " << shape.points << " points, "
                         << shape.outputs << " outputs" << (curves ? ", curves" : ""));
            ChannelCurvesLink link;
            link.InitLink(shape.inputs, shape.outputs, shape.points, 0);
            link.BuildLink(curves, curves, nullptr);
            FillRandomGrid(link, 17u * shape.points + shape.outputs);
            std::vector<u16> words = KernelPixels<u16>(link, 7u * shape.points);
            const std::vector<u16> more = KernelPixels<u16>(link, 9u * shape.points);
            words.insert(words.end(), more.begin(), more.end());
            const long count = static_cast<long>(words.size()) / shape.inputs;
            ASSERT_GT(count, 4000);

            const std::vector<u16> whole = Run16(link, words);
            ASSERT_EQ(whole, (RunPlanes<u16, u16>(
                                 link, words,
                                 [&](long c, u16** i, u16** o, long* is, long* os)
                                 {
                                     if (shape.inputs == 3)
                                         link.MatchPlanesOrder16bit(c, i, o, is, os, nullptr);
                                     else
                                         link.MatchPlanesOrder16bitBlack(c, i, o, is, os, nullptr);
                                 })));
            // Runs of 1 to 1500 pixels: short ones through the unjoined kernel.
            std::vector<u16> pieces;
            for (long at = 0, size = 1; at < count; at += size, size = size * 3 % 1501 + 1)
            {
                const long take = std::min(size, count - at);
                const std::vector<u16> part(words.begin() + at * shape.inputs,
                                            words.begin() + (at + take) * shape.inputs);
                const std::vector<u16> done = Run16(link, part);
                pieces.insert(pieces.end(), done.begin(), done.end());
            }
            ASSERT_EQ(whole, pieces);

            if (curves) continue;
            const std::vector<u16> top(shape.outputs, 65535);
            for (unsigned long node = 0; node < link.GetNodeCount(); ++node)
                link.SetLutDstData(static_cast<long>(node), top.data());
            const std::vector<u16> full = Run16(link, words);
            ASSERT_TRUE(std::all_of(full.begin(), full.end(), [](u16 v) { return v == 65535; }));
        }
}

// Planes that start side by side but step apart are not one interleaved image: each
// plane is read and written at its own step.
TEST(KvLinkGeneric, PlanesOfDifferentStepsAreNotTakenForInterleavedPixels)
{
    for (int inputs : {3, 4})
        for (int odd = 0; odd < inputs; ++odd)
        {
            KvLinkGeneric link;
            link.InitLink(inputs, 4, 17, 0);
            link.BuildLink(false, false, nullptr);
            FillRandomGrid(link, 29u + odd);
            const long count = 500;
            std::vector<u16> in(static_cast<size_t>(count) * 2 * inputs);
            unsigned s = 77u + odd;
            for (u16& v : in)
                v = static_cast<u16>((s = s * 1103515245u + 12345u) >> 16);
            std::vector<u16> fast(static_cast<size_t>(count) * 8), general(fast);
            u16* ip[4];
            u16* fp[4];
            u16* gp[4];
            long is[4], os[4];
            for (int j = 0; j < inputs; ++j)
                ip[j] = in.data() + j, is[j] = j == odd ? 2 * inputs : inputs;
            for (int k = 0; k < 4; ++k)
            {
                fp[k] = fast.data() + k, gp[k] = general.data() + k;
                os[k] = k == odd ? 8 : 4;
            }
            link.MatchPlanes16bit(count, ip, fp, is, os, nullptr);
            if (inputs == 3)
                link.MatchPlanesOrder16bit(count, ip, gp, is, os, nullptr);
            else
                link.MatchPlanesOrder16bitBlack(count, ip, gp, is, os, nullptr);
            ASSERT_EQ(fast, general) << inputs << " inputs, plane " << odd << " steps apart";
        }
}

// Every kernel reports progress after each 65536th pixel, as the fraction of the pixels
// done: the same reports for interleaved pixels and for separate planes.
TEST(KvLinkGeneric, KernelsReportProgressEvery65536Pixels)
{
    class Fractions : public KvProgress
    {
    public:
        std::vector<double> seen;
        void DoProgress(double fraction) override { seen.push_back(fraction); }
    };
    KvLinkGeneric link;
    link.InitLink(3, 4, 33, 0);
    link.BuildLink(false, false, nullptr);
    const long count = 3 * 65536 + 5;
    std::vector<u16> pixels(static_cast<size_t>(count) * 3);
    for (size_t v = 0; v < pixels.size(); ++v)
        pixels[v] = static_cast<u16>(v * 7);
    const std::vector<double> want = {65535.0 / (count - 1), 131071.0 / (count - 1),
                                      196607.0 / (count - 1)};
    Fractions interleaved, separate;
    RunPlanes<u16, u16>(link, pixels,
                        [&](long c, u16** i, u16** o, long* is, long* os)
                        { link.MatchPlanes16bit(c, i, o, is, os, &interleaved); });
    RunSeparate<u16, u16>(link, pixels,
                          [&](long c, u16** i, u16** o, long* is, long* os)
                          { link.MatchPlanes16bit(c, i, o, is, os, &separate); });
    EXPECT_EQ(interleaved.seen, want);
    EXPECT_EQ(separate.seen, want);
}

TEST(KvLinkGeneric, BlackRuleOnAndBetweenBlackPlanes)
{
    // Five inputs take the general black kernel, four the unrolled one.
    for (int inputs : {4, 5})
    {
        KvLinkGeneric link;
        link.InitLink(inputs, 2, 5, 0);
        link.BuildLink(false, false, nullptr);
        FillRandomGrid(link, 3);
        // Black on a node (16384 = node 1): exactly the CMY simplex on that plane, which
        // for CMY on nodes too is the node itself.
        std::vector<u16> pixel(inputs, 0);
        pixel[0] = 16384, pixel[3] = 16384;
        std::vector<u16> out = Run16(link, pixel);
        long node = link.GetNodeStride(0) + link.GetNodeStride(3);
        EXPECT_EQ(out[0], link.GetGrid()[node * 2]);
        // Black half-way between planes 1 and 2 with CMY on a node: the mean of the two
        // nodes (truncated).
        pixel[3] = 16384 + 8192;
        out = Run16(link, pixel);
        long upper = node + link.GetNodeStride(3);
        EXPECT_EQ(out[1], (link.GetGrid()[node * 2 + 1] + link.GetGrid()[upper * 2 + 1]) / 2);
    }
    KvLinkGeneric three;
    three.InitLink(3, 3, 5, 0);
    three.BuildLink(false, false, nullptr);
    u16 v[3] = {};
    u16* planes[3] = {&v[0], &v[1], &v[2]};
    EXPECT_EQ(
        ErrorOf(
            [&]
            { three.MatchPlanesOrder16bitBlack(1, planes, planes, nullptr, nullptr, nullptr); }),
        3u);
}

TEST(KvLinkGeneric, CurvesAndEqualPixelRuns)
{
    KvLinkGeneric link;
    link.InitLink(3, 3, 9, 0);
    link.BuildLink(true, true, nullptr); // identity curves through the identity procedures
    std::vector<u16> pixels;
    for (int p = 0; p < 5; ++p)
        pixels.insert(pixels.end(), {1000, 2000, 3000});
    pixels.insert(pixels.end(), {65535, 0, 65535});
    std::vector<u16> out = Run16(link, pixels);
    // Input curve entry 1000 >> 4 = 62 holds V(62) = 992; the output curve looks up
    // y >> 4 again: V(62) = 992.
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(out[p * 3], 992) << p;
    EXPECT_EQ(out[15], 65535);
    EXPECT_EQ(out[16], 0);

    // Two pixels: the steps are read (a run of two is not a single pixel).
    std::vector<u16> two = Run16(link, {1000, 2000, 3000, 65535, 0, 65535});
    EXPECT_EQ(two, (std::vector<u16>{992, 2000, 2992, 65535, 0, 65535}));

    // In place: each pixel's outputs replace its inputs; runs still repeat correctly.
    std::vector<u16> inPlace(pixels);
    u16* planes[3] = {&inPlace[0], &inPlace[1], &inPlace[2]};
    long steps[3] = {3, 3, 3};
    link.MatchPlanes16bit(6, planes, planes, steps, steps, nullptr);
    EXPECT_EQ(inPlace, out);
}

// ---------------------------------------------------------------------------------------
// Lazy grid

TEST(KvLinkGeneric, LazyGridComputesNodesOnDemand)
{
    for (long options : {1L, 5L})
    {
        KvLinkGeneric link;
        link.InitLink(3, 3, 5, options);
        link.BuildLink(false, false, nullptr);
        EXPECT_FALSE(link.IsCalculated());
        u16 out[3];
        link.GetLutDstData(31, out); // (1, 1, 1)
        EXPECT_EQ(std::vector<u16>(out, out + 3), (std::vector<u16>{16384, 16384, 16384}));
        EXPECT_FALSE(link.IsCalculated());
        // Every node position once: every node computed, the grid complete.
        std::vector<u16> pixels;
        for (long n = 0; n < 125; ++n)
        {
            std::vector<u16> pos = NodeInput(link, n);
            pixels.insert(pixels.end(), pos.begin(), pos.end());
        }
        EXPECT_EQ(Run16(link, pixels), pixels);
        EXPECT_TRUE(link.IsCalculated());
    }
    for (long options : {2L, 3L})
    {
        KvLinkGeneric link;
        link.InitLink(3, 3, 5, options);
        link.BuildLink(false, false, nullptr);
        EXPECT_TRUE(link.IsCalculated());
    }
}

// ---------------------------------------------------------------------------------------
// Copying and resampling

TEST(KvLinkGeneric, CopyAndResample)
{
    KvLinkGeneric src;
    src.InitLink(3, 2, 33, 0);
    src.BuildLink(false, false, nullptr);
    FillRandomGrid(src, 9);

    KvLinkGeneric copy;
    copy.RecalcLink(&src, 33);
    EXPECT_EQ(std::memcmp(copy.GetGrid(), src.GetGrid(), 33 * 33 * 33 * 2 * 2), 0);

    KvLinkGeneric small;
    small.RecalcLink(&src, 17);
    EXPECT_EQ(small.GetLinkGridPoints(), 17);
    EXPECT_TRUE(small.IsCalculated());
    // Every node of the 17-point grid lies on a node of the 33-point grid: the
    // resampled node is that node.
    for (long n = 0; n < 17 * 17 * 17; n += 97)
    {
        std::vector<u16> pos = NodeInput(small, n);
        long old = 0;
        for (int i = 0; i < 3; ++i)
            old += (pos[i] == 65535 ? 32 : pos[i] / 2048) * src.GetNodeStride(i);
        EXPECT_EQ(small.GetGrid()[n * 2], src.GetGrid()[old * 2]) << n;
    }
    // From itself: harmless.
    KvLinkGeneric self;
    self.CopyLink(src);
    self.CopyLink(self);
    EXPECT_EQ(std::memcmp(self.GetGrid(), src.GetGrid(), 33 * 33 * 33 * 2 * 2), 0);
    self.RecalcLink(&self, 17);
    EXPECT_EQ(std::memcmp(self.GetGrid(), small.GetGrid(), 17 * 17 * 17 * 2 * 2), 0);
    self.RecalcLink(&self, 17);
    EXPECT_EQ(std::memcmp(self.GetGrid(), small.GetGrid(), 17 * 17 * 17 * 2 * 2), 0);
}

// ---------------------------------------------------------------------------------------
// The BNGL record

std::vector<unsigned char> RecordOf(const KvLinkGeneric& link)
{
    KvBuffer buffer;
    link.WriteLink(buffer);
    unsigned long size = 0;
    auto* data = static_cast<unsigned char*>(buffer.GetBuffer(&size));
    return std::vector<unsigned char>(data, data + size);
}

unsigned long ReadError(const std::vector<unsigned char>& record)
{
    KvLinkGeneric link;
    KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
    return ErrorOf([&] { link.ReadLink(buffer); });
}

void SetField(std::vector<unsigned char>& record, size_t at, unsigned long long value)
{
    for (int i = 0; i < 8; ++i)
        record[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(KvLinkGeneric, RecordRoundTripAndRejects)
{
    KvLinkGeneric link;
    link.InitLink(3, 4, 9, 1); // lazy: the record holds the completed grid
    link.BuildLink(true, false, nullptr);
    std::vector<unsigned char> record = RecordOf(link);
    EXPECT_TRUE(link.IsCalculated());

    KvLinkGeneric back;
    KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
    back.ReadLink(buffer);
    EXPECT_TRUE(back.IsCalculated());
    EXPECT_TRUE(back.GetUseInCurves());
    EXPECT_FALSE(back.GetUseOutCurves());
    EXPECT_EQ(RecordOf(back), record);

    std::vector<unsigned char> bad = record;
    bad[0] = 'X';
    EXPECT_EQ(ReadError(bad), 19u);
    bad = record;
    SetField(bad, 8, 66); // grid points
    EXPECT_EQ(ReadError(bad), 19u);
    bad = record;
    SetField(bad, 8, 1);
    EXPECT_EQ(ReadError(bad), 19u);
    bad = record;
    SetField(bad, 8, 65);
    SetField(bad, 16, 16); // 65^16 nodes: refused before anything is allocated
    EXPECT_EQ(ReadError(bad), 19u);
    bad = record;
    SetField(bad, 16, 17); // inputs
    EXPECT_EQ(ReadError(bad), 3u);
    bad = record;
    SetField(bad, 24, 37); // outputs
    EXPECT_EQ(ReadError(bad), 3u);
    bad = record;
    SetField(bad, 48, 256); // input curve size
    EXPECT_EQ(ReadError(bad), 19u);
    bad = record;
    bad[bad.size() - 8] = 'X';
    EXPECT_EQ(ReadError(bad), 19u);
    size_t gridCount = record.size() - 16 - 2 * 4 * 729;
    bad = record;
    SetField(bad, gridCount, 2 * 4 * 729 + 2);
    EXPECT_EQ(ReadError(bad), 19u);
    // Every truncation is a format error.
    for (size_t size = 0; size < record.size(); size += 1 + size / 3)
        EXPECT_EQ(ReadError(std::vector<unsigned char>(record.begin(), record.begin() + size)), 19u)
            << size;

    // A core never initialised writes curve sizes of 0, which do not read back.
    KvLinkGeneric empty;
    EXPECT_EQ(ReadError(RecordOf(empty)), 19u);
}
} // namespace

} // namespace file_KvLinkGenericTest
