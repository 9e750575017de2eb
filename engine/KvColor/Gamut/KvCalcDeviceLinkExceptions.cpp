// The automatic choice of device-link exceptions.
#include "KvColor/Gamut/KvCalcDeviceLinkExceptions.h"

#include <algorithm>
#include <cmath>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
using E = KvColorException;

// The columns of b appended to a (a may be empty).
KvMatrix Join(const KvMatrix& a, const KvMatrix& b)
{
    // Returning b for an empty a lets CalcExceptions start from a default-constructed matrix and
    // join block after block. Otherwise both matrices need the same height, and the result takes
    // its type from a.
    if (a.Width() == 0) return b;
    KvMatrix m(a.Height(), a.Width() + b.Width(), a.GetType());
    for (int j = 0; j < a.Width(); ++j)
        m.SetColVector(j, a.GetColVector(j));
    for (int j = 0; j < b.Width(); ++j)
        m.SetColVector(a.Width() + j, b.GetColVector(j));
    return m;
}

KvMatrix Columns(std::initializer_list<KvVector> colours)
{
    // Size and type come from the first colour, so the list must hold at least one, and the others
    // must match it in dimension.
    const KvVector& first = *colours.begin();
    KvMatrix m(first.GetDim(), static_cast<int>(colours.size()), first.GetType());
    int j = 0;
    for (const KvVector& c : colours)
        m.SetColVector(j++, c);
    return m;
}

// True only when every bit of flags is set, so a flag made of several bits is not satisfied by a
// part of them.
bool HasAll(long word, long flags) { return (word & flags) == flags; }

} // namespace

KvCalcDeviceLinkExceptions::KvCalcDeviceLinkExceptions() = default;

// Defined here because the header only forward-declares KvTrafo, which the smart pointer member
// refers to.
KvCalcDeviceLinkExceptions::~KvCalcDeviceLinkExceptions() = default;

