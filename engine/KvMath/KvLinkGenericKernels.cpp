// The plane kernels of KvLinkGeneric: simplex interpolation of the integer grid, with
// the fourth input (black of CMYK) interpolated linearly between two simplex results
// on neighbouring black planes (the black rule).
//
// Cell arithmetic. Every value v of 0..65535 is placed in a cell c with a fraction f
// of the full weight F:
//   - shift form (grids of 2^k + 1 points): c = v >> s, f = v & m with s = 16 - k,
//     m = 0xFFFF >> k, F = m + 1, and 65535 taken as the top of the last cell;
//   - division form (every other grid, 2 points included): t = v * (G - 1),
//     c = t / 65535, f = t mod 65535, F = 65535; 65535 is the top of the last cell.
// So the input 65535 always reaches the last grid node exactly, and a node output
// comes back unchanged at the node. The black share of a weight w is w * fK / F in
// every kernel, so the unrolled and the general kernels give the same codes.
//
// All arithmetic is unsigned 32-bit: the weights of one pixel sum to F <= 65535 and
// node values are at most 65535, so no sum exceeds 65535^2.
//
// Interleaved pixels (the channels of one buffer side by side, one step per side)
// through a complete grid take the interleaved kernels: the same cells, weights and
// integer sums with one pointer per side, and on shift grids of 5 or more points the
// sums in SSE2 multiply-adds; long runs of 16-bit pixels with three or four outputs take
// the joined kernel (input curves and cells in one table, every sum in vector lanes).
// Their codes equal the plane kernels' bit for bit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KvCore/KvError.h"
#include "KvMath/KvLinkGeneric.h"
#include "KvTools/KvProgress.h"

namespace
{
[[noreturn]] void FailKernel(unsigned long code, const char* message, int line)
{
    throw KvError(code, message, __FILE__, line);
}

struct ShiftCell
{
    unsigned s, m, F;
    ShiftCell(int order, int) : s(16 - order), m(0xFFFFu >> order), F((0xFFFFu >> order) + 1) {}
    void Locate(unsigned v, int& c, unsigned& f) const
    {
        c = static_cast<int>(v >> s);
        f = v == 0xFFFF ? F : (v & m);
    }
    unsigned Out(unsigned a) const { return a >> s; }
    unsigned Share(unsigned w, unsigned fK) const { return (w * fK) >> s; }
};

struct DivCell
{
    static const unsigned F = 65535;
    unsigned last; // G - 1
    DivCell(int, int gridPoints) : last(static_cast<unsigned>(gridPoints - 1)) {}
    void Locate(unsigned v, int& c, unsigned& f) const
    {
        unsigned t = v * last;
        unsigned q = t / 65535u;
        if (q >= last)
        {
            c = static_cast<int>(last - 1);
            f = F;
        }
        else
        {
            c = static_cast<int>(q);
            f = t - q * 65535u;
        }
    }
    // a / 65535 for every a up to 65535^2 (the largest sum), without a division.
    static unsigned Div65535(unsigned a) { return (a + 1u + (a >> 16)) >> 16; }
    unsigned Out(unsigned a) const { return Div65535(a); }
    unsigned Share(unsigned w, unsigned fK) const { return Div65535(w * fK); }
};

// Progress after the pixel with index last (0-based) and its run of copies.
inline void Report(KvProgress* progress, long last, long count)
{
    if (progress != nullptr && (last & 0xFFFF) == 0xFFFF)
        progress->DoProgress(count > 1 ? double(last) / double(count - 1) : 1.0);
}
} // namespace

void KvLinkGeneric::CheckTables() const
{
    if (mInCurveSize != kCurveSize || mOutCurveSize != kCurveSize || mNodeCount == 0 ||
        mInCurves.size() != static_cast<size_t>(mInDim) * kCurveSize ||
        mInByteTables.size() != static_cast<size_t>(mInDim) * kByteTableSize ||
        mOutCurves.size() != static_cast<size_t>(mOutDim) * kCurveSize ||
        mOutByteCurves.size() != static_cast<size_t>(mOutDim) * kCurveSize ||
        mGrid.size() != static_cast<size_t>(mNodeCount) * mOutDim)
        FailKernel(20, "KvLinkGeneric: link has no tables", __LINE__);
}

// --- the general kernel ----------------------------------------------------------------

