// Services of the calculator that make no colour transform: the "TestchartColors" kind
// (the device values of a test chart written as the named colours of a profile) and the
// best-match report of "CalcBestMatch" (per channel, the ink amount that brings the
// printed solid closest to the reference profile's).
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/MeasCo/KvChartGenerator.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
constexpr int kReorderRandom = 10;
constexpr int kReorderStrips = 11;
constexpr eKvColorDifference kReportDifference = 0; // "Delta-Auto"
constexpr eKvColorDifference kSearchDifference = 14; // "Delta-LC"

// The largest channel of the colour's densities.
double Density(const KvVector& colour)
{
    const KvVector d = KvColorConversion('DENS', colour);
    double top = d.GetDim() > 0 ? d[0] : 0.0;
    for (int i = 1; i < d.GetDim(); ++i)
        if (d[i] > top) top = d[i];
    return top;
}

// "\t" and the colour's Lab values "%.2f", separated by tabs.
KvString LabColumns(const KvVector& colour)
{
    return "\t" + KvColor2KvString(KvColorConversion('Lab ', colour), "%.2f\t", 0);
}
// Every patch of a chart of inks within the total ink: the generator's limiter holds no
// total below one full ink (it raises such a total to 100) and its 8-bit levels round to
// the nearest. A patch above the total is scaled to it and its levels rounded down where
// rounding to the nearest would pass it again. The generator itself stays as it is: the
// ink models sample their devices through it.
void KeepTotalInk(KvMatrix& colours, double total)
{
    const unsigned long type = colours.GetType();
    if (!(total > 0.0) || !KvColorType::IsInkSpace(type) || type == 'RGB ') return;
    KvLevelsTrafo nearest(256, 0), down(256, 2);
    for (int col = 0; col < colours.Width(); ++col)
    {
        KvVector v = colours.GetColVector(col);
        const double sum = v.Sum();
        if (sum <= total) continue;
        v *= total / sum;
        KvVector rounded = nearest.Transform(v);
        if (rounded.Sum() > total) rounded = down.Transform(v);
        colours.SetColVector(col, rounded);
    }
}

// The first n columns of m.
KvMatrix FirstColumnsOf(const KvMatrix& m, int n)
{
    KvMatrix out(m.Height(), n, m.GetType());
    for (int col = 0; col < n; ++col)
        out.SetColVector(col, m.GetColVector(col));
    return out;
}

// The chart's 8-bit level (0..255) of each channel of a patch.
std::vector<int> LevelsOf(const KvVector& v, const KvVector& lo, const KvVector& hi)
{
    std::vector<int> out(static_cast<size_t>(v.GetDim()));
    for (int i = 0; i < v.GetDim(); ++i)
        out[static_cast<size_t>(i)] =
            static_cast<int>(std::lround((v.Value(i) - lo[i]) / (hi[i] - lo[i]) * 255.0));
    return out;
}

// The sum of 8-bit levels a patch of the type may reach within the total ink: a level is
// 1/2.55 %, so a total of 1 % leaves a sum of 2 levels. Without a total that binds (RGB,
// none set, or one of every ink at full) every channel may reach its top level.
int LevelTotal(unsigned long type, double total)
{
    const int c = KvColorType::GetDim(type);
    if (!(total > 0.0) || !KvColorType::IsInkSpace(type) || type == 'RGB ' || total >= 100.0 * c)
        return 255 * c;
    return static_cast<int>(std::floor(total * 2.55 + 1e-6));
}

// How many different patches of c channels of 8-bit levels sum to at most levelTotal:
// per channel, the count of each sum so far widened by a level of 0..255 (a window sum).
// Counts past 2^53 lose their last digits, which no comparison with a patch count feels.
double DifferentPatches(int c, int levelTotal)
{
    std::vector<double> ways(static_cast<size_t>(levelTotal) + 1, 0.0);
    ways[0] = 1.0;
    for (int k = 0; k < c; ++k)
    {
        std::vector<double> next(ways.size(), 0.0);
        double window = 0.0;
        for (size_t s = 0; s < ways.size(); ++s)
        {
            window += ways[s];
            if (s >= 256) window -= ways[s - 256];
            next[s] = window;
        }
        ways.swap(next);
    }
    double sum = 0.0;
    for (const double w : ways)
        sum += w;
    return sum;
}

