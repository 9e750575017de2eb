#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "KvColor/ICC/KvColorLutExTrafo.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvParallel.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/KvColorDifference.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvTools/KvProgress.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvColorLutTrafoTest
{

namespace
{
// A smooth printer-like CMYK (0..100) -> Lab model.
KvVector ModelLab(double c, double m, double y, double k)
{
    c /= 100;
    m /= 100;
    y /= 100;
    k /= 100;
    double L = 3 + 92 * (1 - 0.28 * c - 0.42 * m - 0.08 * y + 0.05 * c * m) * (1 - 0.88 * k);
    double a = (62 * m - 30 * c - 6 * y + 8 * c * y) * (1 - 0.8 * k);
    double b = (75 * y - 35 * c - 18 * m + 10 * c * m) * (1 - 0.8 * k);
    return KvVector(3, 'Lab ', L, a, b);
}

// Samples on an n^4 grid of the model.
void GridSamples(int n, KvMatrix& src, KvMatrix& dst)
{
    int count = n * n * n * n;
    src = KvMatrix(4, count, 'CMYK');
    dst = KvMatrix(3, count, 'Lab ');
    int j = 0;
    for (int c = 0; c < n; ++c)
        for (int m = 0; m < n; ++m)
            for (int y = 0; y < n; ++y)
                for (int k = 0; k < n; ++k, ++j)
                {
                    double s = 100.0 / (n - 1);
                    src.SetColVector(j, KvVector(4, 'CMYK', c * s, m * s, y * s, k * s));
                    dst.SetColVector(j, ModelLab(c * s, m * s, y * s, k * s));
                }
}

// Records the grid size of every fitting pass.
class RecordingLut : public KvColorLutTrafo
{
public:
    RecordingLut() : KvColorLutTrafo('CMYK') {}
    void OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long mode) override
    {
        int g = GetGridPoints()[0];
        if (sizes.empty() || sizes.back() != g) sizes.push_back(g);
        KvColorLutTrafo::OptimizePoints(src, dst, mode);
    }
    std::vector<int> sizes;
};

// Every pass moves all nodes towards a constant colour by the given ratio, so the RMS
// error of samples that all want that colour shrinks by exactly the ratio.
class ShrinkLut : public KvColorLutTrafo
{
public:
    explicit ShrinkLut(double ratio) : KvColorLutTrafo('CMYK'), fRatio(ratio) {}
    void OptimizePoints(const KvMatrix&, const KvMatrix&, long) override
    {
        ++passes;
        KvVector t(3, 'Lab ', 50, 0, 0);
        for (long n = 0; n < GetLutSize(); ++n)
            SetLutDstVector(n, t + (GetLutDstVector(n) - t) * fRatio);
    }
    int passes = 0;

private:
    double fRatio;
};
} // namespace

TEST(KvColorLutTrafo, GridSizeSequences)
{
    std::vector<int> device;
    for (int g = 3; g < 17;)
        device.push_back(g = KvColorLutTrafo::NextGridSize(g, 17, false));
    EXPECT_EQ(device, (std::vector<int>{4, 5, 6, 7, 8, 10, 12, 15, 17}));
    std::vector<int> lab;
    for (int g = 3; g < 65;)
        lab.push_back(g = KvColorLutTrafo::NextGridSize(g, 65, true));
    EXPECT_EQ(lab, (std::vector<int>{5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 29, 33, 37, 41, 47,
                                     53, 59, 65}));
}

TEST(KvColorLutTrafo, CmykToLabGrowsTo17InsideTheDataRange)
{
    KvMatrix src, dst;
    GridSamples(4, src, dst);
    RecordingLut lut;
    lut.InitWithData(src, dst, 3);
    lut.sizes.clear();
    lut.UpscaleOptimized(src, dst, 17, 0x10001, nullptr);
    EXPECT_EQ(lut.sizes, (std::vector<int>{4, 5, 6, 7, 8, 10, 12, 15, 17}));
    KvVector lo = KvGetMatrixMin(dst), hi = KvGetMatrixMax(dst);
    for (long n = 0; n < lut.GetLutSize(); ++n)
    {
        KvVector v = lut.GetLutDstVector(n);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_GE(v[i], lo[i] - 1e-9) << n;
            ASSERT_LE(v[i], hi[i] + 1e-9) << n;
        }
    }
}

TEST(KvColorLutTrafo, NewDataToLUTTrafoFitsHeldBackSamples)
{
    KvMatrix src, dst;
    GridSamples(5, src, dst);
    KvColorLutTrafo* lut = NewDataToLUTTrafo(src, dst, 0, 9, 0x10001, nullptr);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->RefCount(), 1);
    EXPECT_EQ(lut->GetGridPoints()[0], 9);
    KvColorDifference de2000(KvColorDifference::kDeltaE2000);
    double sum = 0;
    int count = 0;
    for (double c = 12.5; c < 100; c += 25)
        for (double m = 12.5; m < 100; m += 25)
            for (double k = 12.5; k < 100; k += 25, ++count)
                sum += de2000.Delta(lut->Transform(KvVector(4, 'CMYK', c, m, 37.5, k)),
                                    ModelLab(c, m, 37.5, k));
    EXPECT_LT(sum / count, 0.5);
    lut->Delete();
}

