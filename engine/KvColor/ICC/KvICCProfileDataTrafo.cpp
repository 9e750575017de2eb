// A profile's device-to-PCS transform modelled on the measurement data it carries: the
// measurements are brought to the rendering of the intent (paper white to D50), then a
// device model is fitted to them. Without usable data, or when the fit fails, the
// profile's own tag chain serves instead; a cancel is never turned into that fallback.
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
constexpr unsigned long kCancelCode = 56;
constexpr int kAbsoluteIntent = 3;
constexpr int kFastInkKind = 1;

// Passes reports on to the caller's progress and remembers when that progress ended
// the computation, so that its error is told apart from errors of the fit.
class CancelWatch : public KvProgress
{
public:
    explicit CancelWatch(KvProgress* parent) : fParent(parent) {}
    void DoProgress(double fraction) override
    {
        if (fParent == nullptr) return;
        try
        {
            fParent->DoProgress(fraction);
        }
        catch (...)
        {
            fCancelled = true;
            throw;
        }
    }
    bool Cancelled() const { return fCancelled; }

private:
    KvProgress* fParent;
    bool fCancelled = false;
};

KvTrafo* Release(KvSmartPtr<KvTrafo>& t)
{
    KvTrafo* out = t.Get();
    if (out != nullptr) out->NewRef();
    return out;
}
} // namespace

KvTrafo* KvICCProfile::NewDCS2PCSDataTrafo(int intent, int kind, KvProgress* progress) const
{
    KvSmartPtr<KvTrafo> t;
    CancelWatch watch(progress);
    try
    {
        // Device values and measurements of the same tag, CxF data as fallback.
        const KvMatrix dcs = GetProfilingData(*this, kKvProfilingCxFFallback, nullptr);
        KvMatrix meas =
            GetProfilingData(*this, kKvProfilingCxFFallback | kKvProfilingMeasured, nullptr);
        if (dcs.Width() >= 1 && dcs.Width() == meas.Width())
        {
            // The data stand for the device as a chart given for a profile does; data that
            // cannot characterise it (an ink never printed alone) leave the tables to serve.
            KvCheckChartCharacterisesDevice(dcs, meas, "the profile's measurement data");
            if (intent != kAbsoluteIntent)
            {
                // The paper is the patch nearest to the device white.
                const int white = FindNextColVector(dcs, GetWhite(dcs.GetType()));
                if (white < 0) throw KvError(23, "device data without a white", __FILE__, __LINE__);
                const KvVector paper = meas.GetColVector(white);
                KvSmartPtr<KvXYZTrafoBase> r(
                    KvXYZTrafoBase::New(intent, KvXYZTrafoBase::kNeutralBlackOption), true);
                r->Init(GetBlackPoint(false), paper, ZeroXYZ(), D50XYZ());
                meas = r->TransformMatrix(meas, nullptr);
            }
            meas = KvColorConversionMatrix(kLab, meas);
            if (kind == kFastInkKind)
            {
                KvSmartPtr<KvFastInkTrafo> ink(new KvFastInkTrafo(), true);
                ink->Init(dcs, meas, &watch);
                t.Set(ink.Get(), false);
            }
            else
            {
                t.Set(NewColorInterpolationTrafo(dcs, meas, 0, 0, nullptr), true);
            }
        }
    }
    catch (const KvError& e)
    {
        // A stop from the caller ends the job; anything else falls back on the tags.
        if (watch.Cancelled() || e.GetErr() == kCancelCode) throw;
        t.Set(nullptr, false);
    }
    if (t.IsNull()) t.Set(NewDCS2PCSTrafo(intent, kGridKeep, nullptr), true);
    if (progress != nullptr) progress->DoProgress(1.0);
    return Release(t);
}