// The chart without the patches that repeat an earlier one (8-bit levels alike; holding
// the total folds patches above it together), topped up to minCount with patches of
// other levels within levelTotal: well-spread random colours first, then, where the total
// leaves few different patches, the free ones of the level grid in order.
KvMatrix KeepPatchesApart(const KvMatrix& colours, int minCount, double total, int levelTotal)
{
    const unsigned long type = colours.GetType();
    const int c = colours.Height();
    const KvVector lo = KvColorType::GetMinValues(type, KvColorType::kEncoding8Bit);
    const KvVector hi = KvColorType::GetMaxValues(type, KvColorType::kEncoding8Bit);
    if (lo.GetDim() < c || hi.GetDim() < c) return colours;

    std::set<std::vector<int>> seen;
    std::vector<int> keep;
    for (int col = 0; col < colours.Width(); ++col)
        if (seen.insert(LevelsOf(colours.GetColVector(col), lo, hi)).second) keep.push_back(col);
    const int missing = std::max(0, minCount - static_cast<int>(keep.size()));
    if (static_cast<int>(keep.size()) == colours.Width()) return colours;

    KvMatrix out(c, static_cast<int>(keep.size()) + missing, type);
    for (size_t k = 0; k < keep.size(); ++k)
        out.SetColVector(static_cast<int>(k), colours.GetColVector(keep[k]));
    int filled = static_cast<int>(keep.size());
    const auto levelSum = [](const std::vector<int>& l) {
        int s = 0;
        for (const int x : l)
            s += x;
        return s;
    };
    const auto fromLevels = [&](const std::vector<int>& l) {
        KvVector v(c, type);
        for (int i = 0; i < c; ++i)
            v[i] = lo[i] + (hi[i] - lo[i]) * l[static_cast<size_t>(i)] / 255.0;
        return v;
    };

    if (filled < out.Width())
    {
        KvNearestColumns index(FirstColumnsOf(out, filled));
        KvRandom random(123456789);
        random.SetSeed(987654321 + c * out.Width());
        const double limit = total > 0.0 ? total : std::numeric_limits<double>::max();
        KvLevelsTrafo down(256, 2);
        for (int tries = 20 * missing + 100; tries > 0 && filled < out.Width(); --tries)
        {
            KvVector v = KvGetGoodRandomColor(
                type, index.GetCount(), [&](const KvVector& x) { return index.Nearest(x); },
                random.NextSeed(), limit, 4);
            std::vector<int> l = LevelsOf(v, lo, hi);
            if (levelSum(l) > levelTotal)
            {
                if (total > 0.0 && v.Sum() > total) v *= total / v.Sum();
                l = LevelsOf(down.Transform(v), lo, hi);
            }
            if (levelSum(l) > levelTotal || !seen.insert(l).second) continue;
            v = fromLevels(l);
            index.Add(v);
            out.SetColVector(filled++, v);
        }
    }
    // The level grid within the total, in order: reached where the random colours keep
    // landing on patches the chart holds (a total that leaves few different patches).
    std::vector<int> l(static_cast<size_t>(c), 0);
    while (filled < out.Width())
    {
        if (levelSum(l) <= levelTotal && seen.insert(l).second) out.SetColVector(filled++, fromLevels(l));
        int i = 0;
        while (i < c && (l[static_cast<size_t>(i)] == 255 || levelSum(l) >= levelTotal))
        {
            l[static_cast<size_t>(i)] = 0;
            ++i;
        }
        if (i == c) break; // the grid is used up (the count was checked before)
        ++l[static_cast<size_t>(i)];
    }
    return FirstColumnsOf(out, filled);
}
} // namespace