// The whole fit (scattered-data start table, growth, correction passes) gives the same
// node bits on one and on four threads.
TEST(KvColorLutTrafo, NewDataToLUTTrafoIsTheSameOnOneAndOnFourThreads)
{
    KvMatrix src, dst;
    GridSamples(4, src, dst);
    // Noise of a fixed sequence, so that the fit does not reproduce the samples exactly.
    for (int j = 0; j < dst.Width(); ++j)
        dst(0, j) += 0.4 * std::sin(1.7 * j);
    auto fit = [&](int threads)
    {
        KvColorLutTrafo* lut = nullptr;
        {
            const PinnedThreads pin(threads);
            lut = NewDataToLUTTrafo(src, dst, 0, 7, 0x10001, nullptr);
        }
        std::vector<double> v;
        for (long n = 0; n < lut->GetLutSize(); ++n)
        {
            const KvVector y = lut->GetLutDstVector(n);
            for (int i = 0; i < y.GetDim(); ++i)
                v.push_back(y[i]);
        }
        lut->Delete();
        return v;
    };
    const std::vector<double> one = fit(1);
    const std::vector<double> four = fit(4);
    ASSERT_EQ(one.size(), 7u * 7u * 7u * 7u * 3u);
    EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(double)));
}

TEST(KvColorLutTrafo, OptimizeUndoesPassesThatGainTooLittle)
{
    KvMatrix src(4, 2, 'CMYK'), dst(3, 2, 'Lab ');
    src.SetColVector(0, KvVector(4, 'CMYK', 20, 30, 40, 10));
    src.SetColVector(1, KvVector(4, 'CMYK', 70, 10, 60, 50));
    dst.SetColVector(0, KvVector(3, 'Lab ', 50, 0, 0));
    dst.SetColVector(1, KvVector(3, 'Lab ', 50, 0, 0));
    struct Case
    {
        double ratio, factor;
        int passes;
        double errorRatio;
    } cases[] = {{0.95, 1.1, 1, 1.0},
                 {0.95, 1.0, 3, 0.95 * 0.95 * 0.95},
                 {0.9, 1.1, 3, 0.729},
                 {1.05, 1.0, 1, 1.0}};
    for (const Case& c : cases)
    {
        ShrinkLut lut(c.ratio);
        KvArray<int> grid;
        for (int i = 0; i < 4; ++i)
            grid.AddBack(2);
        lut.InitLUTData(4, 3, 'CMYK', 'Lab ', grid, 1);
        for (long n = 0; n < lut.GetLutSize(); ++n)
            lut.SetLutDstVector(n, KvVector(3, 'Lab ', 80, 10, -20));
        double e0 = lut.RmsError(src, dst);
        lut.Optimize(src, dst, 3, c.factor, 0, nullptr);
        EXPECT_EQ(lut.passes, c.passes) << c.ratio << " " << c.factor;
        EXPECT_NEAR(lut.RmsError(src, dst) / e0, c.errorRatio, 1e-9) << c.ratio << " " << c.factor;
    }
}

TEST(KvColorLutTrafo, FitOfTheIT874ChartReproducesTheAnalyticModel)
{
    AnalyticCMYKModel model;
    KvMatrix src = KvGetReference(31, nullptr);
    ASSERT_EQ(src.Width(), 1617);
    KvMatrix dst(3, src.Width(), 'Lab ');
    for (int j = 0; j < src.Width(); ++j)
        dst.SetColVector(j, model.Transform(src.GetColVector(j)));
    KvColorLutTrafo* lut = NewDataToLUTTrafo(src, dst, 0, 9, 0x10001, nullptr);
    KvColorDifference de2000(KvColorDifference::kDeltaE2000);
    double sum = 0, worst = 0;
    const int count = 200;
    for (int i = 0; i < count; ++i)
    {
        KvVector c = KvGetRandomColor('CMYK', 1000 + i, 400, 0);
        double d = de2000.Delta(lut->Transform(c), model.Transform(c));
        sum += d;
        worst = std::max(worst, d);
    }
    lut->Delete();
    EXPECT_LT(sum / count, 0.5) << "worst " << worst;
    RecordProperty("MeanDE00", std::to_string(sum / count));
}