template <class TIn, class TOut, class Cell, bool Black>
void KvLinkGeneric::RunGeneral(long count, TIn** in, TOut** out, long* inSteps, long* outSteps,
                               KvProgress* progress)
{
    CheckTables();
    if (Black && mInDim < 4) FailKernel(3, "KvLinkGeneric: black kernel needs four inputs", __LINE__);
    if (count <= 0 || mInDim == 0 || mOutDim == 0) return;
    const int n = mInDim, o = mOutDim;
    const Cell cell(mGridOrder, mGridPoints);
    const unsigned F = cell.F;
    TIn* ip[kMaxInputs];
    TOut* op[kMaxOutputs];
    long is[kMaxInputs] = {}, os[kMaxOutputs] = {};
    for (int i = 0; i < n; ++i)
    {
        ip[i] = in[i];
        if (count > 1) is[i] = inSteps[i];
    }
    for (int k = 0; k < o; ++k)
    {
        op[k] = out[k];
        if (count > 1) os[k] = outSteps[k];
    }
    const bool useIn = mUseInCurves, useOut = mUseOutCurves;
    const unsigned short* inCurves = mInCurves.data();
    const unsigned short* inBytes = mInByteTables.data();
    const unsigned short* outCurves = mOutCurves.data();
    const unsigned char* outBytes = mOutByteCurves.data();

    TIn prev[kMaxInputs];
    TOut result[kMaxOutputs];
    unsigned frac[kMaxInputs];
    int order[kMaxInputs];
    unsigned acc[kMaxOutputs];

    auto add = [&](long vertex, unsigned w)
    {
        if (w == 0) return;
        const unsigned short* node = Node(vertex);
        for (int k = 0; k < o; ++k)
            acc[k] += w * node[k];
    };

    long j = 0;
    while (j < count)
    {
        long base = 0;
        for (int i = 0; i < n; ++i)
        {
            TIn r = *ip[i];
            prev[i] = r;
            unsigned v;
            if constexpr (sizeof(TIn) == 1)
                v = useIn ? inBytes[i * kByteTableSize + r] : r * 257u;
            else
                v = useIn ? inCurves[i * kCurveSize + (r >> 4)] : r;
            int c;
            cell.Locate(v, c, frac[i]);
            base += mNodeOffsets[i][c];
            order[i] = i;
        }
        for (int p = 0; p + 1 < n; ++p)
            for (int q = p + 1; q < n; ++q)
            {
                bool swap =
                    Black ? (order[p] == 3 || (order[q] != 3 && frac[order[p]] < frac[order[q]]))
                          : frac[order[p]] < frac[order[q]];
                if (swap) std::swap(order[p], order[q]);
            }
        std::fill(acc, acc + o, 0u);
        const int m = Black ? n - 1 : n; // inputs of the simplex
        if (!Black)
        {
            long vertex = base;
            add(vertex, F - frac[order[0]]);
            for (int i = 1; i <= m; ++i)
            {
                vertex += mNodeStrides[order[i - 1]];
                add(vertex, i < m ? frac[order[i - 1]] - frac[order[i]] : frac[order[m - 1]]);
            }
        }
        else
        {
            const unsigned fK = frac[3];
            long lower = base, upper = base + mNodeStrides[3];
            for (int i = 0; i <= m; ++i)
            {
                if (i > 0)
                {
                    lower += mNodeStrides[order[i - 1]];
                    upper += mNodeStrides[order[i - 1]];
                }
                unsigned w = i == 0  ? F - frac[order[0]]
                             : i < m ? frac[order[i - 1]] - frac[order[i]]
                                     : frac[order[m - 1]];
                unsigned u = cell.Share(w, fK);
                add(lower, w - u);
                if (fK != 0) add(upper, u);
            }
        }
        for (int k = 0; k < o; ++k)
        {
            unsigned y = cell.Out(acc[k]);
            if constexpr (sizeof(TOut) == 1)
                result[k] =
                    static_cast<TOut>(useOut ? outBytes[k * kCurveSize + (y >> 4)] : y >> 8);
            else
                result[k] = static_cast<TOut>(useOut ? outCurves[k * kCurveSize + (y >> 4)] : y);
            *op[k] = result[k];
        }
        // Pixels equal to the one just computed take its result.
        ++j;
        while (j < count)
        {
            bool equal = true;
            for (int i = 0; i < n; ++i)
            {
                ip[i] += is[i];
                equal = equal && *ip[i] == prev[i];
            }
            for (int k = 0; k < o; ++k)
                op[k] += os[k];
            if (!equal) break;
            for (int k = 0; k < o; ++k)
                *op[k] = result[k];
            ++j;
        }
        Report(progress, j - 1, count);
    }
}

// --- the unrolled kernels -------------------------------------------------------------------

// Three inputs (tetrahedral) or four with the black rule; Outs outputs (0: o at run time,
// at most 8).
template <class TIn, class TOut, class Cell, int Outs, bool Black>
void KvLinkGeneric::RunUnrolled(long count, void** inPlanes, void** outPlanes, long* inSteps,
                                long* outSteps, KvProgress* progress)
{
    constexpr int n = Black ? 4 : 3;
    const int o = Outs > 0 ? Outs : std::min(mOutDim, 8);
    const Cell cell(mGridOrder, mGridPoints);
    const unsigned F = cell.F;
    TIn* ip[4];
    TOut* op[8];
    long is[4] = {}, os[8] = {};
    for (int i = 0; i < n; ++i)
    {
        ip[i] = static_cast<TIn*>(inPlanes[i]);
        if (count > 1) is[i] = inSteps[i];
    }
    for (int k = 0; k < o; ++k)
    {
        op[k] = static_cast<TOut*>(outPlanes[k]);
        if (count > 1) os[k] = outSteps[k];
    }
    const bool useIn = mUseInCurves, useOut = mUseOutCurves;
    const unsigned short* inCurves = mInCurves.data();
    const unsigned short* inBytes = mInByteTables.data();
    const unsigned short* outCurves = mOutCurves.data();
    const unsigned char* outBytes = mOutByteCurves.data();
    const unsigned short* grid = mGrid.data();
    const long nodeValues = mOutDim;

    const long strides[4] = {mNodeStrides[0], mNodeStrides[1], mNodeStrides[2], mNodeStrides[3]};
    // A link complete at the start stays complete during the run.
    const bool lazy = mLazy.load(std::memory_order_acquire);
    // Stands in for a lazy node of weight 0: its values are multiplied by 0. Not a node
    // of the grid, which another thread may be computing meanwhile.
    static const unsigned short kUnusedNode[kMaxOutputs] = {};
    auto node = [&](long index, unsigned w) -> const unsigned short*
    {
        // A lazy node of weight 0 is not computed.
        if (lazy) return w != 0 ? Node(index) : kUnusedNode;
        return grid + index * nodeValues;
    };

    TIn prev[4];
    TOut result[8];
    long j = 0;
    while (j < count)
    {
        unsigned f[4];
        long base = 0;
        for (int i = 0; i < n; ++i)
        {
            TIn r = *ip[i];
            prev[i] = r;
            unsigned v;
            if constexpr (sizeof(TIn) == 1)
                v = useIn ? inBytes[i * kByteTableSize + r] : r * 257u;
            else
                v = useIn ? inCurves[i * kCurveSize + (r >> 4)] : r;
            int c;
            cell.Locate(v, c, f[i]);
            base += mNodeOffsets[i][c];
        }
        // The tetrahedron: inputs a, b, c in descending order of fraction, picked by a
        // table on the three comparisons instead of branches (random pixels would
        // mispredict them); the two impossible combinations take any order.
        static const unsigned char kOrder[8][3] = {{2, 1, 0}, {1, 2, 0}, {1, 0, 2}, {1, 0, 2},
                                                   {2, 0, 1}, {2, 0, 1}, {0, 2, 1}, {0, 1, 2}};
        const unsigned char* tetra =
            kOrder[(f[0] >= f[1]) << 2 | (f[0] >= f[2]) << 1 | (f[1] >= f[2])];
        const int a = tetra[0], b = tetra[1], c = tetra[2];
        const unsigned w0 = F - f[a], w1 = f[a] - f[b], w2 = f[b] - f[c], w3 = f[c];
        const long v1 = base + strides[a], v2 = v1 + strides[b], v3 = v2 + strides[c];
        unsigned y[8];
        if constexpr (!Black)
        {
            const unsigned short* n0 = node(base, w0);
            const unsigned short* n1 = node(v1, w1);
            const unsigned short* n2 = node(v2, w2);
            const unsigned short* n3 = node(v3, w3);
            for (int k = 0; k < o; ++k)
                y[k] = cell.Out(w0 * n0[k] + w1 * n1[k] + w2 * n2[k] + w3 * n3[k]);
        }
        else
        {
            const unsigned fK = f[3];
            const unsigned u0 = cell.Share(w0, fK), u1 = cell.Share(w1, fK),
                           u2 = cell.Share(w2, fK), u3 = cell.Share(w3, fK);
            const long up = strides[3];
            const unsigned short* n0 = node(base, w0 - u0);
            const unsigned short* n1 = node(v1, w1 - u1);
            const unsigned short* n2 = node(v2, w2 - u2);
            const unsigned short* n3 = node(v3, w3 - u3);
            const unsigned short* m0 = node(base + up, u0);
            const unsigned short* m1 = node(v1 + up, u1);
            const unsigned short* m2 = node(v2 + up, u2);
            const unsigned short* m3 = node(v3 + up, u3);
            for (int k = 0; k < o; ++k)
                y[k] =
                    cell.Out((w0 - u0) * n0[k] + (w1 - u1) * n1[k] + (w2 - u2) * n2[k] +
                             (w3 - u3) * n3[k] + u0 * m0[k] + u1 * m1[k] + u2 * m2[k] + u3 * m3[k]);
        }
        for (int k = 0; k < o; ++k)
        {
            if constexpr (sizeof(TOut) == 1)
                result[k] =
                    static_cast<TOut>(useOut ? outBytes[k * kCurveSize + (y[k] >> 4)] : y[k] >> 8);
            else
                result[k] =
                    static_cast<TOut>(useOut ? outCurves[k * kCurveSize + (y[k] >> 4)] : y[k]);
            *op[k] = result[k];
        }
        ++j;
        while (j < count)
        {
            bool equal = true;
            for (int i = 0; i < n; ++i)
            {
                ip[i] += is[i];
                equal = equal && *ip[i] == prev[i];
            }
            for (int k = 0; k < o; ++k)
                op[k] += os[k];
            if (!equal) break;
            for (int k = 0; k < o; ++k)
                *op[k] = result[k];
            ++j;
        }
        Report(progress, j - 1, count);
    }
}