void QuillProfiler::CalcTestchartColorsProfile(KvProgress*)
{
    // 1., 2.
    KvICCProfileAuto profile;
    KvMatrix samples = mDCSData;
    const KvMatrix measured = mPCSData;
    unsigned long type = samples.GetType();
    const int minCount = static_cast<int>(GetIntegerOption("MinPatchCount", "0", false));
    const int maxCount = static_cast<int>(GetIntegerOption("MaxPatchCount", "0", false));
    const KvString order = GetOption("Order", "", false);
    const double inkTotal = GetNumberOption("InkTotal", "400", true);
    KvChartGenerator generator;

    // 3.
    if (!KvColorType::IsDeviceSpace(type))
    {
        const KvString name = GetOption("DCSDataType", "CMYK", true);
        type = KvColorType::GetType(name);
        // A chart is printed from device values: a measured type would give a "chart" of
        // the corners of its encoding, with no device value to print.
        if (!KvColorType::IsDeviceSpace(type))
            throw KvError(3,
                          KvString::printf("TestchartColors: \"DCSDataType\" \"%s\" is no "
                                           "device type; a test chart holds device values",
                                           name.c_str())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
    }
    // A polar type holds a hue in a channel: the generator steps every channel like an ink,
    // and its chart would repeat blacks and greys (a hue means nothing at no saturation)
    // and print two hues only.
    if (type == KvSig("HSV ") || type == KvSig("HLS "))
        throw KvError(3,
                      KvString::printf("TestchartColors: %s \"%s\" is a polar type (a hue and "
                                       "two amounts); a test chart is made of RGB, grey or ink "
                                       "values",
                                       samples.GetType() == type ? "the data set's type"
                                                                 : "\"DCSDataType\"",
                                       KvColorType::GetName(type).c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);

    // The chart keeps its patches apart on 8-bit levels: a total ink that leaves fewer
    // different patches than asked would answer a chart of repeats.
    {
        const int levelTotal = LevelTotal(type, inkTotal);
        const double allowed = DifferentPatches(KvColorType::GetDim(type), levelTotal);
        if (minCount > allowed)
        {
            const KvString why =
                levelTotal < 255 * KvColorType::GetDim(type)
                    ? KvString::printf("\"InkTotal\" %g leaves %.0f different %s patches of "
                                       "8-bit levels",
                                       inkTotal, allowed, KvColorType::GetName(type).c_str())
                    : KvString::printf("a %s chart of 8-bit levels holds %.0f different patches",
                                       KvColorType::GetName(type).c_str(), allowed);
            throw KvError(3,
                          KvString::printf("TestchartColors: %s; \"MinPatchCount\" %d asks for "
                                           "more",
                                           why.c_str(), minCount)
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        }
    }

    // 4.-6. The channel order applies to the samples and, back, to the chart.
    KvSmartPtr<KvChannelOrderTrafo> channels(NewChannelOrderTrafo(), true);
    if (!channels.IsNull() && samples.Width() > 0)
    {
        channels->ToggleMode();
        samples = channels->TransformMatrix(samples, nullptr);
        channels->ToggleMode();
    }
    generator.SetColorSamples(samples, measured);
    generator.SetInkLimit(inkTotal);
    KvMatrix colours = generator.GenerateColors(type, minCount, maxCount);
    // A chart of no colour would be written as a profile of none.
    if (colours.Width() == 0)
        throw KvError(3, "TestchartColors: no data set to take the colours from, and none made",
                      "KaleidonProfiler", __LINE__);
    if (!channels.IsNull() && colours.Width() > 0)
        colours = channels->TransformMatrix(colours, nullptr);
    KeepTotalInk(colours, inkTotal);
    colours = KeepPatchesApart(colours, minCount, inkTotal, LevelTotal(type, inkTotal));

    // 7. The print order.
    if (order.cmpIgnoreCase("Random") == 0)
    {
        int stripLength = 0;
        colours = KvReorderMatrix(colours, stripLength, kReorderRandom, nullptr);
    }
    else if (order.cmpIgnoreCase("Strips") == 0)
    {
        int stripLength = static_cast<int>(GetIntegerOption("StripLength", "20", true));
        colours = KvReorderMatrix(colours, stripLength, kReorderStrips, nullptr);
    }

    // 8.-11.
    SetTargDataTag(profile, colours, KvMatrix(),
                   GetIntegerOption("SaveProfilerData", "0", false) & 12);
    SetStandardTags(profile);
    // The chart's patches have not been printed: no colours (not ones made up from the
    // device values).
    profile.SetColors(KvColorChart(colours, KvNoNamedColours(colours.Width()), nullptr));
    mProfile = profile;
}

KvString QuillProfiler::CalcBestMatch()
{
    try
    {
        // 1.-4.
        const KvColorDifference report(kReportDifference), search(kSearchDifference);
        ReadOptionData();
        const KvMatrix d = mDCSData, p = mPCSData;
        // Measured prints: a set kept as a display's light (SetPCSData) is no print.
        if (p.Width() > 0) KvCheckDataSet(p, KvDataRole::ByType, "profiler data: measured set");
        const KvVector paper = p.GetColVector(FindNextColVector(d, GetWhite(d.GetType())));
        KvSmartPtr<KvTrafo> ref(GetOptionProfileTrafo("RefProfile", 3, kGridKeep), true);

        // 5.
        KvString text = "Channel"
                        "\tReference_L\tReference_a\tReference_b"
                        "\tCurrent_L\tCurrent_a\tCurrent_b"
                        "\tCurrent_Density"
                        "\tCurrent_dE76"
                        "\tBestMatch(%)"
                        "\tBestMatch_L\tBestMatch_a\tBestMatch_b"
                        "\tBestMatch_Density"
                        "\tBestMatch_dE76";

        // 6. One line per device channel.
        for (int i = 0; i < d.Height(); ++i)
        {
            const int k = FindNextColVector(d, GetPrimaryColor(d.GetType(), i));
            const KvVector solid = d.GetColVector(k);
            if (!ref.IsNull() && ref->GetSrcDim() != solid.GetDim())
                throw KvError(23, "reference profile of another channel count", "KaleidonProfiler",
                              __LINE__);
            const KvVector reference = ref->Transform(solid);
            const KvVector current = p.GetColVector(k);
            KvVector best;
            const double factor = KvBestMatch(reference, current, paper, best, search);
            text += KvString::printf("\n%d", i);
            text += LabColumns(reference);
            text += LabColumns(current);
            text += KvString::printf("\t%.3f\t%.2f\t%.2f", Density(current),
                                     report.Delta(reference, current), factor * 100.0);
            text += LabColumns(best);
            text += KvString::printf("\t%.3f\t%.2f", Density(best), report.Delta(reference, best));
        }
        return text;
    }
    catch (const KvError& error)
    {
        return KvString("Error = ") + error.GetErrName();
    }
    catch (...)
    {
        return KvString("Error");
    }
}