// A fitted table of the class itself keeps a copy of its nodes instead of sampling a
// backup before each pass: an undone pass must still leave the table sampled from the
// backup that was sampled from the table before the pass, bit for bit; a kept pass the
// fitted nodes.
TEST(KvColorLutTrafo, UndonePassLeavesTheBackupSampledFromTheTableBefore)
{
    KvMatrix src, dst;
    GridSamples(4, src, dst);
    auto nodes = [](const KvTrafoLutTrafo& t)
    {
        const auto* d = static_cast<const double*>(t.GetCLUT().GetData());
        return std::vector<double>(d, d + t.GetLutSize() * t.GetDstDim(0));
    };
    for (double factor : {1e9, 0.0})
    {
        KvColorLutTrafo lut('CMYK');
        lut.InitWithData(src, dst, 5);
        KvColorLutTrafo before(lut);
        KvColorLutTrafo backup('CMYK'), undone('CMYK');
        backup.InitWithTrafo(&before, before.GetGridPoints(), KvTrafoLutTrafo::kComplete);
        undone.InitWithTrafo(&backup, backup.GetGridPoints(), KvTrafoLutTrafo::kComplete);
        KvColorLutTrafo kept(before);
        kept.OptimizePoints(src, dst, 0x10001);

        lut.Optimize(src, dst, 1, factor, 0x10001, nullptr);
        const std::vector<double> got = nodes(lut);
        const std::vector<double> want = nodes(factor > 1 ? undone : kept);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0) << factor;
        EXPECT_NE(nodes(undone), nodes(kept));
    }
}

// The copy that undoes a pass is one object for all passes of a fit: a second pass
// undone must go back to the table its first pass left (copied anew for that pass), not
// to the table before the first.
TEST(KvColorLutTrafo, UndoneSecondPassGoesBackToTheTableAfterTheFirst)
{
    KvMatrix src, dst;
    GridSamples(4, src, dst);
    auto nodes = [](const KvTrafoLutTrafo& t)
    {
        const auto* d = static_cast<const double*>(t.GetCLUT().GetData());
        return std::vector<double>(d, d + t.GetLutSize() * t.GetDstDim(0));
    };
    KvColorLutTrafo lut('CMYK');
    lut.InitWithData(src, dst, 5);
    KvColorLutTrafo first(lut);
    const double e0 = first.RmsError(src, dst);
    first.OptimizePoints(src, dst, 0x10001);
    const double e1 = first.RmsError(src, dst);
    KvColorLutTrafo second(first);
    second.OptimizePoints(src, dst, 0x10001);
    const double e2 = second.RmsError(src, dst);
    // A factor that keeps the first pass and undoes the second.
    ASSERT_GT(e0 / e1, e1 / e2);
    const double factor = std::sqrt(e0 / e1 * (e1 / e2));
    KvColorLutTrafo backup('CMYK'), undone('CMYK');
    backup.InitWithTrafo(&first, first.GetGridPoints(), KvTrafoLutTrafo::kComplete);
    undone.InitWithTrafo(&backup, backup.GetGridPoints(), KvTrafoLutTrafo::kComplete);
    // A copy left from before the first pass would give other nodes.
    ASSERT_NE(nodes(undone), nodes(lut));

    lut.Optimize(src, dst, 3, factor, 0x10001, nullptr);
    const std::vector<double> got = nodes(lut);
    const std::vector<double> want = nodes(undone);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0);
}

// An ink-limited table answers as a plain table of its nodes: a table sampled from it
// (a grid step, the copy that undoes a pass) reads its nodes, and its fit undoes a pass
// from a copy of them, as for the exact class. The nodes after fits that keep every pass,
// that undo the first and that grow the grid are bit for bit those of a table that is
// sampled through its own Transform (a class that answers for itself in nothing), on one
// thread and on four.
class SampledBackupLut : public KvColorLutExTrafo
{
public:
    SampledBackupLut() : KvColorLutExTrafo('Lab ', 240.0, KvVector(4, 'CMYK', 75, 65, 65, 100)) {}
};