// --- the interleaved kernels ------------------------------------------------------------------

namespace
{
// What the interleaved kernels read of a complete link.
struct FlatLink
{
    const unsigned short* grid;
    long strides[4]; // node strides in grid values (node stride times outputs)
    int outs;        // outputs per node
    bool useIn, useOut;
    const unsigned short* inCurves;
    const unsigned short* inBytes;
    const unsigned short* outCurves;
    const unsigned char* outBytes;
};

// True when the planes are the channels of one interleaved buffer: plane i starts i
// samples after plane 0 and all planes share one step (read only for count >= 2).
bool Interleaved(void** planes, const long* steps, int channels, size_t sample, long count,
                 long& step)
{
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(planes[0]);
    for (int i = 1; i < channels; ++i)
        if (reinterpret_cast<std::uintptr_t>(planes[i]) != first + i * sample) return false;
    step = 0;
    if (count > 1)
    {
        step = steps[0];
        for (int i = 1; i < channels; ++i)
            if (steps[i] != step) return false;
    }
    return true;
}

#if defined(__SSE2__)
// Weighted node sums with 16-bit multiplies, up to four outputs in the lanes of one
// register. A node value v enters as v - 32768 (a signed 16-bit number), each
// multiply-add pairs two nodes with their weights, and 32768 times the sum of all
// weights, the cell's full weight F, is added back: the same integer as the plain sum.
// Exact while F <= 16384 (shift grids of 5 points or more): no weight exceeds 16384 and
// every partial sum stays within 2^30 of zero.
constexpr unsigned kMaxPackedWeight = 16384;

inline unsigned PackedShift(const ShiftCell& cell)
{
    return cell.s;
}
inline unsigned PackedShift(const DivCell&)
{
    return 0;
}

template <int Outs> inline __m128i LoadNode(const unsigned short* node)
{
    static_assert(Outs == 3 || Outs == 4, "packed nodes hold three or four outputs");
    if constexpr (Outs == 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(node));
    int low;
    std::memcpy(&low, node, sizeof low);
    return _mm_insert_epi16(_mm_cvtsi32_si128(low), node[2], 2);
}

// a * wa + b * wb per output, both nodes biased by -32768.
inline __m128i WeighPair(__m128i a, __m128i b, unsigned wa, unsigned wb)
{
    const __m128i pair = _mm_xor_si128(_mm_unpacklo_epi16(a, b), _mm_set1_epi16(-32768));
    return _mm_madd_epi16(pair, _mm_set1_epi32(static_cast<int>(wa | wb << 16)));
}
#endif

// The unrolled kernel for interleaved pixels and a complete grid: the same cells,
// tetrahedra, weights and sums as the plane kernel, with one pointer per side, the
// tetrahedron's vertex offsets from a table of the eight comparison outcomes and the
// outputs known at compile time (Outs 0: lk.outs at run time, at most 8). Packed: the
// sums in SSE2 lanes (shift cells with F <= kMaxPackedWeight, three or four outputs).
template <class TIn, class TOut, class Cell, int Outs, bool Black, bool Packed = false>
void RunInterleaved(const FlatLink& lk, const Cell& cell, long count, const TIn* ip, long is,
                    TOut* op, long os, KvProgress* progress)
{
    constexpr int n = Black ? 4 : 3;
    const int o = Outs > 0 ? Outs : lk.outs;
    const unsigned F = cell.F;
    const unsigned short* const grid = lk.grid;
    const bool useIn = lk.useIn, useOut = lk.useOut;
    const long s0 = lk.strides[0], s1 = lk.strides[1], s2 = lk.strides[2], up = lk.strides[3];
    // Inputs a, b, c in descending order of fraction, by the three comparisons as in the
    // plane kernel (a and b listed; the two impossible outcomes take any order): the
    // second vertex lies strides[a] from the cell's base, the third strides[a] +
    // strides[b], the fourth at the far corner. Where fractions tie, the vertices the
    // order picks carry weight 0.
    static const unsigned char kOrder[8][2] = {{2, 1}, {1, 2}, {1, 0}, {1, 0},
                                               {2, 0}, {2, 0}, {0, 2}, {0, 1}};
    long second[8], third[8];
    for (int t = 0; t < 8; ++t)
    {
        second[t] = lk.strides[kOrder[t][0]];
        third[t] = second[t] + lk.strides[kOrder[t][1]];
    }
    const long far = s0 + s1 + s2;
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi32(static_cast<int>(32768 * F));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(PackedShift(cell)));
#endif

