/*
 * Builds the device colours of a test chart as a matrix with one patch per column. GenerateColors
 * picks a generator by colour type and channel count, then limits the ink, drops duplicates, fills
 * up with random colours and rounds to levels. The generators work by trial: they build grids and
 * ramps, remove duplicates, and retry with smaller sizes while the set exceeds the count. The
 * stored samples reach the result only through GenerateMCColors, where they tell which channels
 * act as primaries, so they must be set before generating.
 */
#include "KvColor/MeasCo/KvChartGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvCore/KvError.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
KvMatrix Empty(unsigned long type)
{
    return KvMatrix(KvColorType::GetDim(type), 0, type);
}

void Append(KvMatrix& m, const KvMatrix& add)
{
    if (add.Width() == 0) return;
    if (m.Width() == 0)
    {
        const unsigned long type = m.GetType() ? m.GetType() : add.GetType();
        m = add;
        m.SetType(type);
        return;
    }
    m = MergeColVectors(m, add);
}

void AppendColumn(KvMatrix& m, const KvVector& v)
{
    KvMatrix col(v.GetDim(), 1, m.GetType() ? m.GetType() : v.GetType());
    for (int r = 0; r < v.GetDim(); ++r)
        col.Value(r, 0) = v[r];
    Append(m, col);
}

void RemoveDuplicates(KvMatrix& m)
{
    RemoveRedundantColVectors(m, m, 0.1);
}

// The columns of m for which keep(column) holds, in order.
template <class Pred> KvMatrix Filter(const KvMatrix& m, Pred keep)
{
    KvMatrix out(m.Height(), 0, m.GetType());
    std::vector<int> kept;
    for (int c = 0; c < m.Width(); ++c)
        if (keep(m.GetColVector(c))) kept.push_back(c);
    out.SetSize(m.Height(), static_cast<int>(kept.size()));
    for (int r = 0; r < m.Height(); ++r)
        for (size_t k = 0; k < kept.size(); ++k)
            out.Value(r, static_cast<int>(k)) = m.Value(r, kept[k]);
    return out;
}

KvMatrix FirstColumns(const KvMatrix& m, int n)
{
    if (m.Width() <= n) return m;
    KvMatrix out(m.Height(), n, m.GetType());
    for (int r = 0; r < m.Height(); ++r)
        for (int c = 0; c < n; ++c)
            out.Value(r, c) = m.Value(r, c);
    return out;
}

// Rows of g placed into a zero matrix of `rows` rows: row k of g goes to row to[k].
KvMatrix Spread(const KvMatrix& g, int rows, unsigned long type, const std::vector<int>& to)
{
    // Rows that no entry of to names stay zero: {0, 1, 2, 4} leaves row 3 free for the caller to
    // fill with black. Each entry must be below rows.
    KvMatrix out(rows, g.Width(), type);
    out.Fill(0.0);
    for (size_t k = 0; k < to.size(); ++k)
        for (int c = 0; c < g.Width(); ++c)
            out(to[k], c) = g.Value(static_cast<int>(k), c);
    return out;
}

KvArray<int> Six(int a, int b, int c, int d, int e, int f)
{
    KvArray<int> s(6, 0);
    s[0] = a, s[1] = b, s[2] = c, s[3] = d, s[4] = e, s[5] = f;
    return s;
}
} // namespace

KvChartGenerator::KvChartGenerator() = default;

KvChartGenerator::KvChartGenerator(const KvMatrix& device, const KvMatrix& measured)
    : fDevice(device), fMeasured(measured)
{
}

// Column i of both matrices must belong to the same patch, because an index found in fDevice is
// used to read fMeasured.
void KvChartGenerator::SetColorSamples(const KvMatrix& device, const KvMatrix& measured)
{
    fDevice = device;
    fMeasured = measured;
}

// Even steps with both ends included: 5 gives 0, 25, 50, 75, 100. One step gives just 0, and
// starting the loop at 1 avoids a division by n - 1 = 0.
KvVector KvChartGenerator::GetGridSteps(int n)
{
    if (n <= 0) return KvVector();
    KvVector steps(n, 0, 0.0);
    for (int i = 1; i < n; ++i)
        steps[i] = i * 100.0 / (n - 1);
    return steps;
}

