// Accuracy figures of printer profiles and device links made from real press data
// (FOGRA28L and FOGRA30L): the guard that a faster algorithm is held to, shared by the
// test beside it (small tables, recorded figures) and the benchmark (default tables).
//
// Printer profile (CIEDE2000 unless said otherwise):
//   - fit: the absolute colorimetric A2B on every patch of the chart it was made from;
//   - held back: profiles made from part of the chart, tested on the rest. Two splits
//     hold back the gamut corners (each ink at 0 or 100 %, all copies, paper white
//     excepted) besides their share of the other patches; the third holds back the odd
//     patches alone, so that some corners are fitted and others, with their neighbours
//     on the way to them, are left to the fit to reach;
//   - round trip: a Lab grid through B2A1 gives device colours of the gamut; their Lab
//     (A2B1) through B2A1 and A2B1 again should come back;
//   - smoothness: second differences of A2B1 along each axis of a CMYK grid (Lab,
//     Delta E 76) and of B2A1 along each axis of a Lab grid (device %), mean and max.
// Device link (source FOGRA28L, destination FOGRA30L, relative colorimetric):
//   - against the exact path: the Lab (destination A2B1) of the link's answer against
//     that of the destination's B2A1 applied to the source's A2B1, on a CMYK grid;
//   - pure primaries: the most ink of any other channel in the answer to one ink alone
//     (10 to 100 % in steps of 10);
//   - K-only greys: the most C, M or Y in the answer to K alone;
//   - ink limit: the largest total ink of the answers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../QuillPrinterFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"

namespace accuracyguard
{

struct Stats
{
    double mean = 0.0, p95 = 0.0, max = 0.0;
};

// Mean, 95th percentile (the value below which 95 % of them lie, nearest rank) and max.
inline Stats StatsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0.0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    const size_t rank = size_t(std::ceil(0.95 * double(v.size())));
    s.p95 = v[std::max<size_t>(rank, 1) - 1];
    s.max = v.back();
    return s;
}

// A characterisation file as the calculator's two data sets, the measurements in Lab.
inline printertest::Chart ReadPress(const std::string& path)
{
    const KvColorChart read{KvFileSpec(path.c_str(), kFolderNone)};
    printertest::Chart c;
    c.dcs = read.GetMatrix('DCS ');
    c.pcs = KvColorConversionMatrix('Lab ', read.GetMatrix('CIE '));
    return c;
}

inline bool IsCorner(const KvVector& d)
{
    bool ink = false;
    for (int i = 0; i < d.GetDim(); ++i)
    {
        if (d[i] != 0.0 && d[i] != 100.0) return false;
        ink = ink || d[i] != 0.0;
    }
    return ink;
}

// The splits: patch j (0-based, in file order) is held back when j % modulus ==
// remainder, or when it is a gamut corner and the split holds back the corners.
struct Split
{
    const char* name;
    int modulus, remainder;
    bool corners;
};
inline const std::vector<Split>& Splits()
{
    static const std::vector<Split> splits = {
        {"odd", 2, 1, true}, {"third", 3, 0, true}, {"rows", 2, 1, false}};
    return splits;
}

inline void SplitChart(const printertest::Chart& c, const Split& s, printertest::Chart& fit,
                       printertest::Chart& held)
{
    std::vector<int> in, out;
    for (int j = 0; j < c.dcs.Width(); ++j)
        ((s.corners && IsCorner(c.dcs.GetColVector(j))) || j % s.modulus == s.remainder ? out : in)
            .push_back(j);
    fit.dcs = KvKeepColVectors(c.dcs, in);
    fit.pcs = KvKeepColVectors(c.pcs, in);
    held.dcs = KvKeepColVectors(c.dcs, out);
    held.pcs = KvKeepColVectors(c.pcs, out);
}

