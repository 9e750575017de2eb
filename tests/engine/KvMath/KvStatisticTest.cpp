#include "KvMath/KvStatistic.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "KvData/KvArray.h"
#include "KvMath/KvRandom.h"
#include "TestSupport.h"

// Reads the fields of a statistic that have no accessor (at global scope: the statistic
// names it as its friend).
class KvStatisticAccess
{
public:
    static double Min(const KvStatistic& s) { return s.fMin; }
    static long MinId(const KvStatistic& s) { return s.fMinId; }
    static long FirstTick(const KvStatistic& s) { return s.fFirstTick; }
    static long LastTick(const KvStatistic& s) { return s.fLastTick; }
};

namespace file_KvStatisticTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values, unsigned long type = 0)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), type, v.data());
}

// A matrix of the given rows (all of the same length).
KvMatrix Mat(std::initializer_list<std::initializer_list<double>> rows, unsigned long type = 0)
{
    int height = static_cast<int>(rows.size());
    int width = height > 0 ? static_cast<int>(rows.begin()->size()) : 0;
    KvMatrix m(height, width, type);
    int r = 0;
    for (const auto& row : rows)
    {
        int c = 0;
        for (double x : row)
            m(r, c++) = x;
        ++r;
    }
    return m;
}

void ExpectVector(const KvVector& v, std::initializer_list<double> expected, double tol = 1e-12)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    int i = 0;
    for (double x : expected)
    {
        EXPECT_NEAR(v[i], x, tol) << "value " << i;
        ++i;
    }
}

void ExpectRow(const KvMatrix& m, int row, std::initializer_list<double> expected,
               double tol = 1e-12)
{
    ExpectVector(m.GetRowVector(row), expected, tol);
}

template <class T> KvArray<T> Array(std::initializer_list<T> values)
{
    KvArray<T> a;
    for (const T& v : values)
        a.AddBack(v);
    return a;
}
} // namespace