TEST(KvColorLutTrafo, InkLimitedFitIsTheFitThroughItsOwnTransform)
{
    KvMatrix device, lab;
    GridSamples(5, device, lab); // 625 samples, Lab -> CMYK as in a printer inversion
    for (int j = 0; j < device.Width(); ++j)
        device(1, j) += 3.0 * std::sin(0.9 * j);
    KvSmartPtr<KvColorLutTrafo> start(NewDataToLUTTrafo(lab, device, 0, 3, 0x10001, nullptr), true);
    const int saved = KvGetParallelThreads();
    for (int threads : {1, 4})
    {
        KvSetParallelThreads(threads);
        std::vector<double> results[3];
        for (int fit = 0; fit < 3; ++fit)
        {
            std::vector<double> nodes[2];
            for (int run : {0, 1})
            {
                KvSmartPtr<KvColorLutExTrafo> lut(
                    run == 0 ? new KvColorLutExTrafo('Lab ', 240.0,
                                                     KvVector(4, 'CMYK', 75, 65, 65, 100))
                             : new SampledBackupLut(),
                    true);
                lut->InitWithTrafo(start.Get(), KvArray<int>(3, fit == 2 ? 5 : 9),
                                   KvTrafoLutTrafo::kComplete);
                if (fit == 2)
                    lut->UpscaleOptimized(lab, device, 11, 0x20001, nullptr); // 7, 9, 11 points
                else
                    lut->Optimize(lab, device, 3, fit == 0 ? 1e9 : 0.0, 0x20001, nullptr);
                const auto* data = static_cast<const double*>(lut->GetCLUT().GetData());
                nodes[run].assign(data, data + lut->GetLutSize() * lut->GetDstDim(0));
            }
            ASSERT_EQ(nodes[0].size(), fit == 2 ? 11u * 11 * 11 * 4 : 9u * 9 * 9 * 4);
            ASSERT_EQ(nodes[0].size(), nodes[1].size());
            EXPECT_EQ(std::memcmp(nodes[0].data(), nodes[1].data(), nodes[0].size() * sizeof(double)),
                      0)
                << threads << " threads, fit " << fit;
            results[fit] = nodes[0];
        }
        // The first fit undid its pass, the second kept three.
        EXPECT_NE(results[0], results[1]);
    }
    KvSetParallelThreads(saved);
}

TEST(KvColorLutTrafo, ProtectedCornerNodesStayAndCallerMasksGiveOnePass)
{
    KvMatrix src, dst;
    GridSamples(3, src, dst);
    KvColorLutTrafo lut('CMYK');
    lut.InitWithData(src, dst, 3);
    // Move all wanted colours so that every node would move.
    KvMatrix shifted(3, dst.Width(), 'Lab ');
    for (int j = 0; j < dst.Width(); ++j)
        shifted.SetColVector(j, dst.GetColVector(j) + KvVector(3, 'Lab ', -5, 3, 3));
    std::vector<KvVector> before;
    for (long n = 0; n < lut.GetLutSize(); ++n)
        before.push_back(lut.GetLutDstVector(n));
    lut.SetOptimizeProperties(0, 0, KvColorLutTrafo::kPropCorner);
    lut.OptimizePoints(src, shifted, 0);
    int moved = 0;
    for (long n = 0; n < lut.GetLutSize(); ++n)
    {
        bool corner = GetColorProperties(lut.GetLutSrcVector(n), 1e-8) & 32;
        double d = lut.GetLutDstVector(n).Distance(before[n]);
        if (corner)
            EXPECT_EQ(d, 0.0) << n;
        else if (d > 1.0)
            ++moved;
    }
    EXPECT_GT(moved, 0);
    // The caller's masks stay: a second call again leaves the corners alone.
    lut.OptimizePoints(src, shifted, 0);
    for (long n = 0; n < lut.GetLutSize(); ++n)
    {
        if (GetColorProperties(lut.GetLutSrcVector(n), 1e-8) & 32)
        {
            EXPECT_EQ(lut.GetLutDstVector(n).Distance(before[n]), 0.0) << n;
        }
    }
}

namespace
{
class CancelAfter : public KvProgress
{
public:
    explicit CancelAfter(int calls) : fLeft(calls) {}
    void DoProgress(double) override
    {
        if (--fLeft < 0) throw KvError(56, "cancelled", __FILE__, __LINE__);
    }

private:
    int fLeft;
};
} // namespace

TEST(KvColorLutTrafo, CancelFromTheProgressPassesThrough)
{
    KvMatrix src, dst;
    GridSamples(3, src, dst);
    CancelAfter cancel(3);
    EXPECT_EQ(ErrorOf([&] { NewDataToLUTTrafo(src, dst, 0, 9, 0x10001, &cancel); }), 56u);
    KvColorLutTrafo lut('CMYK');
    EXPECT_EQ(ErrorOf([&] { lut.InitWithTrafo(nullptr, KvArray<int>(), 1); }), 3u);
    EXPECT_EQ(ErrorOf([&] { NewDataToLUTTrafo(src, dst, 0, -7, 0, nullptr); }), 3u);
}

