// Linearization handles of the C interface: per-channel correction curves computed from
// a printed and measured chart (ink limits, a reference print, grey balance), slope
// limits on finished curves.
#include <algorithm>
#include "KvMath/KvNumberText.h"
#include <cmath>
#include <cstring>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvGrayBalance.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvFiniteCheck.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{

// The linearization of a live linearization handle, claimed for a call that replaces its
// curves; else error 3 naming who asked: a null, freed or foreign handle, one in use by a
// running call, or one that holds a link, a multi-channel link or a profile's transform
// (said so, rather than that data is missing).
KvColorLinearization* ChangedLinearization(void* handle, const char* who)
{
    if (handle == nullptr)
        throw KvError(3, KvString::printf("%s: no linearization handle", who).c_str(),
                      "KvLinearization", __LINE__);
    KvCheckHandle(handle, KvHandleKind::kTrafo, who);
    KvChangeHandle(handle, KvHandleKind::kTrafo, who);
    return static_cast<KvColorLinearization*>(
        KvKDNTrafo::HeldTrafoOf(handle, "KvColorLinearization", "a linearization",
                                 "KvNewKvLinearizationRef", who)
            ->Cast("KvColorLinearization"));
}

// The checks the four calculations share, before any data set is read; the
// linearization, or null after raising error 3.
KvColorLinearization* CheckedLinearization(void* handle, int count, KvVectorDataSet* dcs,
                                           KvVectorDataSet* pcs, const char* who)
{
    KvColorLinearization* lin = ChangedLinearization(handle, who);
    if (count < 0)
        throw KvError(
            3,
            KvString::printf("%s: a patch count (\"count\") of %d is below 0", who, count).c_str(),
            "KvLinearization", __LINE__);
    if (count <= 1 || dcs == nullptr || pcs == nullptr)
        throw KvError(3,
                      KvString::printf("%s: no data (%s)", who,
                                       count <= 1 ? KvString::printf("a patch count of %d; a curve "
                                                                     "needs at least 2",
                                                                     count)
                                                        .c_str()
                                       : dcs == nullptr ? "no device set"
                                                        : "no measured set")
                          .c_str(),
                      "KvLinearization", __LINE__);
    return lin;
}

// The patches of a data set for a calculation: a colour type without channels (0, or
// no colour type at all) gives no curve to compute and is error 10.
// The set is then checked for its role (device or measured values) by the data gate;
// a measured set with the device values it measures, for a paper lighter than the solids
// and, for the calculations that follow the ink ramps (ramps), ramps that darken as
// their ink increases and device values (named deviceName, the set at fault there) with a
// ramp of each channel.
KvMatrix ChannelData(int count, KvVectorDataSet* set, KvDataRole role, const char* name,
                     const KvMatrix* device = nullptr, const char* deviceName = nullptr,
                     bool ramps = false)
{
    KvRefuseHandleRecord(set, name);
    if (set != nullptr && count > 0 && set->callback == nullptr)
        KvRefuseSetWithoutCallback(count, name);
    KvMatrix m = KvDataProc2Matrix(count, set, name);
    KvCheckDataSet(m, role, name);
    // The curves follow printed inks: measurements of a print, not of a light.
    if (role == KvDataRole::Measured) KvCheckPrintMeasurements(m, name);
    // One curve per channel follows that channel's ramp: a hue is no ramp, and the
    // paper and ramp checks read a polar set as RGB, which no curve of it would match.
    if (role == KvDataRole::Device && (m.GetType() == 'HSV ' || m.GetType() == 'HLS '))
        throw KvError(10,
                      KvString::printf("%s: typed '%s', a hue and two levels with no ramp of "
                                       "one channel to linearize; give the values as RGB",
                                       name, KvColorType::GetName(m.GetType()).c_str())
                          .c_str(),
                      "KvLinearization", __LINE__);
    if (device != nullptr) KvCheckPaperLighterThanSolids(*device, m, name);
    if (device != nullptr && ramps) KvCheckRampsDarken(*device, m, name);
    // A curve per channel follows its ramp: a channel without one would get a curve of
    // nothing (identity, or no ink at all against a reference).
    if (device != nullptr && ramps) KvCheckChannelsVaryApart(*device, deviceName, true);
    return m;
}

// Before a success is reported: every curve of the handle finite and within the
// normalised range 0..1 of its channel, so that no colour leaves the device range
// through it.
void CheckCurves(const KvColorLinearization& lin, const char* who)
{
    for (int c = 0; c < lin.GetDim(); ++c)
        KvCheckFiniteRange(KvString::printf("%s, curve %d", who, c).c_str(),
                           lin.GetCurve(c).GetInterpolationCurve(), 0.0, 1.0);
}

