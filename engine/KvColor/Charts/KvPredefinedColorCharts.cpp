/*
 * Builds colour patch sets as matrices with one patch per column and one channel per row.
 * KvGetReference picks a chart by number and gets it from a fixed layout, a CGATS text, a general
 * grid builder or the random generator, while KvGetReferenceName looks up the matching name. The
 * grid builders work for a colour type of any channel count, mostly by scaling steps between the
 * type's minimum and maximum values. The random functions keep no state between calls: each starts
 * a new generator from its seed and hands derived seeds on, so equal arguments give equal patches.
 */
#include "KvColor/Charts/KvPredefinedColorCharts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/Charts/KvPredefinedChartTexts.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// The random charts 8, 9 and 10 of KvGetReference start from this value, so changing it changes
// their patches.
constexpr int kFixedSeed = 123456789;

// Every argument error in this file passes through here as error 3. File and line name this
// function and not its caller, so the message has to tell the cases apart.
[[noreturn]] void ThrowArg(const char* message)
{
    throw KvError(3, message, __FILE__, __LINE__);
}

// The generator every random function starts from: the fixed seed, or the low 32 bits
// of a non-zero seed followed by one step.
KvRandom MakeGenerator(long seed)
{
    KvRandom g(kFixedSeed);
    if (seed != 0)
    {
        // Only the low 32 bits count: where long has 64 bits, the seeds 5 and 2^32 + 5 give the
        // same sequence.
        g.SetSeed(static_cast<int>(static_cast<std::uint32_t>(seed)));
        g.NextSeed();
    }
    return g;
}

// n^c as a column count; more than an int holds is error 3.
int GridCount(int n, int c)
{
    long long count = 1;
    for (int i = 0; i < c; ++i)
    {
        count *= n;
        // Checked after every factor: count is at most INT_MAX before each multiplication, so the
        // product of two int-sized values cannot overflow the long long. With c = 0 the result is
        // 1, and with n = 0 and c > 0 it is 0.
        if (count > INT_MAX) ThrowArg("grid too large");
    }
    return static_cast<int>(count);
}

// A matrix of the type whose columns are the given norm colours (0..1 per channel)
// converted to the type.
KvMatrix NormToType(unsigned long type, const KvMatrix& norm)
{
    return KvColorConversionMatrix(type, norm);
}

void SetCMYK(KvMatrix& m, int col, double c, double mg, double y, double k)
{
    m(0, col) = c;
    m(1, col) = mg;
    m(2, col) = y;
    m(3, col) = k;
}

} // namespace

// --- random colours ----------------------------------------------------------------------

KvVector KvGetRandomColor(unsigned long type, long seed, double limit, int sparse)
{
    const int c = KvColorType::GetDim(type);
    KvVector v(c, kKvNormClass);
    v.Fill(0.0);
    KvRandom g = MakeGenerator(seed);
    // Only the sign of sparse matters. The sparse way draws a channel index c times and may hit
    // the same one again, which overwrites its value; channels that are not drawn stay at 0, so
    // the colour tends to use fewer channels.
    if (sparse > 0)
    {
        for (int i = 0; i < c; ++i)
        {
            const int idx = g.Equilikely(0, c - 1);
            v(idx) = g.Random();
        }
    }
    else
    {
        for (int i = 0; i < c; ++i)
            v(i) = g.Random();
    }
    v = KvColorConversion(type, v);
    // The ink limit applies to the converted values, in the units of the type. Scaling all
    // channels by one factor keeps their ratios: with limit 300, a CMYK colour of 100, 100, 100,
    // 100 becomes 75 in each channel.
    if (KvColorType::IsInkSpace(type))
    {
        const double sum = v.Sum();
        if (sum > limit) v *= limit / sum;
    }
    return v;
}

namespace
{
// Declared ahead of its definition because both public overloads below call it.
KvVector GoodRandomColor(unsigned long type, int c, int count,
                         const std::function<double(const KvVector&)>& nearest, long seed,
                         double limit, int sparse);
} // namespace

// Takes type, channel count and patch count from the matrix, so colours must carry its type even
// while it has no columns. The distance is the one FindNextColVector reports for the nearest
// column.
KvVector KvGetGoodRandomColor(const KvMatrix& colours, long seed, double limit, int sparse)
{
    return GoodRandomColor(
        colours.GetType(), colours.Height(), colours.Width(),
        [&](const KvVector& v)
        {
            double d = 0.0;
            FindNextColVector(colours, v, &d);
            return d;
        },
        seed, limit, sparse);
}

// For callers with their own nearest-distance search. Here count only sets how much distance is
// aimed for, except that 0 skips the search and nearest is not called.
KvVector KvGetGoodRandomColor(unsigned long type, int count,
                              const std::function<double(const KvVector&)>& nearest, long seed,
                              double limit, int sparse)
{
    return GoodRandomColor(type, KvColorType::GetDim(type), count, nearest, seed, limit, sparse);
}