// Node corrections are bounded per channel: by the data's range, widened by 2.5 % (with
// the data bound) or 5 % of it, or by the destination type's range. The range is that of
// the data of each pass, also of data changed in place after a pass of the same table.
TEST(KvColorLutTrafo, CorrectionBoundsByMode)
{
    KvMatrix src(4, 2, 'CMYK'), dst(3, 2, 'Lab ');
    src.SetColVector(0, KvVector(4, 'CMYK', 20, 30, 40, 10));
    src.SetColVector(1, KvVector(4, 'CMYK', 70, 10, 60, 50));
    dst.SetColVector(0, KvVector(3, 'Lab ', 10, -20, 0));
    dst.SetColVector(1, KvVector(3, 'Lab ', 90, 20, 30));
    struct Case
    {
        long mode;
        double upperL, lowerB;
    } cases[] = {{0x10000, 90, 0},
                 {0x20000, 94, -1.5},
                 {0x30000, 92, -0.75},
                 {0x50000, 100, -128},
                 {0x60000, 105, -140.8}};
    KvArray<int> grid;
    for (int i = 0; i < 4; ++i)
        grid.AddBack(2);
    // Node 0 after a pass and a correction far beyond every bound.
    const auto corrected = [&](KvColorLutTrafo& lut, long mode)
    {
        lut.InitLUTData(4, 3, 'CMYK', 'Lab ', grid, 1);
        for (long n = 0; n < lut.GetLutSize(); ++n)
            lut.SetLutDstVector(n, KvVector(3, 'Lab ', 50, 0, 10));
        lut.SetOptimizeProperties(0, 0, 1L << 20); // one pass, no node protected
        lut.OptimizePoints(src, dst, mode);
        lut.CorrectVector(0, 1.0, KvVector(3, 'Lab ', 500, 0, -500), 0);
        lut.ApplyCorrectionData();
        return lut.GetLutDstVector(0);
    };
    for (const Case& c : cases)
    {
        KvColorLutTrafo lut('CMYK');
        const KvVector node = corrected(lut, c.mode);
        EXPECT_NEAR(node[0], c.upperL, 1e-9) << std::hex << c.mode;
        EXPECT_NEAR(node[2], c.lowerB, 1e-9) << std::hex << c.mode;
    }
    KvColorLutTrafo lut('CMYK');
    for (const double top : {90.0, 95.0, 80.0})
    {
        dst.Value(0, 1) = top;
        EXPECT_NEAR(corrected(lut, 0x10000)[0], top, 1e-9);
    }
}

// A fit whose sampling fails (samples of different counts) reports the error; the table must not
// keep the already destroyed sample set as its source and crash when it is destroyed itself.
TEST(KvColorLutTrafo, FailedSamplingLeavesNoDanglingSource)
{
    KvMatrix src, dst;
    GridSamples(3, src, dst);
    KvMatrix shortDst(3, dst.Width() - 5, 'Lab ');
    for (int j = 0; j < shortDst.Width(); ++j)
        shortDst.SetColVector(j, dst.GetColVector(j));
    KvColorLutTrafo lut('CMYK');
    EXPECT_NE(ErrorOf([&] { lut.InitWithData(src, shortDst, 3); }), 0);
    EXPECT_NE(ErrorOf([&] { delete NewDataToLUTTrafo(src, shortDst, 0, 9, 0x10001, nullptr); }), 0);
}

// The fit samples its tables on the cores (the ink-limited table of a printer profile's
// inversion too): the nodes are the same bit for bit on one and on four threads.
// The fit's passes, its error sums and the tables sampled from it are cut into slices by
// sample and node counts alone: the same on one thread and on two, three and six.
TEST(KvColorLutTrafo, FitAndInkLimitedTableAreTheSameOnAnyThreadCount)
{
    KvMatrix src, dst;
    GridSamples(5, src, dst);
    struct Threads
    {
        int saved = KvGetParallelThreads();
        ~Threads() { KvSetParallelThreads(saved); }
    } threads;
    const int counts[] = {1, 2, 3, 6};
    std::vector<double> fits[4], limited[4];
    for (int run = 0; run < 4; ++run)
    {
        KvSetParallelThreads(counts[run]);
        KvSmartPtr<KvColorLutTrafo> fit(NewDataToLUTTrafo(src, dst, 0, 9, 0x10001, nullptr), true);
        KvSmartPtr<KvColorLutTrafo> back(NewDataToLUTTrafo(dst, src, 0, 9, 0x10001, nullptr), true);
        KvColorLutExTrafo ex('Lab ', 240.0, KvVector(4, 'CMYK', 75, 65, 65, 100));
        ASSERT_NE(ex.GetInkLimiter(), nullptr);
        KvArray<int> grid(3, 0);
        for (int i = 0; i < 3; ++i)
            grid[i] = 17;
        ex.InitWithTrafo(back.Get(), grid, KvTrafoLutTrafo::kComplete);
        // Set up by the first node it limited.
        EXPECT_TRUE(ex.GetInkLimiter()->IsActive());
        for (KvTrafoLutTrafo* t : {static_cast<KvTrafoLutTrafo*>(fit.Get()),
                                   static_cast<KvTrafoLutTrafo*>(&ex)})
        {
            const auto* data = static_cast<const double*>(t->GetCLUT().GetData());
            (t == &ex ? limited : fits)[run].assign(
                data, data + t->GetLutSize() * t->GetDstDim(0));
        }
    }
    ASSERT_EQ(fits[0].size(), 9u * 9 * 9 * 9 * 3);
    ASSERT_EQ(limited[0].size(), 17u * 17 * 17 * 4);
    for (auto* runs : {fits, limited})
        for (int run = 1; run < 4; ++run)
        {
            ASSERT_EQ(runs[0].size(), runs[run].size());
            EXPECT_EQ(
                std::memcmp(runs[0].data(), runs[run].data(), runs[0].size() * sizeof(double)), 0)
                << counts[run] << " threads";
        }
}

