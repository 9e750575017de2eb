// The printer tables: the builder gets the black generation and the gamut-mapping
// settings of the options, every table its grid, and then builds the table set from the
// device model or from the prepared measurement data.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvAutoSeparation.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{

// The chroma factor of a chroma compression option: c < 0 widens, c > 0 narrows.
double ChromaFactor(long c)
{
    return c < 0 ? (100.0 - static_cast<double>(c)) / 100.0
                 : 100.0 / (static_cast<double>(c) + 100.0);
}

// A colour-difference option by name; an unknown name keeps the builder's default.
eKvColorDifference ColorDifferenceOption(const KvString& name)
{
    if (name == "-1") return -1;
    return KvColorDifference::NameToMode(name);
}

// The most grid points per channel a LUT tag holds (its grid field is one byte).
constexpr long kMaxGridOverride = 255;
// The most nodes of one table: 129 points on each of three channels.
constexpr double kMaxGridNodes = 129.0 * 129.0 * 129.0;

// Whether the options ask a data step to move the measurements on purpose: another
// light, a brightener correction, another paper white or a compressed device range.
bool MovesMeasurements(QuillProfiler& profiler)
{
    auto set = [&](const char* key) { return !profiler.GetOption(key, "", false).isEmpty(); };
    auto nonZero = [&](const char* key)
    { return profiler.GetOption(key, "0", false).atof() != 0.0; };
    return (set("SrcIllumination") && set("DstIllumination")) || nonZero("BrightenerCorrection") ||
           set("WhiteXYZCorrection") || nonZero("MeasurementCompression");
}

// Measured colours as Lab (XYZ or Lab data; empty for any other kind).
KvMatrix MeasuredLab(const KvMatrix& pcs)
{
    if (pcs.GetType() == 'Lab ') return pcs;
    if (pcs.GetType() != 'XYZ ') return KvMatrix();
    KvMatrix lab = KvCIEConversionMatrix('Lab ', pcs);
    lab.SetType('Lab ');
    return lab;
}

} // namespace

// A printer of fewer than four inks builds no black generation: its darkest colour is
// every ink at 100 (the black point GetBlackpoint gives it), whatever "InkMax" says. A
// limit below 100 on one of its inks would be answered and not kept, so it is refused by
// name. Values past the printer's channels (the black of a four-ink text) and a black
// point taken from a profile ("Profile" and its kin) ask nothing of its inks.
void QuillProfiler::RefuseInkMaxWithoutBlackPoint(unsigned long device)
{
    const int inks = KvColorType::GetDim(device);
    if (!KvColorType::IsInkSpace(device) || inks < 1) return;
    const KvString text = GetOption("InkMax", "", false);
    if (text.isEmpty() || text == "Auto" ||
        KvAutoSeparation::Name2Mode(text, kBlackPointAuto) > kBlackPointEqualCMY)
        return;
    if (inks >= 4)
    {
        RefuseLockedBlackPointThatIsNoBlack(text);
        return;
    }
    const KvVector limits = KvOptionNumbers("InkMax", text, kOptAllProfiles);
    for (int i = 0; i < inks && i < limits.GetDim(); ++i)
        if (limits[i] < 100.0)
            throw KvError(3,
                          KvString::printf("\"InkMax\" %s: a printer profile of %d channel%s "
                                           "('%s') has no black point to limit; its darkest "
                                           "colour is every ink at 100 (%s asked for "
                                           "%g)",
                                           text.c_str(), inks, inks == 1 ? "" : "s",
                                           KvString().FromSig(device).c_str(),
                                           KvColorType::ChannelText(device, i).c_str(), limits[i])
                              .c_str(),
                          __FILE__, __LINE__);
}