    TIn prev[n];
    TOut result[8];
    long j = 0;
    while (j < count)
    {
        unsigned f[n];
        int c[n];
        for (int i = 0; i < n; ++i)
        {
            const TIn r = ip[i];
            prev[i] = r;
            unsigned v;
            if constexpr (sizeof(TIn) == 1)
                v = useIn ? lk.inBytes[i * KvLinkGeneric::kByteTableSize + r] : r * 257u;
            else
                v = useIn ? lk.inCurves[i * KvLinkGeneric::kCurveSize + (r >> 4)] : r;
            cell.Locate(v, c[i], f[i]);
        }
        long base = c[0] * s0 + c[1] * s1 + c[2] * s2;
        if constexpr (Black) base += c[3] * up;
        const unsigned t = (f[0] >= f[1]) << 2 | (f[0] >= f[2]) << 1 | (f[1] >= f[2]);
        const unsigned fa = std::max(f[0], std::max(f[1], f[2]));
        const unsigned fc = std::min(f[0], std::min(f[1], f[2]));
        const unsigned fb = f[0] + f[1] + f[2] - fa - fc;
        const unsigned w0 = F - fa, w1 = fa - fb, w2 = fb - fc, w3 = fc;
        const unsigned short* n0 = grid + base;
        const unsigned short* n1 = n0 + second[t];
        const unsigned short* n2 = n0 + third[t];
        const unsigned short* n3 = n0 + far;
        alignas(16) unsigned y[8];
        bool written = false;
#if defined(__SSE2__)
        if constexpr (Packed)
        {
            __m128i sum;
            if constexpr (!Black)
                sum = _mm_add_epi32(WeighPair(LoadNode<Outs>(n0), LoadNode<Outs>(n1), w0, w1),
                                    WeighPair(LoadNode<Outs>(n2), LoadNode<Outs>(n3), w2, w3));
            else
            {
                const unsigned fK = f[3];
                const unsigned u0 = cell.Share(w0, fK), u1 = cell.Share(w1, fK),
                               u2 = cell.Share(w2, fK), u3 = cell.Share(w3, fK);
                sum = _mm_add_epi32(
                    _mm_add_epi32(
                        WeighPair(LoadNode<Outs>(n0), LoadNode<Outs>(n1), w0 - u0, w1 - u1),
                        WeighPair(LoadNode<Outs>(n2), LoadNode<Outs>(n3), w2 - u2, w3 - u3)),
                    _mm_add_epi32(
                        WeighPair(LoadNode<Outs>(n0 + up), LoadNode<Outs>(n1 + up), u0, u1),
                        WeighPair(LoadNode<Outs>(n2 + up), LoadNode<Outs>(n3 + up), u2, u3)));
            }
            sum = _mm_srl_epi32(_mm_add_epi32(sum, bias), shift);
            if (!useOut)
            {
                __m128i codes;
                if constexpr (sizeof(TOut) == 2)
                    // 0..65535 to 16-bit lanes: a signed pack around 32768.
                    codes = _mm_xor_si128(
                        _mm_packs_epi32(_mm_sub_epi32(sum, _mm_set1_epi32(32768)), sum),
                        _mm_set1_epi16(-32768));
                else
                {
                    // The high bytes, 0..255, to 8-bit lanes.
                    const __m128i high = _mm_srli_epi32(sum, 8);
                    codes = _mm_packus_epi16(_mm_packs_epi32(high, high), high);
                }
                alignas(16) TOut packed[16 / sizeof(TOut)];
                _mm_store_si128(reinterpret_cast<__m128i*>(packed), codes);
                for (int k = 0; k < Outs; ++k)
                    op[k] = result[k] = packed[k];
                written = true;
            }
            else
                _mm_store_si128(reinterpret_cast<__m128i*>(y), sum);
        }
        else
#endif
            if constexpr (!Black)
        {
            for (int k = 0; k < o; ++k)
                y[k] = cell.Out(w0 * n0[k] + w1 * n1[k] + w2 * n2[k] + w3 * n3[k]);
        }
        else
        {
            const unsigned fK = f[3];
            const unsigned u0 = cell.Share(w0, fK), u1 = cell.Share(w1, fK),
                           u2 = cell.Share(w2, fK), u3 = cell.Share(w3, fK);
            const unsigned v0 = w0 - u0, v1 = w1 - u1, v2 = w2 - u2, v3 = w3 - u3;
            for (int k = 0; k < o; ++k)
                y[k] =
                    cell.Out(v0 * n0[k] + v1 * n1[k] + v2 * n2[k] + v3 * n3[k] + u0 * n0[k + up] +
                             u1 * n1[k + up] + u2 * n2[k + up] + u3 * n3[k + up]);
        }
        if (!written)
            for (int k = 0; k < o; ++k)
            {
                if constexpr (sizeof(TOut) == 1)
                    result[k] = static_cast<TOut>(
                        useOut ? lk.outBytes[k * KvLinkGeneric::kCurveSize + (y[k] >> 4)]
                               : y[k] >> 8);
                else
                    result[k] = static_cast<TOut>(
                        useOut ? lk.outCurves[k * KvLinkGeneric::kCurveSize + (y[k] >> 4)] : y[k]);
                op[k] = result[k];
            }
        // Pixels equal to the one just computed take its result.
        ++j;
        while (j < count)
        {
            ip += is;
            op += os;
            bool equal = true;
            for (int i = 0; i < n; ++i)
                equal = equal && ip[i] == prev[i];
            if (!equal) break;
            for (int k = 0; k < o; ++k)
                op[k] = result[k];
            ++j;
        }
        Report(progress, j - 1, count);
    }
}

#if defined(__SSE2__)
// --- the joined 16-bit kernel -----------------------------------------------------------------
//
// Long runs of interleaved 16-bit pixels with three or four outputs through a complete
// grid: the cells, weights and integer sums of RunInterleaved, bit for bit, with
//   - the input curve and the cell lookup joined into one table per channel (built once
//     per call): entry r >> 4 holds the cell index (high 16 bits) and the fraction (low
//     16 bits) of the curve's value, so a sample costs one load instead of a curve load
//     and the cell arithmetic;
//   - the sums in SSE2 on every grid it takes: shift grids of 5 or more points with the
//     multiply-adds of WeighPair, division grids with 16 x 16 -> 32-bit products (low
//     and high halves) of two nodes side by side and the division by 65535 as
//     (a + 1 + (a >> 16)) >> 16, exact for every a up to 65535^2; the weights, black
//     shares included, built in vector lanes too;
//   - the fractions ordered by a table of the comparisons' outcomes instead of branches;
//   - the curve flags known at compile time, so no pixel tests them.
// Shift grids of 3 points (weights up to 32768) keep RunInterleaved.