// A table that answers for itself in nothing: its samples are fitted one after the
// other on the calling thread, whatever the thread count.
class SerialFitLut : public KvColorLutTrafo
{
public:
    SerialFitLut() : KvColorLutTrafo('Lab ') {}
};

// One correction pass over many samples fits them on the cores and collects their
// corrections in sample order: the nodes are bit for bit those of the fit one sample
// after the other, in every collecting mode (weighted; clipped average), with the
// masks and bounds of a pass and with a weight transform. The sums of a table of many
// nodes are applied on the cores in ranges of nodes (9^3 nodes: two ranges, 17^3: 19),
// on two, three, four and six threads alike. A pass over fewer than 16 samples runs on
// the calling thread, one of 16 on the cores: both give the same nodes on every count,
// on the plain and on the ink-limited table.
TEST(KvColorLutTrafo, CorrectionPassOnTheCoresIsTheSampleBySampleFit)
{
    KvMatrix device, lab;
    GridSamples(5, device, lab); // 625 samples, Lab -> CMYK as in a printer inversion
    for (int j = 0; j < device.Width(); ++j)
        device(1, j) += 3.0 * std::sin(0.9 * j);
    struct Case
    {
        long mode;
        long srcSelect, dstSelect, protect;
        bool weighted;
        int grid;
        int samples;          // the first ones of the chart; 0: all
        bool limited = false; // the ink-limited table of a printer profile's inversion
    };
    const Case cases[] = {
        {0x10001, 0, 0, 0, false, 9, 0},
        {0x20001, 0, 64, 128, false, 9, 0},
        {0x20001 | KvLutTrafo::kOptCollectClipped, 0, 34, 128, false, 9, 0},
        {0x10001, 128, 0, 0, true, 9, 0},
        {0x10001, 0, 0, 0, false, 17, 0},
        {0x20001, 0, 64, 128, true, 17, 0},
        {0x10001, 0, 0, 0, false, 9, 40},
        {0x20001, 0, 0, 128, true, 9, 63},
        {0x20001, 0, 0, 128, true, 9, 64},
        // Around the smallest pass the cores take, and a selection of a few of them.
        {0x10001, 0, 0, 0, false, 9, 15},
        {0x10001, 0, 0, 0, false, 9, 16},
        {0x20001, 0, 64, 128, true, 9, 20},
        // Small passes over the ink-limited table (its limiter's corners cost the most).
        {0x10001, 0, 0, 0, false, 9, 16, true},
        {0x20001, 0, 0, 128, false, 17, 40, true},
    };
    const KvVector black(4, 'CMYK', 75.0, 65.0, 65.0, 100.0); // of the ink-limited table
    const int saved = KvGetParallelThreads();
    // The last run fits sample by sample (SerialFitLut) on four threads.
    const int counts[] = {1, 2, 3, 4, 6, 4};
    constexpr int kRuns = 6;
    for (const Case& c : cases)
    {
        std::vector<double> nodes[kRuns];
        for (int run = 0; run < kRuns; ++run)
        {
            KvSetParallelThreads(counts[run]);
            // The ink-limited table has no serial-only kind: its last run is one more count.
            KvSmartPtr<KvColorLutTrafo> lut(c.limited ? new KvColorLutExTrafo('Lab ', 240.0, black)
                                            : run == kRuns - 1 ? new SerialFitLut()
                                                               : new KvColorLutTrafo('Lab '),
                                            true);
            KvArray<int> grid(3, c.grid);
            KvSmartPtr<KvColorLutTrafo> start(NewDataToLUTTrafo(lab, device, 0, 3, 0x10001, nullptr),
                                              true);
            lut->InitWithTrafo(start.Get(), grid, KvTrafoLutTrafo::kComplete);
            // Weighted by the colour difference through the forward fit (a table too).
            if (c.weighted)
                lut->SetOptimizeWeightTrafo(NewDataToLUTTrafo(device, lab, 0, 5, 0x10001, nullptr),
                                            true);
            lut->SetOptimizeProperties(c.srcSelect, c.dstSelect, c.protect);
            if (c.samples == 0)
                lut->OptimizePoints(lab, device, c.mode);
            else
            {
                KvMatrix fewLab(3, c.samples, 'Lab '), fewDevice(4, c.samples, 'CMYK');
                for (int j = 0; j < c.samples; ++j)
                {
                    fewLab.SetColVector(j, lab.GetColVector(j));
                    fewDevice.SetColVector(j, device.GetColVector(j));
                }
                lut->OptimizePoints(fewLab, fewDevice, c.mode);
            }
            const auto* data = static_cast<const double*>(lut->GetCLUT().GetData());
            nodes[run].assign(data, data + lut->GetLutSize() * lut->GetDstDim(0));
        }
        KvSetParallelThreads(saved);
        ASSERT_EQ(nodes[0].size(), size_t(c.grid) * c.grid * c.grid * 4) << c.mode;
        for (int run = 1; run < kRuns; ++run)
            EXPECT_EQ(
                std::memcmp(nodes[0].data(), nodes[run].data(), nodes[0].size() * sizeof(double)),
                0)
                << c.mode << ", " << c.samples << " samples" << (c.limited ? ", limited" : "")
                << ", run " << run << " on " << counts[run] << " threads";
    }
}

