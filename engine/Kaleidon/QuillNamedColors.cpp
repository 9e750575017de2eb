// The named-colour profile kinds: "NamedColors" writes the calculator's patches as named
// colours (a missing half computed through the reference profile), "OptimizeColors"
// corrects the device values of an existing named-colour profile from a print of its
// colours on the destination device.
#include "Kaleidon/QuillProfiler.h"

#include <cmath>
#include <vector>
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvSpotColorOptimizer.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
// The device values of a transform's source that its destination can take: a matrix of
// another channel count would be read past its rows.
void CheckChannels(KvTrafo& trafo, const KvMatrix& m)
{
    if (m.Width() > 0 && trafo.GetSrcDim() != m.Height())
        throw KvError(23, "device values of another channel count than the profile", kSource,
                      __LINE__);
}

// The named colours of a source profile, read from a copy of its tag: reading brings the
// data into host order, and a caller's handle is never touched. A profile of another
// class, or one without the tag, gives none.
void ReadNamedColors(KvICCProfile* source, KvColorChart& chart)
{
    if (source == nullptr || source->Header().deviceClass != 'nmcl') return;
    auto* tag = dynamic_cast<KvNamedColor2TypeTag*>(source->GetTag('ncl2', false));
    if (tag == nullptr) return;
    KvSmartPtr<KvICCTag> own(tag->Duplicate(), true);
    if (auto* copy = dynamic_cast<KvNamedColor2TypeTag*>(own.Get()))
    {
        copy->SetTypes(tag->GetDeviceType(), tag->GetPCSType());
        copy->GetColors(chart);
    }
}

// The named colours that hold a colour: the tag's form of "no colour" (its least PCS codes,
// L* 0 with a* and b* -128, or XYZ 0) is no light a print gives, and no target.
std::vector<int> ColouredNamedColours(const KvMatrix& colours)
{
    std::vector<int> coloured;
    for (int i = 0; i < colours.Width(); ++i)
    {
        const KvVector xyz = KvColorConversion('XYZ ', colours.GetColVector(i));
        if (xyz.GetDim() == 3 && std::isfinite(xyz[1]) && xyz[1] > 0.0) coloured.push_back(i);
    }
    return coloured;
}

// The names of the named colours not in coloured (at most five, then how many more).
KvString ColourlessNames(const KvColorChart& chart, int count, const std::vector<int>& coloured)
{
    KvString names;
    int listed = 0, more = 0;
    for (int i = 0, k = 0; i < count; ++i)
    {
        if (k < static_cast<int>(coloured.size()) && coloured[k] == i)
        {
            ++k;
            continue;
        }
        if (listed == 5)
        {
            ++more;
            continue;
        }
        const KvString name =
            chart.GetIndexedInfo(KvColorChart::kSampleName, i, KvString::printf("#%d", i + 1));
        names += KvString(listed++ > 0 ? ", \"" : "\"") + name + "\"";
    }
    if (more > 0) names += KvString::printf(" and %d more", more);
    return names;
}

// The optimization needs a destination and named colours of the source, each with its
// device values and its colours; colours that all hold no colour leave nothing to aim at.
void RefuseNoNamedColors(bool destination, const KvColorChart& chart)
{
    const KvMatrix colours = chart.GetMatrix('CIE ');
    if (!destination || chart.GetMatrix('DCS ').Width() == 0 || colours.Width() == 0)
        throw KvError(3, "OptimizeColors: a destination and a named-colour source profile", kSource,
                      4887);
    if (ColouredNamedColours(colours).empty())
        throw KvError(3,
                      ("OptimizeColors: the source's named colours hold no colour to aim at "
                       "(the tag's no-colour codes): " +
                       ColourlessNames(chart, colours.Width(), {}))
                          .c_str(),
                      kSource, 4887);
}