namespace
{
KvVector GoodRandomColor(unsigned long type, int c, int count,
                         const std::function<double(const KvVector&)>& nearest, long seed,
                         double limit, int sparse)
{
    // Without existing colours there is nothing to keep away from, so a plain random colour will
    // do.
    if (count == 0) return KvGetRandomColor(type, seed, limit, sparse);

    // The distance aimed at starts at half the range of the type and shrinks as the space fills
    // up. For 27 colours in 3 channels f is 3, so a range of 100 gives 50 / 2 = 25. Below f = 2
    // the division is left out, since f - 1 would approach 0 and raise the target instead.
    double wanted = 0.5 * KvColorType::GetRange(type);
    KvRandom g = MakeGenerator(seed);
    if (count >= 2 && c > 0)
    {
        const double f = std::pow(static_cast<double>(count), 1.0 / c);
        if (f >= 2.0) wanted /= f - 1.0;
    }
    KvVector kept;
    double best = 0.0;
    // Tries up to 50 candidates and keeps the one farthest from its nearest neighbour. The first
    // is taken whatever its distance, so kept is filled even if all distances are 0.
    for (int i = 0; i < 50; ++i)
    {
        KvVector candidate = KvGetRandomColor(type, g.NextSeed(), limit, sparse);
        const double d = nearest(candidate);
        if (i == 0 || d > best)
        {
            best = d;
            kept = candidate;
            if (best > wanted) break;
        }
        // Each miss lowers the target by 5 percent, to about 60 percent after ten, so a crowded
        // space still ends the search early. The target is compared only when a candidate beats
        // the best so far; otherwise the loop runs on to its limit.
        wanted *= 0.95;
    }
    return kept;
}
} // namespace

// Bit 1 of flags puts the corners of the colour space first, bit 2 picks each further colour for
// its distance from those already there. Without bit 2 the colours are drawn independently of each
// other.
KvMatrix KvGetRandomReference(unsigned long type, int count, long flags, long seed, int sparse)
{
    if (count < 0) ThrowArg("negative patch count");
    KvMatrix result(KvColorType::GetDim(type), 0, type);
    result.SetType(type);
    if (flags & 1) result = KvGetColorGrid(type, 2);
    // The corners alone may exceed the request: for RGB with count 5, only the first 5 of the 8
    // corners are returned and nothing is drawn.
    if (result.Width() > count)
    {
        result.SetSize(result.Height(), count);
        return result;
    }
    KvRandom g = MakeGenerator(seed);
    const int first = result.Width();
    if (flags & 2)
    {
        for (int i = first; i < count; ++i)
        {
            // The search sees all columns so far, corners included, so the matrix has to grow by
            // one column per step. Sizing it to count up front would make the unfilled columns
            // count as existing colours.
            const KvVector v = KvGetGoodRandomColor(result, g.NextSeed(), 400.0, sparse);
            result.SetSize(v.GetDim(), i + 1);
            result.SetColVector(i, v);
        }
    }
    else
    {
        // The size is set once here, and SetSize has to keep the corner columns, since the loop
        // fills only from first on. The limit of 400 leaves four inks of up to 100 each unscaled.
        result.SetSize(KvColorType::GetDim(type), count);
        for (int i = first; i < count; ++i)
            result.SetColVector(i, KvGetRandomColor(type, g.NextSeed(), 400.0, sparse));
    }
    result.SetType(type);
    return result;
}

// --- grids ------------------------------------------------------------------------------

KvMatrix KvGetColorGrid(unsigned long type, int n)
{
    const int c = KvColorType::GetDim(type);
    // A type without channels has exactly one grid point, hence one column with no rows.
    if (c <= 0)
    {
        KvMatrix empty(0, 1, type);
        empty.SetType(type);
        return empty;
    }
    // Zero steps are let through and give a matrix without columns, as 0^c is 0. A single step is
    // refused because a grid runs from minimum to maximum and needs both ends.
    if (n < 0 || n == 1) ThrowArg("a grid needs at least two steps");
    const int count = GridCount(n, c);
    const KvVector min = KvColorType::GetMinValues(type, 0);
    const KvVector max = KvColorType::GetMaxValues(type, 0);
    KvMatrix m(c, count, type);
    for (int i = 0; i < count; ++i)
    {
        const KvVector g = KvGetGridVector(i, c, n);
        for (int j = 0; j < c; ++j)
            m.Value(j, i) = min(j) + g.Value(j) * (max(j) - min(j));
    }
    return m;
}

// Interpolates channel by channel in the type of the first colour; to must have at least as many
// channels as from. Bits 1 and 2 of flags drop the first and the last patch, bits 4 and 8 bend the
// spacing.
KvMatrix KvGetGradient(const KvVector& from, const KvVector& to, int count, long flags)
{
    if (count < 0) ThrowArg("negative patch count");
    const int dim = from.GetDim();
    KvMatrix m(dim, count, from.GetType());
    m.SetType(from.GetType());
    for (int i = 0; i < count; ++i)
    {
        // A single patch lies halfway between the two colours, which also avoids dividing by count
        // - 1 = 0.
        double t = count < 2 ? 0.5 : static_cast<double>(i) / (count - 1);
        if (t > 0.0 && t < 1.0)
        {
            // Both bits together have to be tested first, as either single test would match them
            // too. At t = 0.25 they give 0.156, dense at both ends; bit 4 alone gives 0.144, dense
            // near from; bit 8 alone gives 0.332, dense near to.
            if ((flags & 12) == 12)
                t = t * t * (3.0 - 2.0 * t);
            else if (flags & 4)
                t = std::pow(t, 1.4);
            else if (flags & 8)
                t = 1.0 - std::pow(1.0 - t, 1.4);
        }
        for (int j = 0; j < dim; ++j)
            m(j, i) = (1.0 - t) * from(j) + t * to(j);
    }
    // Ends are dropped after the spacing is worked out, so the remaining patches keep their places
    // and the result is shorter than count. The width checks cover a gradient that is empty or has
    // lost its only patch to the first line.
    if ((flags & 1) && m.Width() > 0) m.RmvColVector(0);
    if ((flags & 2) && m.Width() > 0) m.RmvColVector(m.Width() - 1);
    return m;
}