// Runs shorter than this take RunInterleaved: the joined table would cost more than it
// saves.
constexpr long kJoinedPixels = 1024;

// The joined table of the inputs: n x kCurveSize entries, cell index << 16 | fraction.
template <class Cell>
void JoinInputCells(const Cell& cell, const unsigned short* curves, int n, std::uint32_t* table)
{
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < KvLinkGeneric::kCurveSize; ++e)
        {
            int c;
            unsigned f;
            cell.Locate(curves[i * KvLinkGeneric::kCurveSize + e], c, f);
            table[i * KvLinkGeneric::kCurveSize + e] = static_cast<std::uint32_t>(c) << 16 | f;
        }
}

// Two nodes times their weights, summed per output into four 32-bit lanes. w holds the
// pair's weights as the kernel's sums need them (PairWeights).
//   Wide: 16 x 16 -> 32-bit products of a's outputs (lanes 0..3) and b's (lanes 4..7),
//   exact for weights and node values up to 65535; w = wa x 4, wb x 4.
//   Otherwise WeighPair's multiply-add around 32768 (weights up to kMaxPackedWeight);
//   w = (wa, wb) x 4.
template <int Outs, bool Wide>
inline __m128i NodePair(const unsigned short* a, const unsigned short* b, __m128i w)
{
    if constexpr (Wide)
    {
        const __m128i nodes = _mm_unpacklo_epi64(LoadNode<Outs>(a), LoadNode<Outs>(b));
        const __m128i lo = _mm_mullo_epi16(nodes, w), hi = _mm_mulhi_epu16(nodes, w);
        return _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
    }
    else
    {
        const __m128i pair = _mm_xor_si128(_mm_unpacklo_epi16(LoadNode<Outs>(a), LoadNode<Outs>(b)),
                                           _mm_set1_epi16(-32768));
        return _mm_madd_epi16(pair, w);
    }
}

// The weights of pairs (0, 1) and (2, 3) of the 16-bit lanes of w as NodePair takes them.
template <bool Wide> inline void PairWeights(__m128i w, __m128i& first, __m128i& second)
{
    if constexpr (Wide)
    {
        const __m128i twice = _mm_unpacklo_epi16(w, w);
        first = _mm_unpacklo_epi32(twice, twice);
        second = _mm_unpackhi_epi32(twice, twice);
    }
    else
    {
        first = _mm_shuffle_epi32(w, 0x00);
        second = _mm_shuffle_epi32(w, 0x55);
    }
}

// Four 32-bit lanes of values 0..65535 as the 16-bit lanes 0..3 (and again 4..7).
inline __m128i Narrow(__m128i v)
{
    const __m128i low = _mm_sub_epi32(v, _mm_set1_epi32(32768));
    return _mm_xor_si128(_mm_packs_epi32(low, low), _mm_set1_epi16(-32768));
}