int KvChartGenerator::CMYGridSizeToCount(const KvArray<int>& sizes)
{
    int sum = 0;
    for (int i = 0; i < sizes.GetCount(); ++i)
        sum += sizes[i] * sizes[i] * sizes[i];
    return sum;
}

// Picks a CMY grid size for each black level, the largest for no black, so that the cubes add up
// to at most count. For 200, t starts at 5: {5, 4, 3, 2} needs 224, and one black level less gives
// {5, 4, 2} with 197, which is returned. For 190 that list is evened out to {5, 3, 2} with 160.
// The smallest list is {2, 2}, so a count below 16 gives an empty one.
KvArray<int> KvChartGenerator::CMYKCountToCMYLutSizes(int count)
{
    KvArray<int> list;
    if (count < 16) return list;
    int t = static_cast<int>(std::pow(count, 0.3333333333333333));
    int a = 0, b = 0; // size at the top black level, number of black levels
    for (;;)
    {
        if (t < 2) return KvArray<int>();
        const int b0 = (t + 1) / 2 + 1, a0 = t / 6 + 2;
        if (b < 2) b = b0;
        if (a < 2) a = a0;
        const int step = (t - a) / (b - 1);
        list.Clear();
        for (int i = 0; i < b - 1; ++i)
            list.AddBack(t - i * step);
        list.AddBack(a);
        for (;;)
        {
            if (CMYGridSizeToCount(list) <= count) return list;
            // Even out: shrink the first level (from the top down) that falls more steeply
            // to the next than it is reached from the one before.
            int j = b - 2;
            for (; j >= 1; --j)
                if (list[j] - list[j + 1] > list[j - 1] - list[j]) break;
            if (j < 1) break;
            --list[j];
        }
        // Before t drops there is one milder try: a smaller grid at the top black level if t is a
        // multiple of 6, or one black level less if t is odd. A zero in a or b makes the next
        // round derive it from t again.
        if (a >= 3 && a == (t - 1) / 6 + 3)
            a = (t - 1) / 6 + 2;
        else if (b >= 3 && b == t / 2 + 2)
        {
            b = t / 2 + 1;
            a = 0;
        }
        else
        {
            --t;
            a = 0;
            b = 0;
        }
    }
}