// Returns the corners of the colour space and n - 2 points between the ends of each edge. With n
// below 3 only the corners remain.
KvMatrix KvGetColorEdges(unsigned long type, int n)
{
    const int c = KvColorType::GetDim(type);
    const int corners = c <= 0 ? 1 : GridCount(2, c);
    const int inner = n >= 3 ? n - 2 : 0;
    // A cube of c channels has 2^c corners and c * 2^(c-1) edges. For RGB with n = 101 that makes
    // 8 + 3 * 99 * 4 = 1196 columns, which the loops below must fill exactly.
    const long long total = corners + static_cast<long long>(c) * inner * (corners / 2);
    if (total > INT_MAX) ThrowArg("too many edge points");
    const KvVector min = KvColorType::GetMinValues(type, 0);
    const KvVector max = KvColorType::GetMaxValues(type, 0);
    KvMatrix m(c, static_cast<int>(total), type);
    m.SetType(type);
    int col = 0;
    for (int k = 0; k < corners; ++k)
    {
        const KvArray<int> index = KvGetGridIndex(k, c, 2);
        KvVector corner(c, type);
        for (int j = 0; j < c; ++j)
            corner(j) = index[j] == 0 ? min(j) : max(j);
        for (int j = 0; j < c; ++j)
            m(j, col) = corner(j);
        ++col;
        for (int j = 0; j < c; ++j)
        {
            // An edge is walked only from its end at the minimum; without this test it would be
            // written twice and the columns would run past total. Comparing exactly is sound
            // because corner was copied from min.
            if (corner(j) != min(j)) continue;
            for (int s = 1; s <= inner; ++s)
            {
                for (int r = 0; r < c; ++r)
                    m(r, col) = corner(r);
                m(j, col) = min(j) + (max(j) - min(j)) * s / (n - 1);
                ++col;
            }
        }
    }
    return m;
}

// Samples the outer surface of the colour space: a regular grid in norm colours, thinned to its
// surface points and then converted to the type.
KvMatrix KvGetSurface(unsigned long type, int n)
{
    const int c = KvColorType::GetDim(type);
    if (c <= 0)
    {
        KvMatrix empty;
        empty.SetType(type);
        return empty;
    }
    // Any n of 1 or less asks for a default that falls as channels are added, to hold down n^c: 11
    // steps for RGB, 8 for CMYK and 3 from eleven channels on.
    if (n <= 1) n = std::clamp(33 / c, 3, 11);
    const int count = GridCount(n, c);
    // A grid point lies on the surface when at most two of its channels are off the
    // border (0 or 1).
    auto onSurface = [c](const KvVector& g)
    {
        // Comparing exactly relies on KvGetGridVector giving 0 and 1 precisely at the ends. For
        // RGB one border channel is enough, so 5 steps keep 125 - 27 = 98 points; with one or two
        // channels every point passes.
        int border = 0;
        for (int j = 0; j < c; ++j)
            if (g.Value(j) == 0.0 || g.Value(j) == 1.0) ++border;
        return border >= c - 2;
    };
    // The points are counted first so that the matrix can be sized once. Both passes must use the
    // same test, or col would not end at kept.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (onSurface(KvGetGridVector(i, c, n))) ++kept;
    KvMatrix norm(c, kept, kKvNormClass);
    int col = 0;
    for (int i = 0; i < count; ++i)
    {
        const KvVector g = KvGetGridVector(i, c, n);
        if (!onSurface(g)) continue;
        for (int j = 0; j < c; ++j)
            norm.Value(j, col) = g.Value(j);
        ++col;
    }
    return NormToType(type, norm);
}