// One calculator on the patches of a pair of data sets.
template <class Calc>
long CalcFromData(void* handle, int count, KvVectorDataSet* dcs, KvVectorDataSet* pcs,
                  const char* who)
{
    return KvCallFrame(
        [&]() -> long
        {
            KvColorLinearization* lin = CheckedLinearization(handle, count, dcs, pcs, who);
            const KvMatrix device =
                ChannelData(count, dcs, KvDataRole::Device, "linearization: device set");
            const KvMatrix measured =
                ChannelData(count, pcs, KvDataRole::Measured, "linearization: measured set",
                            &device, "linearization: device set");
            // The greys are balanced from how each ink moves the colour: a grey is a colour,
            // which densities do not give.
            KvCheckColorimetricMeasurements(measured, "linearization: measured set");
            KvCheckChannelsVaryApart(device, "linearization: device set", false);
            // A refusal of the calculation names the function that was asked.
            try
            {
                Calc(device, measured).CalcCurves(lin);
            }
            catch (const KvError& e)
            {
                const char* why = e.GetMessage();
                if (why == nullptr || std::strncmp(why, who, std::strlen(who)) == 0) throw;
                throw KvError(e.GetErr(), KvString::printf("%s: %s", who, why).c_str(),
                              "KvLinearization", __LINE__);
            }
            CheckCurves(*lin, who);
            return 0;
        });
}

} // namespace

// The least ink a linearization limit leaves: one step of an 8-bit device value.
constexpr double kLeastInkFraction = 1.0 / 255.0;

extern "C" void* KvNewKvLinearizationRef(void)
{
    return KvQuietFrame<void*>(
        nullptr, [] { return KvKDNTrafo::NewTrafoRef(new KvColorLinearization('CMYK'), true); });
}

extern "C" void KvFreeKvLinearizationRef(void* lin)
{
    KvKDNTrafo::DeleteTrafoRef(lin);
}

extern "C" long KvCalcLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                    KvVectorDataSet* pcs, double* maxValues)
{
    return KvCallFrame(
        [&]() -> long
        {
            KvColorLinearization* l =
                CheckedLinearization(lin, count, dcs, pcs, "KvCalcLinearization");
            const KvMatrix device =
                ChannelData(count, dcs, KvDataRole::Device, "linearization: device set");
            const KvMatrix measured =
                ChannelData(count, pcs, KvDataRole::Measured, "linearization: measured set",
                            &device, "linearization: device set", true);
            // One limit per device channel, in the device data's units; without the
            // caller's values every channel may reach its full value.
            const unsigned long type = device.GetType();
            KvVector limits = GetBlack(type, 0);
            if (limits.GetDim() != device.Height()) limits = KvVector(device.Height(), type);
            if (const long r = KvRefuseHandleInput(
                    maxValues, "KvCalcLinearization", "maxValues",
                    static_cast<size_t>(std::max(limits.GetDim(), 1)) * sizeof(double)))
                return r;
            if (maxValues != nullptr)
                for (int c = 0; c < limits.GetDim(); ++c)
                {
                    // A limit is a device value of its channel.
                    double lo = 0.0, hi = 0.0;
                    KvColorType::GetValueRange(type, c, lo, hi);
                    if (!(std::isfinite(maxValues[c]) && maxValues[c] >= lo && maxValues[c] <= hi))
                        throw KvError(3,
                                      KvString::printf(
                                          "KvCalcLinearization: limit %d is %s, not "
                                          "within %g to %g",
                                          c + 1, KvRefusedNumberText(maxValues[c], lo, hi).c_str(),
                                          lo, hi)
                                          .c_str(),
                                      "KvLinearization", __LINE__);
                    // RGB values carry no ink: the curves end where the measurements do,
                    // so a limit below the full value would be dropped without a word.
                    if (type == 'RGB ' && maxValues[c] < hi)
                        throw KvError(3,
                                      KvString::printf("KvCalcLinearization: maxValues: limit %d "
                                                       "is %g, but 'RGB' device data take no "
                                                       "ink limits (give none, or %g for each "
                                                       "channel)",
                                                       c + 1, maxValues[c], hi)
                                          .c_str(),
                                      "KvLinearization", __LINE__);
                    limits[c] = maxValues[c];
                }
            // As for the channel limits of an ink-limit link: limits that leave no channel
            // one step of an 8-bit value (1/255 of its range) would make every curve end at
            // paper. A limit of 0 is no limit of nothing: the curve's own end is found
            // (automatic), which leaves that channel at least half its ink.
            if (maxValues != nullptr)
            {
                double most = 0.0;
                for (int c = 0; c < limits.GetDim(); ++c)
                {
                    double lo = 0.0, hi = 0.0;
                    KvColorType::GetValueRange(type, c, lo, hi);
                    if (limits[c] <= 0.0)
                        most = 1.0;
                    else if (hi > lo)
                        most = std::max(most, (limits[c] - lo) / (hi - lo));
                }
                if (most < kLeastInkFraction)
                    throw KvError(3,
                                  KvString::printf("KvCalcLinearization: limits of at most %.4g "
                                                   "%% of their channels' ranges leave no ink "
                                                   "(some channel needs at least %.4g %%, one "
                                                   "step of an 8-bit value)",
                                                   most * 100.0, kLeastInkFraction * 100.0)
                                      .c_str(),
                                  "KvLinearization", __LINE__);
            }
            KvCalcInkLimitColorLinearization(device, measured, limits).CalcCurves(l);
            CheckCurves(*l, "KvCalcLinearization");
            return 0;
        });
}