// steps holds six counts: grid, grey ramp, primary ramps, ramps beside the grey axis, and extra
// patches at the paper end and the solid end of each primary ramp. Too small a count drops its
// part. The grey ramps gather in neutral because only they get the cyan shift further down.
KvMatrix KvChartGenerator::CreateGradientsAndGrid(unsigned long type, const KvArray<int>& steps)
{
    const int c = KvColorType::GetDim(type);
    KvMatrix main = Empty(type), neutral = Empty(type);
    const KvVector white = GetWhite(type);

    if (steps[0] >= 2)
    {
        KvVector s = GetGridSteps(steps[0]);
        if (type == kRGB)
            for (int i = 0; i < s.GetDim(); ++i)
                s[i] = (100.0 - s[i]) * 2.55;
        Append(main, KvGetColorGridV(type, s));
    }
    if (steps[1] > 0) Append(neutral, KvGetGradient(white, GetBlack(type, 3), steps[1], 0));
    if (steps[2] >= 2 && c > 0)
        for (int i = 0; i < c; ++i)
        {
            const KvVector primary = type == kRGB
                                         ? KvColorConversion(kRGB, GetPrimaryColor(kCMY, i))
                                         : GetPrimaryColor(type, i);
            const KvMatrix ramp = KvGetGradient(white, primary, steps[2], 0);
            const int w = ramp.Width();
            if (steps[4] > 0)
                Append(main,
                       KvGetGradient(ramp.GetColVector(0), ramp.GetColVector(1), steps[4] + 2, 4));
            Append(main, ramp);
            if (steps[5] > 0)
                Append(main, KvGetGradient(ramp.GetColVector(w - 2), ramp.GetColVector(w - 1),
                                           steps[5] + 2, 0));
        }
    if (c >= 3 && steps[3] >= 3)
    {
        // Display ramps run from black up to white, ink ramps from paper to the
        // three-ink black.
        const KvVector w = type == kRGB ? GetBlack(type, 3) : white;
        const KvVector b = type == kRGB ? white : GetBlack(type, 3);
        // Half a grid interval, so the ramps run between the grid's points: a range of 100 with 5
        // grid steps gives 100 / 8 = 12.5. Without a grid it is a tenth of the range.
        const double d = steps[0] >= 2 ? (b[0] - w[0]) / (2 * steps[0] - 2) : (b[0] - w[0]) * 0.1;
        // Three ramps slightly off the grey axis, towards each of the first three
        // channels in turn.
        for (int k = 0; k < 3; ++k)
        {
            // Raising the start in channel k and lowering the end in the other two keeps k ahead
            // by d at both ends: for inks with d = 12.5 and k = 0, from (12.5, 0, 0) to (100,
            // 87.5, 87.5).
            KvVector from = w, to = b;
            for (int j = 0; j < 3; ++j)
                if (j == k)
                    from[j] += d;
                else
                    to[j] -= d;
            Append(neutral, KvGetGradient(from, to, steps[3], 3));
        }
    }
    if (KvColorType::IsInkSpace(type) && c > 2)
        for (int col = 0; col < neutral.Width(); ++col)
        {
            // The shift is zero at 0 and 100, strongest at 50, and leaves the ink total unchanged:
            // three parts of 50 give r = 25 and become 56.25, 46.875 and 46.875.
            const double m = std::min({neutral(0, col), neutral(1, col), neutral(2, col)});
            const double r = m - 0.01 * m * m;
            neutral(0, col) += 0.25 * r;
            neutral(1, col) -= 0.125 * r;
            neutral(2, col) -= 0.125 * r;
        }
    Append(main, neutral);
    return main;
}

// Starts from the largest sizes that limits allow and shrinks them until the set fits. With
// limits[0] = 5 and room in the others, the rounds use grids of 5, 4, 3 and 2 with ramps of 9, 7,
// 5 and 3 steps, then the grid of 2 without near-grey ramps and extra patches; a set still too
// large is sorted and cut.
KvMatrix KvChartGenerator::GenerateGradientsAndGrid(unsigned long type, int count,
                                                    const KvArray<int>& limits)
{
    const int c = KvColorType::GetDim(type);
    const int g =
        c > 0 ? std::min(limits[2], static_cast<int>(std::ceil(static_cast<double>(count) / c)))
              : limits[2];
    KvArray<int> P(6, 0);
    if (limits[0] > 1)
    {
        P[0] = limits[0];
        P[2] = 2 * P[0] - 1;
    }
    else
    {
        P[0] = 0;
        P[2] = g;
    }
    P[1] = P[3] = P[2];
    P[4] = 4;
    P[5] = 1;
    for (;;)
    {
        // Repeated in each round, since the branches below derive ramp sizes from P[0] without
        // looking at limits.
        for (int i = 0; i < 6; ++i)
            P[i] = std::min(P[i], limits[i]);
        KvMatrix set = CreateGradientsAndGrid(type, P);
        RemoveDuplicates(set);
        if (set.Width() <= count) return set;
        if (P[0] <= 2 && P[4] <= 0)
        {
            KvSortColorsByPriority(set, set, nullptr).Sort(false);
            return FirstColumns(set, std::max(count, 0));
        }
        if (P[0] >= 3)
        {
            --P[0];
            P[2] = 2 * P[0] - 1;
            P[1] = P[3] = P[2];
        }
        else if (P[0] == 2 && P[3] > 0)
            P[3] = P[4] = P[5] = 0;
        else if (P[0] == 2 && P[2] > 0)
        {
            --P[2];
            P[1] = P[2];
        }
        else if (P[0] == 2)
        {
            P[0] = 0;
            P[2] = g;
            P[1] = P[3] = P[2];
            P[4] = 4;
            P[5] = 1;
        }
        else if (P[2] >= 4)
        {
            --P[2];
            P[1] = P[2];
        }
        else if (P[2] >= 2 && P[4] > 0)
        {
            --P[4];
            if (P[5] > 0) P[5] = -1;
            P[3] = 0;
        }
        else if (P[2] >= 2 && P[1] > 0)
            P[1] = 0;
        else if (P[2] >= 2)
            --P[2];
        else
            return set;
    }
}