// Starts with the full grid of n steps and adds selected points from ever finer grids, so density
// rises towards the borders and along the neutral axis. The number of passes equals the number of
// channels.
KvMatrix KvGetDynamicColorGrid(unsigned long type, int n)
{
    const int c = KvColorType::GetDim(type);
    if (n < 2) ThrowArg("a grid needs at least two steps");
    if (c <= 0) return KvGetColorGrid(type, n);
    const KvVector min = KvColorType::GetMinValues(type, 0);
    const KvVector max = KvColorType::GetMaxValues(type, 0);
    const int first = GridCount(n, c);
    if (first > INT_MAX / 2) ThrowArg("grid too large");
    // The width is only a first capacity. It doubles when full, which needs SetSize to keep the
    // columns, and is cut to added at the end.
    KvMatrix m(c, 2 * first, type);
    int added = 0;
    int steps = n;
    // The grid index of point i (KvGetGridIndex), counted on from point to point: every
    // pass walks a grid of nearly twice the steps of the one before, each point once.
    std::vector<int> digits(static_cast<size_t>(c));
    int* const index = digits.data();
    for (int pass = 0; pass < c; ++pass)
    {
        if (pass > 0)
        {
            if (steps > INT_MAX / 2) ThrowArg("grid too large");
            // Puts one new step between every two old ones, so old index k becomes 2k. With n = 5
            // the RGB passes use 5, 9 and 17 steps.
            steps = 2 * steps - 1;
        }
        const int count = GridCount(steps, c);
        std::fill(digits.begin(), digits.end(), 0);
        for (int i = 0; i < count; ++i)
        {
            // Counts like an odometer with the last channel fastest: a digit reaching steps
            // returns to 0 and carries to the channel before it.
            if (i > 0)
                for (int j = c - 1; j >= 0 && ++index[j] == steps; --j)
                    index[j] = 0;
            bool add = pass == 0;
            if (!add)
            {
                // L counts channels on the border, K those one step inside it and H those with an
                // odd index. J counts channels equal to channel 0, D those equal to it or to its
                // mirror image.
                int L = 0, K = 0, H = 0, J = 0, D = 0;
                for (int j = 0; j < c; ++j)
                {
                    const int s = index[j];
                    if (s == 0 || s == steps - 1)
                        ++L;
                    else if (s == 1 || s == steps - 2)
                        ++K;
                    if (s % 2 == 1) ++H;
                    if (s == index[0]) ++J;
                    if (s == index[0] || s == steps - 1 - index[0]) ++D;
                }
                // Without an odd index the point belonged to the previous grid and was decided
                // there. New points enter if enough channels are at or near the border, if all are
                // equal (not in the last pass), or if all match or mirror channel 0 with one next
                // to the border. In pass 1 with 9 steps, (0,3,8), (3,3,3) and (1,7,1) enter by
                // these three ways in turn.
                add = H > 0 && ((K + L > pass && L >= pass) || (pass + 1 < c && J == c) ||
                                (K > 0 && D == c));
            }
            if (!add) continue;
            if (added == m.Width())
            {
                if (added > INT_MAX / 2) ThrowArg("grid too large");
                m.SetSize(c, 2 * added);
            }
            for (int j = 0; j < c; ++j)
                m.Value(j, added) =
                    min(j) + (static_cast<double>(index[j]) / (steps - 1)) * (max(j) - min(j));
            ++added;
        }
    }
    m.SetSize(c, added);
    m.SetType(type);
    return m;
}

// Every channel takes its levels from steps, which are used as device values without scaling and
// need not be evenly spaced. Levels 0, 40 and 100 for CMYK give 81 columns; an empty steps gives
// none.
KvMatrix KvGetColorGridV(unsigned long type, const KvVector& steps)
{
    const int c = KvColorType::GetDim(type);
    const int d = steps.GetDim();
    if (c <= 0) return KvGetColorGrid(type, 0);
    const int count = d == 0 ? 0 : GridCount(d, c);
    KvMatrix m(c, count, type);
    m.SetType(type);
    for (int i = 0; i < count; ++i)
    {
        const KvArray<int> index = KvGetGridIndex(i, c, d);
        for (int j = 0; j < c; ++j)
            m.Value(j, i) = steps(index[j]);
    }
    return m;
}

// Spreads a grid over a two-dimensional chart. Each channel's levels are split into a coarse part
// that varies along the row and a fine part that varies from row to row; rowLength receives the
// patches per row. It is not written for types of at most one channel.
KvMatrix KvGetMCColorGrid(unsigned long type, const KvArray<int>& sizes, int* rowLength)
{
    int x = sizes.GetCount() > 0 ? sizes[0] : 3;
    const int c = KvColorType::GetDim(type);
    if (c <= 1) return KvGetColorGrid(type, x);

    std::vector<int> B(c), A(c);
    long long bProd = 1, aProd = 1;
    for (int i = 0; i < c; ++i)
    {
        // Channels beyond the end of sizes reuse the last size given, or 3 if sizes is empty.
        if (i < sizes.GetCount()) x = sizes[i];
        if (x < 2) ThrowArg("a grid needs at least two steps per channel");
        if (i == 0)
            B[i] = 1;
        else if (i == 1)
            B[i] = x;
        else if (i == 2 || x > 3)
            B[i] = static_cast<int>(std::floor(std::sqrt(static_cast<double>(x))));
        else
            B[i] = B[i - 1] == 1 ? x : 1;
        // Rounds up, so a channel can get more levels than asked for: 5 levels with B = 2 give A =
        // 3 and thus 6 levels. Channel 0 varies only between rows and channel 1 only along them;
        // later sizes of 2 or 3 are not split but mostly alternate between the two.
        A[i] = (x + B[i] - 1) / B[i];
        bProd *= B[i];
        aProd *= A[i];
        if (bProd * aProd > INT_MAX) ThrowArg("grid too large");
    }
    const KvVector min = KvColorType::GetMinValues(type, 0);
    const KvVector max = KvColorType::GetMaxValues(type, 0);
    KvMatrix m(c, static_cast<int>(bProd * aProd), type);
    m.SetType(type);
    for (long long r0 = 0; r0 < aProd; ++r0)
        for (long long s0 = 0; s0 < bProd; ++s0)
        {
            const int col = static_cast<int>(r0 * bProd + s0);
            long long r = r0, s = s0;
            for (int i = 0; i < c; ++i)
            {
                // Takes the next digit of the column position and of the row position. With A = 3
                // and B = 2, row digit 2 and column digit 1 give level 1 * 3 + 2 = 5, the top one.
                // A * B is at least the requested size of 2 or more, so the divisor below is not
                // 0.
                const long long level = (s % B[i]) * A[i] + (r % A[i]);
                r /= A[i];
                s /= B[i];
                m.Value(i, col) =
                    min(i) + (max(i) - min(i)) * static_cast<double>(level) / (A[i] * B[i] - 1);
            }
        }
    if (rowLength) *rowLength = static_cast<int>(bProd);
    return m;
}