TEST(KvStatistic, CountsExtremesMeanSigmaAndRootMeanSquare)
{
    KvStatistic s;
    for (double x : {3.0, 5.0, 1.0})
        s.AddValue(x);
    EXPECT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s.GetMax(), 5.0);
    EXPECT_EQ(s.GetMaxId(), 1);
    EXPECT_EQ(KvStatisticAccess::Min(s), 1.0);
    EXPECT_EQ(KvStatisticAccess::MinId(s), 2);
    EXPECT_DOUBLE_EQ(s.GetAvg(), 3.0);
    EXPECT_NEAR(s.GetSigma(), std::sqrt(35.0 / 3 - 9), 1e-12);
    EXPECT_NEAR(s.GetSigma(), 1.633, 5e-4);
    EXPECT_NEAR(s.GetWeightedAvg(), std::sqrt(35.0 / 3), 1e-12);
    EXPECT_NEAR(s.GetWeightedAvg(), 3.416, 5e-4);
    EXPECT_LE(KvStatisticAccess::FirstTick(s), KvStatisticAccess::LastTick(s));
    EXPECT_GT(KvStatisticAccess::LastTick(s), 0);

    // A copy carries everything; Init empties.
    KvStatistic copy = s;
    EXPECT_EQ(KvStatisticAccess::MinId(copy), 2);
    s.Init();
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(KvStatistic, SigmaOfEqualValuesAndLargeOffsets)
{
    // The difference of the sum of squares and the squared sum would cancel here:
    // NaN for equal values (a negative variance) and 1.414 around 1e8.
    struct Case
    {
        std::vector<double> values;
        double sigma;
    } cases[] = {
        {{0.1, 0.1, 0.1}, 0.0},
        {{1e8, 1e8, 1e8, 1e8}, 0.0},
        {{-7.3, -7.3}, 0.0},
        {{1e300, 1e300}, 0.0},
        {{42.0}, 0.0},
        {{1e8 + 3, 1e8 + 5, 1e8 + 1}, std::sqrt(35.0 / 3 - 9)},
        {{1e8, 1e8 + 1, 1e8 + 2}, std::sqrt(2.0 / 3)},
        {{1e12 + 0.5, 1e12 - 0.5}, 0.5},
        {{-1e9 - 2, -1e9 + 2, -1e9 - 2, -1e9 + 2}, 2.0},
    };
    for (const Case& c : cases)
    {
        KvStatistic s;
        for (double x : c.values)
            s.AddValue(x);
        EXPECT_NEAR(s.GetSigma(), c.sigma, 1e-9) << c.values.front();
    }
    // Sets of equal values of every kind: never NaN, always exactly 0.
    int bad = 0;
    for (int k = 0; k < 22000; ++k)
    {
        const double x = (k - 11000) * 0.0137 * std::pow(10.0, k % 13 - 4);
        KvStatistic s;
        for (int i = 0; i < 2 + k % 9; ++i)
            s.AddValue(x);
        if (s.GetSigma() != 0.0) ++bad;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(KvVectorStatistic(Vec({42})).GetAvg(), 42.0);
    // NaN among the values still shows.
    EXPECT_TRUE(std::isnan(KvVectorStatistic(Vec({1, NAN, 2})).GetSigma()));
}

TEST(KvStatistic, EmptyFirstLargestAndTies)
{
    KvStatistic empty;
    EXPECT_EQ(empty.GetMaxId(), -1);
    EXPECT_EQ(KvStatisticAccess::MinId(empty), -1);
    EXPECT_EQ(empty.GetAvg(), 0.0);
    EXPECT_EQ(empty.GetSigma(), 0.0);
    EXPECT_EQ(empty.GetWeightedAvg(), 0.0);
    EXPECT_EQ(empty.GetMax(), 0.0);

    // Ties keep the earlier position; the first value may stay the largest.
    KvStatistic s = KvVectorStatistic(Vec({7, 2, 7, 2}));
    EXPECT_EQ(s.GetMaxId(), 0);
    EXPECT_EQ(KvStatisticAccess::MinId(s), 1);
    // All zeros: no root mean square.
    EXPECT_EQ(KvVectorStatistic(Vec({0, 0})).GetWeightedAvg(), 0.0);
    // Negative values: root mean square of the magnitudes.
    EXPECT_NEAR(KvVectorStatistic(Vec({-3, -4})).GetWeightedAvg(), std::sqrt(12.5), 1e-12);
}

// A NaN among the values shows as the maximum, wherever it comes, and keeps the
// position of the first one; larger numbers after it do not hide it.
TEST(KvStatistic, NaNBecomesTheMaximum)
{
    const double nan = std::nan("");
    for (const KvVector& v : {Vec({0, nan, 5, nan}), Vec({nan, 0, 5, nan}), Vec({0, 0, 0, nan})})
    {
        const KvStatistic s = KvVectorStatistic(v);
        EXPECT_TRUE(std::isnan(s.GetMax()));
        EXPECT_EQ(s.GetMaxId(), std::isnan(v[0]) ? 0 : (std::isnan(v[1]) ? 1 : 3));
        EXPECT_TRUE(std::isnan(s.GetAvg()));
        EXPECT_EQ(s.GetCount(), 4);
    }
}

TEST(KvStatistic, MedianClippedAverageAndDistance)
{
    struct Case
    {
        std::vector<double> values;
        double median, clipped;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{7}, 7, 7},
        {{1, 4}, 2.5, 2.5},
        {{5, 1, 3, 2}, 2.5, 2.5},
        {{9, 1, 3}, 3, 3},
        {{1, 2, 3, 100}, 2.5, 2.5},
        {{10, 1, 9, 2, 8, 3, 7, 4, 6, 5}, 5.5, 5.5},
        // 5 values: k = 1, the middle three.
        {{0, 1, 2, 3, 10}, 2, 2},
        // 11 values: k = 2, the values 2..8 of a skewed set.
        {{0, 0, 1, 1, 1, 2, 2, 3, 4, 50, 90}, 2, 2},
    };
    for (const Case& c : cases)
    {
        KvVector v(static_cast<int>(c.values.size()), 0, c.values.data());
        EXPECT_DOUBLE_EQ(KvCalcVectorMedian(v), c.median) << c.values.size() << " values";
        EXPECT_DOUBLE_EQ(KvCalcVectorClippedAverage(v), c.clipped) << c.values.size() << " values";
    }
    // 1..10: the values 3 to 8.
    KvVector ten(10);
    for (int i = 0; i < 10; ++i)
        ten[i] = i + 1;
    EXPECT_DOUBLE_EQ(KvCalcVectorClippedAverage(ten), 5.5);
    // 2, 3, 3, 4, 50, 60, 70 (7 values, k = 1): mean of 3, 3, 4, 50, 60.
    EXPECT_DOUBLE_EQ(KvCalcVectorClippedAverage(Vec({60, 3, 50, 2, 4, 70, 3})), 24.0);
    // The input is not reordered.
    KvVector v = Vec({5, 1, 3, 2});
    KvCalcVectorMedian(v);
    ExpectVector(v, {5, 1, 3, 2});

    EXPECT_EQ(KvDistanceToAverage(KvVector()), 0.0);
    EXPECT_DOUBLE_EQ(KvDistanceToAverage(Vec({1, 3, 5})), std::sqrt(8.0));
}

TEST(KvStatistic, DistanceToAverage)
{
    EXPECT_EQ(KvDistanceToAverage(KvVector()), 0.0);
    EXPECT_EQ(KvDistanceToAverage(KvVector(3, 0, 40.0, 40.0, 40.0)), 0.0);
    EXPECT_EQ(KvDistanceToAverage(KvVector(1, 0, 7.0)), 0.0);
    // Mean 20: deviations 20, -10, -10.
    EXPECT_NEAR(KvDistanceToAverage(KvVector(3, 0, 40.0, 10.0, 10.0)), std::sqrt(600.0), 1e-12);
    // Ten values: 0..9, mean 4.5, sum of squares 82.5.
    KvVector v(10);
    for (int i = 0; i < 10; ++i)
        v[i] = i;
    EXPECT_NEAR(KvDistanceToAverage(v), std::sqrt(82.5), 1e-12);
}