// k is the number of patches offered to the grids. When the ramps push the set over count, the
// next k is one below the grid total just used, which forces a smaller list: 197 for {5, 4, 2}
// leads to k = 196 and {5, 3, 2}. Channel 3 of type must be black.
KvMatrix KvChartGenerator::GenerateGradientsAndCMYK(unsigned long type, int count)
{
    const int c = KvColorType::GetDim(type);
    KvMatrix set = Empty(type);
    for (int k = count;;)
    {
        const KvArray<int> list = CMYKCountToCMYLutSizes(k);
        if (list.IsEmpty()) break;
        const int levels = list.GetCount();
        const KvVector black = GetGridSteps(levels);
        set = Empty(type);
        for (int i = 0; i < levels; ++i)
        {
            const KvMatrix cmy = KvGetColorGridV(kCMY, GetGridSteps(list[i]));
            KvMatrix level = Spread(cmy, c, type, {0, 1, 2});
            for (int col = 0; col < level.Width(); ++col)
                level(3, col) = black[i];
            Append(set, level);
        }
        const int s = list[0];
        // The leading 0 leaves out a second grid. For s = 5 the grey ramp has 13 steps and the
        // primary ramps 9, that is three and two intervals per grid interval.
        Append(set, CreateGradientsAndGrid(type, Six(0, 3 * s - 2, 2 * s - 1, 2 * s - 1, 2, 1)));
        RemoveDuplicates(set);
        if (set.Width() <= count) break;
        k = CMYGridSizeToCount(list) - 1;
    }
    if (set.Width() == 0)
    {
        KvArray<int> limits(6, count);
        limits[0] = 2;
        set = GenerateGradientsAndGrid(type, count, limits);
    }
    return set;
}

// Takes the sample nearest to the solid of channel, if it lies within 20 of it, and asks which
// primary is contrary to its measured colour. On -1, also returned without samples, CreateMCColors
// uses the unfiltered patches.
int KvChartGenerator::GetContraryPrimary(int channel) const
{
    if (fDevice.Width() == 0 || fDevice.Height() < channel) return -1;
    double distance = 0.0;
    const int near =
        FindNextColVector(fDevice, GetPrimaryColor(fDevice.GetType(), channel), &distance);
    if (near < 0 || distance > 20.0) return -1;
    return GetDataToContraryPrimary(fDevice, fMeasured, fMeasured.GetColVector(near));
}

KvMatrix KvChartGenerator::CreateCMYXPatches(int n)
{
    const KvMatrix grid = KvGetColorGridV(KvSig("4CLR"), GetGridSteps(n));
    return Filter(grid, [](const KvVector& v) { return v[3] != 0.0; });
}

KvMatrix KvChartGenerator::CreateCMYKXPatches(int n)
{
    const unsigned long k5CLR = KvSig("5CLR");
    KvMatrix set = Empty(k5CLR);
    if (n < 2) return set; // no black levels to spread over
    for (int i = 0; i < n; ++i)
    {
        const double black = i * 100.0 / (n - 1);
        // The grid shrinks from n steps without black to 2 at full black: n = 5 gives the sizes 5,
        // 4, 3, 3 and 2.
        KvMatrix level =
            Spread(CreateCMYXPatches((n * n + i * (2 - n)) / n), 5, k5CLR, {0, 1, 2, 4});
        for (int col = 0; col < level.Width(); ++col)
            level(3, col) = black;
        Append(set, level);
    }
    return Filter(set, [](const KvVector& v) { return v.Sum() <= 400.0; });
}