// --- fixed layouts of the predefined charts -----------------------------------------------

namespace
{
// RGB cube of `levels` steps laid out as tiles x tiles squares of levels x levels (G down,
// B across each tile, R by tile), followed by a grey ramp of `greys` steps.
KvMatrix RGBTiles(int levels, int tiles, int greys)
{
    const int side = levels * tiles;
    KvMatrix m(3, side * side + greys, kRGB);
    m.Fill(0.0);
    auto level = [&](int k) { return 255.0 * k / (levels - 1); };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            const int col = side * i + j;
            // The tile number is the red level, so tiles * tiles must equal levels for red to
            // cover its range. With 9 levels and 3 tiles, i = 10 and j = 20 lie in tile 5 with G
            // level 1 and B level 2, giving 159.375, 31.875 and 63.75.
            m(0, col) = level(tiles * (i / levels) + (j / levels));
            m(1, col) = level(i % levels);
            m(2, col) = level(j % levels);
        }
    for (int k = 0; k < greys; ++k)
        for (int r = 0; r < 3; ++r)
            m(r, side * side + k) = 255.0 * k / (greys - 1);
    return m;
}

// 27 * 27 cube patches plus 27 greys make the 756.
KvMatrix KvRGBRef756()
{
    return RGBTiles(9, 3, 27);
}

// 64 * 64 cube patches plus 64 greys, 4160 in all.
KvMatrix KvRGBRefLarge()
{
    return RGBTiles(16, 4, 64);
}

// Nine planes of L from 0 to 100 in steps of 12.5, each an n x n square of a and b, set out three
// by three, then a neutral ramp of 3n patches. n = 9 gives 729 + 27 = 756 columns, n = 17 gives
// 2652.
KvMatrix KvLabRef(int n)
{
    KvMatrix m(3, 9 * n * n + 3 * n, kLab);
    m.Fill(0.0);
    for (int p = 0; p < 9; ++p)
        for (int u = 0; u < n; ++u)
            for (int w = 0; w < n; ++w)
            {
                // A chart row is 3n patches wide, so the terms are the tile within the row, the
                // row of tiles, the line within the tile and the place in that line. For n = 9,
                // plane 4 starts at 9 + 243 = 252.
                const int col = n * (p % 3) + 3 * n * n * (p / 3) + 3 * n * u + w;
                m(0, col) = p * 100 * 0.125;
                // The even steps end at +128, which the clamp brings down to 127; b runs the other
                // way, from 127 to -128.
                m(1, col) = std::clamp(u * 256.0 / (n - 1) - 128.0, -128.0, 127.0);
                m(2, col) = std::clamp(128.0 - w * 256.0 / (n - 1), -128.0, 127.0);
            }
    for (int k = 0; k < 3 * n; ++k)
        m(0, 9 * n * n + k) = k * 100.0 / (3 * n - 1);
    return m;
}

// Ramps of 25 steps for the primaries and some mixed colours, then a coarse grid of all channels,
// in rows of 25 patches.
KvMatrix KvMultiChannel(int n, int* rowLength)
{
    static const double kFactors[25] = {0,    0.02, 0.03, 0.05, 0.07, 0.1,  0.15, 0.2,  0.25,
                                        0.3,  0.35, 0.4,  0.45, 0.5,  0.55, 0.6,  0.65, 0.7,
                                        0.75, 0.8,  0.85, 0.9,  0.95, 0.98, 1};
    const unsigned long t = KvColorType::Dim2MultiColorSpaceNOCMYK(n);
    // Fewer steps per channel as channels are added, but at least 3: 6 steps for three channels, 4
    // for five and 3 from six on. The formula keeps the grid from growing too fast.
    const int f = 9 - n > 2 ? 9 - n : 3;
    const int gridCount = n >= 2 ? GridCount(f, n) : 0;
    // An upper bound, since ramps and grid points may be skipped below. The first 25 columns leave
    // room for rounding up to a full row at the end.
    KvMatrix m(n, 25 + 25 * (2 * n + 8) + gridCount, t);
    m.Fill(0.0);
    int col = 0;
    for (int c = 0; c <= 2 * n + 7; ++c)
    {
        // Two rounds over the same n + 4 base colours. The second adds full channel 3 and is
        // therefore skipped for up to three channels, which have no such channel; factor then
        // scales that channel along with the others.
        const int h = c % (n + 4);
        KvVector base;
        if (h < n)
            base = GetPrimaryColor(t, h);
        else if (h == n && n >= 3)
            base = KvColorConversion(t, RedRGB());
        else if (h == n + 1 && n >= 3)
            base = KvColorConversion(t, GreenRGB());
        else if (h == n + 2 && n >= 2)
            base = KvColorConversion(t, BlueRGB());
        else if (h == n + 3 && n >= 3)
            base = GetBlack(t, 3);
        else
            continue;
        if (c >= n + 4)
        {
            if (n <= 3) continue;
            base(3) = 100.0;
        }
        for (double factor : kFactors)
        {
            for (int j = 0; j < n; ++j)
                m(j, col) = factor * base(j);
            ++col;
        }
    }
    for (int i = 0; i < gridCount; ++i)
    {
        const KvArray<int> index = KvGetGridIndex(i, n, f);
        bool corner = true;
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
        {
            if (index[j] != 0 && index[j] != f - 1) corner = false;
            sum += 100.0 * (static_cast<double>(index[j]) / (f - 1));
        }
        // Drops points of more than 300 percent total ink but keeps all corners. With four steps,
        // (3,3,2,2,0) sums to 333 and goes, while (3,3,3,3,3) with 500 stays.
        if (!corner && sum > 300.0) continue;
        for (int j = 0; j < n; ++j)
            m(j, col) = 100.0 * (static_cast<double>(index[j]) / (f - 1));
        ++col;
    }
    // Rounds up to whole rows, so 461 patches become 475. The columns added are zero from the Fill
    // above.
    m.SetSize(n, (col + 24) / 25 * 25);
    if (rowLength) *rowLength = 25;
    return m;
}

