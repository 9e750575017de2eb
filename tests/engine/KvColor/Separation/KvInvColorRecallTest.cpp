// Inverses that remember the errors of the points their search has met: the same
// searches, value for value, with fewer evaluations of the model.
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

bool SameBits(const KvVector& a, const KvVector& b)
{
    return a.GetDim() == b.GetDim() && a.GetType() == b.GetType() &&
           std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * a.GetDim()) == 0;
}

struct Search
{
    std::vector<KvVector> results;
    std::vector<double> errors;
    long evaluations = 0;
};

// Every colour of a 3-point CMYK grid (through the printer) and two colours outside its
// gamut, each searched with its own device colour as the reference, the way a device
// link steers its inverse; the ink limit of 260 clips the dark half of the grid, so the
// search's points are pulled back often.
Search SearchAll(KvParametricInvColorTrafo& inverse, CountingCMYKModel& model, bool recall)
{
    inverse.SetRefTrafo(&model, false);
    inverse.SetAdjustColorTrafo(new KvInkLimitTrafo(260.0, KvVector()), true);
    inverse.SetRecallErrors(recall);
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

    Search s;
    model.count = 0;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        inverse.SetRefVector(references[i]);
        s.results.push_back(inverse.Transform(targets[i]));
        s.errors.push_back(inverse.GetError());
    }
    s.evaluations = model.count;
    return s;
}
} // namespace

TEST(KvInvColorRecall, SameSearchesWithFewerEvaluations)
{
    EXPECT_FALSE(KvInvColorTrafoKeepSeparation(1).GetRecallErrors());
    CountingCMYKModel model; // outlives the inverses that refer to it
    KvInvColorTrafoKeepSeparation keep(1);
    KvInvColorTrafoOptimizeCMYK cmyk;
    KvInvColorTrafoOptimizeCMY cmy;
    for (KvParametricInvColorTrafo* inverse :
         std::vector<KvParametricInvColorTrafo*>{&keep, &cmyk, &cmy})
    {
        SCOPED_TRACE(inverse->GetTypeName());
        const Search plain = SearchAll(*inverse, model, false);
        const Search recalled = SearchAll(*inverse, model, true);
        ASSERT_EQ(plain.results.size(), recalled.results.size());
        for (size_t i = 0; i < plain.results.size(); ++i)
        {
            EXPECT_TRUE(SameBits(plain.results[i], recalled.results[i])) << "target " << i;
            EXPECT_EQ(plain.errors[i], recalled.errors[i]) << "target " << i;
        }
        EXPECT_LT(recalled.evaluations, plain.evaluations);
    }
}
