// NaN and infinity from outside data at the entry points of the inverses, the automatic
// black point, the multi-colour generation and the gamut: each is refused with error 7
// (as a baked inverse of the builder refuses it), where it used to come back as device
// values, a black point or a gamut colour without an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvAutoSeparation.h"
#include "KvColor/Separation/KvCIESeparation.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvNonFiniteInputTest
{

namespace
{
// "Lab " and "RGB " end in a space so that each signature string has four characters, as "CMYK"
// has.
const unsigned long kLab = KvSig("Lab ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");

KvVector Lab(double L, double a, double b)
{
    return KvVector(3, kLab, L, a, b);
}

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

// Stops at the first component that is NaN or infinite. A vector of dimension 0 passes, so a
// caller that needs a real result must check the dimension as well.
bool AllFinite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Lab to RGB, 2.55 per unit, clamped to 0..255: a device range that a line leaves.
class ClampToRGB : public KvTrafo
{
public:
    unsigned long GetSrcType() const override { return kLab; }
    unsigned long GetDstType(unsigned long) const override { return kRGB; }
    // Reads components 0 to 2 of x without checking its dimension, so x needs at least three.
    KvVector Transform(const KvVector& x) override
    {
        KvVector out(3, kRGB);
        // The clamp turns an infinite component into a finite 0 or 255: 2.55 x 20 gives 51, while
        // +inf gives 255. An infinity on the line therefore cannot be recognised from the device
        // values alone.
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(2.55 * x[i], 0.0, 255.0);
        return out;
    }
};
} // namespace

// Every row puts the value v into one input of one entry point and returns what comes
// out. A finite v gives a finite result; NaN, +inf and -inf are error 7 with a message.
TEST(KvNonFiniteInput, EntryPointsRefuseNaNAndInfinity)
{
    // One model serves nearly all objects below through its raw pointer. It is declared first, so
    // it is destroyed after them.
    KvSmartPtr<AnalyticCMYKModel> model(new AnalyticCMYKModel, true);

    KvInvColorTrafo plain;
    plain.SetRefTrafo(model.Get(), false);
    KvInvColorTrafoOptimizeCMY optimizeCMY;
    optimizeCMY.SetRefTrafo(model.Get(), false);
    KvInvColorTrafoKeepSeparation keep(1);
    keep.SetRefTrafo(model.Get(), false);
    KvInvColorTrafoBuilder builder(KvColorDifference::kDeltaAuto, nullptr, nullptr, false);
    KvSmartPtr<KvInvColorTrafoEx> built(builder.NewInvTrafoBase(model.Get()), true);
    KvAutoSeparation autoSeparation(model.Get(), false, -100.0);
    KvMultiColorGeneration generation(kMultiColorSubstitute);
    KvOOGMappingTrafo mapping(model.Get(), nullptr, nullptr, KvColorDifference::kDeltaAuto);
    KvGamut gamut;
    // The hue maximum, surface, border point and border distance rows all query this one gamut, so
    // its points are computed before any row runs.
    gamut.CalcGamutPoints(model.Get(), 11, 0);
    ClampToRGB line;
    KvCalcIntegrityTrafo integrity;
    integrity.InitTrafo(new KvOOGMappingTrafo(model.Get(), nullptr, nullptr,
                                              KvColorDifference::kDeltaAuto),
                        nullptr, true);
    KvCIESeparation separation1(1), separation2(2), separation3(3);
    KvCIESeparation* separations[3] = {&separation1, &separation2, &separation3};
    // The rows call Transform on these objects through the array, so each one is set up here
    // first. The index is one less than the constructor argument: separations[0] is separation1.
    for (KvCIESeparation* s : separations)
        s->Setup(model.Get());

    // The black point call returns black and total ink; both stay as given on an error.
    auto blackPoint = [&](KvVector black, double tac, double tacChange)
    {
        // CalcBlackPoint takes black and tac as in-out arguments, so the given values are copied
        // before the call for comparison in the handler.
        const KvVector givenBlack = black;
        const double givenTAC = tac;
        try
        {
            autoSeparation.CalcBlackPoint(black, tac, kBlackPointEqualCMY, tacChange);
        }
        catch (const KvError&)
        {
            EXPECT_TRUE(black == givenBlack);
            // NaN never compares equal to itself, so the row that passes NaN as total ink needs
            // the isnan pair. An infinity passes the plain comparison.
            EXPECT_TRUE(tac == givenTAC || (std::isnan(tac) && std::isnan(givenTAC)));
            // Without the rethrow the lambda would go on to return a vector, and ErrorOf in the
            // loop below would see no error.
            throw;
        }
        // Four inks and the total ink share one vector, so a single AllFinite call covers both
        // outputs.
        KvVector result(5);
        for (int i = 0; i < 4; ++i)
            result[i] = black[i];
        result[4] = tac;
        return result;
    };
    // Only the returned parameter t is passed on; point and device are dropped. With start and
    // direction both 50, 50, 50, one full step along the line reaches 100, 100, 100, where 2.55 x
    // 100 = 255 is the device limit. The tolerance row scales v by 1e-3, so 20 becomes 0.02 while
    // NaN and the infinities stay non-finite.
    auto boundary = [&](const KvVector& start, const KvVector& direction, double tolerance)
    {
        KvVector point, device;
        const double t = FindDCSBoundary(line, start, direction, point, device, tolerance);
        return KvVector(1, 0, t);
    };

    // The calls capture the objects above by reference and share them, so they may run only inside
    // this test, and a row that changes an object affects the rows after it.
    struct Row
    {
        const char* name;
        std::function<KvVector(double)> call;
    } rows[] = {
        // The plain numeric inverse: any channel of the Lab target.
        {"plain inverse, L*", [&](double v) { return plain.Transform(Lab(v, 0, 0)); }},
        {"plain inverse, b*", [&](double v) { return plain.Transform(Lab(50, 0, v)); }},
        {"builder's inverse", [&](double v) { return built->Transform(Lab(v, 0, 0)); }},
        {"OptimizeCMY target", [&](double v) { return optimizeCMY.Transform(Lab(50, v, 0)); }},
        {"KeepSeparation target", [&](double v) { return keep.Transform(Lab(50, v, 0)); }},
        {"KeepSeparation reference",
         [&](double v)
         {
             // Changes the shared keep object. The target row for it stands earlier in the table
             // and so runs before this test sets any reference. ErrorOf surrounds both calls, so
             // the refusal may come from either of them.
             keep.SetRefVector(CMYK(20, 30, v, 10));
             return keep.Transform(Lab(50, 10, 0));
         }},
        {"black point, cyan", [&](double v) { return blackPoint(CMYK(v, 100, 100, 100), 300, 0); }},
        {"black point, total ink",
         [&](double v) { return blackPoint(CMYK(90, 80, 80, 100), v, 0); }},
        {"black point, total ink change",
         [&](double v) { return blackPoint(CMYK(90, 80, 80, 100), 300, v); }},
        {"multi-colour generation",
         [&](double v) { return generation.Transform(CMYK(v, 80, 10, 0)); }},
        {"out-of-gamut mapping", [&](double v) { return mapping.Transform(Lab(v, 0, 0)); }},
        {"hue maximum, a*", [&](double v) { return gamut.GetHueMaxColor(Lab(50, v, 10), 0); }},
        {"hue maximum, offset", [&](double v) { return gamut.GetHueMaxColor(Lab(50, 20, 10), v); }},
        {"device boundary, start",
         [&](double v) { return boundary(Lab(v, 50, 50), Lab(50, 50, 50), 0); }},
        {"device boundary, direction",
         [&](double v) { return boundary(Lab(50, 50, 50), Lab(50, v, 50), 0); }},
        {"device boundary, tolerance",
         [&](double v) { return boundary(Lab(50, 50, 50), Lab(50, 50, 50), v * 1e-3); }},
        {"nearest surface point", [&](double v) { return gamut.NextPointTriangle(Lab(v, 0, 0)); }},
        {"nearest border point", [&](double v) { return gamut.NextBorderPoint(Lab(50, v, 0)); }},
        {"border point, centre",
         [&](double v) { return gamut.BorderPoint(Lab(v, 0, 0), Lab(0, 10, 0)); }},
        {"border point, direction",
         [&](double v) { return gamut.BorderPoint(Lab(50, 0, 0), Lab(0, v, 10)); }},
        {"border distance, colour",
         [&](double v) { return KvVector(1, 0, gamut.CalcBorderDistance(Lab(50, v, 0), KvVector(), nullptr)); }},
        {"border distance, centre",
         [&](double v)
         { return KvVector(1, 0, gamut.CalcBorderDistance(Lab(50, 80, 0), Lab(v, 0, 0), nullptr)); }},
        {"integrity", [&](double v) { return integrity.Transform(Lab(50, v, 0)); }},
        // An infinite lightness used to give finite device values.
        {"CIE separation 1", [&](double v) { return separations[0]->Transform(Lab(v, 10, 0)); }},
        {"CIE separation 2", [&](double v) { return separations[1]->Transform(Lab(v, 10, 0)); }},
        {"CIE separation 3", [&](double v) { return separations[2]->Transform(Lab(50, v, 0)); }},
    };

    const double inf = std::numeric_limits<double>::infinity();
    for (const Row& row : rows)
    {
        KvVector good;
        // The finite call is the control: if 20 were refused too, error 7 for the bad values would
        // prove nothing about NaN or infinity. ErrorOf gives 0 when nothing is thrown.
        EXPECT_EQ(ErrorOf([&] { good = row.call(20.0); }), 0u) << row.name;
        // The dimension is checked first because AllFinite accepts an empty vector.
        EXPECT_TRUE(good.GetDim() > 0 && AllFinite(good)) << row.name;
        for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
        {
            // Declared inside the loop, so the text of an earlier refusal cannot satisfy the
            // search for this one.
            std::string message;
            EXPECT_EQ(ErrorOf([&] { row.call(bad); }, &message), 7u) << row.name << " " << bad;
            // The text is checked besides the code, so an error 7 raised for another reason does
            // not pass.
            EXPECT_NE(message.find("not a finite number"), std::string::npos) << row.name;
        }
    }
}

} // namespace file_KvNonFiniteInputTest
