#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvTrafoTest
{

namespace
{
const unsigned long kRGB = 0x52474220; // 'RGB '

// A class that overrides neither Cast nor GetTypeName.
class UnnamedTrafo : public KvTrafo
{
};

// Keeps a copy of every input it is given (copies of long vectors share buffers).
class KeepingTrafo : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        inputs.push_back(in);
        return in;
    }
    std::vector<KvVector> inputs;
};

// Answers 3 values for the first colour and 2 for every later one.
class ShrinkingTrafo : public KvTrafo
{
public:
    KvVector Transform(const KvVector&) override { return KvVector(calls++ == 0 ? 3 : 2); }
    int calls = 0;
};

class CancelProgress : public KvProgress
{
public:
    void DoProgress(double) override { throw KvError(56); }
};

// A matrix of one row per channel, built from its columns.
KvMatrix Columns(const std::vector<std::vector<double>>& cols, unsigned long type = kRGB)
{
    const int h = cols.empty() ? 0 : static_cast<int>(cols[0].size());
    KvMatrix m(h, static_cast<int>(cols.size()), type);
    for (size_t c = 0; c < cols.size(); ++c)
        for (int r = 0; r < h; ++r)
            m(r, static_cast<int>(c)) = cols[c][r];
    return m;
}

} // namespace

TEST(KvTrafo, BaseIsIdentityAnsweringAnyDimensionAndType)
{
    KvTrafo t;
    EXPECT_EQ(t.GetSrcDim(), 0);
    EXPECT_EQ(t.GetSrcType(), 0u);
    for (int n : {0, 1, 5, 70})
        EXPECT_EQ(t.GetDstDim(n), n);
    EXPECT_EQ(t.GetDstType(kRGB), kRGB);
    EXPECT_EQ(t.GetAPIVersion(), 1);
    EXPECT_FALSE(t.CanMatch8());
    EXPECT_FALSE(t.CanMatch16());

    KvVector v(3, kRGB, 1.0, 2.0, 3.0);
    KvVector r = t.Transform(v);
    EXPECT_EQ(r, v);
    EXPECT_EQ(r.GetType(), kRGB);

    EXPECT_STREQ(t.GetTypeName(), "KvTrafo");
    EXPECT_EQ(t.Cast("KvTrafo"), static_cast<void*>(&t));
    EXPECT_EQ(t.Cast("KvObject"), static_cast<void*>(&t));
    EXPECT_EQ(t.Cast("KvTrafoList"), nullptr);
}

TEST(KvTrafo, PropertiesStartUnansweredAndIgnoreBadIndices)
{
    KvTrafo t;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.GetProperty(i), -1);
    t.SetProperty(6, 1);
    t.SetProperty(-2, 1);
    for (int i = -1; i <= 6; ++i)
        EXPECT_EQ(t.GetProperty(i), -1) << i;

    t.SetProperty(2, 17);
    EXPECT_EQ(t.GetProperty(2), 17);
    t.SetProperty(-1, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.GetProperty(i), 0);
    EXPECT_EQ(t.GetProperty(6), -1);
}

TEST(KvTrafo, SaveWritesTheNearestNamedClass)
{
    KvDataBase db;
    UnnamedTrafo unnamed;
    unnamed.Save(db);
    EXPECT_EQ(db.GetString("Type", "").c_str(), std::string("KvTrafo"));
    EXPECT_EQ(db.GetCount(), 1);

    KvTrafoList chain;
    chain.AddBack(new KitTrafo(3, 3, 1), true);
    KvDataBase chainDb;
    chain.Save(chainDb);
    EXPECT_EQ(chainDb.GetString("Type", "").c_str(), std::string("KvTrafoList"));
    EXPECT_EQ(chainDb.GetCount(), 1);

    unnamed.Load(chainDb);
    EXPECT_EQ(chainDb.GetCount(), 1);
}

TEST(KvTrafo, TransformMatrixCallsTransformOncePerRunOfEqualColumns)
{
    // All columns equal: one call, every result column is the first one.
    KitTrafo t(3, 4, 10, kRGB);
    KvMatrix same = Columns({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    KvMatrix r = t.TransformMatrix(same, nullptr);
    EXPECT_EQ(t.transformCalls, 1);
    ASSERT_EQ(r.Height(), 4);
    ASSERT_EQ(r.Width(), 5);
    EXPECT_EQ(r.GetType(), kRGB);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(r.GetColVector(c), KvVector(4, 0, 11.0, 12.0, 13.0, 11.0)) << c;

    // Only the previous column is remembered: A, A, B, A takes three calls.
    KitTrafo u(3, 3, 1);
    KvMatrix abba = Columns({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}});
    r = u.TransformMatrix(abba, nullptr);
    EXPECT_EQ(u.transformCalls, 3);
    EXPECT_EQ(r.GetColVector(2), KvVector(3, 0, 5.0, 6.0, 7.0));
    EXPECT_EQ(r.GetColVector(3), KvVector(3, 0, 2.0, 3.0, 4.0));
}

TEST(KvTrafo, TransformMatrixComparesColumnsBitForBit)
{
    KeepingTrafo t;
    const double nan = std::nan("");
    // 0.0 and -0.0 compare equal as numbers but differ in their bits; two equal NaN
    // columns are bit-identical although NaN != NaN.
    KvMatrix m = Columns({{0.0}, {-0.0}, {nan}, {nan}});
    KvMatrix r = t.TransformMatrix(m, nullptr);
    EXPECT_EQ(t.inputs.size(), 3u);
    EXPECT_TRUE(std::signbit(r(0, 1)));
    EXPECT_TRUE(std::isnan(r(0, 3)));
}

TEST(KvTrafo, TransformMatrixGivesEachColourItsOwnInputVector)
{
    // Colours of more than 8 channels live in shared buffers: a transform that keeps
    // its input must not see it overwritten by the next column.
    KeepingTrafo t;
    std::vector<std::vector<double>> cols;
    for (int c = 0; c < 3; ++c)
        cols.push_back(std::vector<double>(12, c + 0.5));
    KvMatrix r = t.TransformMatrix(Columns(cols, 0), nullptr);
    ASSERT_EQ(t.inputs.size(), 3u);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(t.inputs[c].GetDim(), 12);
        EXPECT_EQ(t.inputs[c](11), c + 0.5) << c;
        EXPECT_EQ(r(11, c), c + 0.5);
    }
}

