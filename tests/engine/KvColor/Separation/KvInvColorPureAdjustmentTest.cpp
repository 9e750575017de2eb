// Inverses whose adjustment transform keeps no history skip adjusting again what an
// adjustment left unchanged: the same searches, value for value, with fewer adjustments.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvInvColorPureAdjustmentTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");

// The analytic printer, counting its evaluations.
class CountingCMYKModel : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& x) override
    {
        ++count;
        return AnalyticCMYKModel::Transform(x);
    }
    long count = 0;
};

// An ink limit of 260, counting the colours it adjusts.
class CountingInkLimit : public KvInkLimitTrafo
{
public:
    CountingInkLimit() : KvInkLimitTrafo(260.0, KvVector()) {}
    KvVector Transform(const KvVector& x) override
    {
        ++count;
        return KvInkLimitTrafo::Transform(x);
    }
    long count = 0;
};

bool SameBits(const KvVector& a, const KvVector& b)
{
    return a.GetDim() == b.GetDim() && a.GetType() == b.GetType() &&
           std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * a.GetDim()) == 0;
}

struct Searches
{
    std::vector<KvVector> results;
    std::vector<double> errors;
    long evaluations = 0;
    long adjustments = 0;
};

// Every colour of a 3-point CMYK grid (through the printer) and two colours outside its
// gamut, each searched with its own device colour as the reference, the way a device
// link steers its inverse; the ink limit clips the dark half of the grid, so the
// search's points are pulled back often.
Searches SearchAll(KvParametricInvColorTrafo& inverse, CountingCMYKModel& model,
                   CountingInkLimit& limit, bool pure)
{
    inverse.SetRefTrafo(&model, false);
    inverse.SetAdjustColorTrafo(&limit, false);
    inverse.SetPureAdjustment(pure);
    const KvMatrix grid = KvGetColorGrid(KvSig("CMYK"), 3);
    std::vector<KvVector> references, targets;
    for (int j = 0; j < grid.Width(); ++j)
    {
        references.push_back(grid.GetColVector(j));
        targets.push_back(model.Transform(grid.GetColVector(j)));
    }
    references.push_back(grid.GetColVector(40));
    targets.push_back(KvVector(3, kLab, 50.0, 90.0, -90.0));
    references.push_back(grid.GetColVector(80));
    targets.push_back(KvVector(3, kLab, 1.0, 0.0, 0.0));

    Searches s;
    model.count = 0;
    limit.count = 0;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        inverse.SetRefVector(references[i]);
        s.results.push_back(inverse.Transform(targets[i]));
        s.errors.push_back(inverse.GetError());
    }
    s.evaluations = model.count;
    s.adjustments = limit.count;
    return s;
}
} // namespace

TEST(KvInvColorPureAdjustment, SameSearchesWithFewerAdjustments)
{
    EXPECT_FALSE(KvInvColorTrafoKeepSeparation(1).GetPureAdjustment());
    // Both outlive the inverses that refer to them.
    CountingCMYKModel model;
    CountingInkLimit limit;
    KvInvColorTrafoKeepSeparation keep(1);
    KvInvColorTrafoOptimizeCMYK cmyk;
    KvInvColorTrafoOptimizeCMY cmy;
    for (KvParametricInvColorTrafo* inverse :
         std::vector<KvParametricInvColorTrafo*>{&keep, &cmyk, &cmy})
    {
        SCOPED_TRACE(inverse->GetTypeName());
        const Searches plain = SearchAll(*inverse, model, limit, false);
        const Searches pure = SearchAll(*inverse, model, limit, true);
        ASSERT_EQ(plain.results.size(), pure.results.size());
        for (size_t i = 0; i < plain.results.size(); ++i)
        {
            EXPECT_TRUE(SameBits(plain.results[i], pure.results[i])) << "target " << i;
            EXPECT_EQ(plain.errors[i], pure.errors[i]) << "target " << i;
        }
        // The same path through the same points, at least one adjustment in three saved
        // (a colour the first adjustment leaves unchanged is not adjusted again), and
        // fewer model evaluations (a point tried again within a search is answered as
        // before, from the points last tried).
        EXPECT_LT(pure.evaluations, plain.evaluations);
        EXPECT_LE(pure.adjustments, plain.adjustments * 2 / 3);
    }
}

} // namespace file_KvInvColorPureAdjustmentTest