TEST(KvAverageData, ModesVectorsAndMatrices)
{
    KvVector v = Vec({1, 2, 3, 100});
    EXPECT_DOUBLE_EQ(KvAverageData(0).AverageData(v), 2.5);
    EXPECT_DOUBLE_EQ(KvAverageData(3).AverageData(v), 2.5);
    EXPECT_DOUBLE_EQ(KvAverageData(1).AverageData(v), 26.5);
    EXPECT_DOUBLE_EQ(KvAverageData(2).AverageData(Vec({1, 2, 100})), 2.0);
    EXPECT_EQ(ErrorOf([&] { KvAverageData(4).AverageData(v); }), 1u);
    EXPECT_EQ(ErrorOf([&] { KvAverageData(-1).AverageData(v); }), 1u);
    EXPECT_EQ(ErrorOf([] { KvAverageData(1).AverageData(KvVector()); }), 23u);

    KvAverageData median(2);
    KvVector none = median.VectorAverage(KvArray<KvVector>());
    EXPECT_EQ(none.GetDim(), 0);
    EXPECT_EQ(none.GetType(), 0u);
    KvVector avg =
        median.VectorAverage(Array<KvVector>({Vec({1, 2}, 'Lab '), Vec({3, 4}), Vec({5, 60})}));
    ExpectVector(avg, {3, 4});
    EXPECT_EQ(avg.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(ErrorOf([&] { median.VectorAverage(Array<KvVector>({Vec({1, 2}), Vec({3})})); }), 7u);

    KvMatrix m1 = Mat({{1, 2}, {3, 4}}, 'RGB ');
    KvMatrix m2 = Mat({{3, 4}, {5, 6}});
    KvMatrix m = KvAverageData(1).MatrixAverage(Array<KvMatrix>({m1, m2}));
    EXPECT_EQ(m.GetType(), static_cast<unsigned long>('RGB '));
    ExpectRow(m, 0, {2, 3});
    ExpectRow(m, 1, {4, 5});
    EXPECT_EQ(KvAverageData(1).MatrixAverage(KvArray<KvMatrix>()).Width(), 0);
    EXPECT_EQ(ErrorOf(
                  [&] {
                      KvAverageData(1).MatrixAverage(Array<KvMatrix>({m1, Mat({{1}})}));
                  }),
              7u);
}

TEST(KvStatistic, MatrixAveragesExtremesAndDifferences)
{
    KvMatrix m = Mat({{1, 5, 3}, {-2, 0, 8}}, 'XYZ ');
    KvVector avg = KvCalcMatrixAverage(m);
    ExpectVector(avg, {3, 2});
    EXPECT_EQ(avg.GetType(), static_cast<unsigned long>('XYZ '));
    ExpectVector(KvGetMatrixMin(m), {1, -2});
    ExpectVector(KvGetMatrixMax(m), {5, 8});
    KvMatrix noColours(2, 0);
    EXPECT_EQ(ErrorOf([&] { KvCalcMatrixAverage(noColours); }), 23u);
    EXPECT_EQ(ErrorOf([&] { KvGetMatrixMin(noColours); }), 23u);
    EXPECT_EQ(ErrorOf([&] { KvGetMatrixMax(noColours); }), 23u);

    KvMatrix a = Mat({{0, 1}, {0, 1}});
    KvMatrix b = Mat({{3, 1, 9}, {4, 1, 9}});
    KvVector d = KvMatrixDifference(a, b);
    ExpectVector(d, {5, 0});
    KvStatistic s = KvCmpMatrixStatistic(a, b);
    EXPECT_DOUBLE_EQ(s.GetAvg(), 2.5);
    EXPECT_EQ(s.GetMaxId(), 0);
    EXPECT_EQ(ErrorOf([&] { KvMatrixDifference(b, a); }), 7u);
    EXPECT_EQ(ErrorOf([&] { KvMatrixDifference(a, Mat({{1, 2}})); }), 23u);
}

TEST(KvStatistic, MatrixClippedAverageWeighsByInverseSquaredDistanceToTheMean)
{
    // Mean (3, 10); squared distances 4, 1, 9 give weights 1/4, 1, 1/9:
    // (1/4 + 2 + 6/9) / (49/36) = 15/7 instead of the plain mean 3.
    KvVector v = KvCalcMatrixClippedAverage(Mat({{1, 2, 6}, {10, 10, 10}}, 'XYZ '));
    ExpectVector(v, {15.0 / 7.0, 10});
    EXPECT_EQ(v.GetType(), static_cast<unsigned long>('XYZ '));
    // A colour at the mean takes all the weight.
    ExpectVector(KvCalcMatrixClippedAverage(Mat({{0, 1, 2}})), {1});
    // Mean 1, squared distances 1, 1, 4: (0 + 0 + 3/4) / (9/4).
    ExpectVector(KvCalcMatrixClippedAverage(Mat({{0, 0, 3}})), {1.0 / 3.0});
    // One or two colours: the plain mean.
    ExpectVector(KvCalcMatrixClippedAverage(Mat({{1, 6}})), {3.5});
    ExpectVector(KvCalcMatrixClippedAverage(Mat({{4}})), {4});
    EXPECT_EQ(ErrorOf([&] { KvCalcMatrixClippedAverage(KvMatrix(2, 0)); }), 23u);
}

TEST(KvStatistic, NearestColumnEqualityAndContainment)
{
    KvMatrix m = Mat({{4, 1, 3, 1, 3}, {0, 0, 0, 0, 0}});
    double dist = -1;
    // Exact matches: the first one; equally near ones: the first one.
    EXPECT_EQ(FindNextColVector(m, Vec({1, 0}), &dist), 1);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(FindNextColVector(m, Vec({2, 0}), &dist), 1);
    EXPECT_EQ(dist, 1.0);
    EXPECT_EQ(FindNextColVector(m, Vec({3.6, 0})), 0);
    EXPECT_EQ(FindNextColVector(m, Vec({1, 0, 0}), &dist), -1);
    EXPECT_EQ(dist, DBL_MAX);
    EXPECT_EQ(FindNextColVector(KvMatrix(2, 0), Vec({1, 0}), &dist), -1);
    EXPECT_EQ(dist, DBL_MAX);

    KvMatrix a = Mat({{0, 1, 2}, {0, 0, 0}});
    KvMatrix near = Mat({{0.05, 1, 2}, {0, 0.05, 0}});
    EXPECT_TRUE(KvMatrixEqual(a, near, 0.05));
    EXPECT_FALSE(KvMatrixEqual(a, near, 0.04));
    EXPECT_FALSE(KvMatrixEqual(a, Mat({{0, 1}, {0, 0}}), 1.0));

    EXPECT_TRUE(KvContainsColVectors(a, near, 0.05));
    EXPECT_TRUE(KvContainsColVectors(a, Mat({{2.05, 0}, {0, 0}}), 0.1));
    EXPECT_FALSE(KvContainsColVectors(a, Mat({{2.1, 0}, {0.1, 0}}), 0.1)); // 0.141 away
    EXPECT_FALSE(KvContainsColVectors(a, Mat({{0}}), 10));                 // other height
    EXPECT_TRUE(KvContainsColVectors(a, KvMatrix(2, 0), 0));
}

TEST(KvStatistic, MergeAndRemoveRepeatedColours)
{
    KvMatrix empty(3, 0);
    KvMatrix two = Mat({{1, 2}, {3, 4}, {5, 6}}, 'Lab ');
    KvMatrix merged = MergeColVectors(empty, two);
    EXPECT_EQ(merged.Height(), 3);
    EXPECT_EQ(merged.Width(), 2);
    EXPECT_EQ(MergeColVectors(two, empty).Width(), 2);
    KvMatrix four = MergeColVectors(two, Mat({{7, 8}, {9, 10}, {11, 12}}, 'RGB '));
    EXPECT_EQ(four.GetType(), static_cast<unsigned long>('Lab '));
    ExpectRow(four, 2, {5, 6, 11, 12});
    EXPECT_EQ(ErrorOf([&] { MergeColVectors(two, Mat({{1}})); }), 7u);

    // Columns 1, 1.05, 2, 1.02: the later repeats of 1 go.
    KvMatrix a = Mat({{1, 1.05, 2, 1.02}}, 'GRAY');
    KvMatrix b = Mat({{10, 20, 30, 40}, {-1, -2, -3, -4}});
    RemoveRedundantColVectors(a, b, 0.1);
    ExpectRow(a, 0, {1, 2});
    EXPECT_EQ(a.GetType(), static_cast<unsigned long>('GRAY'));
    ExpectRow(b, 0, {10, 30});
    ExpectRow(b, 1, {-1, -3});

    // A repeat of a dropped column does not drop anything else; a alone.
    KvMatrix c = Mat({{0, 0.08, 0.16, 0}});
    RemoveRedundantColVectors(c, c, 0.1);
    ExpectRow(c, 0, {0, 0.16});
    // Every row must agree.
    KvMatrix rows = Mat({{0, 0}, {0, 1}});
    RemoveRedundantColVectors(rows, rows, 0.1);
    EXPECT_EQ(rows.Width(), 2);

    // A companion with fewer columns is refused before anything changes.
    KvMatrix d = Mat({{1, 1, 2}});
    KvMatrix shortB = Mat({{1, 2}});
    EXPECT_EQ(ErrorOf([&] { RemoveRedundantColVectors(d, shortB, 0.1); }), 7u);
    EXPECT_EQ(d.Width(), 3);
}

// 600 colours, enough to be searched for repeats in blocks on the cores: 200 first
// colours, then a repeat of each 0.08 off, then for every even one a colour 0.16 off (a
// repeat only of a repeat) and for every odd one a second repeat 0.02 off. Removed: the
// repeats go, the colours 0.16 off stay. Averaged: each first colour with its repeats.
// The same on one thread and on four.
TEST(KvStatistic, RepeatedColoursOfALargeSetOnOneAndOnFourThreads)
{
    auto chart = []
    {
        KvMatrix m(3, 600, 'Lab ');
        for (int c = 0; c < 600; ++c)
        {
            const int k = c % 200;
            const double off = c < 200 ? 0.0 : c < 400 ? 0.08 : k % 2 == 0 ? 0.16 : 0.02;
            m.Value(0, c) = 50.0 + 0.25 * (k % 40) + off;
            m.Value(1, c) = 2.0 * (k / 40);
            m.Value(2, c) = -3.0 * (k % 3);
        }
        return m;
    };
    auto index = []
    {
        KvMatrix m(1, 600);
        for (int c = 0; c < 600; ++c)
            m.Value(0, c) = c;
        return m;
    };
    std::vector<double> kept[2], averaged[2];
    for (int run : {0, 1})
    {
        const PinnedThreads pin(run == 0 ? 1 : 4);
        KvMatrix a = chart();
        KvMatrix b = index();
        RemoveRedundantColVectors(a, b, 0.1);
        ASSERT_EQ(b.Width(), 300);
        for (int c = 0; c < b.Width(); ++c)
            kept[run].push_back(b.Value(0, c));
        KvMatrix data = index();
        int merged = 0, groups = 0;
        AverageRedundantColVectors(chart(), data, 0.1, KvAverageData(1), &merged, &groups);
        EXPECT_EQ(groups, 200);
        EXPECT_EQ(merged, 500);
        for (int c = 0; c < 600; ++c)
            averaged[run].push_back(data.Value(0, c));
    }
    for (int c = 0; c < 300; ++c)
        EXPECT_EQ(kept[0][static_cast<size_t>(c)], c < 200 ? c : 400 + 2 * (c - 200)) << c;
    for (int c = 0; c < 600; ++c)
    {
        const int k = c % 200;
        const bool single = c >= 400 && k % 2 == 0;
        const double want = single ? c : k % 2 == 0 ? k + 100.0 : k + 200.0;
        EXPECT_NEAR(averaged[0][static_cast<size_t>(c)], want, 1e-9) << c;
    }
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_EQ(averaged[0], averaged[1]);
}

// Large sets are searched for repeats among the columns of nearby weighted sums: the kept
// columns are those of the plain scan, at the tolerance's edge, for large and for
// non-finite values and for tolerances that match nothing or only equal columns.
TEST(KvStatistic, RepeatedColoursOfALargeSetAreThoseOfTheScan)
{
    // Kept columns of the scan: each column not dropped itself drops its later repeats.
    const auto scan = [](const KvMatrix& m, double tol)
    {
        std::vector<bool> dropped(static_cast<size_t>(m.Width()), false);
        for (int j = 0; j < m.Width(); ++j)
        {
            if (dropped[static_cast<size_t>(j)]) continue;
            for (int i = j + 1; i < m.Width(); ++i)
            {
                bool same = true;
                for (int r = 0; r < m.Height() && same; ++r)
                    same = std::fabs(m.Value(r, i) - m.Value(r, j)) <= tol;
                if (same) dropped[static_cast<size_t>(i)] = true;
            }
        }
        std::vector<double> kept;
        for (int c = 0; c < m.Width(); ++c)
            if (!dropped[static_cast<size_t>(c)]) kept.push_back(c);
        return kept;
    };
    // 400 columns of the height: a coarse grid of steps of `step`, every third column
    // moved by `nudge` in one row, values scaled by `scale`, and `odd` put into a few.
    const auto set = [](int height, double step, double nudge, double scale, double odd)
    {
        KvMatrix m(height, 400, 0);
        for (int c = 0; c < 400; ++c)
        {
            for (int r = 0; r < height; ++r)
                m.Value(r, c) = scale * step * ((c / (r + 1)) % 3);
            if (c % 3 == 2) m.Value(c % height, c) += nudge;
            if (c % 97 == 5) m.Value(0, c) = odd;
        }
        return m;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        KvMatrix m;
        double tol;
    } cases[] = {
        {"CMYK grid, nudges within the tolerance", set(4, 50, 0.05, 1, 0), 0.1},
        {"nudges at the tolerance's edge", set(4, 50, 0.1, 1, 0), 0.1},
        {"nudges just past it", set(4, 50, 0.1000001, 1, 0), 0.1},
        {"one row", set(1, 0.07, 0.05, 1, 0), 0.1},
        {"six rows", set(6, 10, 0.09, 1, 0), 0.1},
        {"large values", set(3, 1e12, 0.5, 1, 0), 1.0},
        {"infinities", set(4, 50, 0.05, 1, inf), 0.1},
        {"NaNs", set(4, 50, 0.05, 1, nan), 0.1},
        {"tolerance 0: equal columns only", set(4, 50, 0.05, 1, 0), 0.0},
        {"negative tolerance: none", set(4, 50, 0.05, 1, 0), -1.0},
        {"NaN tolerance: none", set(4, 50, 0.05, 1, 0), nan},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvMatrix a = c.m;
        KvMatrix index(1, a.Width(), 0);
        for (int k = 0; k < a.Width(); ++k)
            index.Value(0, k) = k;
        RemoveRedundantColVectors(a, index, c.tol);
        std::vector<double> kept;
        for (int k = 0; k < index.Width(); ++k)
            kept.push_back(index.Value(0, k));
        EXPECT_EQ(kept, scan(c.m, c.tol));
    }
}

// The nearest column's distance from an index of a growing set is the scan's to the bit,
// and the index takes the distance of a few columns only.
TEST(KvStatistic, NearestColumnsGiveTheScansDistance)
{
    KvRandom random(4711);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        int height, count;
        double range;
        double odd; // put into column 7 when not 0
    } cases[] = {
        {"one channel", 1, 300, 100, 0},
        {"CMYK", 4, 800, 100, 0},
        {"RGB", 3, 800, 255, 0},
        {"seven inks", 7, 500, 100, 0},
        {"an infinity", 4, 300, 100, inf},
        {"a NaN", 4, 300, 100, nan},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvMatrix m(c.height, 0, 0);
        KvNearestColumns index(m);
        EXPECT_EQ(index.Nearest(KvVector(c.height, 0)), DBL_MAX);
        std::vector<KvVector> columns;
        for (int k = 0; k < c.count; ++k)
        {
            KvVector v(c.height, 0);
            for (int r = 0; r < c.height; ++r)
                v[r] = k % 5 == 0 ? c.range * ((k / 5 + r) % 3) / 2 : c.range * random.Random();
            if (k == 7 && c.odd != 0.0) v[0] = c.odd;
            columns.push_back(v);
            index.Add(v);
            KvVector query(c.height, 0);
            for (int r = 0; r < c.height; ++r)
                query[r] = k % 11 == 0 ? v[r] : c.range * (1.2 * random.Random() - 0.1);
            KvMatrix all(c.height, static_cast<int>(columns.size()), 0);
            for (size_t i = 0; i < columns.size(); ++i)
                all.SetColVector(static_cast<int>(i), columns[i]);
            double want = 0.0;
            FindNextColVector(all, query, &want);
            const double got = index.Nearest(query);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << k;
            else
                EXPECT_EQ(got, want) << k;
        }
        EXPECT_EQ(index.GetCount(), c.count);
        EXPECT_EQ(index.Nearest(KvVector(c.height + 1, 0)), DBL_MAX);
    }

    // 20000 CMYK colours: a query takes the distance of a small share of them.
    KvMatrix m(4, 20000, 0);
    for (int k = 0; k < m.Width(); ++k)
        for (int r = 0; r < 4; ++r)
            m.Value(r, k) = 100.0 * random.Random();
    KvNearestColumns index(m);
    for (int q = 0; q < 200; ++q)
    {
        KvVector v(4, 0);
        for (int r = 0; r < 4; ++r)
            v[r] = 100.0 * random.Random();
        index.Nearest(v);
    }
    EXPECT_LT(index.GetEvaluations() / 200, 20000 / 5);
}