// A CMYK data text read into a matrix by the CGATS reader.
KvMatrix ReadChartText(const char* text)
{
    KvMatrix m;
    IT8Format2MatrixReader reader(m, kCMYK, nullptr, false);
    reader.ReadFromString(KvString(text));
    return m;
}

// A 9-step grid of all four inks (6561), 16 extra steps per ink, the 16 corners and one paper
// patch, 6642 in all. The corners are also part of the grid and so appear twice.
KvMatrix CMYKLarge()
{
    KvMatrix m(4, 7000, kCMYK);
    m.Fill(0.0);
    static const double v9[9] = {0, 10, 20, 30, 40, 55, 70, 85, 100};
    int col = 0;
    for (double k : v9)
        for (double c : v9)
            for (double mg : v9)
                for (double y : v9)
                    SetCMYK(m, col++, c, mg, y, k);
    static const double ramp[16] = {2, 4, 6, 8, 15, 25, 35, 45, 55, 65, 75, 85, 92, 94, 96, 98};
    for (int ink = 0; ink < 4; ++ink)
        for (double v : ramp)
        {
            m(ink, col) = v;
            ++col;
        }
    for (double k : {0.0, 100.0})
        for (double c : {0.0, 100.0})
            for (double mg : {0.0, 100.0})
                for (double y : {0.0, 100.0})
                    SetCMYK(m, col++, c, mg, y, k);
    ++col; // paper white, already zero
    m.SetSize(4, col);
    return m;
}

// Twenty rows of 25. The first ten are CMY cubes of five levels at black 0 and 20, the next eight
// hold coarser steps at black 40, 60 and 80, and the last two collect ramps and near-greys.
KvMatrix CMYK500()
{
    KvMatrix m(4, 500, kCMYK);
    m.Fill(0.0);
    static const double v5[5] = {0, 20, 40, 70, 100};
    static const double v4[4] = {0, 40, 70, 100};
    for (int l = 0; l < 10; ++l)
        for (int a = 0; a < 25; ++a)
            SetCMYK(m, 25 * l + a, v5[l % 5], v5[4 - a % 5], v5[a / 5], l < 5 ? 0 : 20);
    for (int k = 0; k < 8; ++k)
    {
        for (int a = 0; a < 24; ++a)
            SetCMYK(m, 250 + 25 * k + a, v4[k % 4], v4[3 - a % 4], v4[k / 4 + 2 * ((a % 8) / 4)],
                    a < 8    ? 40
                    : a < 16 ? 60
                             : 80);
        // The last column of each row holds a corner of the CMY cube at full black, chosen by the
        // bits of k: k = 0 has all three inks at 100, k = 7 has none.
        SetCMYK(m, 274 + 25 * k, (k & 1) ? 0 : 100, (k & 2) ? 0 : 100, (k & 4) ? 0 : 100, 100);
    }
    static const double ramp[7] = {90, 80, 60, 50, 30, 10, 3};
    for (int i = 0; i < 7; ++i)
    {
        // The ramps and near-grey sets below are interleaved by index to fill columns 450 to 499
        // without gap or overlap, so no offset can move alone.
        m(0, 450 + i) = ramp[i];
        m(2, 457 + i) = ramp[i];
        m(1, 475 + i) = ramp[i];
    }
    static const double pairs[6][2] = {{100, 85}, {80, 65}, {60, 45}, {40, 27}, {20, 12}, {10, 6}};
    for (int i = 0; i < 6; ++i)
    {
        const double c = pairs[i][0], mg = pairs[i][1];
        SetCMYK(m, 464 + i, c, mg, mg, 0);
        SetCMYK(m, 489 + i, c, mg, mg, 20);
        if (i < 5)
        {
            SetCMYK(m, 470 + i, c, mg, mg, 40);
            SetCMYK(m, 495 + i, c, mg, mg, 60);
        }
    }
    SetCMYK(m, 482, 10, 40, 40, 0);
    static const double black[6] = {90, 50, 30, 10, 7, 3};
    for (int i = 0; i < 6; ++i)
        m(3, 483 + i) = black[i];
    return m;
}

