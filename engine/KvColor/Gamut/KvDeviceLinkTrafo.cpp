// The device link: settings and the build of its chain.
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvMergeClipTrafos.h"
#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTools.h"
#include "KvColor/Gamut/KvFlagWords.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvColor/Gamut/KvLinkRefColorTrafos.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvAutoSeparation.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"

namespace
{
using E = KvColorException;

// The flags below "AutoOn".
constexpr long kBelowAuto = 0x0fffffff;

// The line is passed in because __LINE__ written here would name this helper instead of the place
// that failed.
[[noreturn]] void Fail(unsigned long code, int line)
{
    throw KvError(code, nullptr, __FILE__, line);
}

// The largest first step of a search that starts from a table of coarser answers, as a
// share of that table's grid spacing.
constexpr double kStartStepPerSpacing = 0.0625;

// The front of a quality-0 link's chain: it passes the source colour on unchanged and
// sets the start of the inverse's search for it from a table of answers on a coarser
// grid (their interpolation). A colour on one of the table's nodes takes that node's
// answer, found for the same colour, without a search. Without a table every search
// starts as the inverse chooses.
class KvLevelStartTrafo : public KvTrafo
{
public:
    // The inverse's largest step is read once, here, and restored later from this copy. The
    // inverse must therefore have its final step before this object is made.
    KvLevelStartTrafo(unsigned long type, KvInvColorTrafo* inverse)
        : fType(type), fDim(KvColorType::GetDim(type)), fInverse(inverse),
          fLower(KvColorType::GetMinValues(type, 0)), fUpper(KvColorType::GetMaxValues(type, 0)),
          fFullStep(inverse->GetMaxDelta())
    {
        // Not a curve per channel: it stays in the table's core.
        SetProperty(kPropChannelWise, 0);
    }

    // The answers of the finest level solved so far (grid points equal on every input,
    // bounds those of the source type); null for none.
    void SetAnswers(KvTrafoLutTrafo* answers)
    {
        fAnswers.Set(answers, false);
        // The step begins at the full value and can only shrink. On a range of 0 to 100, a table
        // of 5 points has a spacing of 25 and gives 0.0625 * 25 = 1.5625; one of 9 points gives
        // 0.78125. The narrowest channel decides. A table needs at least two points per channel,
        // or the division fails.
        fStep = fFullStep;
        // A start from the table lies within a small share of its grid spacing of the
        // answer: the search's first step is no larger.
        if (answers != nullptr)
            for (int k = 0; k < fDim; ++k)
                fStep = std::min(fStep, kStartStepPerSpacing * (fUpper[k] - fLower[k]) /
                                            (answers->GetGridSize(k) - 1));
    }
    const KvVector& GetLower() const { return fLower; }
    const KvVector& GetUpper() const { return fUpper; }
    double GetStep() const { return fStep; }