// A locked black point ("InkMax" numbers with "Lock": taken as given, no search) is the
// darkest colour of the printer's tables: every colour darker than it prints as it, and
// the neutrals run from the paper down to it. It has to be a black: on the device model
// the search would use (the same black point, lowered to "InkTotal" as the calculation
// lowers it), at least as dark as the darkest solid of cyan, magenta and yellow alone.
// Lighter, the tables would print that solid's darker shades, and all the dark greys,
// lighter than one ink alone: a black point of 5 % black prints the dark half of the
// scale as a 5 % tint, and one of no ink at all is the paper. Refused (3) by name before
// any work. Without a model (no data yet) nothing is known, and nothing is refused.
void QuillProfiler::RefuseLockedBlackPointThatIsNoBlack(const KvString& text)
{
    if (KvAutoSeparation::Name2Mode(text, kBlackPointAuto) != kBlackPointLock) return;
    KvVector given = KvOptionNumbers("InkMax", text, kOptAllProfiles);
    if (given.GetDim() == 0) return;
    given.Limit(0.0, 100.0);
    KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
    KvSmartPtr<KvTrafo> model(GetDCS2PCSSeparationTrafo(1, order.Get(), nullptr), true);
    if (model.IsNull()) return;
    const unsigned long d = model->GetSrcType();
    const int dDim = model->GetSrcDim();
    if (!KvColorType::IsInkSpace(d) || d == 'RGB ' || dDim < 4 || KvColorType::GetDim(d) != dDim)
        return;
    // The black point as the calculation locks it (GetBlackpoint, steps 3 and 5).
    KvVector black = GetMaxColor(d);
    for (int i = 0; i < dDim; ++i)
        if (i < given.GetDim())
            black[i] = given[i];
        else if (i >= 4)
            black[i] = 0.0;
    const double total = GetNumberOption("InkTotal", "400", false);
    if (total > 0.0 && black.Sum() > total) black = KvColorSeparationBase::AdjustTAC(black, total);
    black.SetType(d);
    const auto lightness = [&](const KvVector& device)
    { return KvColorConversion('Lab ', model->Transform(device)); };
    const KvVector lab = lightness(black);
    static const char* const kInk[3] = {"cyan", "magenta", "yellow"};
    int darkest = 0;
    double solid[3];
    for (int c = 0; c < 3; ++c)
    {
        solid[c] = lightness(GetPrimaryColor(d, c))[0];
        if (solid[c] < solid[darkest]) darkest = c;
    }
    if (lab[0] <= solid[darkest]) return;
    const double paper = lightness(GetWhite(d))[0];
    KvString values;
    for (int i = 0; i < dDim; ++i)
        values += KvString::printf(i > 0 ? " %g" : "%g", black[i]);
    throw KvError(3,
                  KvString::printf("\"InkMax\" %s: the locked black point (%s %s) has L* %.1f "
                                   "on the device model (the paper %.1f), lighter than the %s "
                                   "solid alone (channel %d, L* %.1f); a black point is the "
                                   "darkest colour of the printer's tables, which would print "
                                   "every darker colour as it: lock one at least as dark as "
                                   "the darkest solid of cyan, magenta and yellow",
                                   text.c_str(), KvColorType::GetName(d).c_str(), values.c_str(),
                                   lab[0], paper, kInk[darkest], darkest + 1, solid[darkest])
                      .c_str(),
                  __FILE__, __LINE__);
}

namespace
{
// The options that override the grid of one table, in the order of the tables: A2B0, A2B1,
// A2B2, B2A0, B2A1, B2A2, the gamut tag.
constexpr const char* kGridKeys[7] = {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0",
                                      "GridB2A1", "GridB2A2", "GridGamut"};
} // namespace