// The passes over one table on the cores write their corrections into the lists of its
// last pass: passes of many samples, of few, of many again (slices more, fewer, more), a
// clipped one between weighted ones, and a copy of the table fitted on its own between
// them give the nodes of the fit one sample after the other, on one, two, three and six
// threads.
TEST(KvColorLutTrafo, PassesOverOneTableAreTheSampleBySampleFits)
{
    KvMatrix device, lab;
    GridSamples(5, device, lab); // 625 samples, Lab -> CMYK
    for (int j = 0; j < device.Width(); ++j)
        device(2, j) += 2.0 * std::sin(1.3 * j);
    auto first = [](const KvMatrix& m, int n)
    {
        KvMatrix few(m.Height(), n, m.GetType());
        for (int j = 0; j < n; ++j)
            few.SetColVector(j, m.GetColVector(j));
        return few;
    };
    const int sizes[] = {625, 40, 300, 625};
    const long modes[] = {0x10001, 0x20001, 0x20001 | KvLutTrafo::kOptCollectClipped, 0x10001};
    const int saved = KvGetParallelThreads();
    const int counts[] = {1, 2, 3, 6};
    std::vector<double> tables[4], copies[4];
    for (int run = 0; run < 4; ++run)
    {
        KvSetParallelThreads(counts[run]);
        KvSmartPtr<KvColorLutTrafo> start(NewDataToLUTTrafo(lab, device, 0, 3, 0x10001, nullptr),
                                          true);
        KvColorLutTrafo lut('Lab ');
        lut.InitWithTrafo(start.Get(), KvArray<int>(3, 9), KvTrafoLutTrafo::kComplete);
        std::unique_ptr<KvColorLutTrafo> copy;
        for (int pass = 0; pass < 4; ++pass)
        {
            lut.OptimizePoints(first(lab, sizes[pass]), first(device, sizes[pass]), modes[pass]);
            if (pass == 1)
            {
                copy = std::make_unique<KvColorLutTrafo>(lut);
                copy->OptimizePoints(first(lab, 200), first(device, 200), 0x10001);
            }
        }
        copy->OptimizePoints(lab, device, 0x20001);
        for (auto [table, nodes] :
             {std::pair{&lut, &tables[run]}, std::pair{copy.get(), &copies[run]}})
        {
            const auto* data = static_cast<const double*>(table->GetCLUT().GetData());
            nodes->assign(data, data + table->GetLutSize() * table->GetDstDim(0));
        }
    }
    KvSetParallelThreads(saved);
    ASSERT_EQ(tables[0].size(), 9u * 9 * 9 * 4);
    for (auto* runs : {tables, copies})
        for (int run = 1; run < 4; ++run)
        {
            ASSERT_EQ(runs[0].size(), runs[run].size());
            EXPECT_EQ(
                std::memcmp(runs[0].data(), runs[run].data(), runs[0].size() * sizeof(double)), 0)
                << (runs == tables ? "table" : "copy") << " on " << counts[run] << " threads";
        }
}