template <class Cell, int Outs, bool Black, bool UseIn, bool UseOut>
void RunJoined16(const FlatLink& lk, const Cell& cell, const std::uint32_t* joined, long count,
                 const unsigned short* ip, long is, unsigned short* op, long os,
                 KvProgress* progress)
{
    constexpr int n = Black ? 4 : 3;
    constexpr bool kWide = std::is_same_v<Cell, DivCell>;
    const unsigned F = cell.F;
    const unsigned short* const grid = lk.grid;
    const long s0 = lk.strides[0], s1 = lk.strides[1], s2 = lk.strides[2], up = lk.strides[3];
    // The inputs in descending order of fraction for each outcome of the three
    // comparisons (RunInterleaved's table with the last input added), so that the
    // fractions are read in order without a branch on random pixels.
    static const unsigned char kOrder[8][3] = {{2, 1, 0}, {1, 2, 0}, {1, 0, 2}, {1, 0, 2},
                                               {2, 0, 1}, {2, 0, 1}, {0, 2, 1}, {0, 1, 2}};
    long second[8], third[8];
    for (int t = 0; t < 8; ++t)
    {
        second[t] = lk.strides[kOrder[t][0]];
        third[t] = second[t] + lk.strides[kOrder[t][1]];
    }
    const long far = s0 + s1 + s2;
    const std::uint32_t* table[4] = {};
    if constexpr (UseIn)
        for (int i = 0; i < n; ++i)
            table[i] = joined + i * KvLinkGeneric::kCurveSize;
    // The full weight in lane 0 (the first weight is F - fa).
    const __m128i full = _mm_cvtsi32_si128(static_cast<int>(F));
    // Shift form: the bias of the multiply-adds' node values and the shift s.
    const __m128i bias = _mm_set1_epi32(kWide ? 0 : static_cast<int>(32768 * F));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(PackedShift(cell)));
    const unsigned short* const outCurves = lk.outCurves;

    long j = 0;
    while (j < count)
    {
        unsigned f[n];
        unsigned short prev[n];
        long base = 0;
        for (int i = 0; i < n; ++i)
        {
            const unsigned r = ip[i];
            prev[i] = static_cast<unsigned short>(r);
            int c;
            if constexpr (UseIn)
            {
                const std::uint32_t e = table[i][r >> 4];
                c = static_cast<int>(e >> 16);
                f[i] = e & 0xFFFF;
            }
            else
                cell.Locate(r, c, f[i]);
            base += c * lk.strides[i];
        }
        const unsigned t = (f[0] >= f[1]) << 2 | (f[0] >= f[2]) << 1 | (f[1] >= f[2]);
        const unsigned fa = f[kOrder[t][0]], fb = f[kOrder[t][1]], fc = f[kOrder[t][2]];
        // The weights F - fa, fa - fb, fb - fc, fc in 16-bit lanes 0..3: (F, fa, fb, fc)
        // minus (fa, fb, fc, 0).
        const __m128i fr =
            _mm_insert_epi16(_mm_cvtsi32_si128(static_cast<int>(fa | fb << 16)), fc, 2);
        const __m128i w = _mm_sub_epi16(_mm_or_si128(_mm_slli_si128(fr, 2), full), fr);
        const unsigned short* n0 = grid + base;
        const unsigned short* n1 = n0 + second[t];
        const unsigned short* n2 = n0 + third[t];
        const unsigned short* n3 = n0 + far;
        __m128i sum;
        if constexpr (!Black)
        {
            __m128i w01, w23;
            PairWeights<kWide>(w, w01, w23);
            sum = _mm_add_epi32(NodePair<Outs, kWide>(n0, n1, w01),
                                NodePair<Outs, kWide>(n2, n3, w23));
        }
        else
        {
            // Black shares u = w * fK / F' (the cell's Share) in lanes 0..3; the lower
            // plane takes w - u, the upper plane u.
            const __m128i k = _mm_set1_epi16(static_cast<short>(f[3]));
            __m128i u = _mm_unpacklo_epi16(_mm_mullo_epi16(w, k), _mm_mulhi_epu16(w, k));
            if constexpr (kWide)
                u = _mm_srli_epi32(
                    _mm_add_epi32(_mm_add_epi32(u, _mm_set1_epi32(1)), _mm_srli_epi32(u, 16)), 16);
            else
                u = _mm_srl_epi32(u, shift);
            const __m128i u16 = Narrow(u);
            const __m128i both = _mm_unpacklo_epi64(_mm_sub_epi16(w, u16), u16);
            __m128i v01, v23, u01, u23;
            PairWeights<kWide>(both, v01, v23);
            PairWeights<kWide>(_mm_unpackhi_epi64(both, both), u01, u23);
            sum = _mm_add_epi32(_mm_add_epi32(NodePair<Outs, kWide>(n0, n1, v01),
                                              NodePair<Outs, kWide>(n2, n3, v23)),
                                _mm_add_epi32(NodePair<Outs, kWide>(n0 + up, n1 + up, u01),
                                              NodePair<Outs, kWide>(n2 + up, n3 + up, u23)));
        }
        if constexpr (kWide)
            // a / 65535 for a <= 65535^2.
            sum = _mm_srli_epi32(
                _mm_add_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1)), _mm_srli_epi32(sum, 16)), 16);
        else
            sum = _mm_srl_epi32(_mm_add_epi32(sum, bias), shift);
        unsigned short result[4];
        if constexpr (UseOut)
        {
            // Curve entries y >> 4 (0..4095), read as 16-bit lanes.
            const __m128i at = _mm_srli_epi32(sum, 4);
            const __m128i idx = _mm_packs_epi32(at, at);
            result[0] = outCurves[0 * KvLinkGeneric::kCurveSize + _mm_extract_epi16(idx, 0)];
            result[1] = outCurves[1 * KvLinkGeneric::kCurveSize + _mm_extract_epi16(idx, 1)];
            result[2] = outCurves[2 * KvLinkGeneric::kCurveSize + _mm_extract_epi16(idx, 2)];
            if constexpr (Outs == 4)
                result[3] = outCurves[3 * KvLinkGeneric::kCurveSize + _mm_extract_epi16(idx, 3)];
        }
        else
        {
            const __m128i codes = Narrow(sum);
            result[0] = static_cast<unsigned short>(_mm_extract_epi16(codes, 0));
            result[1] = static_cast<unsigned short>(_mm_extract_epi16(codes, 1));
            result[2] = static_cast<unsigned short>(_mm_extract_epi16(codes, 2));
            if constexpr (Outs == 4)
                result[3] = static_cast<unsigned short>(_mm_extract_epi16(codes, 3));
        }
        for (int k = 0; k < Outs; ++k)
            op[k] = result[k];
        // Pixels equal to the one just computed take its result.
        ++j;
        while (j < count)
        {
            ip += is;
            op += os;
            bool equal = ip[0] == prev[0];
            for (int i = 1; i < n; ++i)
                equal &= ip[i] == prev[i];
            if (!equal) break;
            for (int k = 0; k < Outs; ++k)
                op[k] = result[k];
            ++j;
        }
        Report(progress, j - 1, count);
    }
}

// The joined kernel for a cell form: the table (when the inputs take their curves), the
// outputs and the curve flags picked once. False, with nothing converted, when the table
// cannot be had: the caller takes RunInterleaved then.
template <class Cell, bool Black>
bool Joined16(const FlatLink& lk, const Cell& cell, long count, const unsigned short* ip, long is,
              unsigned short* op, long os, KvProgress* progress)
{
    constexpr int n = Black ? 4 : 3;
    std::unique_ptr<std::uint32_t[]> table;
    if (lk.useIn)
    {
        table.reset(new (std::nothrow)
                        std::uint32_t[static_cast<size_t>(n) * KvLinkGeneric::kCurveSize]);
        if (!table) return false;
        JoinInputCells(cell, lk.inCurves, n, table.get());
    }
    const std::uint32_t* joined = table.get();
    auto run = [&](auto outs)
    {
        constexpr int Outs = decltype(outs)::value;
        if (lk.useIn)
            lk.useOut ? RunJoined16<Cell, Outs, Black, true, true>(lk, cell, joined, count, ip, is,
                                                                   op, os, progress)
                      : RunJoined16<Cell, Outs, Black, true, false>(lk, cell, joined, count, ip, is,
                                                                    op, os, progress);
        else
            lk.useOut ? RunJoined16<Cell, Outs, Black, false, true>(lk, cell, joined, count, ip, is,
                                                                    op, os, progress)
                      : RunJoined16<Cell, Outs, Black, false, false>(lk, cell, joined, count, ip,
                                                                     is, op, os, progress);
    };
    if (lk.outs == 3)
        run(std::integral_constant<int, 3>());
    else
        run(std::integral_constant<int, 4>());
    return true;
}
#endif
} // namespace