// Without a device set the measurements are the named colours' own, one each in their
// order: a measured set of another count matches no named colour to its print, and every
// colour would silently keep its unmeasured device values.
void RefuseMeasuredCount(const KvMatrix& device, const KvMatrix& measured, int named)
{
    if (device.Width() != 0 || measured.Width() == 0 || measured.Width() == named) return;
    throw KvError(3,
                  KvString::printf("OptimizeColors: the measured set (PCSData) holds %d "
                                   "patches, the source's named colours %d: without a device "
                                   "set (DCSData) it is read as one measurement per named "
                                   "colour, in their order",
                                   measured.Width(), named)
                      .c_str(),
                  kSource, __LINE__);
}

// With a device set the measurements are found by their printed device values, each
// named colour taking the patch within a distance below 1 of its own. A set of another
// channel count, or one no named colour finds a patch in, would leave every colour its
// unmeasured device values while the measurements given went unread.
void RefuseUnmatchedDeviceSet(const KvMatrix& device, const KvMatrix& measured,
                              const KvMatrix& named)
{
    if (device.Width() == 0 || measured.Width() == 0) return;
    if (device.Height() != named.Height())
        throw KvError(
            3,
            KvString::printf("OptimizeColors: the device set (DCSData) is %s of %d "
                             "channels, the source's named colours %s of %d: no "
                             "printed patch can be found for a named colour",
                             KvColorType::GetName(device.GetType()).c_str(), device.Height(),
                             KvColorType::GetName(named.GetType()).c_str(), named.Height())
                .c_str(),
            kSource, __LINE__);
    for (int i = 0; i < named.Width(); ++i)
    {
        double distance = 0.0;
        const int j = FindNextColVector(device, named.GetColVector(i), &distance);
        if (j >= 0 && distance < 1.0 && j < measured.Width()) return;
    }
    throw KvError(3,
                  KvString::printf("OptimizeColors: no patch of the device set (DCSData, %d "
                                   "patches) lies within a distance below 1 of a named "
                                   "colour's device values: the measured set would go unread",
                                   device.Width())
                      .c_str(),
                  kSource, __LINE__);
}

KvMatrix SomeColumns(const KvMatrix& m, const std::vector<int>& columns)
{
    KvMatrix some(m.Height(), static_cast<int>(columns.size()), m.GetType());
    for (int k = 0; k < static_cast<int>(columns.size()); ++k)
        some.SetColVector(k, m.GetColVector(columns[k]));
    return some;
}
} // namespace

// Colours for named device values that have none: the least codes of Lab, the 'ncl2'
// form of "no colour" (L* 0, a* and b* -128, no colour a print holds). The tag would
// otherwise compute them from the device values by the default conversion, colours
// nobody measured.
KvMatrix KvNoNamedColours(int count)
{
    const KvVector least = KvColorType::GetMinValues('Lab ', 2);
    KvMatrix none(3, count, 'Lab ');
    for (int j = 0; j < count; ++j)
        for (int c = 0; c < 3; ++c)
            none(c, j) = least[c];
    return none;
}