TEST(KvStatistic, AverageRepeatedColours)
{
    KvMatrix ref = Mat({{1, 1.05, 2, 1.02}});
    KvMatrix data = Mat({{10, 20, 30, 40}});
    int merged = -1, groups = -1;
    double mean = -1, max = -1;
    AverageRedundantColVectors(ref, data, 0.1, KvAverageData(1), &merged, &groups, &mean, &max);
    ExpectRow(data, 0, {70.0 / 3, 70.0 / 3, 30, 70.0 / 3});
    EXPECT_EQ(merged, 3);
    EXPECT_EQ(groups, 1);
    // Pairs (10, 20), (10, 40), (20, 40) before averaging.
    EXPECT_DOUBLE_EQ(mean, 20.0);
    EXPECT_DOUBLE_EQ(max, 30.0);

    // A merged column joins a later starter's group with its averaged values.
    KvMatrix ref2 = Mat({{1.0, 1.16, 1.08}});
    KvMatrix data2 = Mat({{10, 40, 30}});
    AverageRedundantColVectors(ref2, data2, 0.1, KvAverageData(1), &merged, &groups);
    ExpectRow(data2, 0, {20, 30, 30});
    EXPECT_EQ(merged, 4);
    EXPECT_EQ(groups, 2);

    // No pair: the counters are 0, the mean distance too (not 0/0).
    KvMatrix data3 = Mat({{1, 2, 3}});
    mean = max = -1;
    AverageRedundantColVectors(Mat({{0, 1, 2}}), data3, 0.1, KvAverageData(1), &merged, &groups,
                               &mean, &max);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(groups, 0);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(max, 0.0);
    ExpectRow(data3, 0, {1, 2, 3});

    // Without columns the counters are not touched; without counters it still merges.
    merged = 7;
    KvMatrix none(1, 0);
    AverageRedundantColVectors(none, none, 0.1, KvAverageData(1), &merged);
    EXPECT_EQ(merged, 7);
    KvMatrix data4 = Mat({{10, 20, 30, 40}});
    AverageRedundantColVectors(ref, data4, 0.1, KvAverageData(2));
    ExpectRow(data4, 0, {20, 20, 30, 20});
    // Data with fewer columns than the references is refused before anything changes.
    KvMatrix narrow = Mat({{10, 20}});
    EXPECT_EQ(ErrorOf([&] { AverageRedundantColVectors(ref, narrow, 0.1, KvAverageData(1)); }), 7u);
    ExpectRow(narrow, 0, {10, 20});
}