// A pass with selection masks fits only the samples they take: the nodes are bit for bit
// those of the pass that looks at every sample in turn (the base's, on one thread), for
// selections of a few samples, of some hundred and of every sample, on 1, 2, 3, 6 and 8
// threads. Samples changed in place between two passes of one table are selected by
// their new values.
TEST(KvColorLutTrafo, SelectedPassIsThePassOverEverySample)
{
    KvMatrix device, lab0;
    GridSamples(5, device, lab0); // 625 samples, Lab -> CMYK
    struct Case
    {
        long srcSelect, dstSelect, protect;
        int fewest, most; // the samples the first pass takes
    };
    const Case cases[] = {
        {0, 32, 0, 16, 63},              // device corners
        {0, 512, 32, 64, 300},           // device edges
        {128, 512, 0, 64, 400},          // Lab neutrals or device edges
        {0, ~32L & 0xffff, 0, 625, 625}, // every sample has another bit
    };
    PinnedThreads pin(1);
    KvArray<int> grid(3, 9);
    const long mode = 0x1; // no bounds: the base's pass needs none
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dstSelect);
        long taken = 0;
        for (int j = 0; j < lab0.Width(); ++j)
            if ((GetColorProperties(lab0.GetColVector(j), 1e-8) & c.srcSelect) ||
                (GetColorProperties(device.GetColVector(j), 1e-8) & c.dstSelect))
                ++taken;
        EXPECT_GE(taken, c.fewest);
        EXPECT_LE(taken, c.most);
        KvSmartPtr<KvColorLutTrafo> start(NewDataToLUTTrafo(lab0, device, 0, 3, 0x10001, nullptr),
                                          true);
        // Two passes over the same matrix, some samples made neutral in between.
        auto fit = [&](KvColorLutTrafo& lut, bool base)
        {
            KvMatrix lab = lab0;
            lab(0, 0) = lab0(0, 0); // a buffer of its own (operator() copies a shared one)
            lut.InitWithTrafo(start.Get(), grid, KvTrafoLutTrafo::kComplete);
            for (int pass = 0; pass < 2; ++pass)
            {
                lut.SetOptimizeProperties(c.srcSelect, c.dstSelect, c.protect);
                if (base)
                    lut.KvLutTrafo::OptimizePoints(lab, device,
                                                   mode | KvLutTrafo::kOptCollectWeighted);
                else
                    lut.OptimizePoints(lab, device, mode);
                // In place, through Value(): a copy that shares the buffer would change too.
                for (int j = 0; j < lab.Width(); j += 7)
                    lab.Value(1, j) = lab.Value(2, j) = 0.0;
            }
            lut.SetOptimizeProperties(0, 0, 0);
            const auto* data = static_cast<const double*>(lut.GetCLUT().GetData());
            return std::vector<double>(data, data + lut.GetLutSize() * lut.GetDstDim(0));
        };
        SerialFitLut reference;
        const std::vector<double> expected = fit(reference, true);
        ASSERT_EQ(expected.size(), 9u * 9 * 9 * 4);
        for (int threads : {1, 2, 3, 6, 8})
        {
            SCOPED_TRACE(threads);
            pin.Set(threads);
            KvColorLutTrafo lut('Lab ');
            const std::vector<double> got = fit(lut, false);
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0);
        }
        pin.Set(1);
    }
}

// The grid steps of a fit and the copies that undo a pass sample a table from a table
// over the colour type's range: each node is what the other table answers there, bit for
// bit (a copy, a larger grid, a smaller one; device, Lab and CMYK ranges).
// Node by node, on one thread and in slices of a 48th of the nodes on two, three and six
// (17^3 nodes: 39 slices of 128, 19^3: 49 of 142, 8^4: 32 of 128).
TEST(KvColorLutTrafo, TableSampledFromATableIsWhatThatTableAnswers)
{
    struct Case
    {
        unsigned long type;
        int from, to;
    };
    const int saved = KvGetParallelThreads();
    struct Restore
    {
        int saved;
        ~Restore() { KvSetParallelThreads(saved); }
    } restore{saved};
    for (int threads : {1, 2, 3, 6})
        for (const Case& c : {Case{'RGB ', 17, 17}, Case{'RGB ', 12, 15}, Case{'Lab ', 9, 19},
                              Case{'CMYK', 7, 5}, Case{'CMYK', 6, 8}})
        {
            KvSetParallelThreads(threads);
            const int n = c.type == 'CMYK' ? 4 : 3;
            KvColorLutTrafo source(c.type);
            source.InitLUTData(n, 3, c.type, 'Lab ', KvArray<int>(n, c.from),
                               KvTrafoLutTrafo::kComplete);
            for (long node = 0; node < source.GetLutSize(); ++node)
            {
                const KvVector p = source.GetLutSrcVector(node);
                KvVector y(3, 'Lab ');
                y[0] = std::fmod(p.Sum() * 7.3, 100.0);
                y[1] = node % 3 == 0 ? -0.0 : std::sin(static_cast<double>(node)) * 90.0;
                y[2] = p[0] - p[n - 1];
                source.SetLutDstVector(node, y);
            }
            KvColorLutTrafo table(c.type);
            table.InitWithTrafo(&source, KvArray<int>(n, c.to), KvTrafoLutTrafo::kComplete);
            for (long node = 0; node < table.GetLutSize(); ++node)
            {
                const KvVector want = source.Transform(table.GetLutSrcVector(node));
                const KvVector got = table.GetLutDstVector(node);
                ASSERT_EQ(std::memcmp(want.Buffer(), got.Buffer(), 3 * sizeof(double)), 0)
                    << "type " << c.type << ", " << c.from << " -> " << c.to << ", node " << node
                    << ", " << threads << " threads";
            }
        }
}

} // namespace file_KvColorLutTrafoTest
