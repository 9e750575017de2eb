/*
 * Fits one least-squares polynomial per destination channel and evaluates them together as a
 * colour transform. CalcTrafo stores the original colour types and a fresh set of fits, and
 * Transform depends on both, so the fitting has to come first. Each fit gets its terms from its
 * own KvDeviceFuncParamTrafo, which decides whether they are scaled by a source channel.
 */
#include "Kaleidon/Model/KvDeviceFuncTrafo.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvProgress.h"

// --- KvDeviceFuncParamTrafo ------------------------------------------------------------

KvDeviceFuncParamTrafo::KvDeviceFuncParamTrafo(int degree, long flags, int channel)
    : KvPolynomSrc2ParamTrafo(degree, flags), fChannel(channel)
{
}

KvDeviceFuncParamTrafo::~KvDeviceFuncParamTrafo() = default;

KvVector KvDeviceFuncParamTrafo::Transform(const KvVector& x)
{
    // When x[fChannel] is 0, every term becomes 0 whatever the other channels hold.
    KvVector terms = KvPolynomSrc2ParamTrafo::Transform(x);
    if (fChannel >= 0) terms *= x[fChannel];
    return terms;
}

// --- KvDeviceFuncTrafo -----------------------------------------------------------------

KvDeviceFuncTrafo::KvDeviceFuncTrafo(int degree) : fDegree(degree) {}

KvDeviceFuncTrafo::~KvDeviceFuncTrafo() = default;

void KvDeviceFuncTrafo::CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                                  KvProgress* progress)
{
    KvMatrix s = src.GetType() == kRGB ? KvColorConversionMatrix(kCMY, src) : src;
    KvMatrix d = dst.GetType() == kRGB ? KvColorConversionMatrix(kCMY, dst) : dst;
    // The types before conversion are kept, not those of s and d: Transform reads from them
    // whether to convert its input and its result.
    fSrcType = src.GetType();
    fDstType = dst.GetType();
    const int outputs = d.Height();
    const int inputs = s.Height();
    fFits = KvArray<KvSmartPtr<KvMinSqrTrafo>>(outputs);

    KvSubProgress sub(progress, 0.0, 1.0);
    for (int i = 0; i < outputs; ++i)
    {
        sub.SetNextMax(static_cast<double>(i + 1) / outputs);
        KvMatrix target(1, d.Width(), d.GetType());
        for (int j = 0; j < d.Width(); ++j)
            target.Value(0, j) = d.Value(i, j);
        // With fewer source than destination channels the chromatic outputs follow their
        // own input, so that no ink in gives no ink out.
        const int channel = inputs < outputs && i <= 2 && i < inputs ? i : -1;
        // Three inputs and four outputs give channels 0, 1, 2 and -1; one input and four outputs
        // give 0, -1, -1, -1; equal counts give -1 throughout.
        KvSmartPtr<KvMinSqrTrafo> fit(new KvMinSqrTrafo(), true);
        fit->SetSrc2Param(
            new KvDeviceFuncParamTrafo(fDegree, KvPolynomSrc2ParamTrafo::kNormalize, channel),
            true);
        fit->CalcTrafo(s, target, weights, &sub);
        fFits[i] = fit;
    }
}

KvVector KvDeviceFuncTrafo::Transform(const KvVector& in)
{
    const KvVector x = fSrcType == kRGB ? KvColorConversion(kCMY, in) : in;
    // Read through a const reference: the writing access of a shared array makes it
    // private first.
    const KvArray<KvSmartPtr<KvMinSqrTrafo>>& fits = fFits;
    const int outputs = fits.GetCount();
    // The fits were made to CMY values when the destination is RGB, so the vector must carry that
    // type for the conversion back.
    KvVector out(outputs, fDstType == kRGB ? kCMY : fDstType);
    for (int i = 0; i < outputs; ++i)
        out.Value(i) = fits[i]->Transform(x)[0];
    return fDstType == kRGB ? KvColorConversion(kRGB, out) : out;
}

bool KvDeviceFuncTrafo::IsThreadSafe() const
{
    // A derived class may override Transform with code that writes state, so it has to answer for
    // itself.
    if (!IsExactly<KvDeviceFuncTrafo>()) return false;
    for (int i = 0; i < fFits.GetCount(); ++i)
        if (fFits[i].IsNull() || !fFits[i]->IsThreadSafe()) return false;
    return true;
}