extern "C" long KvCalcReferenceLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                             KvVectorDataSet* pcs, int refCount,
                                             KvVectorDataSet* refDcs, KvVectorDataSet* refPcs)
{
    return KvCallFrame(
        [&]() -> long
        {
            KvColorLinearization* l =
                CheckedLinearization(lin, count, dcs, pcs, "KvCalcReferenceLinearization");
            if (refCount <= 1 || refDcs == nullptr || refPcs == nullptr)
                throw KvError(3, "KvCalcReferenceLinearization: no reference data",
                              "KvLinearization", __LINE__);
            const KvMatrix device =
                ChannelData(count, dcs, KvDataRole::Device, "linearization: device set");
            const KvMatrix measured =
                ChannelData(count, pcs, KvDataRole::Measured, "linearization: measured set",
                            &device, "linearization: device set", true);
            const KvMatrix refDevice = ChannelData(refCount, refDcs, KvDataRole::Device,
                                                   "linearization: reference device set");
            // Each channel's curve maps the print's ink onto the reference's ink of the same
            // channel: both device sets hold the same inks.
            if (refDevice.GetType() != device.GetType())
                throw KvError(10,
                              ("linearization: reference device set: typed '" +
                               KvColorType::GetName(refDevice.GetType()) +
                               "', the device set typed '" + KvColorType::GetName(device.GetType()) +
                               "': a reference gives curves only for the same inks")
                                  .c_str(),
                              "KvLinearization", __LINE__);
            const KvMatrix refMeasured =
                ChannelData(refCount, refPcs, KvDataRole::Measured,
                            "linearization: reference measured set", &refDevice,
                            "linearization: reference device set", true);
            // The curves map the print's tone steps onto the reference's: both must be
            // measured alike (Lab against densities would compare numbers of no common
            // scale).
            KvCheckComparableMeasurements(measured, "the measured set", refMeasured,
                                          "linearization: reference measured set");
            KvCalcRefColorLinearization(device, measured, refDevice, refMeasured).CalcCurves(l);
            CheckCurves(*l, "KvCalcReferenceLinearization");
            return 0;
        });
}

extern "C" long KvCalcGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                  KvVectorDataSet* pcs)
{
    return CalcFromData<KvGrayBalance>(lin, count, dcs, pcs, "KvCalcGrayBalance");
}

extern "C" long KvAdjustGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                    KvVectorDataSet* pcs)
{
    return CalcFromData<KvOptimizeGrayBalance>(lin, count, dcs, pcs, "KvAdjustGrayBalance");
}

extern "C" long KvLimitSlope(void* lin, double minSlope, double maxSlope)
{
    // The bounds are multiples of a curve's mean step: a least slope above 1, or a
    // greatest below 1, can only be met by pushing the curve off its ends. The same rows
    // as the linearization link's options.
    return KvCallFrame(
        [&]() -> long
        {
            KvColorLinearization* l = ChangedLinearization(lin, "KvLimitSlope");
            KvString message;
            if (KvCheckOption("LinearizationMinSlope", minSlope, &message) != 0 ||
                KvCheckOption("LinearizationMaxSlope", maxSlope, &message) != 0)
                throw KvError(3, ("KvLimitSlope: " + message).c_str(), "KvLinearization",
                              __LINE__);
            if (minSlope > maxSlope)
                throw KvError(3, "KvLimitSlope: the minimum slope is above the maximum",
                              "KvLinearization", __LINE__);
            KvCalcColorLinearization::LimitSlope(l, minSlope, maxSlope);
            CheckCurves(*l, "KvLimitSlope");
            return 0;
        });
}
