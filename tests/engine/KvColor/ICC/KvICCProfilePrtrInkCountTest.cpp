// The printer profile builder on devices of five and more channels with a black
// generation: a B2A table inverts with the separation, which stays the builder's and
// its caller's (no reference of it is released on the way; one table is enough to see
// a lost reference, three used to free the separation under the builder).
#include <gtest/gtest.h>

#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_KvICCProfilePrtrInkCountTest
{

TEST(KvICCProfilePrtrInkCount, FiveInksKeepTheSeparation)
{
    KvSmartPtr<AnalyticMultiInkModel> model(
        new AnalyticMultiInkModel({AnalyticMultiInkModel::Orange()}), true);
    KvSmartPtr<KvColorSeparationBase> separation(
        new KvGCRSeparation(KvVector(4, 'CMYK', 100.0, 100.0, 100.0, 100.0), 2.0, 0.0, 100.0,
                            320.0),
        true);
    KvSmartPtr<KvICCProfilePrtr> builder(new KvICCProfilePrtr(), true);
    builder->SetSeparation(separation.Get(), false);
    const int before = separation->RefCount();
    const KvMatrix none;
    ASSERT_EQ(ErrorOf([&] { builder->CalcLUTs(model.Get(), 2, 2, 2, 0, 2, 0, 0, none, nullptr); }),
              0u);
    EXPECT_EQ(separation->RefCount(), before);
    EXPECT_NE(builder->GetTag('B2A1', false), nullptr);
    EXPECT_EQ(builder->GetDCS(), '5CLR');
}

} // namespace file_KvICCProfilePrtrInkCountTest