void QuillProfiler::GetGridSizes(unsigned long type, int& a2b0, int& a2b1, int& a2b2, int& b2a0,
                                 int& b2a1, int& b2a2, int& gamut)
{
    PresetGridSizes(type, a2b0, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    const int d = KvColorType::GetDim(type);
    int* const grids[7] = {&a2b0, &a2b1, &a2b2, &b2a0, &b2a1, &b2a2, &gamut};

    // Overrides of single tables, after the filling: they reach no other table.
    CheckGridOverrides();
    for (int t = 0; t < 7; ++t)
    {
        const long v = GetIntegerOption(kGridKeys[t], "0", false);
        if (v >= 2) *grids[t] = static_cast<int>(v);
    }
    // A table of more nodes than a calculation finishes in the time and memory a user
    // waits for (129 points on three channels, 38 on four) is refused before it is
    // filled.
    for (int t = 0; t < 7; ++t)
    {
        const int inputs = t < 3 ? d : 3;
        double nodes = 1.0;
        for (int i = 0; i < inputs; ++i)
            nodes *= *grids[t];
        if (nodes > kMaxGridNodes)
            throw KvError(3,
                          KvString::printf("%s: %d points on %d channels are %.0f table nodes, "
                                           "more than %.0f",
                                           kGridKeys[t], *grids[t], inputs, nodes, kMaxGridNodes)
                              .c_str(),
                          __FILE__, __LINE__);
    }
}

void QuillProfiler::PresetGridSizes(unsigned long type, int& a2b0, int& a2b1, int& a2b2, int& b2a0,
                                    int& b2a1, int& b2a2, int& gamut)
{
    const int d = KvColorType::GetDim(type);
    long size = GetIntegerOption("ProfileSize", "1", false);
    a2b0 = a2b1 = a2b2 = b2a0 = b2a1 = b2a2 = gamut = 0;
    if (size < -3) size = 1;

    auto a2b = [d](int kind) { return KvLink::GetGridSize(d, kind); };
    auto b2a = [](int kind) { return KvLink::GetGridSize(3, kind); };
    switch (size)
    {
    case 1:
        a2b0 = a2b(kGridDefault);
        b2a0 = b2a(kGridDefault);
        break;
    case 0:
        a2b0 = a2b(kGridSmall);
        b2a0 = b2a(kGridSmall);
        break;
    case -1:
        a2b0 = a2b(kGridMini);
        b2a0 = b2a(kGridMini);
        break;
    case -2:
        a2b0 = a2b(kGridMini);
        a2b1 = a2b(kGridLarge);
        b2a0 = b2a(kGridMini);
        b2a1 = b2a(kGridLarge);
        break;
    case -3:
        a2b0 = a2b(kGridLarge);
        a2b1 = a2b(kGridMini);
        a2b2 = a2b(kGridMini);
        b2a0 = b2a(kGridLarge);
        b2a1 = b2a(kGridMini);
        b2a2 = b2a(kGridMini);
        break;
    case 2:
        a2b0 = a2b(kGridMediumLarge);
        a2b2 = a2b(kGridDefault);
        b2a0 = b2a(kGridLarge);
        b2a2 = b2a(kGridDefault);
        break;
    case 3:
        a2b0 = a2b(kGridLarge);
        a2b1 = a2b(kGridVeryLarge);
        b2a0 = b2a(kGridLarge);
        b2a1 = b2a(kGridVeryLarge);
        break;
    default: // 4 and above
        a2b0 = a2b(kGridVeryLarge);
        b2a0 = b2a(kGridVeryLarge);
        break;
    }

    // Tables the preset leaves open follow their neighbours.
    if (a2b1 == 0) a2b1 = a2b0;
    if (b2a1 == 0) b2a1 = b2a0;
    if (a2b2 == 0) a2b2 = a2b0;
    if (b2a2 == 0) b2a2 = b2a0;
    if (gamut == 0) gamut = b2a1;
}

void QuillProfiler::RefuseGridBehindBrokenPromise(const KvICCProfile& profile, unsigned long table,
                                                  unsigned long type, const KvError& broken)
{
    constexpr unsigned long kTables[6] = {'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2'};
    const unsigned long* found = std::find(std::begin(kTables), std::end(kTables), table);
    if (found == std::end(kTables) || broken.GetErr() != 2) return;
    const auto t = static_cast<int>(found - std::begin(kTables));
    const long asked = GetIntegerOption(kGridKeys[t], "0", false);
    int preset[7];
    PresetGridSizes(type, preset[0], preset[1], preset[2], preset[3], preset[4], preset[5],
                    preset[6]);
    // Only a grid coarser than the preset's, and the one the table was built at, is the
    // option's doing.
    if (asked < 2 || asked >= preset[t] ||
        profile.GetTagGridSize(static_cast<icTagSignature>(table)) != asked)
        return;
    // "promise broken: <promise>: <detail>" from QuillBrokenPromise.
    std::string promise = broken.GetMessage() != nullptr ? broken.GetMessage() : "";
    const std::string prefix = "promise broken: ";
    if (promise.compare(0, prefix.size(), prefix) == 0) promise.erase(0, prefix.size());
    std::string detail;
    if (const size_t colon = promise.find(": "); colon != std::string::npos)
    {
        detail = " (" + promise.substr(colon + 2) + ")";
        promise.erase(colon);
    }
    throw KvError(3,
                  KvString::printf("\"%s\" %ld: a table of %ld points per channel on %d "
                                   "channels breaks the promise that %s%s; the preset's grid for "
                                   "this table (\"ProfileSize\" %ld) has %d points",
                                   kGridKeys[t], asked, asked,
                                   t < 3 ? KvColorType::GetDim(type) : 3, promise.c_str(),
                                   detail.c_str(), GetIntegerOption("ProfileSize", "1", false),
                                   preset[t])
                      .c_str(),
                  __FILE__, __LINE__);
}

void QuillProfiler::CheckGridOverrides()
{
    for (const char* key : kGridKeys)
        if (GetIntegerOption(key, "0", false) > kMaxGridOverride)
            throw KvError(
                3,
                KvString::printf("%s: a table holds at most %ld grid points", key, kMaxGridOverride)
                    .c_str(),
                __FILE__, __LINE__);
}

void QuillProfiler::CalcPrtrTrafoTags(KvICCProfilePrtr& profile, KvProgress* progress)
{
    // 1. The model (may be null) and copies of the data. Without either there is nothing
    // to fit a model to: said here, where the missing data can be named, rather than by
    // the fit deep in the tables.
    KvSmartPtr<KvTrafo> model(mDCS2PCSTrafo, false);
    if (model.IsNull() && mDCSData.Width() == 0)
        throw KvError(3,
                      ("\"" + GetOption("ProfileType", "Printer", false) +
                       "\": no measurement data to fit the device model to (no device and "
                       "measured sets were given, and no \"RefProfile\")" +
                       DataRefusalNote())
                          .c_str(),
                      __FILE__, __LINE__);
    KvMatrix f = mDCSData;
    KvMatrix e = mPCSData;
    KvMatrix adaptation;
    KvSubProgress sub(progress, 0.0, 1.0);

    // 2. The channel order: the data and the model as seen in the profile's order.
    KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
    if (!order.IsNull())
    {
        order->ToggleMode();
        f = order->TransformMatrix(f, nullptr);
        order->ToggleMode();
        if (!model.IsNull())
        {
            KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
            chain->AddBack(new KvDefaultColorTrafo(0, model->GetSrcType()), true);
            chain->AddBack(order.Get(), false);
            chain->AddBack(model.Get(), false);
            model.Set(chain.Get(), false);
        }
    }

    // 3. Black generation and multi-colour generation.
    // The models fitted for it report at the start of the tables' progress: they come
    // before the first step of its scale, and may take long.
    KvVector blackPoint;
    double tac = 400.0;
    KvSmartPtr<KvColorSeparationBase> separation;
    {
        KvStillProgress fits(&sub);
        struct Fitting
        {
            KvProgress*& progress;
            ~Fitting() { progress = nullptr; }
        } fitting{mModelFitProgress};
        if (progress != nullptr) mModelFitProgress = &fits;
        sub.DoProgressAgain();
        separation.Set(NewSeparation(blackPoint, tac, 0, order.Get()), true);
        sub.DoProgressAgain();
    }
    profile.SetSeparation(separation.Get(), false);
    profile.SetMultiColorGeneration(NewMCSeparation("0"), true);
    // A device of four inks or more keeps a black limit through its black generation.
    // Without one (a channel order that moves black off the fourth channel of the build
    // order) the limit is refused here, before the tables are built; an asked total is
    // kept by the tables themselves (KeepAskedTotalWithoutBlack).
    if (separation.IsNull() && profile.GetMultiColorGeneration() == nullptr && !order.IsNull())
    {
        const unsigned long type = model.IsNull() ? f.GetType() : model->GetSrcType();
        const int inks = model.IsNull() ? f.Height() : model->GetSrcDim();
        KvVector inkMax;
        inkMax.SetString(GetOption("InkMax", "", false));
        if (KvColorType::IsInkSpace(type) && inks >= 4 && inkMax.GetDim() >= 4 && inkMax[3] < 100.0)
            throw KvError(3,
                          ("the black of \"InkMax\" " + GetOption("InkMax", "", false) +
                           ": a printer profile keeps a black limit through its black generation, "
                           "and there is none: the fourth channel of the order \"ChannelOrder\" " +
                           GetOption("ChannelOrder", "", false) + " builds in is not black")
                              .c_str(),
                          __FILE__, __LINE__);
    }
    // The black generation puts its black on the fourth channel of the order the tables are
    // built in. Without an order that is the device's fourth channel: where the solids of the
    // data (or of the model) show the black ink on another channel, the black would be
    // generated on a spot ink, or (a black point without black there) none would be built at
    // all, and either way the black ink is left unused. Taking the solids' order unasked
    // would read "InkMax" and the other lists of inks in another order than the caller wrote
    // them, so it is refused by name instead. A multi-colour generation that replaces the
    // black generation decides the inks itself.
    if (order.IsNull() && (!separation.IsNull() || profile.GetMultiColorGeneration() == nullptr))
    {
        const unsigned long type = model.IsNull() ? f.GetType() : model->GetSrcType();
        const int inks = KvColorType::GetDim(type);
        if (KvColorType::IsInkSpace(type) && type != 'RGB ' && inks >= 4)
        {
            QuillInkChannels solids;
            if (KvColorType::IsDeviceSpace(mDCSData.GetType()) &&
                KvColorType::IsCIESpace(mPCSData.GetType()))
                GetDataToInks(mDCSData, mPCSData, solids.channel[0], solids.channel[1],
                              solids.channel[2], solids.channel[3]);
            else
                solids = QuillInkChannelsOf(model.Get());
            for (int c : solids.channel)
                if (c < 0) solids.established = false;
            const int black = solids.channel[3];
            if (black >= 0 && black < inks && black != 3)
                throw KvError(
                    3,
                    KvString::printf(
                        "\"BlackGeneration\" without \"ChannelOrder\": the solids of the data "
                        "show the black ink on channel %d (%s), and the black generation puts "
                        "its black on channel 4, which holds another ink, so the black ink "
                        "would go unused; \"ChannelOrder\" "
                        "\"Auto\" builds with the black where the solids show it (\"InkMax\" "
                        "then lists cyan, magenta, yellow and black first, the other inks "
                        "after them)",
                        black + 1,
                        solids.established ? QuillInkChannelsText(solids).c_str()
                                           : "the other inks not all shown")
                        .c_str(),
                    __FILE__, __LINE__);
        }
    }
    // A black-point text a reference brought with its stored settings is read now.
    RefuseInkMaxWithoutBlackPoint(model.IsNull() ? f.GetType() : model->GetSrcType());

    // 4. The compression options.
    const long perc = GetIntegerOption("PerceptualCompression", "0", false);
    const long perc2 = GetIntegerOption("PerceptualCompression2", "0", false);
    const long percChroma = GetIntegerOption("PerceptualChromaCompression", "0", false);
    const double percMerge = GetNumberOption("PerceptualCompressionMergeFactor", "0", false);
    const long sat = GetIntegerOption("SaturationCompression", "0", false);
    const long sat2 = GetIntegerOption("SaturationCompression2", "0", false);
    const long satChroma = GetIntegerOption("SaturationChromaCompression", "0", false);
    const double satMerge = GetNumberOption("SaturationCompressionMergeFactor", "0", false);
    const eKvColorDifference cd0 = ColorDifferenceOption(GetOption("OOGMethod", "-1", false));
    const eKvColorDifference cd1 = ColorDifferenceOption(GetOption("OOGMethod1", "-1", false));
    const eKvColorDifference cd2 = ColorDifferenceOption(GetOption("OOGMethod2", "-1", false));

    // 5. The reference gamut of compression method 13 (perceptual or saturation).
    KvTrafo* reference = nullptr;
    if (perc == 13 || perc2 == 13 || sat == 13 || sat2 == 13)
        reference = GetOptionProfileTrafo("RefGamutProfile", 1, -3);

    // 6. The builder's settings.
    profile.SetCompressionRefTrafo(reference, true);
    profile.SetPerceptualCompression(static_cast<int>(perc), ChromaFactor(percChroma),
                                     static_cast<int>(perc2), percMerge * 0.01);
    profile.SetSaturationCompression(static_cast<int>(sat), ChromaFactor(satChroma),
                                     static_cast<int>(sat2), satMerge * 0.01);
    profile.SetColorDifferences(cd0, cd1, cd2);

    // 7. The tables.
    int g[7];
    const KvMatrix noGridData;
    KvMatrix fitDevice, fitLab; // the data the tables follow, in the order they are built in
    double buildFit = -1.0;     // their figure in that order (with a channel order)
    // The tables follow their data; a grid asked for that is too coarse for it is named.
    const auto holdFit = [&](const KvMatrix& device, double bound)
    {
        try
        {
            QuillCheckFitPromise(profile, device, fitLab, bound);
        }
        catch (const KvError& broken)
        {
            RefuseGridBehindBrokenPromise(profile, profile.GetDCS2PCSTag(3), device.GetType(),
                                          broken);
            throw;
        }
    };
    if (!model.IsNull())
    {
        GetGridSizes(model->GetSrcType(), g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        profile.CalcLUTs(model.Get(), g[0], g[1], g[2], g[3], g[4], g[5], g[6], noGridData, &sub);
    }
    else
    {
        sub.SetNextMax(0.1);
        const KvMatrix measuredDevice = f;
        const KvMatrix measuredLab = MeasuredLab(e);
        ProcessDataOptions(f, e, adaptation, &sub);
        KvCIETrafo toLab(e.GetType(), 'Lab ');
        e = toLab.TransformMatrix(e, nullptr);
        e.SetType('Lab ');
        if (adaptation.Height() == 3 && adaptation.Width() == 3)
        {
            KvSmartPtr<KvChromaticAdaptationTag> chad(new KvChromaticAdaptationTag('chad'), true);
            chad->SetMatrix(adaptation);
            profile.AddTag(chad.Get(), false);
        }
        GetGridSizes(f.GetType(), g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        sub.SetNextMax(1.0);
        profile.CalcLUTs(f, e, g[0], g[1], g[2], g[3], g[4], g[5], g[6], noGridData, &sub);
        // The tables follow the data they were fitted on where a step was asked to move
        // them (another light, brightener or paper white, a compressed range), else what
        // the caller measured: averaging and smoothing are not meant to move the result.
        // Both are in the order the tables are built in; with a channel order the final
        // tables are in the device's order, so the check is not kept to be made again on
        // them after the profile manipulations.
        std::optional<QuillPromiseRecord> buildOrderOnly;
        if (!order.IsNull()) buildOrderOnly.emplace();
        const bool moved = MovesMeasurements(*this) || measuredLab.Width() == 0;
        fitDevice = moved ? f : measuredDevice;
        fitLab = moved ? e : measuredLab;
        holdFit(fitDevice, kFitBound);
        if (!order.IsNull()) buildFit = QuillFitFigure(profile, fitDevice, fitLab);
    }

    // 8. Four inks without black generation are a generic four-colour profile unless the
    // data were declared CMYK.
    if (separation.IsNull() && profile.Header().colorSpace == 'CMYK' &&
        !(GetOption("DCSDataType", "", false) == "CMYK"))
        profile.Header().colorSpace = '4CLR';

    // 9. The measurement data as a tag.
    const long mask = GetIntegerOption("SaveProfilerData", "0", false) & 12;
    if (mask != 0)
    {
        const unsigned long modelType = mDCS2PCSTrafo != nullptr ? mDCS2PCSTrafo->GetSrcType() : 0;
        if (modelType == 'RGB ' || modelType == 'CMYK')
        {
            f = KvGetReference(modelType == 'RGB ' ? 4 : 31, nullptr);
            if (modelType == 'RGB ') f = KvColorConversionMatrix('RGB ', f);
            e = mDCS2PCSTrafo->TransformMatrix(f, nullptr);
        }
        SetTargDataTag(profile, f, e, mask);
    }

    // 10. The tables back in the device's own channel order.
    if (!order.IsNull())
    {
        order->ToggleMode();
        KvApplyChannelOrderToProfile(&profile, order.Get());
        // The final tables follow the data in the device's order: checked and kept, so
        // that the profile manipulations are held to them. An order that moves black
        // changes how the tables interpolate between their nodes, so they are held to the
        // figure of the build order with a margin.
        if (fitDevice.Width() > 0)
        {
            order->ToggleMode();
            const KvMatrix device = order->TransformMatrix(fitDevice, nullptr);
            order->ToggleMode();
            holdFit(device, std::max(kFitBound, buildFit + kReorderedFitMargin));
        }
    }
}