template <class TIn, class TOut, bool Black>
void KvLinkGeneric::DispatchUnrolled(long count, void** in, void** out, long* inSteps,
                                     long* outSteps, KvProgress* progress)
{
    // Interleaved pixels through a complete grid take the interleaved kernel.
    const int o = std::min(mOutDim, 8);
    long is = 0, os = 0;
    if (!mLazy.load(std::memory_order_acquire) &&
        Interleaved(in, inSteps, Black ? 4 : 3, sizeof(TIn), count, is) &&
        Interleaved(out, outSteps, o, sizeof(TOut), count, os))
    {
        FlatLink lk{};
        lk.grid = mGrid.data();
        for (int i = 0; i < 4; ++i)
            lk.strides[i] = mNodeStrides[i] * mOutDim;
        lk.outs = o;
        lk.useIn = mUseInCurves;
        lk.useOut = mUseOutCurves;
        lk.inCurves = mInCurves.data();
        lk.inBytes = mInByteTables.data();
        lk.outCurves = mOutCurves.data();
        lk.outBytes = mOutByteCurves.data();
        const TIn* ip = static_cast<const TIn*>(in[0]);
        TOut* op = static_cast<TOut*>(out[0]);
#if defined(__SSE2__)
        if constexpr (sizeof(TIn) == 2 && sizeof(TOut) == 2)
            if (count >= kJoinedPixels && (o == 3 || o == 4))
            {
                if (!IsShiftGrid())
                {
                    if (Joined16<DivCell, Black>(lk, DivCell(mGridOrder, mGridPoints), count, ip,
                                                 is, op, os, progress))
                        return;
                }
                else if (ShiftCell(mGridOrder, mGridPoints).F <= kMaxPackedWeight &&
                         Joined16<ShiftCell, Black>(lk, ShiftCell(mGridOrder, mGridPoints), count,
                                                    ip, is, op, os, progress))
                    return;
            }
#endif
        if (IsShiftGrid())
        {
            const ShiftCell cell(mGridOrder, mGridPoints);
#if defined(__SSE2__)
            if (cell.F <= kMaxPackedWeight && o == 3)
                return RunInterleaved<TIn, TOut, ShiftCell, 3, Black, true>(lk, cell, count, ip, is,
                                                                            op, os, progress);
            if (cell.F <= kMaxPackedWeight && o == 4)
                return RunInterleaved<TIn, TOut, ShiftCell, 4, Black, true>(lk, cell, count, ip, is,
                                                                            op, os, progress);
#endif
            switch (o)
            {
            case 3:
                return RunInterleaved<TIn, TOut, ShiftCell, 3, Black>(lk, cell, count, ip, is, op,
                                                                      os, progress);
            case 4:
                return RunInterleaved<TIn, TOut, ShiftCell, 4, Black>(lk, cell, count, ip, is, op,
                                                                      os, progress);
            default:
                return RunInterleaved<TIn, TOut, ShiftCell, 0, Black>(lk, cell, count, ip, is, op,
                                                                      os, progress);
            }
        }
        const DivCell cell(mGridOrder, mGridPoints);
        switch (o)
        {
        case 3:
            return RunInterleaved<TIn, TOut, DivCell, 3, Black>(lk, cell, count, ip, is, op, os,
                                                                progress);
        case 4:
            return RunInterleaved<TIn, TOut, DivCell, 4, Black>(lk, cell, count, ip, is, op, os,
                                                                progress);
        default:
            return RunInterleaved<TIn, TOut, DivCell, 0, Black>(lk, cell, count, ip, is, op, os,
                                                                progress);
        }
    }
    if (IsShiftGrid())
    {
        switch (mOutDim)
        {
        case 3:
            return RunUnrolled<TIn, TOut, ShiftCell, 3, Black>(count, in, out, inSteps, outSteps,
                                                               progress);
        case 4:
            return RunUnrolled<TIn, TOut, ShiftCell, 4, Black>(count, in, out, inSteps, outSteps,
                                                               progress);
        default:
            return RunUnrolled<TIn, TOut, ShiftCell, 0, Black>(count, in, out, inSteps, outSteps,
                                                               progress);
        }
    }
    switch (mOutDim)
    {
    case 3:
        return RunUnrolled<TIn, TOut, DivCell, 3, Black>(count, in, out, inSteps, outSteps,
                                                         progress);
    case 4:
        return RunUnrolled<TIn, TOut, DivCell, 4, Black>(count, in, out, inSteps, outSteps,
                                                         progress);
    default:
        return RunUnrolled<TIn, TOut, DivCell, 0, Black>(count, in, out, inSteps, outSteps,
                                                         progress);
    }
}

template <bool Black>
void KvLinkGeneric::Unrolled(long count, void** in, void** out, long* inSteps, long* outSteps,
                             int inBits, int outBits, KvProgress* progress)
{
    CheckTables();
    if (mInDim != (Black ? 4 : 3))
        FailKernel(3, "KvLinkGeneric: unrolled kernel for another input count", __LINE__);
    if (count <= 0 || mOutDim == 0) return;
    if (inBits == 8)
    {
        if (outBits == 8)
            DispatchUnrolled<unsigned char, unsigned char, Black>(count, in, out, inSteps, outSteps,
                                                                  progress);
        else
            DispatchUnrolled<unsigned char, unsigned short, Black>(count, in, out, inSteps,
                                                                   outSteps, progress);
    }
    else
    {
        if (outBits == 8)
            DispatchUnrolled<unsigned short, unsigned char, Black>(count, in, out, inSteps,
                                                                   outSteps, progress);
        else
            DispatchUnrolled<unsigned short, unsigned short, Black>(count, in, out, inSteps,
                                                                    outSteps, progress);
    }
}

// --- the named kernels ------------------------------------------------------------------

using u8 = unsigned char;
using u16 = unsigned short;