// Prepares both links and the measuring transform, so it has to run before CalcExceptions. The
// order inside matters too: the reference link gets its full setup first, then the test link
// copies it, so that the two differ only by the exceptions that CalcExceptions sets later.
void KvCalcDeviceLinkExceptions::SetupByProfile(const KvICCProfile* source,
                                                const KvICCProfile* destination, int rendering,
                                                eKvProfileLinkType mode, int multiColourMode)
{
    if (source == nullptr || destination == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    fDstMeasurement.Set(destination->NewDCS2PCSTrafo(3, -3, nullptr), true);

    const int srcDim = KvColorType::GetDim(source->GetDCS());
    const int dstDim = KvColorType::GetDim(destination->GetDCS());
    // Only the PCS and separation modes are taken over as given. For any other mode the channel
    // counts decide: 4 to 4 channels keeps the separation, 3 to 4 separates, and a destination
    // with up to 3 channels goes through the PCS.
    int referenceMode = mode;
    if (mode != kProfileLinkPCS && mode != kProfileLinkSeparation)
        referenceMode = dstDim > 3 ? (srcDim > 3 ? kProfileLinkKeepSeparation : kProfileLinkSeparation)
                                   : kProfileLinkPCS;
    fReference.SetLinkMode(referenceMode);
    fReference.SetRendering(rendering, 0, 0.0);
    fReference.SetSrcProfile(source, nullptr, false);
    fReference.SetDstProfile(destination, nullptr, false);
    if (KvColorType::IsMultiColorSpace(destination->GetDCS()))
    {
        // A negative multiColourMode means no explicit choice: mode 1 is used if both profiles
        // share the same colour space, and otherwise no generation object is set at all.
        KvMultiColorGeneration* generation = nullptr;
        if (multiColourMode >= 0)
            generation = new KvMultiColorGeneration(multiColourMode);
        else if (source->GetDCS() == destination->GetDCS())
            generation = new KvMultiColorGeneration(1);
        if (generation != nullptr) fReference.SetMultiColorGeneration(generation, true);
    }
    fReference.SetOptions(-1, 0);
    fReference.SetColorDifference(21, 1.0);
    fReference.RebuildTrafo(nullptr);
    fTest.CopySettings(fReference);
}

KvMatrix KvCalcDeviceLinkExceptions::GetTestColors(const KvVector& base, const KvVector& stepA,
                                                   int countA, const KvVector& stepB, int countB,
                                                   const KvVector& stepC, int countC) const
{
    // With counts of at least 1 the matrix is never empty, and the divisions below stay defined:
    // an index above 0 occurs only when its count is 2 or more.
    countA = std::max(countA, 1);
    countB = std::max(countB, 1);
    countC = std::max(countC, 1);
    KvMatrix m(base.GetDim(), countA * countB * countC, base.GetType());
    for (int i = 0; i < countA; ++i)
        for (int j = 0; j < countB; ++j)
            for (int k = 0; k < countC; ++k)
            {
                KvVector c(base);
                // The steps run from the base to the full step inclusive: a count of 3 gives the
                // factors 0, 0.5 and 1, a count of 5 gives quarters.
                if (i > 0) c += stepA * (static_cast<double>(i) / (countA - 1));
                if (j > 0) c += stepB * (static_cast<double>(j) / (countB - 1));
                if (k > 0) c += stepC * (static_cast<double>(k) / (countC - 1));
                c.SetType(base.GetType());
                // The C index runs fastest. With counts 3, 3 and 1, i = 1 and j = 2 land in column
                // 5.
                m.SetColVector((i * countB + j) * countC + k, c);
            }
    return m;
}

// Column j of all four matrices must belong to the same test colour, and the other three need at
// least as many columns as deviceA. Each measure keeps its own maximum, so the values of one
// result may stem from different colours.
KvVector KvCalcDeviceLinkExceptions::CompareConversions(const KvMatrix& deviceA,
                                                        const KvMatrix& pcsA,
                                                        const KvMatrix& deviceB,
                                                        const KvMatrix& pcsB,
                                                        const KvVector& tolerances) const
{
    KvVector result(6);
    const KvColorDifference de76(2), de00(8);
    for (int j = 0; j < deviceA.Width(); ++j)
    {
        const KvVector a = deviceA.GetColVector(j), b = deviceB.GetColVector(j);
        for (int i = 0; i < a.GetDim() && i < b.GetDim(); ++i)
            result[0] = std::max(result[0], std::fabs(a[i] - b[i]));
        const KvVector pa = pcsA.GetColVector(j), pb = pcsB.GetColVector(j);
        result[1] = std::max(result[1], de76.Difference(pa, pb).Length());
        const KvVector d = de00.Difference(pa, pb);
        result[2] = std::max(result[2], d.Length());
        result[3] = std::max(result[3], std::fabs(d[0]));
        result[4] = std::max(result[4], std::fabs(d[2]));
    }
    // Turns the device difference into a percentage of the channel range, which makes one
    // tolerance usable for RGB and ink destinations alike.
    result[0] *= 100.0 / KvColorType::GetRange(deviceA.GetType());
    // The summary value is the worst ratio to a tolerance, scaled by the sixth tolerance. With a
    // maximum of 100, a DeltaE-2000 of 3 against 4 gives 75, while a DeltaE-76 of 12 against 10
    // gives 120 and fails. Measures with a tolerance of 0 or less do not count.
    if (tolerances.GetDim() >= 6 && tolerances[5] > 0.0)
    {
        double ratio = 0.0;
        for (int i = 0; i < 5; ++i)
            if (tolerances[i] > 0.0) ratio = std::max(ratio, result[i] / tolerances[i]);
        result[5] = tolerances[5] * ratio;
    }
    return result;
}

KvString KvCalcDeviceLinkExceptions::ConversionLogString(const KvVector& tolerances,
                                                         const KvVector& result) const
{
    // CalcExceptions leaves the result empty when a flag has no test colours, and that is logged
    // as skipped.
    if (result.GetDim() < 6) return KvString("=> not ok (skipped)\n");
    static const char* const kLabels[6] = {"Delta-DCS (%)", "Delta-E",   "Delta-E00",
                                           "Delta-L00",     "Delta-H00", "Maximum (%)"};
    KvString log;
    for (int i = 0; i < 6 && i < tolerances.GetDim(); ++i)
    {
        if (tolerances[i] <= 0.0) continue;
        log += kLabels[i];
        KvFormatDouble(log, " = %.1f", result[i], 0);
        KvFormatDouble(log, " (%.1f)\n", tolerances[i], 0);
    }
    // The same comparison as the pass decision in CalcExceptions; the two must stay in step, or
    // the log would contradict the accepted flags.
    log += tolerances.GetDim() >= 6 && tolerances[5] >= result[5] ? "=> ok\n" : "=> not ok\n";
    return log;
}

// Each half depends on its own switch in requested: without kAutoOn nothing from found is added,
// and without kAutoOff neither the expansion nor the mask takes effect.
long KvCalcDeviceLinkExceptions::AdjustExceptions(long requested, long found, long mask)
{
    long r = requested;
    if (HasAll(requested, E::kAutoOn)) r |= found;
    if (!HasAll(requested, E::kAutoOff)) return r;
    // The groups are expanded before the mask is applied. If the mask cleared a group flag first,
    // this test would fail and the single flags would not be added.
    if (HasAll(r, E::kPurePrimaries)) r |= E::kPureC | E::kPureM | E::kPureY;
    if (HasAll(r, E::kPureSecondaries)) r |= E::kPureMY | E::kPureCY | E::kPureCM;
    return r & ~mask;
}

// Walks through the flags, converts the test colours of each with both links and compares the
// results. SetupByProfile must have run. The test link is rebuilt here, so afterwards it holds the
// last group tested.
KvString KvCalcDeviceLinkExceptions::CalcExceptions(long& accepted, long& rejected)
{
    const unsigned long srcType = fReference.GetSrcType();
    const unsigned long dstType = fReference.GetDstType(srcType);
    const int s = KvColorType::GetDim(srcType);
    const int d = KvColorType::GetDim(dstType);
    const KvVector white = GetWhite(srcType);
    const KvVector black = GetBlack(srcType, 2);
    const KvVector cyan = KvColorConversion(srcType, CyanRGB());
    const KvVector magenta = KvColorConversion(srcType, MagentaRGB());
    const KvVector yellow = KvColorConversion(srcType, YellowRGB());
    const KvVector red = KvColorConversion(srcType, RedRGB());
    const KvVector green = KvColorConversion(srcType, GreenRGB());
    const KvVector blue = KvColorConversion(srcType, BlueRGB());
    // The way from white to a colour, as a step for GetTestColors: white plus the full step is the
    // colour itself.
    auto step = [&](const KvVector& c)
    {
        KvVector v = c - white;
        v.SetType(srcType);
        return v;
    };
    const KvVector none;

    accepted = E::kFilterExceptions;
    long found = E::kFilterExceptions;
    rejected = 0;
    KvString log;

    // Rebuilding is done once per group, not per flag. The flags that follow in kFlags reuse the
    // test link until the next group is set.
    auto regroup = [&](long group)
    {
        fTest.SetExceptions(0, group, 0.0, 80.0, KvString());
        fTest.RebuildTrafo(nullptr);
    };
    auto isAccepted = [&](long flag) { return HasAll(accepted, flag); };
    const bool fourBoth = s >= 4 && d >= 4;

    // The order is part of the logic. The first flag of a group sets up the test link for the
    // others, and later cases ask whether earlier flags were accepted: gray needs pure black,
    // duplex needs gray, triplex needs duplex. Moving a flag can test it with the wrong link.
    static const long kFlags[15] = {E::kPureBlack, E::kLinearizeGray, E::kBlackOverprint,
                                    E::kPureC,     E::kPureM,         E::kPureY,
                                    E::kMaxCMY,    E::kMaxRGB,        E::kFullCMY,
                                    E::kFullRGB,   E::kPureMY,        E::kPureCY,
                                    E::kPureCM,    E::kDuplex,        E::kTriplex};
    for (long flag : kFlags)
    {
        KvMatrix colours;
        KvVector result;
        static const double kTolerances[6] = {20.0, 10.0, 4.0, 2.5, 2.5, 100.0};
        KvVector tolerances(6, 0, kTolerances);
        switch (flag)
        {
        case E::kPureBlack:
            regroup(E::kPureBlack | E::kLinearizeGray | E::kBlackOverprint | E::kPureC | E::kPureM |
                    E::kPureY | E::kFilterExceptions);
            // Without test colours the flag cannot pass. Here that happens when only one side has
            // four or more channels, and it also rules out gray, duplex and triplex.
            if ((s <= 3 && d <= 3) || fourBoth) colours = Columns({black});
            // A tolerance of -1 takes a measure out of both the ratio and the log; here these are
            // the device difference and the hue difference.
            tolerances[0] = tolerances[4] = -1.0;
            break;
        case E::kLinearizeGray:
            if (isAccepted(E::kPureBlack)) colours = GetTestColors(white, step(black), 5, none, 0, none, 0);
            tolerances[0] = tolerances[3] = tolerances[4] = -1.0;
            break;
        case E::kBlackOverprint:
            // Black with 0, 50 and 100 % of the way to each of cyan, magenta and yellow added, 27
            // colours in all.
            if (fourBoth && fReference.GetLinkMode() == kProfileLinkKeepSeparation)
                colours = GetTestColors(black, step(cyan), 3, step(magenta), 3, step(yellow), 3);
            tolerances[0] = tolerances[2] = tolerances[4] = -1.0;
            break;
        case E::kPureC:
            colours = GetTestColors(white, step(cyan), 3, none, 0, none, 0);
            break;
        case E::kPureM:
            colours = GetTestColors(white, step(magenta), 3, none, 0, none, 0);
            break;
        case E::kPureY:
            colours = GetTestColors(white, step(yellow), 3, none, 0, none, 0);
            break;
        case E::kMaxCMY:
            regroup(E::kMaxCMY | E::kMaxRGB | E::kFilterExceptions);
            colours = Columns({cyan, magenta, yellow});
            break;
        case E::kMaxRGB:
            colours = Columns({red, green, blue});
            break;
        case E::kFullCMY:
            // Either accepted flag is reason enough to rebuild, because kFullRGB uses this link as
            // well and may be tested even when kFullCMY has no colours.
            if (isAccepted(E::kMaxCMY) || isAccepted(E::kMaxRGB))
                regroup(E::kFullCMY | E::kFullRGB | E::kFilterExceptions);
            if (isAccepted(E::kMaxCMY)) colours = Columns({cyan, magenta, yellow});
            break;
        case E::kFullRGB:
            if (isAccepted(E::kMaxRGB)) colours = Columns({red, green, blue});
            break;
        case E::kPureMY:
            regroup(E::kPureMY | E::kPureCY | E::kPureCM | E::kFilterExceptions);
            colours = GetTestColors(white, step(magenta), 3, step(yellow), 3, none, 0);
            break;
        case E::kPureCY:
            colours = GetTestColors(white, step(cyan), 3, step(yellow), 3, none, 0);
            break;
        case E::kPureCM:
            colours = GetTestColors(white, step(cyan), 3, step(magenta), 3, none, 0);
            break;
        case E::kDuplex:
            if (fourBoth && isAccepted(E::kLinearizeGray))
            {
                regroup(E::kDuplex | E::kTriplex | E::kFilterExceptions);
                for (const KvVector* p : {&cyan, &magenta, &yellow})
                    colours = Join(colours,
                                   GetTestColors(white, step(black), 3, step(*p), 3, none, 0));
            }
            tolerances[0] = tolerances[2] = tolerances[4] = -1.0;
            break;
        case E::kTriplex:
            if (isAccepted(E::kDuplex) && isAccepted(E::kPureSecondaries))
            {
                // Triplex colours start halfway between white and black, so every test colour has
                // a black part below its two chromatic inks.
                KvVector halfBlack = white + step(black) * 0.5;
                halfBlack.SetType(srcType);
                const KvVector* pairs[3][2] = {{&cyan, &magenta}, {&cyan, &yellow}, {&magenta, &yellow}};
                for (const auto& pair : pairs)
                    colours = Join(colours, GetTestColors(halfBlack, step(*pair[0]), 3,
                                                          step(*pair[1]), 3, none, 0));
            }
            tolerances[0] = tolerances[2] = tolerances[4] = -1.0;
            break;
        default:
            break;
        }

        bool passed = false;
        if (colours.Width() > 0)
        {
            const KvMatrix a = fReference.TransformMatrix(colours, nullptr);
            const KvMatrix b = fTest.TransformMatrix(colours, nullptr);
            // Both device results go through the same destination model, so the differences come
            // from the links alone.
            result = CompareConversions(a, fDstMeasurement->TransformMatrix(a, nullptr), b,
                                        fDstMeasurement->TransformMatrix(b, nullptr), tolerances);
            passed = tolerances[5] >= result[5];
        }
        // The flag is entered in found whether or not it passed, so rejected below can be formed
        // as found without accepted.
        found = E::UpdateExceptions(found, srcType, dstType, -1, found | flag);
        if (passed) accepted = E::UpdateExceptions(accepted, srcType, dstType, -1, accepted | flag);
        log += E::GetName(flag);
        log += ":\n";
        log += ConversionLogString(tolerances, result);
        log += "\n";
    }
    rejected = found & ~accepted;
    // The filter flag was only the starting value. If nothing else was accepted, the caller gets 0
    // instead of a lone filter flag.
    if (accepted == E::kFilterExceptions) accepted = 0;
    return log;
}