void QuillProfiler::CalcNamedColorProfile(KvProgress*)
{
    // 1., 2.
    KvICCProfileAuto profile;
    KvColorChart chart;
    KvMatrix d = mDCSData, p = mPCSData;
    const int rendering = GetRendering(3);

    // 3. Names and keywords of the chart text.
    KvString text = GetOption("DCSData", "", false);
    if (text.isEmpty()) text = GetOption("PCSData", "", false);
    if (!text.isEmpty()) chart.ReadFromString(text, 0);

    // 4., 5. A missing half through the reference profile. Colours the chart text brought
    // beside its device values (one text may hold names, device values and colours) are
    // the named colours' measured ones: no half is missing, and the reference's colours of
    // the device values do not replace them.
    const bool textColours = d.Width() > 0 && chart.GetMatrix('CIE ').Width() == d.Width();
    if (d.Width() > 0 && p.Width() == 0 && !textColours)
    {
        KvSmartPtr<KvICCProfile> ref(GetOptionProfile("RefProfile"), true);
        if (!ref.IsNull())
        {
            KvSmartPtr<KvTrafo> t(ref->NewDCS2PCSTrafo(rendering, kGridKeep, nullptr), true);
            CheckChannels(*t, d);
            p = t->TransformMatrix(d, nullptr);
            mPCSData = p;
        }
    }
    else if (d.Width() == 0 && p.Width() > 0)
    {
        KvSmartPtr<KvICCProfile> ref(GetOptionProfile("RefProfile"), true);
        if (!ref.IsNull())
        {
            const long mode = GetIntegerOption("CalculateDCSMode", "0", true);
            if (mode == 1)
            {
                KvSmartPtr<KvTrafo> t(ref->NewPCS2DCSTrafo(rendering, kGridKeep, nullptr), true);
                d = t->TransformMatrix(KvColorConversionMatrix(t->GetSrcType(), p), nullptr);
                mDCSData = d;
            }
            else if (mode == 2)
            {
                const eKvColorDifference metric =
                    KvColorDifference::NameToMode(GetOption("OOGMethod", "dE00", true));
                const double absTolerance = GetNumberOption("ClipAbsTolerance", "2", true);
                const double relTolerance = GetNumberOption("ClipRelTolerance", "0.1", true);
                long channels = GetIntegerOption("MaxChannels", "0", false);
                if (channels > 3) channels = 0;
                SpotColorOptimizer optimizer;
                optimizer.SetProfile(ref.Get(), rendering);
                optimizer.SetMode(-1, metric, absTolerance, relTolerance,
                                  static_cast<int>(channels), false, 0.0);
                d = optimizer.OptimizeMatrix(p, d);
                mDCSData = d;
            }
            else if (mode != 0)
                throw KvError(3, "CalculateDCSMode: 0, 1 or 2", kSource, 4966);
        }
    }

    // No colour at all would be written as a profile of none.
    if (d.Width() == 0 && p.Width() == 0)
        throw KvError(3, "NamedColors: no data set (DCSData or PCSData) to take the colours from",
                      kSource, __LINE__);

    // 6., 7. The colours in Lab; both halves replace what the chart text brought.
    if (p.Width() > 0) p = KvColorConversionMatrix('Lab ', p);
    // Device values without measured colours keep those the chart text brought beside
    // them (one text may hold names, device values and colours): an empty set replaces
    // nothing. Only where there are no colours of every patch anywhere are they written
    // as none.
    if (p.Width() == 0 && !textColours) p = KvNoNamedColours(d.Width());
    if (d.Width() > 0) chart.SetMatrix(d, true);
    if (p.Width() > 0) chart.SetMatrix(p, true);

    // 8., 9. The tag holds the device values and the colours decided above.
    profile.SetColors(chart);
    // The colours as the writer took them: the chart text's own are checked in their own
    // space, as they were encoded.
    QuillCheckNamedColoursPromise(profile, d, p.Width() > 0 ? p : chart.GetMatrix('CIE '));
    SetStandardTags(profile);
    mProfile = profile;
}