// The calculator's printer profile of the chart at a "ProfileSize" (null: the default).
inline std::unique_ptr<QuillProfiler> NewPrinterProfile(const printertest::Chart& c,
                                                        const char* size)
{
    auto p = std::make_unique<QuillProfiler>();
    printertest::SetData(*p, c);
    if (size != nullptr) p->SetOption("ProfileSize", size);
    p->CalcProfile(nullptr);
    return p;
}

inline double DeltaE00(const KvVector& a, const KvVector& b)
{
    static const KvColorDifference de00(KvColorDifference::kDeltaE2000);
    return de00.Delta(KvColorConversion('Lab ', a), KvColorConversion('Lab ', b));
}

// The colours through the transform, first converted to its source type.
inline KvMatrix Through(KvTrafo& t, const KvMatrix& m)
{
    const unsigned long type = t.GetSrcType();
    return t.TransformMatrix(type != 0 ? KvColorConversionMatrix(type, m) : m, nullptr);
}

// The patch of the largest error (the first of equal ones): its device values and error.
struct Worst
{
    KvVector device;
    double error = -1.0;
};

// CIEDE2000 of the profile's absolute colorimetric A2B against the chart's measurements;
// with worst, also the patch that is farthest off.
inline Stats ForwardError(KvICCProfile& profile, const printertest::Chart& c,
                          Worst* worst = nullptr)
{
    KvSmartPtr<KvTrafo> a2b(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix got = Through(*a2b, c.dcs);
    std::vector<double> d;
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        d.push_back(DeltaE00(got.GetColVector(j), c.pcs.GetColVector(j)));
        if (worst != nullptr && d.back() > worst->error)
        {
            worst->error = d.back();
            worst->device = c.dcs.GetColVector(j);
        }
    }
    return StatsOf(d);
}

inline void PrintWorst(const Worst& w)
{
    std::printf("    worst patch %.4f at", w.error);
    for (int i = 0; i < w.device.GetDim(); ++i)
        std::printf(" %g", w.device[i]);
    std::printf("\n");
}