    int GetSrcDim() const override { return fDim; }
    int GetDstDim(int) const override { return fDim; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    bool IsThreadSafe() const override
    {
        // The table is the one object whose own thread safety has to be asked for here.
        return fAnswers.Get() == nullptr || fAnswers->IsThreadSafe();
    }

    KvVector Transform(const KvVector& x) override
    {
        // Without a usable table the start is cleared actively, not just left alone: the inverse
        // may still hold the start of an earlier colour.
        if (fAnswers.Get() == nullptr || x.GetDim() != fDim || OnAxis(x))
        {
            fInverse->SetStartColor(KvVector());
            fInverse->SetStartIsAnswer(false);
            fInverse->SetMaxDelta(fFullStep);
            return x;
        }
        const long node = NodeOf(x);
        // On a node the stored entry is read directly, and between nodes the table interpolates.
        // Only the first may be declared an answer further down, because it was found for this
        // very colour.
        KvVector start = node >= 0 ? fAnswers->GetLutDstVector(node) : fAnswers->Transform(x);
        // The type is set before clipping, since the vector itself has to tell which range
        // applies.
        start.SetType(fAnswers->GetDstType(0));
        ClipKvColor(start);
        fInverse->SetStartColor(start);
        fInverse->SetStartIsAnswer(node >= 0);
        fInverse->SetMaxDelta(fStep);
        // The colour goes on untouched. The whole effect lies in the state of the inverse, so this
        // must run before the inverse within the same pass.
        return x;
    }

private:
    // At most one channel above its minimum: a pure primary or a grey of black alone,
    // whose answer keeps its purity from the search the inverse starts by itself.
    bool OnAxis(const KvVector& x) const
    {
        // The colour 0, 0, 0, 60 counts one channel and is left to the inverse's own start; 10, 0,
        // 0, 60 counts two and uses the table. Paper white counts none and is treated like a
        // primary.
        int inked = 0;
        for (int k = 0; k < fDim; ++k)
            if (x[k] > fLower[k]) ++inked;
        return inked <= 1;
    }

    // The table node at x, or -1 when x lies between nodes.
    long NodeOf(const KvVector& x) const
    {
        // The index runs with the last channel fastest. With 5 points per channel, the positions
        // 1, 0, 2, 0 give 1, then 5, then 27, then node 135.
        const KvArray<int>& points = fAnswers->GetGridPoints();
        long node = 0;
        for (int k = 0; k < fDim; ++k)
        {
            const double span = fUpper[k] - fLower[k];
            // On 0 to 100 with 5 points, 50 gives t = 2 and is a node; 60 gives 2.4 and lies
            // between two.
            const double t = (x[k] - fLower[k]) / span * (points[k] - 1);
            const long index = std::lround(t);
            // The comparison is written as a negation so that a t that is not a number also ends
            // in -1. Values outside the range fail on the index.
            if (!(std::fabs(t - index) < 1e-6) || index < 0 || index >= points[k]) return -1;
            node = node * points[k] + index;
        }
        return node;
    }

    unsigned long fType;
    int fDim;
    KvInvColorTrafo* fInverse; // held by the chain behind this transform
    KvVector fLower, fUpper;
    double fFullStep; // the inverse's largest step without a table
    double fStep = 0.0;
    KvSmartPtr<KvTrafoLutTrafo> fAnswers;
};

// Right behind the inverse in a quality-0 chain: it passes the colour on and leaves the
// inverse's start as it was before the front set it, so that no later search outside
// the chain takes it.
class KvLevelEndTrafo : public KvTrafo
{
public:
    // Like the front, this reads the full step from the inverse when it is made, so both put back
    // the same value as long as the step is not changed between the two constructions.
    KvLevelEndTrafo(unsigned long type, KvInvColorTrafo* inverse)
        : fType(type), fDim(KvColorType::GetDim(type)), fInverse(inverse),
          fFullStep(inverse->GetMaxDelta())
    {
        SetProperty(kPropChannelWise, 0);
    }
    int GetSrcDim() const override { return fDim; }
    int GetDstDim(int) const override { return fDim; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    bool IsThreadSafe() const override { return true; }
    KvVector Transform(const KvVector& x) override
    {
        fInverse->SetStartColor(KvVector());
        fInverse->SetStartIsAnswer(false);
        fInverse->SetMaxDelta(fFullStep);
        return x;
    }

private:
    unsigned long fType;
    int fDim;
    KvInvColorTrafo* fInverse;
    double fFullStep;
};

// "FullRGB" replaced by "MaxRGB" wherever it is set.
long FullToMaxRGB(long word)
{
    // A word that carries both flags comes out with MaxRGB alone.
    return HasAny(word, E::kFullRGB) ? (word & ~E::kFullRGB) | E::kMaxRGB : word;
}

// A copy of a linearization (type and curves).
KvColorLinearization* CopyLinearization(const KvColorLinearization& lin)
{
    // A real copy is needed because the build resets single curves of it, while the link's own
    // tone transfer has to stay as it was. The dimension is set before the curves so that each has
    // a place to go.
    KvColorLinearization* copy = new KvColorLinearization(lin.GetSrcType());
    copy->SetDim(lin.GetDim());
    for (int i = 0; i < lin.GetDim(); ++i)
        copy->GetCurve(i) = lin.GetCurve(i);
    return copy;
}

// A new 16-bit table of trafo.
KvTrafo* Bake(KvTrafo* trafo, int gridKind, KvProgress* progress)
{
    KvSmartPtr<KvLinkGenericTrafo> baked(new KvLinkGenericTrafo(), true);
    baked->Build(trafo, gridKind, 0, progress);
    // The smart pointer covers an error during the sampling; the added reference is what the
    // caller adopts.
    baked->NewRef();
    return baked.Get();
}

// The forward model of a chart file: its device values fitted to its measurements. A file
// that is no chart, or a chart without both matrices, is error 3.
KvTrafo* NewChartModel(const KvFileSpec& fileSpec)
{
    KvColorChart chart;
    chart.ReadFromFile(fileSpec);
    const KvMatrix device = chart.GetMatrix('DCS ');
    const KvMatrix measured = chart.GetMatrix('CIE ');
    // Patches are columns, so equal widths mean that each device colour has its measurement. An
    // empty matrix counts as missing.
    if (device.Width() == 0 || measured.Width() == 0 || device.Width() != measured.Width())
        throw KvError(3, "neither an ICC profile nor a chart with device values and measurements",
                      __FILE__, __LINE__);
    // The chart stands for a printer (or display) here, as a profile would: each matrix in
    // its role (the reader checked each by its type only), every ink told apart, and a
    // paper to anchor the link to, lighter than every solid, as a printer profile's chart.
    const KvString set = "device link: chart " + fileSpec.GetName();
    KvCheckChartCharacterisesDevice(device, measured, set.c_str());
    KvCheckLightBesideDisplay(device, measured, set.c_str());
    return NewColorInterpolationTrafo(device, measured, 0, 0, nullptr);
}

} // namespace

// --- construction and settings ------------------------------------------------------------

KvDeviceLinkTrafo::KvDeviceLinkTrafo()
{
    // A link starts with a separation, so the modes that use fSeparation work without a call of
    // SetSeparation.
    fSeparation.Set(new KvGCRSeparation(KvVector(), 2.0, 0.0, 100.0, 400.0), true);
}

KvDeviceLinkTrafo::~KvDeviceLinkTrafo() = default;

void KvDeviceLinkTrafo::CopySettings(const KvDeviceLinkTrafo& other)
{
    // Objects behind smart pointers are shared with the other link, not cloned, and that includes
    // the built chain. The count of bypass searches and the last bypass level are not taken over.
    if (&other == this) return;
    fChain = other.fChain;
    fLinkMode = other.fLinkMode;
    fRendering1 = other.fRendering1;
    fRendering2 = other.fRendering2;
    fChromaCompression = other.fChromaCompression;
    fRenderingMix = other.fRenderingMix;
    fSrcDeviceBlack = other.fSrcDeviceBlack;
    fSrcPCSBlack = other.fSrcPCSBlack;
    fDstDeviceBlack = other.fDstDeviceBlack;
    fDstPCSBlack = other.fDstPCSBlack;
    fTotalInk = other.fTotalInk;
    fBlackLimit = other.fBlackLimit;
    fInkControlA = other.fInkControlA;
    fInkControlB = other.fInkControlB;
    fInkControlC = other.fInkControlC;
    fOptionWord = other.fOptionWord;
    fExceptionFlags = other.fExceptionFlags;
    fOptimizeExceptionFlags = other.fOptimizeExceptionFlags;
    fExceptionColors = other.fExceptionColors;
    fExceptionRange = other.fExceptionRange;
    fBypassBlack = other.fBypassBlack;
    fColorDifference = other.fColorDifference;
    fTolerance = other.fTolerance;
    fInkRange = other.fInkRange;
    fInkRangeClipping = other.fInkRangeClipping;
    fQuality = other.fQuality;
    fFillGrid = other.fFillGrid;
    fStartLevel = other.fStartLevel;
    fStartLevelStep = other.fStartLevelStep;
    fSrc2PCS = other.fSrc2PCS;
    fDst2PCS = other.fDst2PCS;
    fPCS2Dst = other.fPCS2Dst;
    fPCSStep = other.fPCSStep;
    fMergeLink = other.fMergeLink;
    fSeparation = other.fSeparation;
    fMultiColor = other.fMultiColor;
    fGamutMapping = other.fGamutMapping;
    fSrcLinearization = other.fSrcLinearization;
    fDstLinearization = other.fDstLinearization;
    fToneValueTransfer = other.fToneValueTransfer;
    fBlackCurve = other.fBlackCurve;
    fInverse = other.fInverse;
    fBakedTables = other.fBakedTables;
    fSmoothLevel = other.fSmoothLevel;
}

// All four depend on both models and on the rendering, so they go together. The next build finds
// them missing and calculates them anew, provided a destination model exists.
void KvDeviceLinkTrafo::DropLinearizations()
{
    fSrcLinearization.Set(nullptr, false);
    fDstLinearization.Set(nullptr, false);
    fToneValueTransfer.Set(nullptr, false);
    fBlackCurve.Set(nullptr, false);
}

void KvDeviceLinkTrafo::SetInkControl(double a, double b, double c)
{
    fInkControlA = a;
    fInkControlB = b;
    fInkControlC = c;
}

// Stores the black and total first and then completes them: a total of 0 or less is taken from the
// black, and every mode except 1 lets a search on the destination model settle both.
void KvDeviceLinkTrafo::SetInkLimit(const KvVector& black, double totalInk, int mode)
{
    fDstDeviceBlack = black;
    fTotalInk = totalInk;
    const double sum = black.GetDim() > 0 ? black.Sum() : 0.0;
    // A black of 60, 50, 50, 95 without a total gives 255. With an empty black the sum is 0 and
    // the total stays at 0.
    if (fTotalInk <= 0.0) fTotalInk = sum;
    // RGB runs against ink: the amount is counted down from 300. A black of 51, 51, 51 sums to
    // 153, which is 60 percent, so the total is at least 240; a black of 0, 0, 0 gives at least
    // 300.
    if (black.GetType() == kRGB) fTotalInk = std::max(fTotalInk, 300.0 - sum * 100.0 / 255.0);
    if (mode != 1 && black.GetDim() >= 4)
    {
        // The search uses fDst2PCS, so the destination model has to be set before a black with
        // four or more inks is given in a mode other than 1.
        KvAutoSeparation search(fDst2PCS.Get(), false, -100.0);
        search.CalcBlackPoint(fDstDeviceBlack, fTotalInk, mode, 0.0);
    }
}

// Only stores the values. A chain already built keeps working with the earlier ones until
// RebuildTrafo runs, because the build copies them into the stages.
void KvDeviceLinkTrafo::SetExceptions(long flags, long optimizeFlags, double range,
                                      double bypassBlack, const KvString& colours)
{
    fExceptionFlags = flags;
    fOptimizeExceptionFlags = optimizeFlags;
    fExceptionRange = range;
    fBypassBlack = bypassBlack;
    fExceptionColors = colours;
}

void KvDeviceLinkTrafo::SetRespectInkRange(double range, double clipping)
{
    fInkRange = range;
    fInkRangeClipping = clipping;
}

// Brings each pair into one form: the first rendering has the larger share and the mix is at most
// 0.5. Renderings 9 and 10 with mix 0.7 are stored as 10 and 9 with 0.3. The order counts, since
// several decisions of the build look at fRendering1 alone.
void KvDeviceLinkTrafo::SetRendering(int r1, int r2, double mix)
{
    // At either end of the mix, or for equal renderings, there is nothing to blend; both fields
    // get the same value, which is how the build recognises a single rendering.
    if (mix == 1.0 || r1 == r2 || mix == 0.0)
    {
        fRendering1 = fRendering2 = (mix == 0.0 ? r1 : r2);
        fRenderingMix = 0.0;
    }
    else if (KvIsStandardRendering(r1) || KvIsStandardRendering(r2))
    {
        // Standard renderings get no compression in the build and so have nothing to blend. The
        // nearer of the two is taken whole, the first one at exactly 0.5.
        fRendering1 = fRendering2 = (mix <= 0.5 ? r1 : r2);
        fRenderingMix = 0.0;
    }
    else if (mix > 0.5)
    {
        fRendering1 = r2;
        fRendering2 = r1;
        fRenderingMix = 1.0 - mix;
    }
    else
    {
        fRendering1 = r1;
        fRendering2 = r2;
        fRenderingMix = mix;
    }
    // The curves depend on whether the first rendering is relative, so they cannot outlive a
    // change.
    DropLinearizations();
}

void KvDeviceLinkTrafo::SetOptions(int quality, long optionWord)
{
    fQuality = quality;
    fOptionWord = optionWord;
}

void KvDeviceLinkTrafo::SetColorDifference(eKvColorDifference mode, double tolerance)
{
    // Zero or a negative mode stands for the default metric, 21.
    if (mode <= 0) mode = 21;
    if (mode != fColorDifference)
    {
        fColorDifference = mode;
        // The gamut mapping was set up for the old metric and must be made again. A new tolerance
        // alone does not touch it.
        fGamutMapping.Set(nullptr, false);
    }
    fTolerance = tolerance;
}

// Chooses the intent for the transforms taken from the profiles. It is evaluated when a profile is
// set, so the rendering has to be set first: a later SetRendering does not fetch them again.
int KvDeviceLinkTrafo::ProfileIntent() const
{
    if (KvIsStandardRendering(fRendering1)) return fRendering1;
    // Renderings 10 and 9 have an intent of their own only when unmixed; a blend of the two reads
    // intent 3 like the other non-standard ones.
    if (fRendering1 == 10 && fRendering2 == 10) return 1;
    if (fRendering1 == 9 && fRendering2 == 9) return 0;
    return 3;
}

void KvDeviceLinkTrafo::SetSrcProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt)
{
    // Holds an adopted transform until the method ends, so it is released even when a profile is
    // given and it goes unused, or when something throws. The setter below then takes a reference
    // of its own.
    KvSmartPtr<KvTrafo> given(trafo, adopt);
    if (profile == nullptr)
    {
        SetSrc2PCSTrafo(trafo, false);
        return;
    }
    // A device link's output is no connection space to link through; an abstract or a
    // named-colour profile converts no device's values.
    KvRefuseNoDeviceColours(*profile, "the link's source profile");
    SetSrc2PCSTrafo(profile->NewDCS2PCSTrafo(ProfileIntent(), -3, nullptr), true);
    const bool adobe = (fRendering1 == 9 && fRendering2 == 9) || (fRendering1 == 10 && fRendering2 == 10);
    // This must follow SetSrc2PCSTrafo, which clears the PCS black. The value is fetched only in
    // the PCS mode with an unmixed 9 or 10; elsewhere the build derives the black from the device
    // black.
    if (adobe && fLinkMode == kProfileLinkPCS)
        fSrcPCSBlack = profile->CalcSrcBlackPointBPC(1, nullptr, true);
    fSrcDeviceBlack = profile->CalcDCSBlackPoint(0, nullptr);
    // For four or more inks the black is settled further on the profile. The total is a local that
    // is needed for the call and then dropped, as a source has no ink limit in the link.
    if (fSrcDeviceBlack.GetDim() >= 4)
    {
        double total = 400.0;
        KvAutoSeparation().ProfileToBlackPoint(*profile, fSrcDeviceBlack, total, 2, 0.0);
    }
}

void KvDeviceLinkTrafo::SetSrc2PCSTrafo(KvTrafo* trafo, bool adopt)
{
    // The PCS black belonged to the earlier profile. The device black stays, so a caller who
    // changes only the model keeps it.
    fSrcPCSBlack = KvVector();
    fSrc2PCS.Set(trafo, adopt);
    DropLinearizations();
}

void KvDeviceLinkTrafo::SetDstProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt)
{
    KvSmartPtr<KvTrafo> given(trafo, adopt);
    if (profile == nullptr)
    {
        // A bare transform leads from device values to the connection space. The way back is
        // cleared with it, so the link needs a mode that inverts the model.
        SetDst2PCSTrafo(trafo, false);
        SetPCS2DstTrafo(nullptr, false);
        return;
    }
    KvRefuseNoDeviceColours(*profile, "the link's destination profile");
    const int intent = ProfileIntent();
    SetDst2PCSTrafo(profile->NewDCS2PCSTrafo(intent, -3, nullptr), true);
    SetPCS2DstTrafo(profile->NewPCS2DCSTrafo(intent, -3, nullptr), true);
    const bool adobe = (fRendering1 == 9 && fRendering2 == 9) || (fRendering1 == 10 && fRendering2 == 10);
    // Both setters above clear this black, so it can be set only after them.
    if (adobe && fLinkMode == kProfileLinkPCS)
        fDstPCSBlack = profile->CalcDstBlackPointBPC(1, nullptr, true);
    // Here the total does matter: the profile's black and total become the link's ink limit. Mode
    // 1 takes them as given, without a search.
    double total = 400.0;
    const KvVector black = profile->CalcDCSBlackPoint(0, &total);
    SetInkLimit(black, total, 1);
}