void KvLinkGeneric::MatchPlanesGeneric8bit(long count, u8** in, u8** out, long* inSteps,
                                           long* outSteps, KvProgress* progress)
{
    RunGeneral<u8, u8, DivCell, false>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesGeneric16bit(long count, u16** in, u16** out, long* inSteps,
                                            long* outSteps, KvProgress* progress)
{
    RunGeneral<u16, u16, DivCell, false>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesGeneric8To16bit(long count, u8** in, u16** out, long* inSteps,
                                               long* outSteps, KvProgress* progress)
{
    RunGeneral<u8, u16, DivCell, false>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder16bit(long count, u16** in, u16** out, long* inSteps,
                                          long* outSteps, KvProgress* progress)
{
    if (!IsShiftGrid()) return MatchPlanesGeneric16bit(count, in, out, inSteps, outSteps, progress);
    RunGeneral<u16, u16, ShiftCell, false>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder8bit(long count, u8** in, u8** out, long* inSteps,
                                         long* outSteps, KvProgress* progress)
{
    if (!IsShiftGrid()) return MatchPlanesGeneric8bit(count, in, out, inSteps, outSteps, progress);
    RunGeneral<u8, u8, ShiftCell, false>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder3x1To8(long count, void** in, void** out, long* inSteps,
                                           long* outSteps, int inBits, int outBits,
                                           KvProgress* progress)
{
    Unrolled<false>(count, in, out, inSteps, outSteps, inBits, outBits, progress);
}

void KvLinkGeneric::MatchPlanesOrder4x1To8(long count, void** in, void** out, long* inSteps,
                                           long* outSteps, int inBits, int outBits,
                                           KvProgress* progress)
{
    // The plain simplex over four inputs; no dispatcher selects it.
    CheckTables();
    if (mInDim != 4) FailKernel(3, "KvLinkGeneric: unrolled kernel for another input count", __LINE__);
    if (mOutDim > 8) FailKernel(3, "KvLinkGeneric: unrolled kernel writes at most 8 outputs", __LINE__);
    const bool shift = IsShiftGrid();
    if (inBits == 8 && outBits == 8)
        shift ? RunGeneral<u8, u8, ShiftCell, false>(count, (u8**)in, (u8**)out, inSteps, outSteps,
                                                     progress)
              : RunGeneral<u8, u8, DivCell, false>(count, (u8**)in, (u8**)out, inSteps, outSteps,
                                                   progress);
    else if (inBits == 8)
        shift ? RunGeneral<u8, u16, ShiftCell, false>(count, (u8**)in, (u16**)out, inSteps,
                                                      outSteps, progress)
              : RunGeneral<u8, u16, DivCell, false>(count, (u8**)in, (u16**)out, inSteps, outSteps,
                                                    progress);
    else if (outBits == 8)
        shift ? RunGeneral<u16, u8, ShiftCell, false>(count, (u16**)in, (u8**)out, inSteps,
                                                      outSteps, progress)
              : RunGeneral<u16, u8, DivCell, false>(count, (u16**)in, (u8**)out, inSteps, outSteps,
                                                    progress);
    else
        shift ? RunGeneral<u16, u16, ShiftCell, false>(count, (u16**)in, (u16**)out, inSteps,
                                                       outSteps, progress)
              : RunGeneral<u16, u16, DivCell, false>(count, (u16**)in, (u16**)out, inSteps,
                                                     outSteps, progress);
}

void KvLinkGeneric::MatchPlanesGeneric8bitBlack(long count, u8** in, u8** out, long* inSteps,
                                                long* outSteps, KvProgress* progress)
{
    RunGeneral<u8, u8, DivCell, true>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesGeneric16bitBlack(long count, u16** in, u16** out, long* inSteps,
                                                 long* outSteps, KvProgress* progress)
{
    RunGeneral<u16, u16, DivCell, true>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesGeneric8To16bitBlack(long count, u8** in, u16** out, long* inSteps,
                                                    long* outSteps, KvProgress* progress)
{
    RunGeneral<u8, u16, DivCell, true>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder16bitBlack(long count, u16** in, u16** out, long* inSteps,
                                               long* outSteps, KvProgress* progress)
{
    if (!IsShiftGrid())
        return MatchPlanesGeneric16bitBlack(count, in, out, inSteps, outSteps, progress);
    RunGeneral<u16, u16, ShiftCell, true>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder8bitBlack(long count, u8** in, u8** out, long* inSteps,
                                              long* outSteps, KvProgress* progress)
{
    if (!IsShiftGrid())
        return MatchPlanesGeneric8bitBlack(count, in, out, inSteps, outSteps, progress);
    RunGeneral<u8, u8, ShiftCell, true>(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanesOrder4x1To8Black(long count, void** in, void** out, long* inSteps,
                                                long* outSteps, int inBits, int outBits,
                                                KvProgress* progress)
{
    Unrolled<true>(count, in, out, inSteps, outSteps, inBits, outBits, progress);
}

// --- dispatchers ------------------------------------------------------------------------------

// The unrolled kernels take three inputs (or four with the black rule) and 1..8 outputs
// in either cell form; the general kernels take the rest.
void KvLinkGeneric::MatchPlanes16bit(long count, u16** in, u16** out, long* inSteps, long* outSteps,
                                     KvProgress* progress)
{
    CheckTables();
    const int n = mInDim, o = mOutDim;
    if (n == 3 && o >= 1 && o <= 8)
        MatchPlanesOrder3x1To8(count, (void**)in, (void**)out, inSteps, outSteps, 16, 16, progress);
    else if (n <= 3)
        MatchPlanesOrder16bit(count, in, out, inSteps, outSteps, progress);
    else if (n == 4 && o >= 1 && o <= 8)
        MatchPlanesOrder4x1To8Black(count, (void**)in, (void**)out, inSteps, outSteps, 16, 16,
                                    progress);
    else
        MatchPlanesOrder16bitBlack(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanes8bit(long count, u8** in, u8** out, long* inSteps, long* outSteps,
                                    KvProgress* progress)
{
    CheckTables();
    const int n = mInDim, o = mOutDim;
    if (n == 3 && o >= 1 && o <= 8)
        MatchPlanesOrder3x1To8(count, (void**)in, (void**)out, inSteps, outSteps, 8, 8, progress);
    else if (n <= 3)
        MatchPlanesOrder8bit(count, in, out, inSteps, outSteps, progress);
    else if (n == 4 && o >= 1 && o <= 8)
        MatchPlanesOrder4x1To8Black(count, (void**)in, (void**)out, inSteps, outSteps, 8, 8,
                                    progress);
    else
        MatchPlanesOrder8bitBlack(count, in, out, inSteps, outSteps, progress);
}

void KvLinkGeneric::MatchPlanes8To16bit(long count, u8** in, u16** out, long* inSteps,
                                        long* outSteps, KvProgress* progress)
{
    CheckTables();
    const int n = mInDim, o = mOutDim;
    const bool shift = IsShiftGrid();
    if (n == 3 && o >= 1 && o <= 8)
        MatchPlanesOrder3x1To8(count, (void**)in, (void**)out, inSteps, outSteps, 8, 16, progress);
    else if (n <= 3)
        shift ? RunGeneral<u8, u16, ShiftCell, false>(count, in, out, inSteps, outSteps, progress)
              : MatchPlanesGeneric8To16bit(count, in, out, inSteps, outSteps, progress);
    else if (n == 4 && o >= 1 && o <= 8)
        MatchPlanesOrder4x1To8Black(count, (void**)in, (void**)out, inSteps, outSteps, 8, 16,
                                    progress);
    else
        shift ? RunGeneral<u8, u16, ShiftCell, true>(count, in, out, inSteps, outSteps, progress)
              : MatchPlanesGeneric8To16bitBlack(count, in, out, inSteps, outSteps, progress);
}