TEST(KvTrafo, TransformMatrixEdgeSizesAndProgress)
{
    KitTrafo t(3, 2, 0, kRGB);
    KitProgress progress;

    // No columns: a 0 x 0 result typed as the output of the input type; 1.0 once.
    KvMatrix empty(3, 0, 0x4C616220);
    KvMatrix r = t.TransformMatrix(empty, &progress);
    EXPECT_EQ(r.Height(), 0);
    EXPECT_EQ(r.Width(), 0);
    EXPECT_EQ(r.GetType(), kRGB);
    EXPECT_EQ(progress.reports, std::vector<double>{1.0});
    EXPECT_EQ(t.transformCalls, 0);

    // One column: only the final 1.0. Many columns: the hundredths, however quick the
    // columns are, then 1.0.
    progress.reports.clear();
    t.TransformMatrix(Columns({{1, 2, 3}}), &progress);
    EXPECT_EQ(progress.reports, std::vector<double>{1.0});
    progress.reports.clear();
    KvMatrix many(3, 1000, kRGB);
    for (int c = 0; c < 1000; ++c)
        for (int ch = 0; ch < 3; ++ch)
            many(ch, c) = c;
    r = t.TransformMatrix(many, &progress);
    EXPECT_EQ(r.Width(), 1000);
    ASSERT_EQ(progress.reports.size(), 101u);
    for (int k = 1; k <= 100; ++k)
        EXPECT_DOUBLE_EQ(progress.reports[k - 1], k / 100.0) << k;
    EXPECT_EQ(progress.reports.back(), 1.0);

    // Colours without channels are all equal.
    KvTrafo identity;
    r = identity.TransformMatrix(KvMatrix(0, 4), nullptr);
    EXPECT_EQ(r.Height(), 0);
    EXPECT_EQ(r.Width(), 4);
}

TEST(KvTrafo, TransformMatrixReportsEveryColumnOfASmallMatrix)
{
    // i / (width - 1) as column i begins, then 1 at the end: the same however long the
    // columns take (at most 100 points for a wide matrix).
    KitTrafo t(1, 1, 0);
    KitProgress progress;
    t.TransformMatrix(Columns({{1}, {2}, {3}, {4}}), &progress);
    ASSERT_EQ(progress.reports.size(), 4u);
    EXPECT_DOUBLE_EQ(progress.reports[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress.reports[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress.reports[2], 1.0);
    EXPECT_DOUBLE_EQ(progress.reports[3], 1.0);
}

TEST(KvTrafo, TransformMatrixFailures)
{
    ShrinkingTrafo shrinking;
    EXPECT_EQ(ErrorCode([&] { shrinking.TransformMatrix(Columns({{1}, {2}}), nullptr); }), 7);

    CancelProgress cancel;
    KitTrafo t(1, 1, 0);
    EXPECT_EQ(ErrorCode([&] { t.TransformMatrix(Columns({{1}}), &cancel); }), 56);
}

TEST(KvTrafo, DataInterfacesMayShareInputAndOutput)
{
    KitTrafo t(3, 4, 1, kRGB);
    KvVector v(3, 0, 1.0, 2.0, 3.0);
    KvVectorData& data = v;
    t.TransformVectorData(data, data);
    EXPECT_EQ(v, KvVector(4, 0, 2.0, 3.0, 4.0, 2.0));
    EXPECT_EQ(v.GetType(), kRGB);

    KvMatrix m = Columns({{1, 2, 3}, {1, 2, 3}});
    KvMatrixData& mdata = m;
    KitProgress progress;
    t.TransformMatrixData(mdata, mdata, &progress);
    EXPECT_EQ(m.Height(), 4);
    EXPECT_EQ(m.Width(), 2);
    EXPECT_EQ(m.GetColVector(1), KvVector(4, 0, 2.0, 3.0, 4.0, 2.0));
    // Column 1 of 2 reached, then the end.
    EXPECT_EQ(progress.reports, (std::vector<double>{1.0, 1.0}));
}

} // namespace file_KvTrafoTest