TEST(KvStatistic, AdjustMaximumAndGradientSmoothing)
{
    ExpectVector(AdjustMaximum(Vec({0, 5, 10, 5, 0}), 12), {0, 6, 12, 6, 0});
    ExpectVector(AdjustMaximum(Vec({0, 10}), 8), {0, 8});
    ExpectVector(AdjustMaximum(Vec({4, 1, 0}), 6), {6, 2, 0}); // the maximum at the start
    // Ties: the first maximum moves, the change tapers to both ends.
    ExpectVector(AdjustMaximum(Vec({0, 9, 1, 9}), 5), {0, 5, -1, 9});
    EXPECT_EQ(AdjustMaximum(KvVector(), 3).GetDim(), 0);
    ExpectVector(AdjustMaximum(Vec({5}), 8), {8});

    // Predictions (1+3)/2, (0+6)/3, 2-0, (2+3)/3, 6-3: 2, 2, 2, 5/3, 3.
    EXPECT_DOUBLE_EQ(SmoothGradient5(0, 1, 10, 3, 3), 3.0);
    EXPECT_DOUBLE_EQ(SmoothGradient5(0, 1, 2.5, 3, 3), 2.5);
    EXPECT_DOUBLE_EQ(SmoothGradient5(0, 1, -4, 3, 3), 5.0 / 3);
    // Predictions 1.5, (9 + 6) / 3, -9, 1, 3: the second is the upper limit.
    EXPECT_DOUBLE_EQ(SmoothGradient5(9, 0, 10, 3, 3), 5.0);

    ExpectVector(SmoothGradient(Vec({0, 1, 2, 3, 4, 5})), {0, 1, 2, 3, 4, 5});
    ExpectVector(SmoothGradient(Vec({0, 5, 0})), {0, 0, 0});
    ExpectVector(SmoothGradient(Vec({2, 2, 2, 2})), {2, 2, 2, 2});
    KvVector typed = SmoothGradient(Vec({0, 5, 0}, 'GRAY'));
    EXPECT_EQ(typed.GetType(), static_cast<unsigned long>('GRAY'));
    // A spike on a rising line is pulled back into the line's predictions; the constant
    // ends stay.
    ExpectVector(SmoothGradient(Vec({0, 0, 1, 2, 9, 4, 5, 5})), {0, 0, 1, 2, 3, 4, 5, 5});
    // One direction change: a pass of width 2 ({0, 9, 6, 7, 6, 5}), then of width 1.
    ExpectVector(SmoothGradient(Vec({0, 9, 8, 7, 6, 5})), {0, 5, 6, 7, 6, 5});
}

