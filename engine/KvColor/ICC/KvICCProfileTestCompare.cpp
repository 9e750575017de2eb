// The profile tests that compare: a profile against a reference profile (tests 8 and
// 9), its absolute device-to-PCS transform against the stored measurements of its
// colorant patches (test 19), the volume of its gamut (test 21) and whether a device
// link that drops input channels passes the shared ones through (test 22).
#include "KvColor/ICC/KvICCProfileTest.h"

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"

namespace
{
// A corner counts as a device value this close to a channel's minimum or maximum.
constexpr double kCornerTolerance = 1e-8;
// Largest difference in L*, a* or b* a colorant patch may show.
constexpr double kColorantTolerance = 0.1;
// Largest average and maximum distance of the channels a merged link passes through.
constexpr double kMergeTolerance = 0.01;
// Grid points per channel of the merge test.
constexpr int kMergeGrid = 11;
// Most grid colours the merge test makes: all of 11 steps on six output channels. A
// link with more output channels (a damaged header, say) is refused with error 6
// instead of a grid of billions of colours.
constexpr long kMaxMergeColours = 11L * 11 * 11 * 11 * 11 * 11;

KvTrafo* CheckedTrafo(KvTrafo* t, int line)
{
    if (t == nullptr)
        throw KvError(35, "profile without the transform of the intent", __FILE__, line);
    return t;
}
} // namespace