// Round trip of the gamut's colours through B2A1 and A2B1 (see the top).
inline Stats RoundTrip(KvICCProfile& profile, int labSteps)
{
    KvSmartPtr<KvTrafo> a2b(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> b2a(profile.NewPCS2DCSTrafo(1, -3, nullptr), true);
    const KvMatrix lab = KvGetColorGrid('Lab ', labSteps);
    const KvMatrix gamut = Through(*a2b, Through(*b2a, lab));
    const KvMatrix back = Through(*a2b, Through(*b2a, gamut));
    std::vector<double> d;
    for (int j = 0; j < gamut.Width(); ++j)
        d.push_back(DeltaE00(gamut.GetColVector(j), back.GetColVector(j)));
    return StatsOf(d);
}

// Mean and max length of the second differences of a transform's answers on a grid of
// steps per channel of its source type (KvGetColorGrid: the last channel fastest),
// along every axis. Colours are compared as the transform answers them.
inline Stats SecondDifferences(KvTrafo& t, unsigned long srcType, int steps)
{
    const KvMatrix grid = KvGetColorGrid(srcType, steps);
    const KvMatrix out = Through(t, grid);
    const int dim = grid.Height();
    std::vector<double> d;
    for (int j = 0; j < grid.Width(); ++j)
    {
        long stride = 1;
        for (int axis = dim - 1; axis >= 0; --axis, stride *= steps)
        {
            const int at = int((j / stride) % steps);
            if (at == 0 || at == steps - 1) continue;
            const KvVector a = out.GetColVector(int(j - stride));
            const KvVector b = out.GetColVector(j);
            const KvVector c = out.GetColVector(int(j + stride));
            double sum = 0.0;
            for (int i = 0; i < b.GetDim(); ++i)
            {
                const double s = a[i] - 2.0 * b[i] + c[i];
                sum += s * s;
            }
            d.push_back(std::sqrt(sum));
        }
    }
    return StatsOf(d);
}

struct Smoothness
{
    Stats a2b, b2a; // Lab (Delta E 76); device %
};

inline Smoothness TableSmoothness(KvICCProfile& profile, int deviceSteps, int labSteps)
{
    Smoothness s;
    KvSmartPtr<KvTrafo> a2b(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafoList> a2bLab(new KvTrafoList(), true);
    a2bLab->AddBack(a2b.Get(), false);
    a2bLab->AddBack(new KvDefaultColorTrafo(0, 'Lab '), true);
    s.a2b = SecondDifferences(*a2bLab, a2b->GetSrcType(), deviceSteps);
    KvSmartPtr<KvTrafo> b2a(profile.NewPCS2DCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafoList> labB2a(new KvTrafoList(), true);
    labB2a->AddBack(new KvDefaultColorTrafo('Lab ', b2a->GetSrcType()), true);
    labB2a->AddBack(b2a.Get(), false);
    s.b2a = SecondDifferences(*labB2a, 'Lab ', labSteps);
    return s;
}

// The calculator's device link between two printer profiles (relative colorimetric);
// a null grid or quality ("DLQuality") keeps its default.
inline std::unique_ptr<QuillProfiler> NewDeviceLink(KvICCProfile* src, KvICCProfile* dst,
                                                    const char* grid, const char* quality = nullptr)
{
    auto p = std::make_unique<QuillProfiler>();
    p->SetOption("ProfileType", "DeviceLink");
    p->SetOptionProfile("SrcProfile", src);
    p->SetOptionProfile("DstProfile", dst);
    if (grid != nullptr) p->SetOption("GridA2B0", grid);
    p->SetOption("Rendering", "1");
    if (quality != nullptr) p->SetOption("DLQuality", quality);
    p->CalcProfile(nullptr);
    return p;
}

struct LinkFigures
{
    Stats exact;         // Delta E 2000 against the path through both profiles
    Stats primaries;     // most ink of another channel, one ink alone in (%)
    Stats greys;         // most C, M or Y, K alone in (%)
    double totalInk = 0; // largest total ink out (%)
};

inline LinkFigures LinkAccuracy(KvICCProfile& link, KvICCProfile& src, KvICCProfile& dst, int steps)
{
    LinkFigures f;
    KvSmartPtr<KvTrafo> t(link.NewLutTrafo('A2B0'), true);
    KvSmartPtr<KvTrafo> srcA2B(src.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> dstA2B(dst.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> dstB2A(dst.NewPCS2DCSTrafo(1, -3, nullptr), true);

    const KvMatrix in = KvGetColorGrid('CMYK', steps);
    const KvMatrix out = Through(*t, in);
    const KvMatrix got = Through(*dstA2B, out);
    const KvMatrix srcLab = Through(*srcA2B, in);
    const KvMatrix want = Through(*dstA2B, Through(*dstB2A, srcLab));
    std::vector<double> all;
    for (int j = 0; j < in.Width(); ++j)
    {
        const double d = DeltaE00(got.GetColVector(j), want.GetColVector(j));
        all.push_back(d);
        f.totalInk = std::max(f.totalInk, out.GetColVector(j).Sum());
    }
    f.exact = StatsOf(all);

    std::vector<double> primaries, greys;
    for (int ink = 0; ink < 4; ++ink)
        for (int level = 10; level <= 100; level += 10)
        {
            KvVector one(4, 'CMYK', 0.0, 0.0, 0.0, 0.0);
            one[ink] = level;
            const KvVector o = t->Transform(one);
            double other = 0.0;
            for (int i = 0; i < 4; ++i)
                if (i != ink) other = std::max(other, o[i]);
            primaries.push_back(other);
            if (ink == 3) greys.push_back(std::max({o[0], o[1], o[2]}));
        }
    f.primaries = StatsOf(primaries);
    f.greys = StatsOf(greys);
    return f;
}

inline void Print(const char* what, const Stats& s)
{
    std::printf("  %-34s mean %.4f  p95 %.4f  max %.4f\n", what, s.mean, s.p95, s.max);
}

} // namespace accuracyguard