TEST(KvStatistic, SmoothGradientMatrixSmoothsEveryChannel)
{
    KvMatrix narrow = Mat({{0, 5}, {1, 1}, {2, 0}});
    KvMatrix same = SmoothGradientMatrix(narrow);
    EXPECT_EQ(same.Width(), 2);
    ExpectRow(same, 0, {0, 5});
    KvMatrix m = Mat({{0, 5, 0}, {0, 1, 2}}, 'RGB ');
    KvMatrix s = SmoothGradientMatrix(m);
    EXPECT_EQ(s.GetType(), static_cast<unsigned long>('RGB '));
    ExpectRow(s, 0, {0, 0, 0});
    ExpectRow(s, 1, {0, 1, 2});
    ExpectRow(m, 0, {0, 5, 0}); // the input stays
}

TEST(KvStatistic, Gradient5Limits)
{
    const double g = std::sqrt(5.0);
    double lo = 0, hi = 0;
    // Rising: circle limits (3 -+ sqrt 5) / 2; left slope 1 - 1/2, right slope 2 + 1/2.
    GetGradient5Limits(lo, hi, true, -1, 1, 2, 4, 1);
    EXPECT_DOUBLE_EQ(lo, 0.5);
    EXPECT_DOUBLE_EQ(hi, 2.5);
    // Falling: left slope 2 + 1 = 3 (above the circle), right slope 1 - 1/2.
    GetGradient5Limits(lo, hi, true, 3, 2, 1, -1, 1);
    EXPECT_DOUBLE_EQ(lo, 0.5);
    EXPECT_DOUBLE_EQ(hi, (3 + g) / 2);
    // Flat neighbours leave the circle limits; later calls only narrow.
    GetGradient5Limits(lo, hi, true, 1, 1, 2, 2, 1);
    EXPECT_DOUBLE_EQ(lo, (3 - g) / 2);
    EXPECT_DOUBLE_EQ(hi, (3 + g) / 2);
    lo = 0.6;
    hi = 5;
    GetGradient5Limits(lo, hi, false, 1, 1, 2, 2, 1);
    EXPECT_DOUBLE_EQ(lo, 0.6);
    EXPECT_DOUBLE_EQ(hi, (3 + g) / 2);

    KvVector vlo, vhi;
    AdjustGradient5Limits(vlo, vhi, Vec({-1, 3}), Vec({1, 2}), Vec({2, 1}), Vec({4, -1}),
                          Vec({1, 1}));
    ExpectVector(vlo, {0.5, 0.5});
    ExpectVector(vhi, {2.5, (3 + g) / 2});
    vlo = Vec({0.7, 0});
    vhi = Vec({9, 1});
    AdjustGradient5Limits(vlo, vhi, Vec({-1, 3}), Vec({1, 2}), Vec({2, 1}), Vec({4, -1}),
                          Vec({1, 1}));
    ExpectVector(vlo, {0.7, 0.5});
    ExpectVector(vhi, {2.5, 1});
}