bool KvICCProfileTest::CompareProfiles(int n, icRenderingIntent intent)
{
    const KvString key = CreateTestResultKey(n, intent);
    const double avgLimit = Param("CompareProfilesAverageLimit");
    const double maxLimit = Param("CompareProfilesMaxLimit");
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> tested, reference;
        KvMatrix colours;
        if (n == 8)
        {
            tested.Set(CheckedTrafo(fProfile->NewDCS2PCSTrafo(intent, -3, nullptr), __LINE__), true);
            reference.Set(CheckedTrafo(fRefProfile.NewDCS2PCSTrafo(intent, -3, nullptr), __LINE__),
                          true);
            colours = GetDCSTestData();
        }
        else
        {
            tested.Set(CheckedTrafo(fProfile->NewPCS2DCSTrafo(intent, -3, nullptr), __LINE__), true);
            reference.Set(CheckedTrafo(fRefProfile.NewPCS2DCSTrafo(intent, -3, nullptr), __LINE__),
                          true);
            colours = KvGetReference(10, nullptr); // "Lab-Random"
        }
        KvMatrix a = tested->TransformMatrix(colours, nullptr);
        KvMatrix b = reference->TransformMatrix(colours, nullptr);
        if (KvColorType::SameColorSpaceClass(a.GetType(), 'Lab '))
        {
            a = KvCIEConversionMatrix('Lab ', a);
            b = KvCIEConversionMatrix('Lab ', b);
        }
        // The reference's results come first: the entry names their colour space.
        const bool passed = ErrorStatistic(b, a, avgLimit, maxLimit, key);
        SetData(b, a);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

bool KvICCProfileTest::TestColorantsA2B()
{
    const KvString name = "Colorants A2B";
    try
    {
        KvMatrix device = GetProfilingData(*fProfile, kKvProfilingCxFFallback, nullptr);
        KvMatrix measured =
            GetProfilingData(*fProfile, kKvProfilingCxFFallback | kKvProfilingMeasured, nullptr);
        if (device.Width() == 0 || device.Width() != measured.Width()) return true;
        ClearData();
        AverageRedundantColVectors(device, measured, kRepeatTolerance, KvAverageData(0));
        RemoveRedundantColVectors(device, measured, kRepeatTolerance);

        KvSmartPtr<KvTrafo> t(CheckedTrafo(fProfile->NewDCS2PCSTrafo(3, -3, nullptr), __LINE__), true);
        int tested = 0, failed = 0;
        for (int i = 0; i < device.Width(); ++i)
        {
            const KvVector colour = device.GetColVector(i);
            if ((GetColorProperties(colour, kCornerTolerance) & kKvPropCorner) == 0) continue;
            const KvVector p = KvColorConversion('Lab ', t->Transform(colour));
            const KvVector m = KvColorConversion('Lab ', measured.GetColVector(i));
            ++tested;
            // A NaN difference fails as well.
            if (!(p.DistanceMax(m) <= kColorantTolerance)) ++failed;
        }
        fResult.SetSuccess(name, failed == 0);
        fResult.SetResultText(
            name, failed == 0 ? KvString::printf("%d checked", tested)
                              : KvString::printf("%d checked, %d failed", tested, failed));
        return failed == 0;
    }
    catch (const KvError& e)
    {
        RecordError(name, e.what());
        return true;
    }
}

bool KvICCProfileTest::TestGamutVolume(icRenderingIntent intent)
{
    const KvString key = CreateTestResultKey(21, intent);
    ClearData();
    try
    {
        if (KvColorType::GetDim(fProfile->GetDCS()) > 2 &&
            KvColorType::IsCIESpace(fProfile->GetPCS()))
        {
            KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
            chain->AddBack(CheckedTrafo(fProfile->NewPCS2DCSTrafo(intent, -3, nullptr), __LINE__), true);
            chain->AddBack(CheckedTrafo(fProfile->NewDCS2PCSTrafo(3, -3, nullptr), __LINE__), true);
            const double volume = KvGamut::TrafoToGamutVolume(chain.Get(), 0);
            fResult.SetResultText(key, KvString().ftoa(volume, "%.0f"));
        }
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    return true;
}

bool KvICCProfileTest::TestMergeDeviceLink()
{
    const KvString key = CreateTestResultKey(22, 0);
    const unsigned long in = fProfile->GetDCS();
    const unsigned long out = fProfile->GetPCS();
    const int nIn = KvColorType::GetDim(in);
    const int nOut = KvColorType::GetDim(out);
    ClearData();
    if (nOut >= nIn) return true;
    try
    {
        KvSmartPtr<KvTrafo> t(CheckedTrafo(fProfile->NewDCS2PCSTrafo(0, -3, nullptr), __LINE__), true);
        // The grid of the input space with the channels beyond the output's emptied:
        // each combination of the first nOut channels once (the full grid repeats every
        // one of them alike, so average and maximum are the same; a six-channel grid of
        // 11 steps would be 1.8 million colours).
        long count = 1;
        for (int c = 0; c < nOut; ++c)
        {
            count *= kMergeGrid;
            if (count > kMaxMergeColours)
                throw KvError(6, "merge test: too many output channels for its grid", __FILE__,
                              __LINE__);
        }
        KvMatrix grid(nIn, static_cast<int>(count), in);
        grid.Fill(0.0);
        for (int i = 0; i < grid.Width(); ++i)
        {
            const KvVector g = KvGetGridVector(i, nOut, kMergeGrid);
            for (int c = 0; c < nOut; ++c)
            {
                const double lo = KvColorType::GetMinValue(in, c);
                grid.Value(c, i) = lo + g[c] * (KvColorType::GetMaxValue(in, c) - lo);
            }
        }
        KvMatrix result = t->TransformMatrix(grid, nullptr);
        if (out == 'RGB ')
            for (int i = 0; i < result.Width(); ++i)
                for (int c = 0; c < nOut; ++c)
                    result.Value(c, i) = result.Value(c, i) / 255.0 * 100.0;
        KvSetColorTypeTrafo retype(0, in);
        result = retype.TransformMatrix(result, nullptr);
        const bool ok =
            ErrorStatistic(grid, result, kMergeTolerance, kMergeTolerance, "MergeDeviceLinkTest");
        fResult.SetSuccess(key, ok);
        SetData(grid, result);
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    return true;
}