// Fourteen rows of 16. Eight rows hold four-level CMY cubes at black 0 and 40; the other six start
// with nine patches of three-level cubes at black 20 and 60, and their last seven columns hold the
// extra patches.
KvMatrix CMYK224()
{
    KvMatrix m(4, 224, kCMYK);
    m.Fill(0.0);
    static const double v4[4] = {0, 40, 70, 100};
    static const double v3[3] = {0, 40, 100};
    static const double v2[2] = {0, 100};
    for (int h = 0; h < 8; ++h)
        for (int a = 0; a < 16; ++a)
            SetCMYK(m, 16 * h + a, v4[h % 4], v4[3 - a % 4], v4[a / 4], h < 4 ? 0 : 40);
    for (int g = 0; g < 6; ++g)
        for (int a = 0; a < 9; ++a)
            SetCMYK(m, 128 + 16 * g + a, v3[g % 3], v3[2 - a % 3], v3[a / 3], g < 3 ? 20 : 60);
    static const double single[4] = {80, 60, 20, 10};
    for (int g = 0; g < 4; ++g)
    {
        for (int a = 0; a < 4; ++a)
            SetCMYK(m, 137 + 16 * g + a, v2[g % 2], v2[1 - a % 2], v2[a / 2], g < 2 ? 80 : 100);
        for (int b = 0; b < 3; ++b)
            m(b, 141 + 16 * g + b) = single[g];
    }
    static const double tail1[7][4] = {{100, 85, 85, 40}, {80, 65, 65, 40}, {60, 45, 45, 40},
                                       {40, 70, 70, 20},  {20, 70, 70, 0},  {10, 40, 40, 0},
                                       {0, 0, 0, 70}};
    static const double tail2[7][4] = {{100, 85, 85, 0}, {80, 65, 65, 0}, {60, 45, 45, 0},
                                       {40, 27, 27, 0},  {20, 12, 12, 0}, {10, 6, 6, 0},
                                       {0, 0, 0, 10}};
    for (int i = 0; i < 7; ++i)
    {
        // Rows 12 and 13 take their last seven columns from these tables, as the loop above fills
        // them only for the four rows before.
        SetCMYK(m, 201 + i, tail1[i][0], tail1[i][1], tail1[i][2], tail1[i][3]);
        SetCMYK(m, 217 + i, tail2[i][0], tail2[i][1], tail2[i][2], tail2[i][3]);
    }
    return m;
}

// CMY cubes per black level: 0, 20, 40, 60, 80, 100 with their own level sets; the
// black-100 cube differs between the ECI base chart and the interpolation chart.
KvMatrix CMYKCubes(int size, bool fullBlackCube)
{
    const std::vector<double> levels[6] = {{0, 10, 20, 30, 40, 55, 70, 85, 100},
                                                  {0, 10, 20, 40, 70, 100},
                                                  {0, 20, 40, 70, 100},
                                                  {0, 20, 40, 70, 100},
                                                  {0, 40, 70, 100},
                                                  {0, 40, 70, 100}};
    const std::vector<double> solidBlack = {0, 40, 100};
    KvMatrix m(4, size, kCMYK);
    m.Fill(0.0);
    int col = 0;
    for (int b = 0; b < 6; ++b)
    {
        // The full set gives 1323 patches and the short black-100 cube 1286. size is only a
        // capacity that must hold them; the matrix is cut to the filled columns afterwards.
        const std::vector<double>& v = (b == 5 && !fullBlackCube) ? solidBlack : levels[b];
        for (double c : v)
            for (double mg : v)
                for (double y : v)
                    SetCMYK(m, col++, c, mg, y, 20.0 * b);
    }
    m.SetSize(4, col);
    return m;
}

// values must hold 21 entries.
KvMatrix Gray21(const double* values)
{
    KvMatrix m(1, 21, kGray);
    for (int i = 0; i < 21; ++i)
        m(0, i) = values[i];
    return m;
}

KvMatrix CMYK256()
{
    KvMatrix m(4, 256, kCMYK);
    for (int i = 0; i < 256; ++i)
    {
        // The index is read as four base-4 digits, black highest and yellow lowest. Patch 27 has
        // digits 0, 1, 2, 3 and so C 33.3, M 66.7, Y 100 and K 0.
        const int d0 = (i >> 6) & 3, d1 = (i >> 4) & 3, d2 = (i >> 2) & 3, d3 = i & 3;
        SetCMYK(m, i, 100 * (d1 / 3.0), 100 * (d2 / 3.0), 100 * (d3 / 3.0), 100 * (d0 / 3.0));
    }
    return m;
}

// The size is exact: 17^3 = 4913 grid patches, 85 greys and six ramps of 85 with the other two
// channels at 0 or 255. The top grid step, 16 * 16 = 256, is held to 255.
KvMatrix RGBGrid17()
{
    KvMatrix m(3, 5508, kRGB);
    int col = 0;
    auto put = [&](double r, double g, double b)
    {
        m(0, col) = r;
        m(1, col) = g;
        m(2, col) = b;
        ++col;
    };
    for (int r = 0; r <= 16; ++r)
        for (int g = 0; g <= 16; ++g)
            for (int b = 0; b <= 16; ++b)
                put(std::min(16 * r, 255), std::min(16 * g, 255), std::min(16 * b, 255));
    for (int k = 0; k <= 84; ++k)
        put(3 * k, 3 * k, 3 * k);
    for (double other : {0.0, 255.0})
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k <= 84; ++k)
            {
                double v[3] = {other, other, other};
                v[ch] = 3 * k;
                put(v[0], v[1], v[2]);
            }
    return m;
}