void KvDeviceLinkTrafo::SetDst2PCSTrafo(KvTrafo* trafo, bool adopt)
{
    fDstPCSBlack = KvVector();
    fDst2PCS.Set(trafo, adopt);
    DropLinearizations();
}

void KvDeviceLinkTrafo::SetPCS2DstTrafo(KvTrafo* trafo, bool adopt)
{
    fDstPCSBlack = KvVector();
    fPCS2Dst.Set(trafo, adopt);
    // The mapping may rest on the old destination, so the next build makes a new one when the
    // rendering calls for it.
    fGamutMapping.Set(nullptr, false);
}

void KvDeviceLinkTrafo::SetPCSProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt)
{
    KvSmartPtr<KvTrafo> given(trafo, adopt);
    if (profile == nullptr)
    {
        fPCSStep.Set(trafo, false);
        return;
    }
    // The step sits inside the PCS path between two connection space colours, so a profile with
    // device values at either end is error 3.
    if (!KvColorType::IsCIESpace(profile->GetDCS()) || !KvColorType::IsCIESpace(profile->GetPCS()))
        Fail(3, __LINE__);
    // A non-standard rendering always reads intent 3 here; 9 and 10 have no special case as they
    // do in ProfileIntent.
    fPCSStep.Set(profile->NewDCS2PCSTrafo(KvIsStandardRendering(fRendering1) ? fRendering1 : 3, -3,
                                          nullptr),
                 true);
}

void KvDeviceLinkTrafo::SetSrcProfile(const KvFileSpec& fileSpec)
{
    // An empty name removes the source, and the next build then stops with error 3.
    if (fileSpec.GetName().isEmpty())
    {
        SetSrc2PCSTrafo(nullptr, false);
        return;
    }
    if (KvFileSpecToFileType(fileSpec) == kFileTypeICC)
    {
        // The profile lives only inside this block; the link keeps the transforms made from it.
        KvICCProfile profile;
        profile.ReadFile(fileSpec, KvICCProfile::kReadAll);
        SetSrcProfile(&profile, nullptr, false);
        return;
    }
    SetSrc2PCSTrafo(NewChartModel(fileSpec), true);
}

void KvDeviceLinkTrafo::SetDstProfile(const KvFileSpec& fileSpec)
{
    if (fileSpec.GetName().isEmpty())
    {
        SetDst2PCSTrafo(nullptr, false);
        SetPCS2DstTrafo(nullptr, false);
        return;
    }
    if (KvFileSpecToFileType(fileSpec) == kFileTypeICC)
    {
        KvICCProfile profile;
        profile.ReadFile(fileSpec, KvICCProfile::kReadAll);
        SetDstProfile(&profile, nullptr, false);
        return;
    }
    // A chart gives a forward model only. Any table of an earlier profile must go, or the link
    // would join the new model to the old destination's way back.
    SetDst2PCSTrafo(NewChartModel(fileSpec), true);
    SetPCS2DstTrafo(nullptr, false);
}

void KvDeviceLinkTrafo::SetSeparation(KvColorSeparationBase* separation, bool adopt)
{
    fSeparation.Set(separation, adopt);
    // The mapping is set up with the separation, so a new separation needs a new mapping.
    fGamutMapping.Set(nullptr, false);
}

void KvDeviceLinkTrafo::SetMultiColorGeneration(KvMultiColorGeneration* generation, bool adopt)
{
    fMultiColor.Set(generation, adopt);
    fGamutMapping.Set(nullptr, false);
}

void KvDeviceLinkTrafo::SetMergeDLTrafo(KvTrafo* link, bool adopt) { fMergeLink.Set(link, adopt); }