// Channel 0 stands for the contrary ink. It is kept where the next two are zero or both at least
// as strong: (50, 0, 0) and (50, 50, 100) pass, (50, 0, 100) does not.
KvMatrix KvChartGenerator::CreateCMYRColors(int n)
{
    return Filter(CreateCMYXPatches(n), [](const KvVector& v)
                  { return !(v[0] > std::min(v[1], v[2]) && std::max(v[1], v[2]) > 0.0); });
}

KvMatrix KvChartGenerator::CreateCMYKRColors(int n)
{
    // Black counts as another ink in this test, so the contrary ink with black alone is dropped
    // too.
    return Filter(CreateCMYKXPatches(n),
                  [](const KvVector& v) {
                      return !(v[0] > std::min(v[1], v[2]) && std::max({v[1], v[2], v[3]}) > 0.0);
                  });
}

KvMatrix KvChartGenerator::CreateMCColors(unsigned long type, int n, int channel, int contrary,
                                          int black)
{
    const int c = KvColorType::GetDim(type);
    if (n <= 1) return Empty(type);
    if (contrary < 0 && black < 0) return Spread(CreateCMYXPatches(n), c, type, {0, 1, 2, channel});
    if (contrary < 0)
        return Spread(CreateCMYKXPatches(n), c, type,
                      {(black + 1) % 4, (black + 2) % 4, (black + 3) % 4, black, channel});
    // The contrary ink must come first, as the filters test channel 0; contrary = 1 gives {1, 2,
    // 0}.
    const std::vector<int> process = {contrary, (contrary + 1) % 3, (contrary + 2) % 3};
    if (black < 0)
        return Spread(CreateCMYRColors(n), c, type, {process[0], process[1], process[2], channel});
    return Spread(CreateCMYKRColors(n), c, type,
                  {process[0], process[1], process[2], black, channel});
}

// Pairs the inks from channel 3 on, black excepted, with both above zero: n = 3 uses 50 and 100
// and gives 4 patches per pair.
KvMatrix KvChartGenerator::CreateMCOverprints(unsigned long type, int n, int black)
{
    const int c = KvColorType::GetDim(type);
    KvMatrix set = Empty(type);
    if (!(n > 1 && c > 4 && (black < 0 || c > 5))) return set;
    KvMatrix pair(c, (n - 1) * (n - 1), type);
    for (int i = 3; i < c; ++i)
        for (int j = i + 1; j < c; ++j)
        {
            if (i == black || j == black) continue;
            pair.Fill(0.0);
            int col = 0;
            for (int k = 1; k < n; ++k)
                for (int h = 0; h < n - 1; ++h, ++col)
                {
                    pair(i, col) = k * 100.0 / (n - 1);
                    pair(j, col) = (h + 1) * 100.0 / (n - 1);
                }
            Append(set, pair);
        }
    return set;
}