// Entry i names chart i + 1, so the order must follow the cases of KvGetReference.
const char* const kChartNames[40] = {"CMYK-500",
                                     "CMYK-224",
                                     "CMYK-Large",
                                     "RGB-756",
                                     "RGB-Large",
                                     "CMY-756",
                                     "CMY-Large",
                                     "RGB-Random",
                                     "CMYK-Random",
                                     "Lab-Random",
                                     "CMYK-ECI-Base",
                                     "ECI-2002",
                                     "IT8.7-3",
                                     "Gray-21",
                                     "ECI-Gray",
                                     "CMYK-InterpolationChart",
                                     "CMYK-256",
                                     "MediaWedge-V2",
                                     "MediaWedge-V3",
                                     "RGB-Surface-Grid-2",
                                     "RGB-Surface-Grid-5",
                                     "RGB-Surface-Grid-9",
                                     "RGB-Surface-Grid-17",
                                     "Lab-756",
                                     "Lab-2652",
                                     "RGB-Grid-17",
                                     "MultiChannel-5",
                                     "MultiChannel-6",
                                     "MultiChannel-7",
                                     "MultiChannel-8",
                                     "IT8.7-4",
                                     "MultiChannel-1",
                                     "MultiChannel-2",
                                     "MultiChannel-3",
                                     "MultiChannel-4",
                                     "5CLRTestGrid",
                                     "6CLRTestGrid",
                                     "7CLRTestGrid",
                                     "RGBEdges",
                                     "RGBDynamicGrid"};

KvMatrix MCGrid(unsigned long type, std::initializer_list<int> sizes, int* rowLength)
{
    KvArray<int> s;
    for (int v : sizes)
        s.AddBack(v);
    return KvGetMCColorGrid(type, s, rowLength);
}

} // namespace

// An unknown number yields a fixed name here, whereas KvGetReference throws error 3 for it.
const char* KvGetReferenceName(int chart)
{
    if (chart < 1 || chart > 40) return "UndefinedChart";
    return kChartNames[chart - 1];
}

KvMatrix KvGetReference(int chart, int* rowLength)
{
    // Cleared first, so that 0 tells the caller the chart sets no row length; only the
    // multi-channel charts write one.
    if (rowLength) *rowLength = 0;
    static const double gray21[21] = {0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                      55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
    static const double eciGray[21] = {0,  2,  4,  7,  10, 15, 20, 25, 30, 40, 45,
                                       50, 60, 70, 75, 80, 85, 90, 95, 98, 100};
    switch (chart)
    {
    case 1:
        return CMYK500();
    case 2:
        return CMYK224();
    case 3:
        return CMYKLarge();
    case 4:
        return KvRGBRef756();
    case 5:
        return KvRGBRefLarge();
    case 6:
        return KvColorConversionMatrix(kCMY, KvRGBRef756());
    case 7:
        return KvColorConversionMatrix(kCMY, KvRGBRefLarge());
    case 8:
        // Seed 0 means the fixed seed, so these charts have the same patches on every call. RGB
        // and CMYK begin with their 8 and 16 corners, Lab has random colours only.
        return KvGetRandomReference(kRGB, 1000, 1, 0, 0);
    case 9:
        return KvGetRandomReference(kCMYK, 10000, 1, 0, 0);
    case 10:
        return KvGetRandomReference(kLab, 1000, 0, 0, 0);
    case 11:
        return CMYKCubes(2000, false);
    case 12:
        return ReadChartText(kKvChartTextECI2002);
    case 13:
        return ReadChartText(kKvChartTextIT873);
    case 14:
        return Gray21(gray21);
    case 15:
        return Gray21(eciGray);
    case 16:
        return CMYKCubes(1600, true);
    case 17:
        return CMYK256();
    case 18:
        return ReadChartText(kKvChartTextMediaWedgeV2);
    case 19:
        return ReadChartText(kKvChartTextMediaWedgeV3);
    case 20:
        // The four surface charts have 8, 98, 386 and 1538 patches.
        return KvGetSurface(kRGB, 2);
    case 21:
        return KvGetSurface(kRGB, 5);
    case 22:
        return KvGetSurface(kRGB, 9);
    case 23:
        return KvGetSurface(kRGB, 17);
    case 24:
        return KvLabRef(9);
    case 25:
        return KvLabRef(17);
    case 26:
        return RGBGrid17();
    case 27:
        return KvMultiChannel(5, rowLength);
    case 28:
        return KvMultiChannel(6, rowLength);
    case 29:
        return KvMultiChannel(7, rowLength);
    case 30:
        return KvMultiChannel(8, rowLength);
    case 31:
    {
        // The IT8.7/4 chart: the ECI 2002 patches in patch-number order, then the
        // supplement.
        KvMatrix m = ReadChartText(kKvChartTextECI2002ById);
        m = MergeColVectors(m, ReadChartText(kKvChartTextIT874Supplement));
        return m;
    }
    case 32:
        return KvMultiChannel(1, rowLength);
    case 33:
        return KvMultiChannel(2, rowLength);
    case 34:
        return KvMultiChannel(3, rowLength);
    case 35:
        return KvMultiChannel(4, rowLength);
    case 36:
        // The fifth channel reuses the size 5. The sizes of 5 are rounded up to 6 levels, so this
        // chart has 6^5 = 7776 patches in rows of 48.
        return MCGrid(KvSig("5CLR"), {6, 6, 6, 5}, rowLength);
    case 37:
        return MCGrid(KvSig("6CLR"), {5, 5, 5, 4}, rowLength);
    case 38:
        return MCGrid(KvSig("7CLR"), {5, 5, 5, 4, 3}, rowLength);
    case 39:
        return KvGetColorEdges(kRGB, 101);
    case 40:
        return KvGetDynamicColorGrid(kRGB, 5);
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
}