// --- the transform ----------------------------------------------------------------------------

unsigned long KvDeviceLinkTrafo::GetSrcType() const
{
    // Until the first build there is no chain to ask, and the types stored in the base class are
    // returned.
    return fChain.Get() != nullptr ? fChain->GetSrcType() : KvColorTypeTrafo::GetSrcType();
}

unsigned long KvDeviceLinkTrafo::GetDstType(unsigned long srcType) const
{
    return fChain.Get() != nullptr ? fChain->GetDstType(srcType)
                                   : KvColorTypeTrafo::GetDstType(srcType);
}

// Answers through the chain, then hands colours that use only the first channels to the merge
// link. The main answer is calculated first because its channel count decides whether the merge
// link fits.
KvVector KvDeviceLinkTrafo::Transform(const KvVector& x)
{
    // The first call builds the chain if nobody did. IsThreadSafe says no until then, so threads
    // should start only after a build.
    if (fChain.Get() == nullptr) RebuildTrafo(nullptr);
    KvVector r = fChain->Transform(x);
    KvTrafo* merge = fMergeLink.Get();
    // A merge link with another number of output channels is ignored rather than treated as an
    // error.
    if (merge == nullptr || merge->GetDstDim(merge->GetSrcDim()) != r.GetDim()) return r;
    const int n = merge->GetSrcDim();
    if (x.GetDim() < n) return r;
    // With a merge link of 4 channels and a source of 6, the colour 10, 20, 30, 40, 0, 0.05 goes
    // to the merge link; with 0.2 in the last channel it keeps the main answer. The margin of 0.1
    // lets through rounding remains.
    for (int i = n; i < x.GetDim(); ++i)
        if (x[i] > 0.1) return r;
    // The cut colour carries the merge link's source type, so its first step sees the type it
    // expects.
    KvVector cut(n, merge->GetSrcType());
    for (int i = 0; i < n; ++i)
        cut[i] = x[i];
    return merge->Transform(cut);
}

bool KvDeviceLinkTrafo::IsThreadSafe() const
{
    return IsExactly<KvDeviceLinkTrafo>() && fChain.Get() != nullptr && fChain->IsThreadSafe() &&
           (fMergeLink.Get() == nullptr || fMergeLink->IsThreadSafe());
}

void KvDeviceLinkTrafo::RebuildTrafo(KvProgress* progress)
{
    // A failed build leaves the whole link as it was.
    const KvSmartPtr<KvColorLinearization> srcLin = fSrcLinearization, dstLin = fDstLinearization,
                                           transfer = fToneValueTransfer;
    // These members are changed while the build is still running, in steps 5 to 7. The chain and
    // its figures are set at the end and need no copy. The copies are references, which keep the
    // old objects alive even if the build drops them.
    const KvSmartPtr<KvCurveLinearization> blackCurve = fBlackCurve;
    const KvSmartPtr<KvOOGMappingTrafo> mapping = fGamutMapping;
    const KvVector dstBlack = fDstDeviceBlack;
    const double totalInk = fTotalInk;
    try
    {
        DoRebuildTrafo(progress);
    }
    catch (...)
    {
        fSrcLinearization = srcLin;
        fDstLinearization = dstLin;
        fToneValueTransfer = transfer;
        fBlackCurve = blackCurve;
        fGamutMapping = mapping;
        fDstDeviceBlack = dstBlack;
        fTotalInk = totalInk;
        // The caller still gets the original error, after the members are back.
        throw;
    }
}