void QuillProfiler::CalcOptNamedColorProfile(KvProgress* progress)
{
    // 1.-4.
    KvICCProfileAuto profile;
    KvSubProgress sub(progress, 0.0, 1.0);
    KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
    KvSmartPtr<KvTrafo> destination(GetOptionProfileTrafo("DstProfile", 3, 0), true);
    const eKvColorDifference metric =
        KvColorDifference::NameToMode(GetOption("OOGMethod", "dE00", true));
    const double tolerance = GetNumberOption("OptimizationLimit", "0", false);
    KvMatrix g = mDCSData, f = mPCSData;
    const int rendering = GetRendering(0);

    // 5. The named colours of the source profile.
    KvColorChart chart;
    ReadNamedColors(source.Get(), chart);
    const KvMatrix named = chart.GetMatrix('DCS ');
    const KvMatrix allColours = chart.GetMatrix('CIE ');
    RefuseNoNamedColors(!destination.IsNull(), chart);
    CheckChannels(*destination, named);
    RefuseMeasuredCount(mDCSData, mPCSData, allColours.Width());
    RefuseUnmatchedDeviceSet(mDCSData, mPCSData, named);
    // Named colours that hold no colour are no targets: they keep their device values, and
    // the caller is told which (76, once the profile is made).
    const std::vector<int> coloured = ColouredNamedColours(allColours);
    const bool someColourless = static_cast<int>(coloured.size()) < allColours.Width();
    const KvMatrix e = someColourless ? SomeColumns(named, coloured) : named;
    const KvMatrix c = someColourless ? SomeColumns(allColours, coloured) : allColours;

    // 6. The measured colours of the named colours.
    g = e;
    if (mDCSData.Width() == 0 && allColours.Width() == mPCSData.Width())
        f = someColourless ? SomeColumns(mPCSData, coloured) : mPCSData;
    else
    {
        f = c;
        for (int i = 0; i < g.Width(); ++i)
        {
            double distance = 0.0;
            const int j = FindNextColVector(mDCSData, g.GetColVector(i), &distance);
            if (j >= 0 && distance < 1.0 && j < mPCSData.Width())
                f.SetColVector(i, KvColorConversion(f.GetType(), mPCSData.GetColVector(j)));
        }
    }

    // 7., 8.
    KvMatrix scratch;
    ProcessDataOptions(g, f, scratch, nullptr);
    KvMatrix targets = c;

    // 9. The targets moved to the measured paper white.
    if (rendering != 3 && rendering != 18)
    {
        KvVector black, white;
        KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
        if (!dst.IsNull())
        {
            black = dst->GetBlackPoint(true);
            white = dst->GetWhitePoint(true);
        }
        else
        {
            const unsigned long type = destination->GetSrcType();
            black = destination->Transform(GetBlack(type, 1));
            white = destination->Transform(GetWhite(type));
        }
        KvVector paper = white;
        double distance = 0.0;
        const int j = FindNextColVector(g, GetWhite(g.GetType()), &distance);
        if (j >= 0 && distance < 1.0 && j < f.Width()) paper = f.GetColVector(j);
        KvSmartPtr<KvXYZTrafoBase> move(KvXYZTrafoBase::New(rendering, 1), true);
        move->Init(black, white, black, paper);
        const KvMatrix xyz = move->TransformMatrix(KvColorConversionMatrix('XYZ ', targets), nullptr);
        targets = KvColorConversionMatrix(c.GetType(), xyz);
    }

    // 10., 11.
    const KvMatrix optimised = KvIterateDCSData(metric, tolerance)
                                   .OptimizeDCSData(destination.Get(), e, f, targets, nullptr, &sub);
    KvMatrix all = named;
    if (someColourless)
        for (int k = 0; k < static_cast<int>(coloured.size()); ++k)
            all.SetColVector(coloured[k], optimised.GetColVector(k));
    else
        all = optimised;
    chart.SetMatrix(all, false);

    // 12., 13.
    SetTargDataTag(profile, g, f, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    SetStandardTags(profile);
    sub.SetNextMax(1.0);
    profile.SetColors(chart);
    mProfile = profile;
    if (someColourless)
    {
        const KvString warning =
            KvString::printf("OptimizeColors: %d of the %d named colours hold no colour (the "
                             "tag's no-colour codes) and keep their device values: ",
                             allColours.Width() - static_cast<int>(coloured.size()),
                             allColours.Width()) +
            ColourlessNames(chart, allColours.Width(), coloured);
        KvError(76, warning.c_str(), kSource, __LINE__, KvError::kNoBackTrace);
    }
}

void QuillProfiler::RefuseOptimizeColorsSource()
{
    // The check the builder makes on the profiles it is given, made before any work: the
    // named colours of the source and the destination's channels for their device values.
    KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
    KvColorChart chart;
    ReadNamedColors(source.Get(), chart);
    RefuseNoNamedColors(!GetOption("DstProfile", "", false).isEmpty(), chart);
    RefuseMeasuredCount(mDCSData, mPCSData, chart.GetMatrix('CIE ').Width());
    const unsigned long space = OptionProfileDeviceSpace("DstProfile");
    const KvMatrix e = chart.GetMatrix('DCS ');
    if (KvColorType::IsDeviceSpace(space) && KvColorType::GetDim(space) > 0 &&
        KvColorType::GetDim(space) != e.Height())
        throw KvError(23, "device values of another channel count than the profile", kSource,
                      __LINE__);
}