KvMatrix KvChartGenerator::GenerateMCColors(unsigned long type, int count)
{
    const int c = KvColorType::GetDim(type);
    if (c <= 3)
    {
        KvArray<int> limits(6, count);
        limits[0] = count < 2 ? 0 : c == 1 ? count : static_cast<int>(std::pow(count, 1.0 / c));
        return GenerateGradientsAndGrid(type, count, limits);
    }
    int cyan = 0, magenta = 1, yellow = 2, black = 3;
    // Samples may put the primaries on other channels, so the plain CMYK path is taken only if
    // they confirm the usual order; without samples that order is assumed.
    if (fDevice.Width() > 0) GetDataToPrimaries(fDevice, fMeasured, cyan, magenta, yellow, black);
    if (c == 4 && cyan == 0 && magenta == 1 && yellow == 2 && black == 3)
        return GenerateGradientsAndCMYK(type, count);

    int extra, first, budget;
    if (c >= 5 && black >= 0)
    {
        extra = c - 4;
        first = 4;
        // The extra inks get extra parts out of extra + 2, here and in the other branch: c = 6
        // with black and count = 1000 give 2 * 1000 / 4 = 500.
        budget = extra * count / (c - 2);
    }
    else
    {
        extra = c - 3;
        first = 3;
        budget = extra * count / (c - 1);
    }
    const int q = count / extra;
    // The fourth root fits the four-channel grid each extra ink starts from: count = 1000 and two
    // inks give q = 500 and s = 4. With s = 0 the loop is skipped and the CMYK set is used.
    int s = q >= 2 ? static_cast<int>(std::pow(q, 0.25)) : 0;
    KvMatrix set = Empty(type);
    while (s > 0)
    {
        set = Empty(type);
        for (int i = first; i < c && set.Width() <= budget; ++i)
            Append(set, CreateMCColors(type, s, i, GetContraryPrimary(i), black));
        if (set.Width() > budget)
        {
            --s;
            continue;
        }
        Append(set, CreateMCOverprints(type, s, black));
        KvMatrix all = GenerateGradientsAndCMYK(type, count - set.Width());
        Append(all, set);
        set = all;
        RemoveDuplicates(set);
        if (set.Width() <= count) break;
        --s;
    }
    if (set.Width() == 0) return GenerateGradientsAndCMYK(type, count);
    // An empty result makes GenerateColors fall back to ramps and a grid of two steps.
    if (set.Width() > count) return Empty(type);
    return set;
}

KvMatrix KvChartGenerator::GenerateColors(unsigned long type, int minCount, int maxCount)
{
    const int c = KvColorType::GetDim(type);
    const int n = std::max(minCount, maxCount);
    if (n > kMaxPatches) throw KvError(3, "too many patches", __FILE__, __LINE__);
    KvArray<int> limits(6, n);
    limits[0] = n < 2 ? 0 : c < 2 ? n : static_cast<int>(std::pow(n, 1.0 / c));

    KvMatrix set = Empty(type);
    if (n == 1)
        AppendColumn(set, GetPrimaryColor(type, 0));
    else if (c <= 3)
        set = GenerateGradientsAndGrid(type, n, limits);
    else if (type == kCMYK)
        set = GenerateGradientsAndCMYK(kCMYK, n);
    else
        set = GenerateMCColors(type, n);
    if (set.Width() == 0)
    {
        limits[0] = 2;
        set = GenerateGradientsAndGrid(type, n, limits);
    }

    if (fInkLimit > 0)
    {
        KvInkLimitTrafo limiter(400.0, KvVector());
        limiter.SetTotalInk(fInkLimit);
        for (int col = 0; col < set.Width(); ++col)
            set.SetColVector(col, limiter.Transform(set.GetColVector(col)));
    }
    // Ink limiting can make different patches equal, so duplicates are removed again before the
    // cut.
    RemoveDuplicates(set);
    set = FirstColumns(set, std::max(n, 0));
    if (set.Width() == 0) set = Empty(type);

    if (set.Width() < minCount)
    {
        KvRandom random(123456789);
        // The seed depends only on constants and the size of the set, so the same request gives
        // the same random colours.
        random.SetSeed(123456789 + set.Height() * set.Width());
        const double limit = fInkLimit > 0 ? fInkLimit : std::numeric_limits<double>::max();
        // Each new colour keeps apart from the set so far: an index finds its nearest
        // patch among a few instead of all, and the colours are gathered before they join.
        KvNearestColumns index(set);
        KvMatrix added(set.Height(), minCount - set.Width(), set.GetType());
        for (int k = 0; k < added.Width(); ++k)
        {
            const KvVector v = KvGetGoodRandomColor(
                set.GetType(), index.GetCount(), [&](const KvVector& x) { return index.Nearest(x); },
                random.NextSeed(), limit, 4);
            index.Add(v);
            added.SetColVector(k, v);
        }
        Append(set, added);
    }

    // Runs last so that ink-limited and random colours are rounded as well.
    KvLevelsTrafo levels(256, 0);
    for (int col = 0; col < set.Width(); ++col)
        set.SetColVector(col, levels.Transform(set.GetColVector(col)));
    return set;
}