TEST(KvStatistic, GridVectors)
{
    ExpectVector(KvGetGridVector(5, 3, 3), {0, 0.5, 1});
    ExpectVector(KvGetGridVector(0, 2, 5), {0, 0});
    ExpectVector(KvGetGridVector(24, 2, 5), {1, 1});
    ExpectVector(KvCalcGridVector(4, Array<int>({2, 3})), {1, 0.5});
    ExpectVector(KvCalcGridVector(5, Array<int>({3, 5, 2})), {0, 0.5, 1});
    ExpectVector(KvIndexToGridVector(Array<int>({3, 5}), Array<int>({1, 2})), {0.5, 0.5});
    // Arguments without a grid point: an error, not a division by 0.
    struct Bad
    {
        long flat, channels, points;
    } bad[] = {{5, 3, 0}, {0, 1, 0}, {5, 3, -2}, {-1, 3, 3}, {0, 1L << 40, 3}};
    for (const Bad& b : bad)
        EXPECT_EQ(ErrorOf([&] { KvGetGridVector(b.flat, b.channels, b.points); }), 3u)
            << b.flat << " " << b.channels << " " << b.points;
    ExpectVector(KvGetGridVector(2, 1, 5), {0.5});
    EXPECT_EQ(KvGetGridVector(5, 0, 0).GetDim(), 0);
    EXPECT_EQ(KvGetGridVector(5, -3, 3).GetDim(), 0);
}