void KvDeviceLinkTrafo::DoRebuildTrafo(KvProgress* progress)
{
    // 1. Types. A link joins a source to a destination: either missing is named (with the
    // codes callers know, 3 and 2).
    if (fSrc2PCS.Get() == nullptr)
        throw KvError(3, "device link: no source profile or transform to link from", __FILE__,
                      __LINE__);
    const unsigned long srcType = fSrc2PCS->GetSrcType();
    const int srcDim = KvColorType::GetDim(srcType);
    unsigned long dstType = 0;
    if (fDst2PCS.Get() != nullptr)
        dstType = fDst2PCS->GetSrcType();
    else if (fPCS2Dst.Get() != nullptr)
        dstType = fPCS2Dst->GetDstType(0);
    else
        throw KvError(2, "device link: no destination profile or transform to link to", __FILE__,
                      __LINE__);
    // The type and this count are variable because step 4 may replace them by those of a reduced
    // ink set.
    int dstDim = KvColorType::GetDim(dstType);

    // 2. Exception words: B for the second stage (the clip transform or behind the core),
    // A for the first.
    const long o = fOptimizeExceptionFlags;
    long B;
    // With purify or filter, B takes the optimization flags except those listed; otherwise it
    // takes only the zero black. Whatever B leaves, including bits above kBelowAuto, falls to A
    // two statements further on, so no flag is lost.
    if (HasAny(o, E::kPurify | E::kFilterExceptions))
        B = o & kBelowAuto &
            ~(E::kBlackOverprint | E::kLinearizeGray | E::kIgnoreGray | E::kFullBlack |
              E::kClipToEdge | E::kPreserve100Black | E::kFullBlackToBlack);
    else
        B = o & E::kPreserveZeroBlack;
    // The exception of step 24 keeps the primaries pure itself. Taken from B here, these flags end
    // up in A.
    if (HasAny(o, E::kPreserveTVI)) B &= ~(E::kPurePrimaries | E::kPureC | E::kPureM | E::kPureY);
    long A = (o & ~B) | fExceptionFlags;
    if (KvIsRelativeWhiteRendering(fRendering1)) A |= E::kPureWhite;
    // This looks at the device's own ink count, as step 4 has not reduced it yet.
    if (dstDim >= 5)
    {
        A = FullToMaxRGB(A);
        B = FullToMaxRGB(B);
    }

    KvSubProgress sub(progress, 0.0, 1.0);

    // 3. The PCS path and the destination model.
    KvSmartPtr<KvTrafoList> pcsPath(new KvTrafoList(), true);
    pcsPath->AddBack(fSrc2PCS.Get(), false);
    KvSmartPtr<KvTrafoList> dstModel(new KvTrafoList(), true);
    dstModel->AddBack(fDst2PCS.Get(), false);
    // dstModel is a list and never null, even without a model in it, so the presence of a model
    // has to be remembered separately.
    const bool hasModel = fDst2PCS.Get() != nullptr;

    // 4. Multi-colour generation: the model becomes one of the reduced ink set.
    int method = -1;
    if (fLinkMode != kProfileLinkPCS && fLinkMode != kProfileLinkDstTables && dstDim >= 4 &&
        dstType != kCMYK && fMultiColor.Get() != nullptr)
        method = fMultiColor->GetMethod();
    if (method >= 2)
    {
        // The generation is set up from the device's own model, so this must come before it is put
        // in front of that model. Afterwards dstModel accepts the reduced ink set, and dstType and
        // dstDim describe that set until step 27. Method 1 leaves the model alone and acts through
        // the separation and an extra exception.
        fMultiColor->SetupByTrafo(dstModel.Get());
        dstType = fMultiColor->GetSrcType();
        dstDim = KvColorType::GetDim(dstType);
        dstModel->AddFront(fMultiColor.Get(), false);
        dstModel->AddFront(new KvDefaultColorTrafo(dstType, dstType), true);
    }

    // 5. Linearizations.
    const long AB = A | B;
    if (HasAny(AB, E::kNoLinearization))
        DropLinearizations();
    else if (!(fSrcLinearization.Get() != nullptr && fDstLinearization.Get() != nullptr &&
               fSrcLinearization->GetSrcType() == srcType &&
               fDstLinearization->GetSrcType() == dstType) &&
             hasModel)
        CalcLinearizations(pcsPath.Get(), dstModel.Get());

    // 6. Destination black of the destination type.
    if (fDstDeviceBlack.GetType() != dstType)
    {
        // An RGB destination gets its black without a search; the total ink then follows from the
        // rule in SetInkLimit.
        if (dstType == kRGB)
            SetInkLimit(GetBlack(kRGB, 0), 0.0, 1);
        else if (KvColorType::IsInkSpace(fDstDeviceBlack.GetType()) &&
                 KvColorType::IsInkSpace(dstType))
        {
            // Between ink types the known black is converted and the total only grows: with a
            // total of 280 and a converted black of 300, it becomes 300, so the black itself stays
            // within the limit.
            fDstDeviceBlack = KvColorConversion(dstType, fDstDeviceBlack);
            fTotalInk = std::max(fTotalInk, fDstDeviceBlack.Sum());
        }
        else if (method >= 2)
        {
            // The black is one of the reduced ink set: it is searched on the model that
            // takes that set, not on the device's own model of all inks.
            fDstDeviceBlack = GetBlack(dstType, 1);
            fTotalInk = fDstDeviceBlack.Sum();
            KvAutoSeparation(dstModel.Get(), false, -100.0)
                .CalcBlackPoint(fDstDeviceBlack, fTotalInk, 0, 0.0);
        }
        else
            SetInkLimit(GetBlack(dstType, 1), 0.0, 0);
    }

    // 7. Gamut compression and mapping for the non-standard renderings.
    eKvColorDifference metric = fColorDifference;
    unsigned long diffSpace = kLcs;
    if (!KvIsStandardRendering(fRendering1))
    {
        // A black fetched from the profile in PCS terms goes first. Otherwise it is derived from
        // the device black on the source model.
        const KvVector srcBlack = KvColorType::IsCIESpace(fSrcPCSBlack.GetType())
                                      ? fSrcPCSBlack
                                      : TrafoToBlackPoint(fSrc2PCS.Get(), fSrcDeviceBlack);
        const KvVector dstBlack =
            KvColorType::IsCIESpace(fDstPCSBlack.GetType())
                ? fDstPCSBlack
                : TrafoToBlackPoint(hasModel ? dstModel.Get() : nullptr, fDstDeviceBlack);
        KvTrafo* model = hasModel ? dstModel.Get() : nullptr;
        KvSmartPtr<KvCompressionTrafo> first(new KvCompressionTrafo(), true);
        // Initialized before it is added, so the compression sees the source model alone. The
        // second one below is set up on the same bare path; added in between, the first would be
        // compressed again.
        first->InitTrafo(pcsPath.Get(), model, fRendering1, srcBlack, dstBlack);
        if (fRendering1 == fRendering2)
            pcsPath->AddBack(first.Get(), false);
        else
        {
            KvSmartPtr<KvCompressionTrafo> second(new KvCompressionTrafo(), true);
            second->InitTrafo(pcsPath.Get(), model, fRendering2, srcBlack, dstBlack);
            // Both compressions are blended in kLcs by fRenderingMix, which SetRendering keeps at
            // 0.5 or less.
            pcsPath->AddBack(
                new KvMergeColorTrafo(first.Get(), second.Get(), false, fRenderingMix, kLcs), true);
        }
        if (fGamutMapping.Get() == nullptr) fGamutMapping.Set(new KvOOGMappingTrafo(), true);
        // The mapping may answer with another metric than the one set. The inverse has to use the
        // same one, and the space of the comparison is chosen from it.
        metric = fGamutMapping->SetOptionsByColorDifference(fColorDifference);
        diffSpace = KvColorDifference(metric).BestColorSpace(kLcs);
    }

    // 8. Chroma.
    if (fChromaCompression != 1.0)
    {
        // The list adopts the object at once and keeps it alive, so it can be set up afterwards
        // through the plain pointer. A factor of exactly 1 leaves the step out.
        KvScaleChroma* scale = new KvScaleChroma();
        pcsPath->AddBack(scale, true);
        scale->SetType(kLcs);
        scale->SetMode(1, true);
        scale->SetSrcChroma(100.0);
        scale->SetChromaScaling(fChromaCompression);
    }

    // 9. The abstract step and the space of the colour difference.
    pcsPath->AddBack(fPCSStep.Get(), false);
    // Source path and destination model end in the same space, because the inverse compares the
    // colours of one with those of the other.
    pcsPath->AddBack(new KvDefaultColorTrafo(0, diffSpace), true);
    if (hasModel) dstModel->AddBack(new KvDefaultColorTrafo(0, diffSpace), true);

    // 10, 11. The exception stages.
    KvSmartPtr<KvColorException> stageA, stageB;
    if (KvColorException::SettingsApply(A, 0, fExceptionColors))
    {
        stageA.Set(new KvColorException(srcType, dstType), true);
        // Both stages get the same curves and ink limit. They differ in their flags, and the
        // exception colours go to this one alone.
        stageA->SetLinearization(fSrcLinearization.Get(), fDstLinearization.Get(), fBlackCurve.Get(),
                                 false);
        stageA->SetInkLimit(fDstDeviceBlack, fTotalInk);
        stageA->SetExceptions(A);
        stageA->SetExceptionRange(fExceptionRange);
        stageA->SetExceptionColors(fExceptionColors);
    }
    if (KvColorException::SettingsApply(B, method == 1 ? 1 : 0, KvString()))
    {
        stageB.Set(new KvColorException(srcType, dstType), true);
        stageB->SetLinearization(fSrcLinearization.Get(), fDstLinearization.Get(), fBlackCurve.Get(),
                                 false);
        stageB->SetInkLimit(fDstDeviceBlack, fTotalInk);
        stageB->SetExceptions(B);
        // Multi-colour method 1 asks for one further exception, which can make this stage
        // necessary even when B is empty.
        stageB->SetMoreExceptions(method == 1 ? 1 : 0);
        stageB->SetExceptionRange(fExceptionRange);
    }

    // 12. The inverse and the reference colour of the link mode.
    KvSmartPtr<KvInvColorTrafo> inverse;
    KvSmartPtr<KvSetRefColorTrafo> reference;
    KvSmartPtr<KvSetRefColorTrafo> pcsReference;
    KvSmartPtr<KvTrafo> direct;
    KvSmartPtr<KvColorLinearization> extraLin;
    KvCompensateTACSetRefColorTrafo* compensateTAC = nullptr;
    // For four or more inks the link mode decides. Each case leaves either an inverse with exactly
    // one kind of reference, or a direct transform, or nothing, in which case step 15 turns to the
    // destination's table.
    if (dstDim >= 4)
    {
        if (dstDim >= 5 && fToneValueTransfer.Get() != nullptr)
        {
            // Only the inks after the fourth follow the tone transfer; the first four are set back
            // to the identity. That change is why a copy is made.
            extraLin.Set(CopyLinearization(*fToneValueTransfer), true);
            for (int i = 0; i < 4 && i < extraLin->GetDim(); ++i)
                extraLin->GetCurve(i).Init();
        }
        if (fLinkMode < 0 || fLinkMode > 18) Fail(1, __LINE__);
        const long optionBits = fOptionWord | (HasAny(AB, E::kPreserveZeroBlack) ? 1 : 0);
        // The black ink of the destination's black is the limit the references work with; a black
        // of fewer than four channels means no limit.
        const double blackLimit = fDstDeviceBlack.GetDim() >= 4 ? fDstDeviceBlack[3] : 100.0;
        // The destination model as it is now, for the inverses made by the builder.
        KvSmartPtr<KvTrafoList> modelNow(new KvTrafoList(*dstModel), true);
        auto keep = [&] { inverse.Set(new KvInvColorTrafoKeepSeparation(1), true); };
        auto prefer = [&]
        { inverse.Set(new KvInvColorTrafoPreferBlack(0.0, 100.0, 0.0, 100.0), true); };
        // This reads the inverse at the moment of the call, so each case must create its inverse
        // before calling it.
        auto plain = [&] { reference.Set(new KvSetRefColorTrafo(inverse.Get()), true); };
        auto blackCurveOnReference = [&]
        {
            if (fBlackCurve.Get() == nullptr) return;
            if (extraLin.Get() == nullptr) extraLin.Set(new KvColorLinearization(dstType), true);
            // Replaces the identity that channel 3 may have been given above, leaving any curves
            // of the extra inks in place.
            if (extraLin->GetDim() > 3) extraLin->GetCurve(3) = *fBlackCurve;
        };
        // Method 1 lets the inverse follow the separation itself. Otherwise the builder makes a
        // complete way from the connection space to inks. If stage B has work and the source is
        // not RGB, that way only supplies the reference for a searching inverse; in all other
        // cases it becomes the direct transform.
        auto separationBranch = [&](KvColorSeparationBase* separation)
        {
            if (method == 1)
            {
                inverse.Set(new KvInvColorTrafoSeparation(separation, false), true);
                plain();
                return;
            }
            KvSmartPtr<KvTrafo> b(
                KvInvColorTrafoBuilder(metric, separation, nullptr, false).New(modelNow.Get()), true);
            if (srcType != kRGB && stageB.Get() != nullptr)
            {
                keep();
                pcsReference.Set(new KvPCSSetRefColorTrafo(
                                     static_cast<KvParametricInvColorTrafo*>(inverse.Get()), b.Get(),
                                     stageB.Get()),
                                 true);
            }
            else
                direct = b;
        };
        switch (fLinkMode)
        {
        case kProfileLinkPCS:
            // Neither an inverse nor a direct transform is made here, so step 15 takes fPCS2Dst.
            break;
        case kProfileLinkKeepSeparation:
            keep();
            plain();
            break;
        case kProfileLinkMaxK:
        {
            KvSmartPtr<KvColorSeparationBase> s(new KvMaxKSeparation(fDstDeviceBlack, fTotalInk, 0.0),
                                                true);
            separationBranch(s.Get());
            break;
        }
        case kProfileLinkMinK:
        {
            KvSmartPtr<KvColorSeparationBase> s(new KvMinKSeparation(fDstDeviceBlack, fTotalInk),
                                                true);
            separationBranch(s.Get());
            break;
        }
        case kProfileLinkBlackMinus20:
            prefer();
            reference.Set(new KvBlackMinus20SetRefColorTrafo(inverse.Get()), true);
            break;
        case kProfileLinkDstTables:
            keep();
            // This mode reads its reference from the destination's own tables, so a link without
            // them stops here.
            if (fPCS2Dst.Get() == nullptr) Fail(2, __LINE__);
            pcsReference.Set(
                new KvPCSSetRefColorTrafo(static_cast<KvParametricInvColorTrafo*>(inverse.Get()),
                                          fPCS2Dst.Get(), stageB.Get()),
                true);
            // The reference already comes as finished ink values from the destination, so the tone
            // transfer is not applied to it.
            extraLin.Set(nullptr, false);
            break;
        case kProfileLinkSeparation:
            separationBranch(fSeparation.Get());
            break;
        case kProfileLinkInkControl:
            keep();
            reference.Set(new KvInkControlSetRefColorTrafo(inverse.Get(), fInkControlA, fInkControlB,
                                                           fInkControlC, optionBits),
                          true);
            break;
        case kProfileLinkInkSaving:
        {
            // The plain pointer keeps the concrete type for the reference, while the smart pointer
            // owns the object.
            KvInvColorTrafoBlackAmount* amount = new KvInvColorTrafoBlackAmount();
            inverse.Set(amount, true);
            reference.Set(
                new KvInkSavingSetRefColorTrafo(fInkControlA, blackLimit, optionBits, amount), true);
            break;
        }
        case kProfileLinkOverlay:
        case kProfileLinkOverlaySeparation:
            prefer();
            // The cast holds because prefer() has just made an inverse of this type. The plain
            // overlay mode passes no separation.
            reference.Set(new KvOverlaySeparationSetRefColorTrafo(
                              fLinkMode == kProfileLinkOverlay ? nullptr : fSeparation.Get(),
                              fInkControlA, fInkControlB, blackLimit, optionBits,
                              static_cast<KvInvColorTrafoPreferBlack*>(inverse.Get())),
                          true);
            break;
        case kProfileLinkOptimizeCMY:
            inverse.Set(new KvInvColorTrafoOptimizeCMY(), true);
            plain();
            blackCurveOnReference();
            break;
        case kProfileLinkPreferBlack:
            prefer();
            plain();
            blackCurveOnReference();
            break;
        case kProfileLinkOptimizeBlack:
            inverse.Set(new KvInvColorTrafoOptimizeBlack(), true);
            plain();
            break;
        case kProfileLinkNormalizedCMYK:
        {
            keep();
            // The separation's answer is worked out on the model as copied above, without the ink
            // limit that step 14 adds, and serves as the reference the inverse starts from.
            KvSmartPtr<KvTrafo> n(
                KvInvColorTrafoBuilder(metric, fSeparation.Get(), nullptr, false).New(modelNow.Get()),
                true);
            pcsReference.Set(new KvPCSSetNormalizedCMYKRefColorTrafo(
                                 static_cast<KvParametricInvColorTrafo*>(inverse.Get()), n.Get(),
                                 optionBits),
                             true);
            break;
        }
        case kProfileLinkOptimizeCMYK:
            inverse.Set(new KvInvColorTrafoOptimizeCMYK(), true);
            plain();
            break;
        case kProfileLinkCMYKPlusK:
        {
            inverse.Set(new KvInvColorTrafoOptimizeCMYK(), true);
            inverse->SetMaxDelta(10.0);
            KvSmartPtr<KvTrafoList> normal(new KvTrafoList(), true);
            // This holds pcsPath itself, not a copy. When step 14 replaces the contents of that
            // list by a table, this path runs through the table as well.
            normal->AddBack(pcsPath.Get(), false);
            normal->AddBack(
                KvInvColorTrafoBuilder(metric, fSeparation.Get(), nullptr, false).New(modelNow.Get()),
                true);
            reference.Set(new KvCMYKPlusKSetRefColorTrafo(
                              normal.Get(), static_cast<KvParametricInvColorTrafo*>(inverse.Get())),
                          true);
            break;
        }
        case kProfileLinkBlackOnly:
            inverse.Set(new KvInvColorTrafoOptimizeBlack(), true);
            reference.Set(new KvSetBlackOnlyRefColorTrafo(inverse.Get()), true);
            break;
        case kProfileLinkCompensateTAC:
            keep();
            // The plain pointer is kept for step 18, which searches the compensation. The starting
            // value 50 stays in force when the source has fewer than four channels, as that step
            // is then skipped.
            compensateTAC = new KvCompensateTACSetRefColorTrafo(inverse.Get(), 50.0);
            reference.Set(compensateTAC, true);
            break;
        default:
            Fail(1, __LINE__);
        }
    }
    else if (dstDim == 3)
    {
        // With three channels the inverse is used for the table mode and for the non-standard
        // renderings other than 9 and 10. Everything else goes through the destination's table in
        // step 15, as do one and two channels.
        if (fLinkMode == kProfileLinkDstTables ||
            (!KvIsStandardRendering(fRendering1) && fRendering1 != 9 && fRendering1 != 10))
            inverse.Set(new KvInvColorTrafoEx(), true);
    }

    // 13. The linearization of the reference.
    if (extraLin.Get() != nullptr && !extraLin->isUnit(-1))
    {
        // At most one of the two references exists; identity curves are left out to save a pass
        // per colour.
        if (reference.Get() != nullptr) reference->SetLinearization(extraLin.Get(), false);
        if (pcsReference.Get() != nullptr) pcsReference->SetLinearization(extraLin.Get(), false);
    }
    if (method != 1)
    {
        if (reference.Get() != nullptr) reference->SetCutToCMYK(true);
        if (pcsReference.Get() != nullptr) pcsReference->SetCutToCMYK(true);
    }

    // 14. The inverse: ink limit, clip transform, baked tables.
    KvSmartPtr<KvDLClipColorTrafo> clip;
    bool stageBInClip = false;
    int baked = 0;
    bool smoothingFollows = false;
    if (inverse.Get() != nullptr)
    {
        const int gridKind = (srcDim >= 5 || dstDim >= 5) ? 0 : -2;
        // Affects only how the progress is shared out. If a smoothing follows, both tables
        // together get the first tenth, otherwise the whole of it.
        smoothingFollows = fQuality > 0 && (srcType == kRGB || (dstDim > 3 && (srcType == kCMYK || srcDim > 5)));
        // The comparison is true when both references exist or neither does, and either is error
        // 2.
        if (dstDim >= 4 && (reference.Get() != nullptr) == (pcsReference.Get() != nullptr))
            Fail(2, __LINE__);
        KvSmartPtr<KvInkLimitTrafo> inkLimit(new KvInkLimitTrafo(400.0, KvVector()), true);
        // A black of another type would be read with the wrong channels, so it is left out.
        if (fDstDeviceBlack.GetType() == dstType) inkLimit->SetBlack(fDstDeviceBlack);
        inkLimit->SetTotalInk(fTotalInk);
        inkLimit->SetOptions(HasAny(fOptionWord, 2) ? 5 : 3);
        if (KvColorType::IsDeviceSpace(dstType)) inkLimit->Setup(dstType);
        // With the limit in front, the model predicts what a candidate prints after limiting. The
        // clip transform below is given the same object, so prediction and result follow one
        // limit.
        dstModel->AddFront(inkLimit.Get(), false);
        dstModel->AddFront(new KvDefaultColorTrafo(dstType, 0), true);

        clip.Set(new KvDLClipColorTrafo(), true);
        clip->SetBlackCurve(fBlackCurve.Get());
        clip->SetInkLimit(inkLimit.Get());
        if (dstDim >= 4) clip->SetBlackLimit(fBlackLimit);
        if (stageB.Get() != nullptr)
        {
            // Inside the search, filtering always brings purifying with it. Step 22 does the
            // reverse for a stage that stands behind the core.
            if (HasAny(B, E::kFilterExceptions)) stageB->SetExceptions(B | E::kPurify);
            clip->SetException(stageB.Get());
            stageBInClip = true;
        }
        // The inverse passes its candidates through the clip transform, so exceptions, black limit
        // and ink limit shape the search instead of cutting its result afterwards.
        inverse->SetAdjustColorTrafo(clip.Get(), false);

        if (srcDim <= 4 && fQuality >= 0)
        {
            sub.SetNextMax(smoothingFollows ? 0.05 : 0.5);
            KvSmartPtr<KvTrafo> table(Bake(pcsPath.Get(), gridKind, &sub), true);
            // The list is emptied and refilled rather than replaced, so everything that already
            // refers to it gets the table. A negative quality skips this and keeps the exact path,
            // as does a source of more than four channels.
            pcsPath->Clear();
            pcsPath->AddBack(table.Get(), false);
            ++baked;
        }
        if (fQuality >= 0)
        {
            sub.SetNextMax(smoothingFollows ? 0.1 : 1.0);
            // Sampled after the ink limit was put in front, so the table already contains it.
            KvSmartPtr<KvTrafo> table(Bake(dstModel.Get(), gridKind, &sub), true);
            dstModel->Clear();
            dstModel->AddBack(table.Get(), false);
            ++baked;
        }
        // Given to the inverse only now, when the model has its final form.
        inverse->SetRefTrafo(dstModel.Get(), false);
        // The clip transform keeps no history: the searches need not repeat what left a
        // colour unchanged.
        inverse->SetPureAdjustment(true);
        // Every search starts at the smooth table's value or at the reference colour.
        inverse->SetNearStart(true);
        inverse->SetColorDifference(metric);
        inverse->SetMaxError(fTolerance);
        inverse->SetRespectInkRange(fInkRange, fInkRangeClipping);
    }

    // Quality 0 into four inks, keeping the separation: the searches of the table's grid
    // start from the answers of coarser grids solved before it (below).
    const bool levels = fQuality == 0 && fFillGrid > 5 && inverse.Get() != nullptr &&
                        fLinkMode == kProfileLinkKeepSeparation && method < 2 &&
                        KvColorType::IsDeviceSpace(srcType) && srcDim <= 4 && dstDim == 4;

    // 15. The direct transform. A destination given as a chart file has a model from its
    // device values only: where no inverse searches it, nothing leads to its device values.
    if (inverse.Get() == nullptr && direct.Get() == nullptr && fPCS2Dst.Get() == nullptr &&
        fDst2PCS.Get() != nullptr)
        throw KvError(3,
                      KvString::printf("the link's destination is no ICC profile (a chart file, or "
                                       "a model of its colours alone): "
                                       "a link of mode %d into its %d channels needs the "
                                       "destination's profile, which leads from the connection "
                                       "space to its device values",
                                       static_cast<int>(fLinkMode), dstDim)
                          .c_str(),
                      __FILE__, __LINE__);
    // With no inverse and no transform from the builder, the destination's own table leads to the
    // inks.
    if (inverse.Get() == nullptr && direct.Get() == nullptr) direct = fPCS2Dst;
    // Exactly one way must exist. Neither means there was no table to fall back on, which ends in
    // error 2.
    if ((inverse.Get() != nullptr) == (direct.Get() != nullptr)) Fail(2, __LINE__);

    // 16. The gamut mapping on the destination model.
    if (fGamutMapping.Get() != nullptr && !fGamutMapping->IsValid())
        fGamutMapping->SetMappingTrafo(dstModel.Get(), fSeparation.Get(), fMultiColor.Get());

    // 17. The chain.
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new KvDefaultColorTrafo(srcType, 0), true);
    // These steps pass the source colour on and hand it to the clip transform and to the PCS
    // reference. They have to stand ahead of pcsPath, behind which the device values are gone.
    if (clip.Get() != nullptr) chain->AddBack(new KvSetRefVectorTrafo(clip.Get(), false), true);
    if (pcsReference.Get() != nullptr)
        chain->AddBack(new KvSetRefVectorTrafo(pcsReference.Get(), false), true);
    chain->AddBack(reference.Get(), false);
    chain->AddBack(pcsPath.Get(), false);
    chain->AddBack(fGamutMapping.Get(), false);
    // This one stands behind the PCS path because it derives its reference from the connection
    // space colour, unlike the reference above, which reads the source device values.
    chain->AddBack(pcsReference.Get(), false);
    chain->AddBack(direct.Get(), false);
    chain->AddBack(inverse.Get(), false);
    if (levels) chain->AddBack(new KvLevelEndTrafo(inverse->GetDstType(0), inverse.Get()), true);
    chain->AddBack(new KvDefaultColorTrafo(0, dstType), true);

    // 18. The compensation of the TAC-compensating reference.
    if (fLinkMode == kProfileLinkCompensateTAC && srcDim >= 4 && dstDim >= 4 &&
        inverse.Get() != nullptr)
        KvDeviceLinkTools::CalcCompensateTACTrafo(chain.Get(), inverse.Get(), compensateTAC);

    // 19. Smoothing.
    int smoothLevel = kNoSmoothing;
    if (fQuality > 0 && inverse.Get() != nullptr)
    {
        KvSmartPtr<KvTrafo> smoothed;
        if (srcType == kRGB || (srcType == kCMYK && dstDim > 3))
        {
            // Quality 1 gives level 0, quality 2 gives -1, and anything higher -4.
            smoothLevel = fQuality == 1 ? 0 : (fQuality == 2 ? -1 : -4);
            sub.SetNextMax(1.0);
            smoothed.Set(NewTrafoToSmoothLink(chain.Get(), inverse.Get(), smoothLevel, &sub), true);
        }
        else if (srcDim >= 6 && dstDim >= 4)
        {
            // Sources of six or more channels are not given a regular table: the chain is
            // evaluated at selected colours and a smooth interpolation is fitted to the answers.
            const KvMatrix grid = KvTrafoToRefData(chain.Get(), 0);
            sub.SetNextMax(0.75);
            const KvMatrix results = chain->TransformMatrix(grid, &sub);
            sub.SetNextMax(1.0);
            smoothed.Set(NewColorInterpolationTrafo(grid, results, 7, 0, &sub), true);
        }
        if (smoothed.Get() != nullptr)
        {
            // Smoothing blurs the exact colours that stage B had secured during the search, so a
            // guard secures them again afterwards. Purify is taken out and then always set, which
            // means the guard purifies even when B is empty.
            long e = B & kBelowAuto &
                     ~(E::kBlackOverprint | E::kLinearizeGray | E::kIgnoreGray | E::kFullBlack |
                       E::kPurify | E::kClipToEdge | E::kPreserve100Black | E::kFullBlackToBlack);
            if (srcType == kRGB) e &= ~(E::kMaxCMY | E::kMaxRGB);
            KvSmartPtr<KvColorException> guard(new KvColorException(srcType, dstType), true);
            guard->SetExceptions(e | E::kPurify);
            guard->SetMoreExceptions(method == 1 ? 1 : 0);
            guard->SetExceptionRange(0.001);
            // The old chain now lives on inside the smoothed transform, so a new one is started
            // around it. The guard gets the source colour ahead of that transform and corrects its
            // result behind it.
            chain.Set(new KvTrafoList(), true);
            chain->AddBack(new KvDefaultColorTrafo(srcType, 0), true);
            chain->AddBack(new KvSetRefVectorTrafo(guard.Get(), false), true);
            chain->AddBack(smoothed.Get(), false);
            chain->AddBack(guard.Get(), false);
        }
        else
            smoothLevel = kNoSmoothing;
    }

    // 20. Black bypass.
    int bypassSearches = 0;
    double bypass = fBypassBlack;
    if (srcDim >= 4 && dstDim >= 4 &&
        (HasAny(A, E::kBlackOverprint | E::kPreserve100Black) || fBypassBlack < 100.0))
    {
        // A negative level asks for an automatic one. It is searched on the chain as it stands
        // here, before the bypass and the outer stages are added.
        if (bypass < 0.0)
        {
            bypass = KvDeviceLinkTools::CalcBypassBlack(chain.Get(), dstModel.Get(), fLinkMode,
                                                        fRendering1);
            ++bypassSearches;
        }
        // The front and rear parts share the same flags and level, and the front one knows the
        // rear one. They must enclose the whole core, as black that is bypassed skips everything
        // between them.
        KvSmartPtr<KvPostProcessColorTrafo> post(
            new KvPostProcessColorTrafo(A, bypass, fBlackCurve.Get()), true);
        chain->AddFront(new KvPreProcessColorTrafo(A, bypass, post.Get()), true);
        chain->AddBack(post.Get(), false);
    }

    // 21. The total ink.
    chain->AddBack(new KvInkLimitTrafo(fTotalInk, KvVector()), true);

    // 22. Stage B behind the core when no clip transform took it.
    if (stageB.Get() != nullptr && !stageBInClip)
    {
        // Behind the core there is no search left to purify along the way, so purify is turned
        // into filtering: a B with only purify set arrives here with only the filter flag.
        if (HasAny(B, E::kPurify | E::kFilterExceptions))
            stageB->SetExceptions((B & ~(E::kPurify | E::kFilterExceptions)) | E::kFilterExceptions);
        chain->AddFront(new KvSetRefVectorTrafo(stageB.Get(), false), true);
        chain->AddBack(stageB.Get(), false);
    }

    // 23. Stage A.
    if (stageA.Get() != nullptr)
    {
        // Added after stage B on both sides, so A encloses it: A sees the source before B does and
        // has its say on the result after B.
        chain->AddFront(new KvSetRefVectorTrafo(stageA.Get(), false), true);
        chain->AddBack(stageA.Get(), false);
    }

    // 24. Tone value increase kept.
    if (HasAny(AB, E::kPreserveTVI))
        chain->AddFront(KvDeviceLinkTools::CalcExceptionPreservingTVI(chain.Get(), fSrc2PCS.Get(),
                                                                      dstModel.Get()),
                        true);

    // 25. Full black.
    if (HasAny(AB, E::kFullBlack))
    {
        // Put around both stages, so neither of them can change a full black after it is set.
        KvSmartPtr<KvFullBlackColorTrafo> full(new KvFullBlackColorTrafo(), true);
        chain->AddFront(new KvSetRefVectorTrafo(full.Get(), false), true);
        chain->AddBack(full.Get(), false);
    }

    KvSmartPtr<KvLevelStartTrafo> levelStart;
    if (levels)
    {
        // Made only now, after the settings of the inverse are final. Placed ahead of the stages,
        // it receives the same colours that the tables of step 28 are filled with, so nodes can be
        // recognised.
        levelStart.Set(new KvLevelStartTrafo(srcType, inverse.Get()), true);
        chain->AddFront(levelStart.Get(), false);
    }

    // 26. The types at both ends.
    chain->AddFront(new KvDefaultColorTrafo(srcType, 0), true);
    chain->AddBack(new KvDefaultColorTrafo(0, dstType), true);

    // 27. The n-colour generation behind the reduced link.
    if (method >= 2)
    {
        const unsigned long nType = fMultiColor->GetDstType(0);
        // Until here the chain ended in the reduced ink set, and this spreads it over all inks of
        // the device.
        chain->AddBack(fMultiColor.Get(), false);
        // The generation changes the amounts, so the total is limited once more, now on the full
        // ink set.
        chain->AddBack(new KvInkLimitTrafo(fTotalInk, KvVector()), true);
        chain->AddBack(new KvDefaultColorTrafo(0, nType), true);
        if (HasAny(AB, E::kMaxCMY | E::kMaxRGB))
        {
            KvSmartPtr<KvColorException> e(new KvColorException(srcType, nType), true);
            // The earlier stages saw only the reduced set. The maximum colours have to be secured
            // again in terms of the device's inks.
            e->SetExceptions((AB & (E::kMaxCMY | E::kMaxRGB)) | E::kFilterExceptions);
            e->SetExceptionRange(fExceptionRange);
            chain->AddFront(new KvDefaultColorTrafo(srcType, 0), true);
            // In front of the type step added just before, so the exception receives the source
            // colour first of all.
            chain->AddFront(new KvSetRefVectorTrafo(e.Get(), false), true);
            chain->AddBack(e.Get(), false);
        }
    }

    // 28. The coarser grids of a quality-0 link, 5, 9, ... points below the table's grid,
    // in order. Every node of a level is one pass through the chain: its search starts
    // from the level before (a node that level has takes its answer), and the finished
    // level is the start of the next. Each node reads only finished levels, so the
    // answers are the same for every thread count.
    int startLevel = 0;
    double startLevelStep = 0.0;
    if (levelStart.Get() != nullptr)
    {
        // Doubling the intervals, 4, 8, 16, makes each node of a level a node of the next one too.
        // A table grid of 33 gives the levels 5, 9 and 17; a grid of 17 gives 5 and 9. Since
        // levels needs a grid above 5, there is at least one.
        for (int h = 5; h < fFillGrid; h = 2 * h - 1)
        {
            KvArray<int> points;
            for (int i = 0; i < srcDim; ++i)
                points.AddBack(h);
            KvSmartPtr<KvTrafoLutTrafo> answers(new KvTrafoLutTrafo(2), true);
            // The bounds are set before filling, and they are the ones NodeOf calculates with.
            // Other bounds would shift the nodes.
            answers->InitInLutBounds(levelStart->GetLower(), levelStart->GetUpper());
            answers->InitWithTrafo(chain.Get(), points, KvTrafoLutTrafo::kComplete);
            // The table is exchanged only after it is full: while it is filled, the chain still
            // reads the level before. The last level stays in place and also serves the later
            // calls of the link.
            levelStart->SetAnswers(answers.Get());
            startLevel = h;
            startLevelStep = levelStart->GetStep();
        }
    }

    // The results are stored only here, with the chain complete, so an error in any step above
    // leaves the previous chain in use.
    fChain = chain;
    fStartLevel = startLevel;
    fStartLevelStep = startLevelStep;
    fInverse.Set(inverse.Get(), false);
    fBakedTables = baked;
    fSmoothLevel = smoothLevel;
    // The count runs on over all builds, whereas the level below is that of the latest build.
    fBypassBlackSearches += bypassSearches;
    fLastBypassBlack = bypass;
    if (progress != nullptr) progress->DoProgress(1.0);
}

// --- links from files ----------------------------------------------------------------------

KvDeviceLinkTrafo* LinkDeviceProfiles(const KvFileSpec& source, const KvFileSpec& destination,
                                      int rendering, eKvProfileLinkType mode)
{
    // The smart pointer releases the link if reading a file or building fails.
    KvSmartPtr<KvDeviceLinkTrafo> link(new KvDeviceLinkTrafo(), true);
    // Mode and rendering come before the profiles, because the profile setters choose the intent
    // and the PCS black by them.
    link->SetLinkMode(mode);
    // With mix 0 the second rendering is ignored, so its value 0 has no effect.
    link->SetRendering(rendering, 0, 0.0);
    link->SetSrcProfile(source);
    link->SetDstProfile(destination);
    // Built here rather than at the first Transform, so errors of the build reach the caller of
    // this function.
    link->RebuildTrafo(nullptr);
    // The caller owns this reference; the local pointer gives up its own on return.
    link->NewRef();
    return link.Get();
}