TEST(KvStatistic, ClippedMatrixAverage)
{
    // Inverse-distance (power 2) mean of the colours around the plain mean 3.25.
    KvMatrix m = Mat({{0, 1, 2, 10}}, 'GRAY');
    double w[4], sum = 0, mean = 0;
    const double x[4] = {0, 1, 2, 10};
    for (int i = 0; i < 4; ++i)
    {
        w[i] = 1 / ((x[i] - 3.25) * (x[i] - 3.25));
        sum += w[i];
    }
    for (int i = 0; i < 4; ++i)
        mean += w[i] / sum * x[i];
    KvVector r = KvCalcMatrixClippedAverage(m);
    EXPECT_NEAR(r[0], mean, 1e-12);
    EXPECT_NEAR(r[0], 1.77856, 1e-5);
    EXPECT_EQ(r.GetType(), static_cast<unsigned long>('GRAY'));
    // A colour equal to the mean takes all the weight; two colours: the plain mean.
    EXPECT_DOUBLE_EQ(KvCalcMatrixClippedAverage(Mat({{1, 2, 3}, {4, 4, 4}}))[0], 2.0);
    EXPECT_DOUBLE_EQ(KvCalcMatrixClippedAverage(Mat({{1, 9}}))[0], 5.0);
    EXPECT_EQ(ErrorOf([] { KvCalcMatrixClippedAverage(KvMatrix(2, 0)); }), 23u);
}

} // namespace file_KvStatisticTest
